/*
 * Builds the database the sales benchmarks run on: a small catalogue, then customers, shifts,
 * orders and their dependent rows, generated by SQL from a row counter. Apart from random pids,
 * the rows follow from the number of orders asked for. The open shift comes from the till's own
 * command between two bulk transactions, because the second needs its id. Once the till has
 * restarted, the caller gets the keys its reads need. Tills are kept by size, so each size is
 * seeded once per process.
 */
#include "history.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace pos::bench {

using nlohmann::json;

// Each product has one variant whose id is ten times its own, and the order lines of the history
// rely on that. One of each product costs 12450, the base of the seeded order totals.
void seed_catalog(Till& till) {
  till.sql(R"SQL(
    INSERT INTO products (id, pid, name, slug, sku, price) VALUES (1,'p1','Tok','p1','T',2990),(2,'p2','Fólia','p2','F',1490),
      (3,'p3','Kábel','p3','K',990),(4,'p4','Töltő','p4','C',4990),(5,'p5','Tartó','p5','H',1990);
    INSERT INTO product_variants (id, pid, product_id, sku, name, price) VALUES (10,'v10',1,'T-1','Fekete',2990),
      (20,'v20',2,'F-1','Alap',1490),(30,'v30',3,'K-1','1m',990),(40,'v40',4,'C-1','USB-C',4990),(50,'v50',5,'H-1','Autós',1990);
    INSERT INTO stock_levels (variant_id, quantity) VALUES (10,100000000),(20,100000000),(30,100000000),(40,100000000),(50,100000000);
  )SQL");
}

// The amounts must agree: quantities 1, 2, 1, 2, 1 at 990 to 994 give 990 + 1982 + 992 + 1986 +
// 994 = 6944. The total equals the subtotal, so the tax is not added on top.
json five_line_sale() {
  json items = json::array();
  // Zero stands for a line sent without a variant_id, here products 3 and 5.
  const int64_t variants[] = {10, 20, 0, 40, 0};
  for (int k = 0; k < 5; ++k) {
    json l{{"product_id", k + 1}, {"product_name", "Termék " + std::to_string(k)}, {"quantity", 1 + k % 2},
           {"unit_price", 990.0 + k}, {"total_price", (990.0 + k) * (1 + k % 2)}};
    if (variants[k]) l["variant_id"] = variants[k];
    items.push_back(l);
  }
  return {{"order", {{"subtotal", 6944.0}, {"tax_amount", 1476.0}, {"total", 6944.0}, {"payment_method", "card"}, {"items", items}}}};
}

namespace {

constexpr int64_t kStart = 1735718400;  // 2025-01-01T08:00:00Z
constexpr int64_t kSpacing = 300;       // a sale every five minutes: 100,000 sales are a year
constexpr int64_t kShiftSales = 200;

// RFC 3339 text of a second, with the microseconds the core's own clock writes.
std::string at(const std::string& seconds_expr, const std::string& micros_expr) {
  // Both arguments are SQL expressions pasted in as they are, so they may use the counter i of the
  // surrounding query. The microseconds must stay below 1000000 to fit six digits.
  return "strftime('%Y-%m-%dT%H:%M:%S', " + seconds_expr + ", 'unixepoch') || printf('.%06d+00:00', " +
         micros_expr + ")";
}

// The prefix serves only the one statement that follows it. The first row comes before the test,
// so a range ending below its start still yields one row.
std::string numbers(int64_t from, int64_t to) {
  return "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(to) + ") ";
}

}  // namespace

// Needs a till without orders or shifts: later steps take order i to have id i, and the closed
// shifts to have ids from 1.
History seed_history(Till& till, int64_t orders) {
  seed_catalog(till);
  // Rounded up, so a last, partly filled shift still gets its row: 10,001 orders need 51.
  const int64_t shifts = (orders + kShiftSales - 1) / kShiftSales;
  const std::string n = std::to_string(orders);
  const std::string spacing = std::to_string(kSpacing), start = std::to_string(kStart);
  const std::string sale_time = start + " + i * " + spacing;
  // The closed shifts of the history: each from a minute before its first sale to a minute after its last.
  till.sql("BEGIN;" + numbers(1, 2000) +
           "INSERT INTO customers (id, pid, name, email, phone, loyalty_number) SELECT i, lower(hex(randomblob(16))), "
           "'Vásárló ' || i, 'vevo' || i || '@example.hu', printf('+3630%07d', i), printf('%08d', 10000000 + i) FROM n;"
           "INSERT INTO customers (id, pid, name, email, phone, loyalty_number) VALUES (2001, lower(hex(randomblob(16))), "
           "'Állandó Vevő', 'allando@example.hu', '+36301234567', '19999999');" +
           numbers(1, shifts) +
           "INSERT INTO cash_register_shifts (id, pid, status, opened_at, closed_at, cashier_name, opening_cash, created_at, updated_at) "
           "SELECT i, lower(hex(randomblob(16))), 'closed', " +
           at(start + " + ((i - 1) * " + std::to_string(kShiftSales) + " + 1) * " + spacing + " - 60", "0") + ", " +
           at(start + " + (i * " + std::to_string(kShiftSales) + ") * " + spacing + " + 60", "0") +
           ", 'Pénztáros', 20000, '', '' FROM n;"
           "COMMIT;");

  json shift = json::parse(till.call("open_shift", {{"openingCash", 20000.0}, {"cashierName", "Bench"}}).text);
  const std::string open_id = std::to_string(shift["id"].get<int64_t>());
  const std::string open_start = start + " + (" + n + " + 12) * " + spacing;  // an hour after the last sale
  // Here i runs from n + 1 to n + 200, one sale a minute, the first 60 seconds after the opening.
  const std::string open_sale = open_start + " + (i - " + n + ") * 60";

  // Of ten sales in a row, five are cash, three card, one szep_card and one internal_account.
  const std::string method =
      "CASE i % 10 WHEN 5 THEN 'card' WHEN 6 THEN 'card' WHEN 7 THEN 'card' WHEN 8 THEN 'szep_card' "
      "WHEN 9 THEN 'internal_account' ELSE 'cash' END";
  const std::string columns =
      "INSERT INTO orders (pid, order_number, customer_id, status, subtotal, tax_amount, total, payment_method, synced, "
      "created_at, shift_id) ";
  // Fills the columns up to synced; each insert appends created_at and shift_id. The CASE without
  // ELSE leaves the customer NULL on four sales in five.
  const std::string values =
      "SELECT lower(hex(randomblob(16))), printf('ORD-%06d', i), CASE WHEN i % 5 = 0 THEN 1 + i % 2000 END, "
      "CASE WHEN i % 97 = 0 THEN 'refunded' ELSE 'completed' END, 12450 + (i % 7) * 10, 2647, 12450 + (i % 7) * 10, " +
      method + ", 1, ";
  // The order of statements matters: the open shift's opened_at moves first, since its drawer
  // movements copy it, and orders precede the lines, stock movements and returns selected from
  // them. Sale 200 falls in shift 1 and sale 201 in shift 2. The regular customer's step is a
  // tenth of the history: at 10,000 orders, ids 7, 1007 and so on to 9007. Below 80 orders the
  // step is at most 7, and no id matches.
  till.sql("BEGIN;UPDATE cash_register_shifts SET opened_at = " + at(open_start, "0") + " WHERE id = " + open_id + ";" +
           numbers(1, orders) + columns + values + at(sale_time, "(i * 7919) % 1000000") + ", 1 + (i - 1) / " +
           std::to_string(kShiftSales) + " FROM n;" + numbers(orders + 1, orders + kShiftSales) + columns + values +
           at(open_sale, "(i * 7919) % 1000000") + ", " + open_id + " FROM n;" +
           // Web orders of the open shift's window that no shift has claimed yet.
           numbers(1, 5) + columns +
           "SELECT lower(hex(randomblob(16))), 'W-' || i, NULL, 'completed', 5000, 0, 5000, 'web', 1, " +
           at(open_start + " + i * 90", "0") + ", NULL FROM n;"
           // The regular customer's ten sales, spread over the history at every size.
           "UPDATE orders SET customer_id = 2001 WHERE id <= " + n + " AND id % " + std::to_string(std::max<int64_t>(orders / 10, 1)) +
           " = 7;"
           "INSERT INTO order_items (order_id, product_id, variant_id, product_name, quantity, unit_price, total_price) "
           "SELECT o.id, p.id, p.id * 10, p.name, 1, p.price, p.price FROM orders o CROSS JOIN products p ORDER BY o.id, p.id;"
           "INSERT INTO stock_movements (pid, product_id, movement_type, quantity_change, reason, created_at) "
           "SELECT lower(hex(randomblob(16))), p.id, 'sale', -1, 'Rendelés ' || o.order_number, "
           "replace(substr(o.created_at, 1, 19), 'T', ' ') FROM orders o CROSS JOIN products p ORDER BY o.id, p.id;"
           // Two returns and two drawer movements in every shift.
           "INSERT INTO returns (pid, order_id, reason, status, refund_amount, refund_method, created_at, updated_at, shift_id) "
           "SELECT lower(hex(randomblob(16))), MIN(o.id), 'hibás', 'completed', 2990, m.method, MIN(o.created_at), "
           "MIN(o.created_at), o.shift_id FROM orders o CROSS JOIN (SELECT 'cash' AS method UNION ALL SELECT 'card') m "
           "WHERE o.shift_id IS NOT NULL GROUP BY o.shift_id, m.method ORDER BY o.shift_id;"
           "INSERT INTO cash_drawer_movements (pid, shift_id, movement_type, amount, reason, created_at) "
           "SELECT lower(hex(randomblob(16))), s.id, t.type, 5000, 'váltás', s.opened_at FROM cash_register_shifts s "
           "CROSS JOIN (SELECT 'cash_in' AS type UNION ALL SELECT 'cash_out') t ORDER BY s.id;"
           "COMMIT;");

  // A history of many days has seen many starts; the last one put the search index in order.
  till.restart();

  History h;
  h.orders = orders;
  h.open_shift_pid = shift["pid"].get<std::string>();
  char buf[32];
  // Must match the format the orders were inserted with: 10,000 orders give ORD-005000.
  std::snprintf(buf, sizeof buf, "ORD-%06lld", static_cast<long long>(orders / 2));
  h.order_number = buf;
  {
    // That sale's day is a whole one at every size.
    auto g = till.db().lock();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(g.conn(), "SELECT substr(created_at, 1, 10) FROM orders WHERE order_number = ?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, buf, -1, SQLITE_TRANSIENT);
    // The column text lives only until the statement is finalized, so it is taken first. Without a
    // matching order the day stays as it was.
    if (sqlite3_step(st) == SQLITE_ROW) h.day = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  return h;
}

// Callers asking for the same size share one till, including whatever earlier ones wrote to it.
// The reference stays valid as other sizes are added.
SizedTill& till_with_history(int64_t orders) {
  static std::map<int64_t, std::unique_ptr<SizedTill>> tills;
  auto& slot = tills[orders];
  if (!slot) {
    slot = std::make_unique<SizedTill>();
    slot->history = seed_history(slot->till, orders);
  }
  return *slot;
}

}  // namespace pos::bench
