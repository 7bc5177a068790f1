#include "sales/backend_orders.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

#include "json/json_read.hpp"
#include "backend/backend.hpp"
#include "backend/http.hpp"
#include "base/error_codes.hpp"
#include "base/utf8.hpp"
#include "json/json_out.hpp"
#include "json/rows.hpp"
#include "db/like.hpp"
#include "db/order_search.hpp"
#include "db/record_rows.hpp"
#include "db/sqlite.hpp"
#include "backend/text.hpp"
#include "db/state.hpp"
#include "sales/order_import.hpp"
#include "sales/orders.hpp"

namespace pos::sales {

using db::Stmt;
using backend::encode_path_segment;
using backend::keep_ascii_digits;
using backend::trim_unicode_space;
using backend::utf8_lossy;

namespace {

// Generous: giving up on an invoice the backend may still issue invites a second one.
constexpr auto kInvoiceTimeout = std::chrono::seconds(120);

Result<std::vector<Order>> read_orders(Stmt& st) {
  return json::collect_rows<Order>(st, db::read_fields<Order>);
}

// What the search matches: ?1 is the text's pattern (db::contains_pattern), ?2 that of its
// digits (or empty).
constexpr const char* kSearchMatch =
    "(o.order_number" POS_LIKE("?1") "OR (o.invoice_number IS NOT NULL AND o.invoice_number" POS_LIKE("?1") ") "
    "OR c.name" POS_LIKE("?1") "OR c.phone" POS_LIKE("?1") "OR c.email" POS_LIKE("?1")
    "OR CAST(ROUND(o.total) AS TEXT)" POS_LIKE("?2")
    "OR EXISTS (SELECT 1 FROM order_items oi WHERE oi.order_id = o.id AND oi.product_name" POS_LIKE("?1") "))";

// The sales whose indexed texts hold the text: a superset of the matches, each then tested as
// above. ?3..?6 are the suffix ranges of the text and of its digits (NULL for none), ?7 the
// text as a phrase of the trigram indexes.
constexpr const char* kSearchCandidates =
    "SELECT order_id FROM search_suffixes WHERE kind = 0 AND suffix >= ?3 AND suffix < ?4 "
    "UNION ALL SELECT order_id FROM search_suffixes WHERE kind = 1 AND suffix >= ?5 AND suffix < ?6 "
    "UNION ALL SELECT order_id FROM search_suffixes WHERE kind = 2 "
    "UNION ALL SELECT oi.order_id FROM order_items_search JOIN order_items oi ON oi.id = order_items_search.rowid "
    "WHERE order_items_search MATCH ?7 "
    "UNION ALL SELECT oc.id FROM customers_search JOIN orders oc ON oc.customer_id = customers_search.rowid "
    "WHERE customers_search MATCH ?7";

// One phrase of the index's query language: the text as it stands, quotes doubled.
std::string phrase(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + '"';
}

// The trigram index finds every text that contains three or more characters as they stand,
// with any case folded; LIKE folds less, so its matches are among the index's. A NUL (where
// LIKE stops reading) and texts of one or two characters (digits included) it cannot serve,
// nor a pattern too long for LIKE, whose error the full search reports, nor a text that the
// suffixes cannot be searched for; a text with "%" or "_", rare in what is typed, has every
// sale tested. The rows written since the last search are indexed first.
bool index_serves(sqlite3* db, const std::string& q, const std::string& digits) {
  if (code_points(q) < 3 || q.find_first_of(std::string_view("%_\0", 3)) != std::string::npos) return false;
  if (!db::suffix_range(q)) return false;
  if (!digits.empty() && digits.size() < 3) return false;
  if (q.size() + 2 > static_cast<size_t>(sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1))) return false;
  return db::search_index_ready(db) && db::catch_up_search_index(db);
}

// Up to this many candidates are tested one by one; beyond it the text is common enough that
// walking the sales newest first is likely to meet fifty matches sooner.
constexpr int64_t kFewCandidates = 1000;
// The walk's allowance in statement steps, some thousands of sales (a sale costs about 70):
// matches that lie further back are then found another way.
constexpr int kWalkSteps = 400000;

// Interrupts the connection's statements once they have run about the given number of steps.
class StepAllowance {
 public:
  StepAllowance(sqlite3* db, int steps) : db_(db), left_(steps / kEvery) {
    sqlite3_progress_handler(db_, kEvery, [](void* p) { return --*static_cast<int*>(p) < 0 ? 1 : 0; }, &left_);
  }
  ~StepAllowance() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
  StepAllowance(const StepAllowance&) = delete;
  StepAllowance& operator=(const StepAllowance&) = delete;
  bool ran_out() const { return left_ < 0; }

 private:
  static constexpr int kEvery = 1000;
  sqlite3* db_;
  int left_;
};

// The fifty newest matches chosen by their id and time alone; only their rows are read whole.
std::string newest_fifty(const std::string& where) {
  return order_select() + " WHERE o.id IN (SELECT o.id FROM orders o LEFT JOIN customers c ON o.customer_id = c.id WHERE " +
         where + " ORDER BY o.created_at DESC, o.id LIMIT 50) ORDER BY o.created_at DESC, o.id";
}

// The sales newest first along the time index, each tested, up to the allowance; none when it
// ran out first.
std::optional<Result<std::vector<Order>>> walk_newest(sqlite3* db, const std::string& pattern1, const std::string& pattern2) {
  auto st = Stmt::prepare(db, newest_fifty(kSearchMatch));
  if (!st) return Result<std::vector<Order>>(std::move(st).take_error());
  st->bind(1, pattern1).bind(2, pattern2);
  StepAllowance allowance(db, kWalkSteps);
  auto walked = read_orders(*st);
  if (!walked && allowance.ran_out()) return std::nullopt;
  return walked;
}

Result<std::vector<Order>> search_indexed(sqlite3* db, const std::string& q, const std::string& pattern1,
                                          const std::string& pattern2, const std::string& digits) {
  const auto number = db::suffix_range(q);
  const auto total = db::suffix_range(digits);
  const std::string texts = phrase(q);
  auto bind_candidates = [&](Stmt& st) {
    st.bind(3, number->from).bind(4, number->to).bind(7, texts);
    if (total) st.bind(5, total->from).bind(6, total->to);
    else st.bind_null(5).bind_null(6);
  };

  // The candidates are read once; when they are few, their ids go into the statement.
  std::vector<int64_t> ids;
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, std::string(kSearchCandidates) + " LIMIT ?8"));
    bind_candidates(st);
    st.bind(8, kFewCandidates + 1);
    for (;;) {
      POS_TRY_ASSIGN(bool row, st.step());
      if (!row) break;
      POS_TRY_ASSIGN(int64_t id, st.i64(0));
      ids.push_back(id);
    }
  }
  if (ids.empty()) return std::vector<Order>{};
  if (static_cast<int64_t>(ids.size()) <= kFewCandidates) {
    // Lists of a power of two, padded with a repeated id, keep the statement texts few.
    size_t slots = 1;
    while (slots < ids.size()) slots *= 2;
    std::string list = "?";
    for (size_t i = 1; i < slots; ++i) list += ", ?";
    // After ?1 and ?2 in the text, so that the list's plain placeholders count on from 3.
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, newest_fifty(std::string(kSearchMatch) + " AND o.id IN (" + list + ")")));
    st.bind(1, pattern1).bind(2, pattern2);
    for (size_t i = 0; i < slots; ++i) st.bind(static_cast<int>(i + 3), ids[std::min(i, ids.size() - 1)]);
    return read_orders(st);
  }
  if (auto walked = walk_newest(db, pattern1, pattern2)) return std::move(*walked);
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, newest_fifty(std::string("o.id IN (") + kSearchCandidates + ") AND " + kSearchMatch)));
  st.bind(1, pattern1).bind(2, pattern2);
  bind_candidates(st);
  return read_orders(st);
}

Result<std::vector<Order>> search_local(sqlite3* db, const std::string& q) {
  if (q.empty()) {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, order_select() + " ORDER BY o.created_at DESC, o.id LIMIT 50"));
    return read_orders(st);
  }
  std::string pattern1 = db::contains_pattern(q);
  std::string digits = keep_ascii_digits(q);
  std::string pattern2 = digits.empty() ? std::string() : db::contains_pattern(digits);
  if (index_serves(db, q, digits)) return search_indexed(db, q, pattern1, pattern2, digits);
  // A short or wild text often matches among the newest sales; else every sale is tested.
  if (auto walked = walk_newest(db, pattern1, pattern2)) return std::move(*walked);
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, order_select() + " WHERE " + kSearchMatch +
      // Read whole and sorted: walking the time index would fetch every row out of order to test
      // it, three times slower when few match.
      " ORDER BY +o.created_at DESC, o.id LIMIT 50"));
  st.bind(1, pattern1).bind(2, pattern2);
  return read_orders(st);
}

Order imported_record(const ImportedOrder& imp, std::string pid, std::string number) {
  Order o;
  o.id = imp.order_id;
  o.pid = std::move(pid);
  o.order_number = std::move(number);
  o.status = imp.status;
  o.subtotal = imp.subtotal;
  o.tax_amount = imp.tax_amount;
  o.total = imp.total;
  o.payment_method = "web";
  o.synced = true;
  o.created_at = imp.created_at;
  o.items_summary = items_summary(imp.lines);
  return o;
}

}  // namespace

Result<std::vector<Order>> search_orders(CommandContext& ctx, std::string query) {
  const std::string q(trim_unicode_space(query));
  POS_TRY(db::check_search_text(q));
  std::vector<Order> local;
  {
    auto g = ctx.db.lock();
    POS_TRY_ASSIGN(local, search_local(g.conn(), q));
  }
  if (q.empty()) return local;

  // A backend that does not answer in time only means the local matches are the answer.
  auto body = fetch_backend_order(ctx.db, q);
  if (!body || !*body) return local;
  const nlohmann::json& order = **body;

  std::string pid = json::text_or(order, "pid", q);
  std::string number = json::text_or(order, "order_number", q);
  for (const auto& o : local) {
    if (o.pid == pid || o.order_number == number) return local;
  }
  ImportedOrder imp;
  {
    auto g = ctx.db.lock();
    imp = import_backend_order(g.conn(), order, q);
  }
  local.push_back(imported_record(imp, std::move(pid), std::move(number)));
  return local;
}

namespace {

// The order's own columns of an invoice request, with its row id and customer beside them.
struct InvoiceOrder {
  int64_t id = 0;
  std::string pid;
  std::string order_number;
  std::optional<int64_t> customer_id;
  std::string status;
  double subtotal = 0;
  double tax_amount = 0;
  double total = 0;
  std::string payment_method;
  std::string created_at;

  // Also the columns of orders, by the same names.
  static constexpr auto fields() {
    using O = InvoiceOrder;
    return std::tuple{Field{"id", &O::id},
                      Field{"pid", &O::pid},
                      Field{"order_number", &O::order_number},
                      Field{"customer_id", &O::customer_id},
                      Field{"status", &O::status},
                      Field{"subtotal", &O::subtotal},
                      Field{"tax_amount", &O::tax_amount},
                      Field{"total", &O::total},
                      Field{"payment_method", &O::payment_method},
                      Field{"created_at", &O::created_at}};
  }
};

Result<OrderSyncPayload> read_invoice_order(sqlite3* db, const std::string& order_pid) {
  static const std::string sql = "SELECT " + db::columns<InvoiceOrder>() + " FROM orders WHERE pid = ?1";
  auto header = db::single_row(db, sql, db::read_record<InvoiceOrder>, order_pid);
  if (!header) return err("Helyi rendelés nem található: " + header.error());
  OrderSyncPayload p;
  p.created_at = std::move(header->created_at);
  p.order_number = std::move(header->order_number);
  p.payment_method = std::move(header->payment_method);
  p.pid = std::move(header->pid);
  p.status = std::move(header->status);
  p.subtotal = header->subtotal;
  p.tax_amount = header->tax_amount;
  p.total = header->total;

  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, sync_items_select()));
  st.bind(1, header->id);
  POS_TRY_ASSIGN(p.items, json::collect_rows<OrderSyncItem>(st, db::read_fields<OrderSyncItem>));
  if (header->customer_id) p.customer = read_sync_customer(db, *header->customer_id);
  return p;
}

// Keys in byte order of their names; absent client fields go out as null.
std::string invoice_request_body(const IssuePosInvoiceParams& params, const OrderSyncPayload& order) {
  json::Out o;
  o.begin_object();
  json::field(o, "client_address", params.client_address);
  json::field(o, "client_city", params.client_city);
  json::field(o, "client_email", params.client_email);
  json::field(o, "client_name", params.client_name);
  json::field(o, "client_postal_code", params.client_postal_code);
  json::field(o, "client_tax_number", params.client_tax_number);
  json::field(o, "order_data", order);
  json::field(o, "payment_method", params.payment_method);
  o.end_object();
  return std::move(o.buf);
}

}  // namespace

Result<PosInvoiceResponse> issue_pos_invoice(CommandContext& ctx, IssuePosInvoiceParams params) {
  POS_TRY_ASSIGN(backend::TokenPair token, backend::get_backend_token(ctx.db));
  OrderSyncPayload order;
  {
    auto g = ctx.db.lock();
    POS_TRY_ASSIGN(order, read_invoice_order(g.conn(), params.order_pid));
  }

  backend::HttpRequest req;
  req.method = "POST";
  req.url = token.base_url + "/api/orders/" + encode_path_segment(params.order_pid) + "/invoice";
  req.headers = {{"Authorization", "Bearer " + token.token}, {"Content-Type", "application/json"}};
  req.body = invoice_request_body(params, order);
  req.timeout = kInvoiceTimeout;
  auto sent = backend::http_send(req);
  if (!sent) return err("Számlázási hálózati hiba: " + sent.error());
  if (!backend::is_success(*sent)) return err("Számla kiállítása sikertelen: " + utf8_lossy(sent->body));
  auto invoice = read_pos_invoice_response(sent->body);
  if (!invoice) {
    return err(error_code::kInvoiceUnreadable,
               "Érvénytelen számla válasz: " + backend::unreadable_answer(*sent));
  }

  auto g = ctx.db.lock();
  if (auto st = Stmt::prepare(g.conn(), "UPDATE orders SET synced = 1, invoice_number = ?1 WHERE pid = ?2")) {
    st->bind(1, invoice->number).bind(2, params.order_pid);
    (void)st->exec();
  }
  if (auto st = Stmt::prepare(g.conn(),
          "DELETE FROM sync_queue WHERE entity_type = 'order' AND entity_id IN (SELECT id FROM orders WHERE pid = ?1)")) {
    st->bind(1, params.order_pid);
    (void)st->exec();
  }
  return invoice;
}

}  // namespace pos::sales
