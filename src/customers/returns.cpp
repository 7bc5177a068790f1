#include "customers/returns.hpp"

#include <algorithm>

#include "base/error_codes.hpp"
#include "base/log.hpp"
#include "base/money.hpp"
#include "base/saturating.hpp"
#include "catalog/stock.hpp"
#include "customers/loyalty.hpp"
#include "db/helpers.hpp"
#include "db/record_rows.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"
#include "json/rows.hpp"
#include "sales/order_import.hpp"
#include "sales/paid_shares.hpp"
#include "sales/shifts.hpp"

namespace pos::customers {

using db::Stmt;

namespace {

constexpr const char* kQuantityNotPositive = "A visszaküldendő mennyiségnek pozitívnak kell lennie";
constexpr const char* kAlreadyProcessed = "A visszatérítés már feldolgozásra került";
// Cash leaves the drawer only inside a shift, or no X or Z report would show it.
constexpr const char* kCashWithoutShift =
    "Készpénzes visszatérítés nem lehetséges: a napi kassza zárva van! Kérjük, nyissa meg a kasszát, "
    "vagy válassza a bankkártyás visszatérítést.";
constexpr const char* kCash = "cash";
constexpr const char* kCard = "card";
constexpr const char* kRefundOutOfBounds =
    "A visszaküldés nem rögzíthető: a visszatérítés összege 0 és 10 000 000 000 Ft között lehet.";

// The sold line a return names; its product is read only to be checked.
struct SoldLine {
  std::string product_name;
  std::optional<int64_t> product_id;
  double unit_price = 0;
  int64_t quantity = 0;

  // Also the order_items columns, by the same names.
  static constexpr auto fields() {
    using L = SoldLine;
    return std::tuple{Field{"product_name", &L::product_name}, Field{"product_id", &L::product_id},
                      Field{"unit_price", &L::unit_price}, Field{"quantity", &L::quantity}};
  }
};

// The order a return is recorded against; its customer is read only to be checked.
struct SoldOrder {
  int64_t id = 0;
  std::string order_number;
  std::optional<int64_t> customer_id;

  // Also the orders columns, by the same names.
  static constexpr auto fields() {
    using O = SoldOrder;
    return std::tuple{Field{"id", &O::id}, Field{"order_number", &O::order_number},
                      Field{"customer_id", &O::customer_id}};
  }
};

struct PendingReturn {
  int64_t id = 0;
  int64_t order_id = 0;
  std::optional<int64_t> order_item_id;
  int64_t quantity = 0;
  double refund_amount = 0;
  std::string status;
  std::optional<std::string> refund_method;

  // Also the returns columns, by the same names.
  static constexpr auto fields() {
    using P = PendingReturn;
    return std::tuple{
        Field{"id", &P::id},
        Field{"order_id", &P::order_id},
        Field{"order_item_id", &P::order_item_id},
        Field{"quantity", &P::quantity},
        Field{"refund_amount", &P::refund_amount},
        Field{"status", &P::status},
        Field{"refund_method", &P::refund_method},
    };
  }
};

Result<PendingReturn> read_return(sqlite3* db, const std::string& pid) {
  return db::single_row(db, "SELECT " + db::columns<PendingReturn>() + " FROM returns WHERE pid = ?1",
                        db::read_record<PendingReturn>, pid);
}

Result<void> queue_return_sync(sqlite3* db, int64_t return_id, const ReturnSyncPayload& payload) {
  POS_TRY(db::queue_sync_create(db, "return", return_id, json::to_text(payload)));
  return {};
}

// Puts the returned units back on the variant the sale took them from; the product's first
// variant stands in when the line names none or its variant is gone. Lines without a
// product (imported orders) are not restocked.
Result<void> restock(sqlite3* db, int64_t order_item_id, int64_t quantity, const std::string& return_pid) {
  struct Line {
    std::optional<int64_t> product_id;
    std::optional<int64_t> variant_id;

    // Also the order_items columns; a variant that cannot be read counts as none.
    static constexpr auto fields() {
      constexpr auto or_none = [](const Stmt& st, int col) -> Result<std::optional<int64_t>> {
        auto v = st.opt_i64(col);
        return v ? *v : std::nullopt;
      };
      return std::tuple{Field{"product_id", &Line::product_id}, Field{"variant_id", &Line::variant_id, {}, or_none}};
    }
  };
  static const std::string sql = "SELECT " + db::columns<Line>() + " FROM order_items WHERE id = ?1";
  auto line = db::single_row(db, sql, db::read_record<Line>, order_item_id);
  if (!line || !line->product_id) return {};
  const int64_t product = *line->product_id;
  std::optional<int64_t> variant;
  if (line->variant_id) {
    if (db::first_row(db, "SELECT 1 FROM product_variants WHERE id = ?1", *line->variant_id)) variant = line->variant_id;
  }
  if (variant) {
    POS_TRY(catalog::set_variant_stock(db, *variant, saturating_add(catalog::variant_stock_quantity(db, *variant), quantity)));
  } else {
    POS_TRY(catalog::set_product_stock(db, product, saturating_add(catalog::product_stock_quantity(db, product), quantity)));
  }
  POS_TRY(catalog::record_stock_movement(db, product, catalog::kMovementReturn, quantity,
                                         "Visszaküldés feldolgozva: " + return_pid));
  return {};
}

// The refunded order's columns, each on its own: none when the row is absent or the value
// NULL or unreadable.
struct RefundedOrder {
  std::optional<double> total;
  std::optional<std::string> pid;
  std::optional<int64_t> customer_id;
};

RefundedOrder read_refunded_order(sqlite3* db, int64_t order_id) {
  RefundedOrder o;
  auto row = db::first_row(db, "SELECT total, pid, customer_id FROM orders WHERE id = ?1", order_id);
  if (!row) return o;
  if (auto v = row->f64(0)) o.total = *v;
  if (auto v = row->text(1)) o.pid = std::move(*v);
  if (auto v = row->opt_i64(2)) o.customer_id = *v;
  return o;
}

}  // namespace

void write(json::Out& o, const ReturnSyncPayload& p) {
  o.begin_object();
  json::field(o, "order_pid", p.order_pid);
  json::field(o, "pid", p.pid);
  json::field(o, "product_name", p.product_name);
  json::field(o, "quantity", p.quantity);
  if (p.recorded) json::field(o, "reason", p.recorded->reason);
  json::field(o, "refund_amount", p.refund_amount);
  if (p.recorded) json::field(o, "refund_method", p.recorded->refund_method);
  json::field(o, "status", p.status);
  o.end_object();
}

namespace {

// The sold line a return names, on the order named by its pid or number (whose id and number
// go into the return).
Result<SoldLine> sold_line(sqlite3* db, const std::string& order_pid, int64_t order_item_id, ReturnRecord& r) {
  static const std::string order_sql =
      "SELECT " + db::columns<SoldOrder>() + " FROM orders WHERE pid = ?1 OR order_number = ?1";
  auto order = db::single_row(db, order_sql, db::read_record<SoldOrder>, order_pid);
  if (!order) return err("Rendelés nem található: " + order.error());
  r.order_id = order->id;
  r.order_number = std::move(order->order_number);

  static const std::string line_sql =
      "SELECT " + db::columns<SoldLine>() + " FROM order_items WHERE id = ?1 AND order_id = ?2";
  auto line = db::single_row(db, line_sql, db::read_record<SoldLine>, order_item_id, r.order_id);
  if (!line) return err("Tétel nem található: " + line.error());
  return std::move(*line);
}

// The line's share of what the sale charged, not its list price: the sale's discounts are
// shared out over its lines.
Result<double> refund_due(sqlite3* db, int64_t order_id, int64_t order_item_id, int64_t quantity, bool cash) {
  POS_TRY_ASSIGN(std::vector<sales::PaidLine> paid, sales::paid_lines(db, order_id));
  POS_TRY_ASSIGN(double paid_back, db::single_row(db,
      "SELECT COALESCE(SUM(refund_amount), 0.0) FROM returns WHERE order_id = ?1 AND status IN ('pending','completed')",
      [](const Stmt& st) { return st.f64(0); }, order_id));
  return sales::refund_for(paid, order_item_id, quantity, cash, paid_back);
}

// Inside the caller's transaction: the shift is read there too, as another process may close
// it meanwhile.
Result<void> record_return(sqlite3* db, ReturnRecord& r, const std::string& order_pid, const std::string& reason,
                           const std::string& refund_method) {
  const std::optional<int64_t> shift_id = sales::open_shift_id(db);
  if (!shift_id && refund_method == kCash) return err(error_code::kRegisterClosed, kCashWithoutShift);
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "INSERT INTO returns (pid, order_id, order_item_id, quantity, reason, type, status, refund_amount, refund_method, "
        "notes, created_at, updated_at, shift_id) VALUES (?1, ?2, ?3, ?4, ?5, 'refund', 'pending', ?6, ?7, NULL, ?8, ?8, ?9)"));
    st.bind(1, r.pid).bind(2, r.order_id).bind(3, r.order_item_id).bind(4, r.quantity).bind(5, reason)
        .bind(6, r.refund_amount).bind(7, refund_method).bind(8, r.created_at).bind(9, shift_id);
    POS_TRY(st.exec());
  }
  r.id = sqlite3_last_insert_rowid(db);
  ReturnSyncPayload payload;
  payload.order_pid = order_pid;
  payload.pid = r.pid;
  payload.product_name = r.product_name;
  payload.quantity = r.quantity;
  payload.refund_amount = r.refund_amount;
  payload.status = r.status;
  payload.recorded = ReturnSyncPayload::Recorded{reason, refund_method};
  return queue_return_sync(db, r.id, payload);
}

}  // namespace

Result<ReturnRecord> create_return(CommandContext& ctx, std::string order_pid, int64_t order_item_id,
                                   int64_t quantity, std::string reason, std::string refund_method) {
  // The shift's refunds count cash and card; money paid back any other way would leave the
  // till while no total shows it.
  if (refund_method != kCash && refund_method != kCard) {
    return err("A visszaküldés nem rögzíthető: ismeretlen visszatérítési mód (" + refund_method +
               "); készpénz (cash) vagy bankkártya (card) lehet.");
  }
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  const std::string now = db::now_rfc3339();

  // What is left of the line is read inside the write that takes it, and the return and its
  // outbox item stand or fall together: another process may return the same units meanwhile.
  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));
  ReturnRecord r;
  POS_TRY_ASSIGN(SoldLine line, sold_line(db, order_pid, order_item_id, r));
  // An unreadable count would let the line be returned more than once.
  POS_TRY_ASSIGN(int64_t returned, db::single_row(db,
      "SELECT COALESCE(SUM(quantity), 0) FROM returns WHERE order_item_id = ?1 AND status IN ('pending','completed')",
      [](const Stmt& st) { return st.i64(0); }, order_item_id));

  if (quantity < 1) return err(kQuantityNotPositive);
  const int64_t available = saturating_sub(line.quantity, returned);
  if (quantity > available) return err("Túl sok darab visszaküldése (max: " + std::to_string(available) + ")");

  r.pid = db::new_pid();
  r.order_item_id = order_item_id;
  r.quantity = quantity;
  r.type = "refund";
  r.status = "pending";
  POS_TRY_ASSIGN(r.refund_amount, refund_due(db, r.order_id, order_item_id, quantity, refund_method == kCash));
  // An order imported from the backend may carry amounts no sale here can; paying one back
  // would take points and cash beyond any count.
  if (!amount_in_bounds(r.refund_amount)) return err(kRefundOutOfBounds);
  r.product_name = line.product_name;
  r.customer_name = db::first_value(db, "SELECT name FROM customers WHERE id = (SELECT customer_id FROM orders WHERE id = ?1)",
      [](const Stmt& st) { return st.opt_text(0); }, r.order_id).value_or(std::nullopt);
  r.created_at = now;
  r.updated_at = now;
  POS_TRY(record_return(db, r, order_pid, reason, refund_method));
  POS_TRY(tx.commit());
  r.reason = std::move(reason);
  r.refund_method = std::move(refund_method);
  return r;
}

Result<void> process_refund(CommandContext& ctx, std::string return_pid) {
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  const std::string now = db::now_rfc3339();

  // Completion, restock, order status, points and the outbox item stand or fall together: a
  // failure leaves the return pending, so it can be completed again. The status is read inside,
  // as another process may complete the same return meanwhile.
  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));
  POS_TRY_ASSIGN(PendingReturn r, read_return(db, return_pid));
  if (r.status != "pending") return err(kAlreadyProcessed);
  // A cash return recorded in a shift may be completed after it closed: the money is handed
  // over now, so a shift must be open now.
  if (r.refund_method == kCash && !sales::open_shift_id(db))
    return err(error_code::kRegisterClosed, kCashWithoutShift);
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "UPDATE returns SET status = 'completed', updated_at = ?1 WHERE id = ?2 AND status = 'pending'"));
    st.bind(1, now).bind(2, r.id);
    POS_TRY_ASSIGN(int64_t completed, st.exec());
    if (completed != 1) return err(kAlreadyProcessed);
  }
  if (r.order_item_id) POS_TRY(restock(db, *r.order_item_id, r.quantity, return_pid));

  const RefundedOrder order = read_refunded_order(db, r.order_id);
  const double total = order.total.value_or(0);
  const auto f64 = [](const Stmt& st) { return st.f64(0); };
  const double refunded = db::first_value(db,
      "SELECT COALESCE(SUM(refund_amount), 0) FROM returns WHERE order_id = ?1 AND status = 'completed'", f64,
      r.order_id).value_or(0);
  // Every unit back is a full refund too: a card sale paid back in cash falls short of its
  // total by the cash rounding.
  const bool all_back = db::first_value(db,
      "SELECT COUNT(*) > 0 AND SUM(oi.quantity > COALESCE((SELECT SUM(r.quantity) FROM returns r WHERE "
      "r.order_item_id = oi.id AND r.status = 'completed'), 0)) = 0 FROM order_items oi WHERE oi.order_id = ?1",
      [](const Stmt& st) { return st.i64(0); }, r.order_id).value_or(0) != 0;
  const std::string status =
      all_back || refunded >= total - kRefundTolerance ? "refunded" : "partially_refunded";
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, "UPDATE orders SET status = ?1, updated_at = ?2 WHERE id = ?3"));
    st.bind(1, status).bind(2, now).bind(3, r.order_id);
    POS_TRY(st.exec());
  }
  POS_TRY(settle_refund_points(db, r.order_id, order.customer_id, now));

  ReturnSyncPayload payload;
  const auto text = [](const Stmt& st) { return st.text(0); };
  payload.order_pid = order.pid;
  payload.pid = return_pid;
  if (r.order_item_id) {
    payload.product_name = db::first_value(db, "SELECT product_name FROM order_items WHERE id = ?1", text, *r.order_item_id);
  }
  payload.quantity = r.quantity;
  payload.refund_amount = r.refund_amount;
  payload.status = "completed";
  POS_TRY(queue_return_sync(db, r.id, payload));
  POS_TRY(tx.commit());

  app_log().info("Refund processed for return {} (order {}), amount: {}, order status: {}", return_pid, r.order_id,
                 r.refund_amount, status);
  return {};
}

Result<json::Raw> get_returns(CommandContext& ctx) {
  auto g = ctx.db.read();
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(),
      "SELECT " + db::columns<ReturnRecord>() + " FROM returns r "
      "LEFT JOIN orders o ON o.id = r.order_id LEFT JOIN order_items oi ON oi.id = r.order_item_id "
      "LEFT JOIN customers c ON c.id = o.customer_id ORDER BY r.created_at DESC"));
  return json::stream_rows<ReturnRecord>(st, db::read_fields<ReturnRecord>);
}

Result<std::optional<std::vector<ReturnableItem>>> load_returnable_order_items(sqlite3* db, const std::string& key) {
  using Answer = std::optional<std::vector<ReturnableItem>>;
  auto order_id = db::single_row(db, "SELECT id FROM orders WHERE pid = ?1 OR order_number = ?1",
      [](const Stmt& st) { return st.i64(0); }, key);
  if (!order_id) return Answer{};
  // The figures worked out below start at 0 in the row.
  static const std::string sql = "SELECT " + db::columns<ReturnableItem>() +
      " FROM (SELECT oi.id AS order_item_id, oi.product_name, oi.quantity AS purchased_quantity, "
      "COALESCE((SELECT SUM(r.quantity) FROM returns r WHERE r.order_item_id = oi.id AND r.status IN ('pending','completed')), 0) "
      "AS already_returned, 0 AS returnable_quantity, oi.unit_price, 0.0 AS paid_total, 0.0 AS paid_back "
      "FROM order_items oi WHERE oi.order_id = ?1) ORDER BY order_item_id";
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, sql));
  st.bind(1, *order_id);
  // An order whose total cannot be read offers its lines at their own prices.
  auto paid_or_failed = sales::paid_lines(db, *order_id);
  const std::vector<sales::PaidLine> paid = paid_or_failed ? std::move(*paid_or_failed) : std::vector<sales::PaidLine>{};
  POS_TRY_ASSIGN(std::vector<ReturnableItem> items, json::collect_rows<ReturnableItem>(st,
      [&](const Stmt& row, ReturnableItem& i) -> Result<void> {
        POS_TRY(db::read_fields(row, i));
        i.returnable_quantity = std::max<int64_t>(saturating_sub(i.purchased_quantity, i.already_returned), 0);
        i.paid_total = whole_forints(i.unit_price * static_cast<double>(i.purchased_quantity));
        for (const auto& l : paid) {
          if (l.id != i.order_item_id) continue;
          i.paid_total = l.share;
          i.paid_back = l.paid_back;
        }
        return {};
      }));
  if (items.empty()) return Answer{};
  return Answer(std::move(items));
}

Result<std::vector<ReturnableItem>> get_order_items(CommandContext& ctx, std::string order_pid) {
  {
    auto g = ctx.db.lock();
    POS_TRY_ASSIGN(auto local, load_returnable_order_items(g.conn(), order_pid));
    if (local) return std::move(*local);
  }
  // Not here (or without lines): a sale made elsewhere is fetched and kept, with the lock
  // released for the token and the request.
  const std::vector<ReturnableItem> none;
  POS_TRY_ASSIGN(std::optional<nlohmann::json> body, sales::fetch_backend_order(ctx.db, order_pid));
  if (!body) return none;

  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  sales::ImportedOrder imported = sales::import_backend_order(db, *body, order_pid);
  POS_TRY(db::single_row(db, "SELECT id FROM orders WHERE pid = ?1 OR order_number = ?2",
      [](const Stmt& st) { return st.i64(0); }, imported.pid, imported.order_number));
  POS_TRY_ASSIGN(auto stored, load_returnable_order_items(db, order_pid));
  if (!stored) return none;
  return std::move(*stored);
}

}  // namespace pos::customers
