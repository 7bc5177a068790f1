/*
 * Fetches an order from the backend as JSON, then copies it into the local orders and order_items
 * tables. The two steps are separate calls: the fetch works through DbState and the network, while
 * the import needs only an open connection and the parsed JSON. Missing or mistyped fields fall
 * back to defaults instead of stopping the import. The returned record is built from the JSON, not
 * read back from the tables, so a row already stored under the same pid keeps its own values.
 */
#include "sales/order_import.hpp"

#include <chrono>

#include "backend/backend.hpp"
#include "backend/http.hpp"
#include "backend/text.hpp"
#include "db/helpers.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"
#include "json/json_read.hpp"

namespace pos::sales {

using db::Stmt;
using nlohmann::json;

namespace {

using pos::json::member;
using pos::json::text_or;

// A number sent as text, such as "12.5", also gives the fallback, since only JSON numbers count.
double number_or(const json& v, const char* key, double fallback) {
  const json* m = member(v, key);
  return m && m->is_number() ? m->get<double>() : fallback;
}

ImportedOrderLine read_line(const json& v) {
  ImportedOrderLine l;
  l.product_name = text_or(v, "product_name", "Termék");
  // Whole numbers only: 2.0, 2.5 and anything beyond the signed 64-bit range read as 1.
  l.quantity = pos::json::integer_member(v, "quantity").value_or(1);
  l.unit_price = number_or(v, "unit_price", 0);
  // Without a total, quantity 3 at 500 gives 1500; the cast keeps the product in floating point,
  // so a huge quantity cannot overflow an integer.
  l.total_price = number_or(v, "total_price", static_cast<double>(l.quantity) * l.unit_price);
  return l;
}

// Zero means no usable id, and the import then stores no lines.
int64_t order_id_by_pid(sqlite3* db, const std::string& pid) {
  auto st = db::first_row(db, "SELECT id FROM orders WHERE pid = ?1", pid);
  if (!st) return 0;
  auto id = st->i64(0);
  return id ? *id : 0;
}

}  // namespace

Result<std::optional<json>> fetch_backend_order(DbState& state, std::string_view key) {
  using Fetched = std::optional<json>;
  // One deadline covers both the token and the request, so time spent on the token shortens what
  // the request has left.
  const auto deadline = std::chrono::steady_clock::now() + backend::read_timeout();
  auto token = backend::get_backend_token(state, deadline);
  if (!token) return Fetched{};
  backend::HttpClient client({.deadline = deadline});
  backend::HttpRequest req;
  req.method = "GET";
  req.url = token->base_url + "/api/orders/" + backend::encode_path_segment(key);
  req.headers.emplace_back("Authorization", "Bearer " + token->token);
  auto sent = client.send(req);
  // Must come before the check below, which would turn a timeout into "nothing to import".
  if (auto why = backend::no_answer_in_time(sent)) {
    return err("A háttérszerver nem válaszolt időben a rendelés lekérésére: " + *why);
  }
  if (!sent || !backend::is_success(*sent)) return Fetched{};
  auto body = backend::parse_json_body(*sent);
  if (!body) return Fetched{};
  return Fetched(std::move(*body));
}

ImportedOrder import_backend_order(sqlite3* db, const json& order, std::string_view fallback_key) {
  ImportedOrder out;
  out.pid = text_or(order, "pid", fallback_key);
  out.order_number = text_or(order, "order_number", fallback_key);
  out.status = text_or(order, "status", "completed");
  out.subtotal = number_or(order, "subtotal", 0);
  out.tax_amount = number_or(order, "tax", 0);
  out.total = number_or(order, "total", 0);
  out.created_at = text_or(order, "created_at", "");

  bool created = false;
  if (auto st = Stmt::prepare(db,
          "INSERT OR IGNORE INTO orders (pid, order_number, customer_id, status, subtotal, tax_amount, total, "
          "payment_method, synced, created_at, updated_at) VALUES (?1, ?2, NULL, ?3, ?4, ?5, ?6, 'web', 1, ?7, ?7)")) {
    st->bind(1, out.pid).bind(2, out.order_number).bind(3, out.status).bind(4, out.subtotal)
        .bind(5, out.tax_amount).bind(6, out.total).bind(7, out.created_at);
    auto changed = st->exec();
    // An ignored insert leaves sqlite3_last_insert_rowid at an earlier row's id, so that id is
    // used only when this insert changed exactly one row.
    created = changed && *changed == 1;
  }
  // A different local sale that merely shares the number is not this order: its lines stay
  // its own, so only the row just created or the row with the same pid takes lines.
  out.order_id = created ? sqlite3_last_insert_rowid(db) : order_id_by_pid(db, out.pid);

  const json* items = member(order, "items");
  if (!items || !items->is_array()) return out;
  for (const auto& e : *items) {
    ImportedOrderLine line = read_line(e);
    if (out.order_id != 0 && !db::order_item_exists(db, out.order_id, line.product_name)) {
      if (auto st = Stmt::prepare(db,
              "INSERT INTO order_items (order_id, product_id, variant_id, product_name, quantity, unit_price, "
              "total_price) VALUES (?1, NULL, NULL, ?2, ?3, ?4, ?5)")) {
        st->bind(1, out.order_id).bind(2, line.product_name).bind(3, line.quantity).bind(4, line.unit_price)
            .bind(5, line.total_price);
        (void)st->exec();
      }
    }
    // Outside the storing branch, so the caller gets the line even when order_id is 0 or its
    // insert failed.
    out.lines.push_back(std::move(line));
  }
  return out;
}

}  // namespace pos::sales
