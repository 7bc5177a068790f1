// The till's main road through the dispatcher, each beside the same SQL run bare on the same
// connection: a sale of five lines, the shift summary and the closing of a shift of 20,000
// sales, and pages of the order list.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "support.hpp"
#include "db/helpers.hpp"
#include "app/core.hpp"
#include "db/state.hpp"

namespace {

using nlohmann::json;

using bench::Till;
using bench::Bare;
using bench::exec;

// ---------------------------------------------------------------- create_order, five lines

void seed_catalog(Till& till) {
  till.sql(R"SQL(
    INSERT INTO products (id, pid, name, sku, price) VALUES (1,'p1','Tok','T',2990),(2,'p2','Fólia','F',1490),
      (3,'p3','Kábel','K',990),(4,'p4','Töltő','C',4990),(5,'p5','Tartó','H',1990);
    INSERT INTO product_variants (id, pid, product_id, name, price) VALUES (10,'v10',1,'Fekete',2990),(20,'v20',2,'Alap',1490),
      (30,'v30',3,'1m',990),(40,'v40',4,'USB-C',4990),(50,'v50',5,'Autós',1990);
    INSERT INTO stock_levels (variant_id, quantity) VALUES (10,1000000),(20,1000000),(30,1000000),(40,1000000),(50,1000000);
  )SQL");
  till.call("open_shift", {{"openingCash", 20000}, {"cashierName", "Bench"}});
}

json five_line_order() {
  json items = json::array();
  const int64_t variants[] = {10, 20, 0, 40, 0};  // two lines take the product's first variant
  for (int k = 0; k < 5; ++k) {
    json l{{"product_id", k + 1}, {"product_name", "Termék " + std::to_string(k)}, {"quantity", 1 + k % 2},
           {"unit_price", 990.0 + k}, {"total_price", (990.0 + k) * (1 + k % 2)}};
    if (variants[k]) l["variant_id"] = variants[k];
    items.push_back(l);
  }
  return {{"order", {{"subtotal", 7460.0}, {"tax_amount", 1586.0}, {"total", 7460.0}, {"payment_method", "card"}, {"items", items}}}};
}

void BM_CreateOrderCommand(benchmark::State& state) {
  Till till;
  seed_catalog(till);
  json args = five_line_order();
  for (auto _ : state) benchmark::DoNotOptimize(till.call("create_order", args));
}

void BM_CreateOrderBare(benchmark::State& state) {
  Till till;
  seed_catalog(till);
  const json order = five_line_order()["order"];
  // A payload of the size the command writes.
  const std::string payload(900, 'x');
  int64_t n = 0;
  for (auto _ : state) {
    auto g = till.db().lock();
    sqlite3* db = g.conn();
    ++n;
    // The same kind of values as the command writes: random pids land all over their indexes.
    char number_buf[32];
    std::snprintf(number_buf, sizeof number_buf, "ORD-%06lld", static_cast<long long>(n));
    std::string number = number_buf, pid = pos::db::new_pid(), created_at = pos::db::now_rfc3339();
    { Bare s(db, "SELECT COUNT(*) FROM orders"); s.row(); }
    { Bare s(db, "SELECT 1 FROM orders WHERE order_number = ?1"); s.t(1, number).row(); }
    int64_t shift = 0;
    {
      Bare s(db, "SELECT id FROM cash_register_shifts WHERE status = 'open' ORDER BY id DESC LIMIT 1");
      if (s.row()) shift = sqlite3_column_int64(s.st, 0);
    }
    exec(db, "BEGIN");
    {
      Bare s(db, "INSERT INTO orders (pid, order_number, customer_id, status, subtotal, tax_amount, total, payment_method, synced, "
                 "created_at, shift_id) VALUES (?1, ?2, ?3, 'completed', ?4, ?5, ?6, ?7, 0, ?8, ?9)");
      s.t(1, pid).t(2, number).d(4, 7460).d(5, 1586).d(6, 7460).t(7, "card").t(8, created_at).i(9, shift).run();
    }
    int64_t order_id = sqlite3_last_insert_rowid(db);
    int64_t variants[5];
    int k = 0;
    for (const auto& l : order["items"]) {
      int64_t v = l.value("variant_id", int64_t{0});
      if (v <= 0) {
        Bare s(db, "SELECT id FROM product_variants WHERE product_id = ?1 ORDER BY id LIMIT 1");
        s.i(1, l["product_id"].get<int64_t>());
        if (s.row()) v = sqlite3_column_int64(s.st, 0);
      }
      variants[k++] = v;
      Bare s(db, "INSERT INTO order_items (order_id, product_id, variant_id, product_name, quantity, unit_price, total_price) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      s.i(1, order_id).i(2, l["product_id"].get<int64_t>()).i(3, v).t(4, l["product_name"].get<std::string>())
          .i(5, l["quantity"].get<int64_t>()).d(6, l["unit_price"].get<double>()).d(7, l["total_price"].get<double>()).run();
    }
    {
      Bare s(db, "SELECT product_id, variant_id, product_name, quantity, unit_price, total_price FROM order_items WHERE order_id = ?1 ORDER BY id");
      s.i(1, order_id);
      while (s.row()) benchmark::DoNotOptimize(sqlite3_column_text(s.st, 2));
    }
    {
      Bare s(db, "INSERT INTO sync_queue (action, entity_type, entity_id, data, created_at) VALUES ('create', 'order', ?1, ?2, ?3)");
      s.i(1, order_id).t(2, payload).t(3, created_at).run();
    }
    k = 0;
    for (const auto& l : order["items"]) {
      int64_t v = variants[k++], qty = l["quantity"].get<int64_t>(), cur = 0;
      {
        Bare s(db, "SELECT quantity FROM stock_levels WHERE variant_id = ?1");
        s.i(1, v);
        if (s.row()) cur = sqlite3_column_int64(s.st, 0);
      }
      { Bare s(db, "UPDATE stock_levels SET quantity = ?1 WHERE variant_id = ?2"); s.i(1, cur > qty ? cur - qty : 0).i(2, v).run(); }
      Bare s(db, "INSERT INTO stock_movements (pid, product_id, movement_type, quantity_change, reason) VALUES (?1, ?2, ?3, ?4, ?5)");
      s.t(1, pos::db::new_pid()).i(2, l["product_id"].get<int64_t>()).t(3, "sale").i(4, -qty).t(5, "Rendelés " + number).run();
    }
    exec(db, "COMMIT");
  }
}

// ---------------------------------------------------------------- a shift of 20,000 sales

constexpr const char* kOpened = "2026-03-01T08:00:00+00:00";

// 20,000 sales of the open shift (every method, some cancelled, some restaurant 5 %), 20,000
// older sales of an earlier shift, 1,000 imported web orders of the window without a shift,
// refunds and drawer movements.
std::string seed_shift(Till& till) {
  json shift = json::parse(till.call("open_shift", {{"openingCash", 20000}, {"cashierName", "Bench"}}).text);
  std::string sid = std::to_string(shift["id"].get<int64_t>());
  till.sql(std::string("UPDATE cash_register_shifts SET opened_at = '") + kOpened + "';" +
           "BEGIN;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
           "INSERT INTO orders (pid, order_number, status, subtotal, tax_amount, total, payment_method, synced, created_at, shift_id, tax_rate, order_type) "
           "SELECT 'p' || i, 'S-' || i, CASE WHEN i % 50 = 0 THEN 'cancelled' ELSE 'completed' END, 1270, 270, 1270, "
           "CASE i % 6 WHEN 0 THEN 'cash' WHEN 1 THEN 'card' WHEN 2 THEN 'szep_card' WHEN 3 THEN 'internal_account' WHEN 4 THEN 'web' ELSE 'cash' END, "
           "1, printf('2026-03-01T09:%02d:%02d.%03d+00:00', (i / 60) % 60, i % 60, i % 1000), " + sid +
           ", CASE WHEN i % 10 = 0 THEN 0.05 ELSE 0 END, 'dine_in' FROM n;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
           "INSERT INTO orders (pid, order_number, status, subtotal, tax_amount, total, payment_method, synced, created_at, shift_id) "
           "SELECT 'h' || i, 'H-' || i, 'completed', 990, 0, 990, 'cash', 1, '2026-02-01T10:00:00+00:00', 999 FROM n;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
           "INSERT INTO orders (pid, order_number, status, subtotal, tax_amount, total, payment_method, synced, created_at) "
           "SELECT 'w' || i, 'W-' || i, 'completed', 500, 0, 500, 'web', 1, '2026-03-01T12:00:00+00:00' FROM n;"
           "INSERT INTO order_items (order_id, product_id, variant_id, product_name, quantity, unit_price, total_price) "
           "SELECT id, 1, 10, 'Tok', 1, 1000, 1000 FROM orders;"
           "INSERT INTO order_items (order_id, product_id, variant_id, product_name, quantity, unit_price, total_price) "
           "SELECT id, 2, 20, 'Fólia', 1, 270, 270 FROM orders;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
           "INSERT INTO returns (pid, order_id, reason, status, refund_amount, refund_method, created_at, updated_at, shift_id) "
           "SELECT 'r' || i, i, 'hibás', 'completed', 1270, CASE WHEN i % 2 THEN 'cash' ELSE 'card' END, "
           "'2026-03-01T10:00:00+00:00', '2026-03-01T10:00:00+00:00', " + sid + " FROM n;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
           "INSERT INTO cash_drawer_movements (pid, shift_id, movement_type, amount, reason, created_at) "
           "SELECT 'm' || i, " + sid + ", CASE WHEN i % 2 THEN 'cash_in' ELSE 'cash_out' END, 1000, 'r', '2026-03-01T10:00:00+00:00' FROM n;"
           "COMMIT;");
  return shift["pid"].get<std::string>();
}

#define WINDOW "(shift_id = ?1 OR (created_at >= ?2 AND (?3 IS NULL OR created_at <= ?3)))"
const char* const kAggregates[] = {
    "SELECT COALESCE(SUM(total), 0.0), COUNT(id) FROM orders WHERE " WINDOW " AND status != 'cancelled' AND payment_method = 'cash'",
    "SELECT COALESCE(SUM(total), 0.0), COUNT(id) FROM orders WHERE " WINDOW " AND status != 'cancelled' AND payment_method = 'card'",
    "SELECT COALESCE(SUM(total), 0.0), COUNT(id) FROM orders WHERE " WINDOW " AND status != 'cancelled' AND payment_method IN ('szep_card', 'szep')",
    "SELECT COALESCE(SUM(total), 0.0), COUNT(id) FROM orders WHERE " WINDOW " AND status != 'cancelled' AND payment_method IN ('internal_account', 'internal')",
    "SELECT COALESCE(SUM(total), 0.0), COUNT(id) FROM orders WHERE " WINDOW " AND status != 'cancelled' AND payment_method NOT IN ('cash', 'card', 'szep_card', 'szep', 'internal_account', 'internal')",
    "SELECT COALESCE(SUM(refund_amount), 0.0), COUNT(id) FROM returns WHERE " WINDOW " AND status IN ('pending', 'completed') AND refund_method = 'cash'",
    "SELECT COALESCE(SUM(refund_amount), 0.0), COUNT(id) FROM returns WHERE " WINDOW " AND status IN ('pending', 'completed') AND refund_method = 'card'",
};
const char* const kVat =
    "SELECT COALESCE(tax_rate, 0.0), COALESCE(subtotal, 0.0), COALESCE(tax_amount, 0.0), COALESCE(total, 0.0), order_type "
    "FROM orders WHERE " WINDOW " AND status != 'cancelled'";
#undef WINDOW
const char* const kShiftSelect =
    "SELECT id, pid, status, opened_at, closed_at, cashier_name, opening_cash, closing_cash_counted, closing_cash_expected, "
    "difference, cash_sales_total, card_sales_total, other_sales_total, total_sales, cash_refunds_total, card_refunds_total, "
    "total_refunds, cash_in_total, cash_out_total, card_terminal_total, transaction_count, notes, created_at, updated_at "
    "FROM cash_register_shifts WHERE pid = ?1";

void bare_load_shift(sqlite3* db, const std::string& pid) {
  Bare s(db, kShiftSelect);
  s.t(1, pid).row();
  for (int c = 0; c < 24; ++c) benchmark::DoNotOptimize(sqlite3_column_text(s.st, c));
}

// The figures of the summary from its statements, without the record around them.
double bare_summary(sqlite3* db, int64_t sid, const char* closed_at) {
  double acc = 0;
  for (const char* sql : kAggregates) {
    Bare s(db, sql);
    s.i(1, sid).t(2, kOpened);
    if (closed_at) s.t(3, closed_at);
    s.row();
    acc += sqlite3_column_double(s.st, 0) + static_cast<double>(sqlite3_column_int64(s.st, 1));
  }
  for (const char* type : {"cash_in", "cash_out"}) {
    Bare s(db, "SELECT COALESCE(SUM(amount), 0.0) FROM cash_drawer_movements WHERE shift_id = ?1 AND movement_type = ?2");
    s.i(1, sid).t(2, type).row();
    acc += sqlite3_column_double(s.st, 0);
  }
  {
    Bare s(db, kVat);
    s.i(1, sid).t(2, kOpened);
    if (closed_at) s.t(3, closed_at);
    while (s.row()) {
      double r = sqlite3_column_double(s.st, 0), t = sqlite3_column_double(s.st, 2), g = sqlite3_column_double(s.st, 3);
      benchmark::DoNotOptimize(sqlite3_column_double(s.st, 1));
      benchmark::DoNotOptimize(sqlite3_column_text(s.st, 4));
      acc += (r > 0.04 && r < 0.06) ? g / 1.05 : (t > 0 ? g - t : g);
    }
  }
  Bare s(db, "SELECT id, pid, shift_id, movement_type, amount, reason, performed_by, created_at FROM cash_drawer_movements WHERE shift_id = ?1 ORDER BY id ASC");
  s.i(1, sid);
  while (s.row()) acc += sqlite3_column_double(s.st, 4);
  return acc;
}

void BM_ShiftSummaryCommand(benchmark::State& state) {
  Till till;
  seed_shift(till);
  for (auto _ : state) benchmark::DoNotOptimize(till.call("get_shift_summary", json::object()));
}

void BM_ShiftSummaryBare(benchmark::State& state) {
  Till till;
  std::string pid = seed_shift(till);
  for (auto _ : state) {
    auto g = till.db().lock();
    sqlite3* db = g.conn();
    { Bare s(db, "SELECT pid FROM cash_register_shifts WHERE status = 'open' ORDER BY id DESC LIMIT 1"); s.row(); }
    bare_load_shift(db, pid);
    benchmark::DoNotOptimize(bare_summary(db, 1, nullptr));
  }
}

// Each closing starts from the same open shift with the same unclaimed web orders.
void reopen(Till& till) {
  till.sql("UPDATE cash_register_shifts SET status = 'open', closed_at = NULL; UPDATE orders SET shift_id = NULL WHERE pid LIKE 'w%'");
}

void BM_CloseShiftCommand(benchmark::State& state) {
  Till till;
  std::string pid = seed_shift(till);
  json args{{"shiftPid", pid}, {"closingCashCounted", 1000000.0}, {"cardTerminalTotal", 5000.0}};
  for (auto _ : state) {
    state.PauseTiming();
    reopen(till);
    state.ResumeTiming();
    benchmark::DoNotOptimize(till.call("close_shift", args));
  }
}

void BM_CloseShiftBare(benchmark::State& state) {
  Till till;
  std::string pid = seed_shift(till);
  const char* now = "2026-03-01T20:00:00.5+00:00";
  for (auto _ : state) {
    state.PauseTiming();
    reopen(till);
    state.ResumeTiming();
    auto g = till.db().lock();
    sqlite3* db = g.conn();
    bare_load_shift(db, pid);
    double figures = bare_summary(db, 1, now);
    {
      Bare s(db, "UPDATE cash_register_shifts SET status = 'closed', closed_at = ?1, closing_cash_counted = ?2, "
                 "closing_cash_expected = ?3, difference = ?4, cash_sales_total = ?5, card_sales_total = ?6, other_sales_total = ?7, "
                 "total_sales = ?8, cash_refunds_total = ?9, card_refunds_total = ?10, total_refunds = ?11, cash_in_total = ?12, "
                 "cash_out_total = ?13, card_terminal_total = ?14, transaction_count = ?15, notes = ?16, updated_at = ?1 WHERE pid = ?17");
      s.t(1, now).d(2, 1e6);
      for (int k = 3; k <= 14; ++k) s.d(k, figures);
      s.i(15, 20000).t(17, pid).run();
    }
    for (const char* sql : {"UPDATE orders SET shift_id = ?1 WHERE shift_id IS NULL AND created_at >= ?2 AND created_at <= ?3",
                            "UPDATE returns SET shift_id = ?1 WHERE shift_id IS NULL AND created_at >= ?2 AND created_at <= ?3"}) {
      Bare s(db, sql);
      s.i(1, 1).t(2, kOpened).t(3, now).run();
    }
    bare_load_shift(db, pid);
    benchmark::DoNotOptimize(bare_summary(db, 1, now));
  }
}

// ---------------------------------------------------------------- order list pages

const char* const kOrderPage =
    "SELECT o.id, o.pid, o.order_number, o.customer_id, c.name, c.phone, o.status, o.subtotal, o.tax_amount, o.total, "
    "o.payment_method, o.synced, o.created_at, o.invoice_number, (SELECT GROUP_CONCAT(oi.product_name || ' (' || oi.quantity "
    "|| ' db)', ', ') FROM order_items oi WHERE oi.order_id = o.id) AS items_summary FROM orders o LEFT JOIN customers c ON "
    "o.customer_id = c.id ORDER BY o.created_at DESC LIMIT ?1 OFFSET ?2";

void BM_OrdersPageCommand(benchmark::State& state, int64_t offset) {
  Till till;
  seed_shift(till);
  json args{{"limit", 50}, {"offset", offset}};
  for (auto _ : state) benchmark::DoNotOptimize(till.call("get_orders", args));
}

void BM_OrdersPageBare(benchmark::State& state, int64_t offset) {
  Till till;
  seed_shift(till);
  for (auto _ : state) {
    auto g = till.db().lock();
    Bare s(g.conn(), kOrderPage);
    s.i(1, 50).i(2, offset);
    while (s.row()) {
      for (int c = 0; c < 15; ++c) benchmark::DoNotOptimize(sqlite3_column_text(s.st, c));
    }
  }
}

}  // namespace

BENCHMARK(BM_CreateOrderCommand)->Name("create_order_5_lines/command")->Iterations(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CreateOrderBare)->Name("create_order_5_lines/bare")->Iterations(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ShiftSummaryCommand)->Name("shift_summary_20k_sales/command")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ShiftSummaryBare)->Name("shift_summary_20k_sales/bare")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CloseShiftCommand)->Name("close_shift_20k_sales/command")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CloseShiftBare)->Name("close_shift_20k_sales/bare")->Unit(benchmark::kMicrosecond)->UseRealTime();
// Pages of 50 over 41,000 orders: the first, and one deep in the list.
const bool kOrderPages = [] {
  for (int64_t offset : {int64_t{0}, int64_t{20000}}) {
    std::string name = offset ? "get_orders_offset_20000" : "get_orders_first_page";
    benchmark::RegisterBenchmark((name + "/command").c_str(), BM_OrdersPageCommand, offset)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark((name + "/bare").c_str(), BM_OrdersPageBare, offset)->Unit(benchmark::kMicrosecond)->UseRealTime();
  }
  return true;
}();
