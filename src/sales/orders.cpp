#include "sales/orders.hpp"

#include <algorithm>
#include <cstdio>

#include "base/error_codes.hpp"
#include "base/money.hpp"
#include "base/saturating.hpp"
#include "catalog/stock.hpp"
#include "db/helpers.hpp"
#include "db/order_count.hpp"
#include "db/record_rows.hpp"
#include "db/state.hpp"
#include "json/rows.hpp"
#include "sales/sale_checks.hpp"
#include "sales/shifts.hpp"

namespace pos::sales {

using db::Stmt;

namespace {

constexpr const char* kRegisterClosed =
    "A vásárlás nem rögzíthető: a napi kassza zárva van! Kérjük, nyissa meg a kasszát a Kezdő "
    "készpénz (váltópénz) megadásával.";

}  // namespace

std::string format_order_number(int64_t n) {
  char buf[32];
  int len = std::snprintf(buf, sizeof buf, "ORD-%06lld", static_cast<long long>(n));
  return std::string(buf, static_cast<size_t>(len));
}

std::string next_order_number(sqlite3* db) {
  int64_t n = 1;
  if (auto counted = db::count_orders(db)) n = *counted + 1;
  // Orders from other tills or the web shop may already hold numbers above the count.
  auto probe = Stmt::prepare(db, "SELECT 1 FROM orders WHERE order_number = ?1");
  if (!probe) return format_order_number(n);
  for (;; ++n) {
    std::string candidate = format_order_number(n);
    sqlite3_reset(probe->raw());
    probe->bind(1, candidate);
    auto row = probe->step();
    // A failed probe gives the candidate; the insert then reports any clash itself.
    if (!row || !*row) return candidate;
  }
}

namespace {

// The Order's name and phone: each may be NULL, and a failed read gives null for both.
struct CustomerContact {
  std::optional<std::string> name;
  std::optional<std::string> phone;

  // Also the customers columns, by the same names.
  static constexpr auto fields() {
    return std::tuple{Field{"name", &CustomerContact::name}, Field{"phone", &CustomerContact::phone}};
  }
};

CustomerContact read_customer_contact(sqlite3* db, int64_t customer_id) {
  static const std::string sql = "SELECT " + db::columns<CustomerContact>() + " FROM customers WHERE id = ?1";
  auto contact = db::single_row(db, sql, db::read_record<CustomerContact>, customer_id);
  return contact ? std::move(*contact) : CustomerContact{};
}

std::string basket_changed(const Order& recorded) {
  return "Ez a kosár már rögzítve lett (" + recorded.order_number + ", " +
         forint_text(recorded.total) + "), de az összege vagy a fizetési módja azóta változott. "
         "Ellenőrizze az eladást a Jelentések oldalon, majd kezdjen új kosarat.";
}

// The sale already recorded for a basket, answered as its first call answered it.
Result<std::optional<Order>> basket_sale(sqlite3* db, const std::string& basket_id) {
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, order_select() + " WHERE o.basket_id = ?1"));
  st.bind(1, basket_id);
  POS_TRY_ASSIGN(bool row, st.step());
  if (!row) return std::optional<Order>{};
  POS_TRY_ASSIGN(Order o, db::read_record<Order>(st));
  if (o.invoice_number && o.invoice_number->empty()) o.invoice_number.reset();
  return std::optional<Order>(std::move(o));
}

}  // namespace

const std::string& sync_items_select() {
  static const std::string sql = "SELECT " + db::columns<OrderSyncItem>() + " FROM order_items WHERE order_id = ?1";
  return sql;
}

std::optional<OrderSyncCustomer> read_sync_customer(sqlite3* db, int64_t customer_id) {
  static const std::string sql = "SELECT " + db::columns<OrderSyncCustomer>() + " FROM customers WHERE id = ?1";
  auto customer = db::single_row(db, sql, db::read_record<OrderSyncCustomer>, customer_id);
  if (!customer) return std::nullopt;
  return std::move(*customer);
}

namespace {

Result<int64_t> insert_order_row(sqlite3* db, const Order& order, const CreateOrderRequest& req, int64_t shift_id,
                                 const std::optional<std::string>& basket_id, const std::optional<std::string>& notes,
                                 double tax_rate) {
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
      "INSERT INTO orders (pid, order_number, customer_id, status, subtotal, tax_amount, total, "
      "payment_method, synced, created_at, shift_id, basket_id, notes, tax_rate) "
      "VALUES (?1, ?2, ?3, 'completed', ?4, ?5, ?6, ?7, 0, ?8, ?9, ?10, ?11, ?12)"));
  st.bind(1, order.pid).bind(2, order.order_number).bind(3, req.customer_id).bind(4, req.subtotal)
      .bind(5, req.tax_amount).bind(6, req.total).bind(7, req.payment_method).bind(8, order.created_at)
      .bind(9, shift_id).bind(10, basket_id).bind(11, notes.value_or("")).bind(12, tax_rate);
  POS_TRY(st.exec());
  return sqlite3_last_insert_rowid(db);
}

// Each line is booked on the variant it names, else on its product's first one; answers
// those variants in the lines' order.
Result<std::vector<int64_t>> insert_lines(sqlite3* db, int64_t order_id, const std::vector<CreateOrderItem>& items) {
  std::vector<int64_t> variants;
  variants.reserve(items.size());
  for (const auto& line : items) {
    int64_t variant = 0;
    if (line.variant_id && *line.variant_id > 0) {
      variant = *line.variant_id;
    } else {
      POS_TRY_ASSIGN(variant, catalog::ensure_default_variant(db, line.product_id));
    }
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "INSERT INTO order_items (order_id, product_id, variant_id, product_name, quantity, unit_price, "
        "total_price) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
    st.bind(1, order_id).bind(2, line.product_id).bind(3, variant).bind(4, line.product_name)
        .bind(5, line.quantity).bind(6, line.unit_price).bind(7, line.total_price);
    POS_TRY(st.exec());
    variants.push_back(variant);
  }
  return variants;
}

// The sale's outbox item, its lines as they were stored.
Result<void> queue_order_sync(sqlite3* db, const Order& order, const CreateOrderRequest& req) {
  OrderSyncPayload payload;
  {
    static const std::string sql = sync_items_select() + " ORDER BY id";
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, sql));
    st.bind(1, order.id);
    POS_TRY_ASSIGN(payload.items, json::collect_rows<OrderSyncItem>(st, db::read_fields<OrderSyncItem>));
  }
  if (req.customer_id) payload.customer = read_sync_customer(db, *req.customer_id);
  payload.created_at = order.created_at;
  payload.order_number = order.order_number;
  payload.payment_method = req.payment_method;
  payload.pid = order.pid;
  payload.status = "completed";
  payload.subtotal = req.subtotal;
  payload.tax_amount = req.tax_amount;
  payload.total = req.total;
  POS_TRY(db::queue_sync_create(db, "order", order.id, json::to_text(payload), order.created_at));
  return {};
}

// The sold units leave each line's variant, which holds no fewer than none.
Result<void> take_sold_stock(sqlite3* db, const Order& order, const std::vector<CreateOrderItem>& items,
                             const std::vector<int64_t>& variants) {
  const std::string reason = "Rendelés " + order.order_number;
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& line = items[i];
    const int64_t held = catalog::variant_stock_quantity(db, variants[i]);
    const int64_t left = std::max<int64_t>(saturating_sub(held, line.quantity), 0);
    {
      POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, "UPDATE stock_levels SET quantity = ?1 WHERE variant_id = ?2"));
      st.bind(1, left).bind(2, variants[i]);
      POS_TRY(st.exec());
    }
    POS_TRY(catalog::record_stock_movement(db, line.product_id, catalog::kMovementSale,
                                           saturating_sub(0, line.quantity), reason));
  }
  return {};
}

}  // namespace

Result<Order> create_order(CommandContext& ctx, CreateOrderRequest req, std::optional<std::string> basket_id,
                           std::optional<std::string> notes, std::optional<double> tax_rate) {
  // Whole forints whatever the page worked out: the shift's figures, the reports and the
  // card terminal count in them.
  for (double* amount : {&req.subtotal, &req.tax_amount, &req.total}) *amount = whole_forints(*amount);
  POS_TRY(check_sale(req));
  POS_TRY(check_tax_rate(req, tax_rate));
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  // Everything from the order row to the last stock movement stands or falls together. The
  // number and the shift are read inside it too: another process writing in between (posctl
  // beside the till) would take the number first, or close the shift.
  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));
  // Decided inside the transaction, so that two calls for one basket give one sale.
  if (basket_id && basket_id->empty()) basket_id.reset();
  if (basket_id) {
    POS_TRY_ASSIGN(std::optional<Order> recorded, basket_sale(db, *basket_id));
    if (recorded) {
      // Another total or method under the same id is not the same sale asked again (the
      // answer was lost and the basket changed): answering the old sale would hide the money.
      if (recorded->total != req.total || recorded->payment_method != req.payment_method) {
        return err(basket_changed(*recorded));
      }
      return std::move(*recorded);
    }
  }
  Order order;
  order.pid = db::new_pid();
  order.order_number = next_order_number(db);
  order.created_at = db::now_rfc3339();
  auto shift_id = open_shift_id(db);
  if (!shift_id) return err(error_code::kRegisterClosed, kRegisterClosed);
  // Read inside the transaction: the catalog pull may take a product away beside the sale.
  POS_TRY(check_sale_names(db, req));
  POS_TRY_ASSIGN(order.id, insert_order_row(db, order, req, *shift_id, basket_id, notes, tax_rate.value_or(0)));
  POS_TRY_ASSIGN(std::vector<int64_t> variants, insert_lines(db, order.id, req.items));
  POS_TRY(queue_order_sync(db, order, req));
  POS_TRY(take_sold_stock(db, order, req.items, variants));
  POS_TRY(tx.commit());

  if (req.customer_id) {
    CustomerContact contact = read_customer_contact(db, *req.customer_id);
    order.customer_name = std::move(contact.name);
    order.customer_phone = std::move(contact.phone);
  }
  order.customer_id = req.customer_id;
  order.status = "completed";
  order.subtotal = req.subtotal;
  order.tax_amount = req.tax_amount;
  order.total = req.total;
  order.payment_method = std::move(req.payment_method);
  order.synced = false;
  order.items_summary = items_summary(req.items);
  if (notes && !notes->empty()) order.notes = std::move(notes);
  return order;
}

const std::string& order_select() {
  static const std::string sql =
      "SELECT " + db::columns<Order>() + " FROM orders o LEFT JOIN customers c ON o.customer_id = c.id";
  return sql;
}

Result<json::Raw> get_orders(CommandContext& ctx, std::optional<int64_t> limit, std::optional<int64_t> offset) {
  auto g = ctx.db.read();
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), order_select() + " ORDER BY o.created_at DESC, o.id LIMIT ?1 OFFSET ?2"));
  st.bind(1, limit.value_or(50)).bind(2, offset.value_or(0));
  return json::stream_rows<Order>(st, db::read_fields<Order>);
}

Result<Order> get_order(CommandContext& ctx, std::string pid) {
  auto g = ctx.db.lock();
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), order_select() + " WHERE o.pid = ?1"));
  st.bind(1, pid);
  POS_TRY(st.expect_row());
  return db::read_record<Order>(st);
}

namespace {

// The texts that start with `prefix`, as a range of created_at the index serves: only for a
// prefix whose LIKE match is plain byte equality (printable ASCII, no wildcard, no letter,
// whose case LIKE would fold).
std::optional<std::pair<std::string, std::string>> prefix_range(std::string_view prefix) {
  if (prefix.empty()) return std::nullopt;
  for (char ch : prefix) {
    const auto u = static_cast<unsigned char>(ch);
    const bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
    if (u < 0x20 || u > 0x7e || u == '%' || u == '_' || letter) return std::nullopt;
  }
  std::string above(prefix);
  above.back() = static_cast<char>(above.back() + 1);
  return std::pair{std::string(prefix), std::move(above)};
}

// The day's rows reach the sums in ascending id either way, the order a full scan gave them.
#define POS_DAY_ROWS "id IN (SELECT id FROM orders WHERE created_at >= ?2 AND created_at < ?3) AND created_at LIKE ?1"

struct DayStatements {
  const char* total;
  const char* count;
  const char* by_method;
};

constexpr DayStatements kDayByScan{
    "SELECT COALESCE(SUM(total), 0) FROM orders WHERE created_at LIKE ?1",
    "SELECT COUNT(*) FROM orders WHERE created_at LIKE ?1",
    "SELECT payment_method, COALESCE(SUM(total), 0) FROM orders WHERE created_at LIKE ?1 GROUP BY payment_method"};
constexpr DayStatements kDayByRange{
    "SELECT COALESCE(SUM(total), 0) FROM orders WHERE " POS_DAY_ROWS,
    "SELECT COUNT(*) FROM orders WHERE " POS_DAY_ROWS,
    "SELECT payment_method, COALESCE(SUM(total), 0) FROM orders WHERE " POS_DAY_ROWS " GROUP BY payment_method"};

#undef POS_DAY_ROWS

}  // namespace

Result<DailySales> get_daily_sales(CommandContext& ctx, std::string date) {
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  const std::string pattern = date + "%";
  const auto range = prefix_range(date);
  const DayStatements& sql = range ? kDayByRange : kDayByScan;
  auto bind = [&](Stmt& st) {
    st.bind(1, pattern);
    if (range) st.bind(2, range->first).bind(3, range->second);
  };
  DailySales out;
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, sql.total));
    bind(st);
    POS_TRY(st.expect_row());
    POS_TRY_ASSIGN(out.total, st.f64(0));
  }
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, sql.count));
    bind(st);
    POS_TRY(st.expect_row());
    POS_TRY_ASSIGN(out.count, st.i64(0));
  }
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, sql.by_method));
  bind(st);
  for (;;) {
    POS_TRY_ASSIGN(bool row, st.step());
    if (!row) break;
    POS_TRY_ASSIGN(std::string method, st.text(0));
    POS_TRY_ASSIGN(double sum, st.f64(1));
    out.by_payment_method.emplace_back(std::move(method), sum);
  }
  return out;
}

Result<void> update_order_invoice_number(CommandContext& ctx, std::string order_pid, std::string invoice_number) {
  auto g = ctx.db.lock();
  if (auto st = Stmt::prepare(g.conn(), "UPDATE orders SET invoice_number = ?1 WHERE pid = ?2")) {
    st->bind(1, invoice_number).bind(2, order_pid);
    (void)st->exec();
  }
  return {};
}

}  // namespace pos::sales
