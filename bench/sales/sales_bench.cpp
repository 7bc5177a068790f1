// The sale through the dispatcher beside the same transaction run bare, with every statement
// prepared once and reused (the best those statements can do); and the reads that must not
// slow down as the history grows, at 1,000, 10,000 and 100,000 sales of history.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/helpers.hpp"
#include "history.hpp"

namespace {

using nlohmann::json;
using pos::bench::Till;

// A statement prepared once; each use resets it and clears its bindings.
class Prepared {
 public:
  Prepared(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  }
  ~Prepared() { sqlite3_finalize(st_); }
  Prepared& use() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    return *this;
  }
  Prepared& i(int k, int64_t v) { sqlite3_bind_int64(st_, k, v); return *this; }
  Prepared& d(int k, double v) { sqlite3_bind_double(st_, k, v); return *this; }
  Prepared& t(int k, const std::string& v) {
    sqlite3_bind_text(st_, k, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  bool row() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    return false;
  }
  void run() { while (row()) {} }
  // Done with the rows read: a statement left stepping would hold its read open.
  void release() { sqlite3_reset(st_); }
  int64_t col_i(int c) const { return sqlite3_column_int64(st_, c); }
  const unsigned char* col_t(int c) const { return sqlite3_column_text(st_, c); }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// ---------------------------------------------------------------- create_order, five lines

// The sales land on a till that already holds 10,000 of them.
constexpr int64_t kSaleHistory = 10000;

void BM_CreateOrderCommand(benchmark::State& state) {
  Till till;
  pos::bench::seed_history(till, kSaleHistory);
  json args = pos::bench::five_line_sale();
  for (auto _ : state) benchmark::DoNotOptimize(till.call("create_order", args));
}

void BM_CreateOrderBare(benchmark::State& state) {
  Till till;
  pos::bench::seed_history(till, kSaleHistory);
  const json order = pos::bench::five_line_sale()["order"];
  const std::string payload = [] {
    // The outbox text of a five-line sale, built once: the JSON writing is the command's own cost.
    std::string s(900, 'x');
    return s;
  }();
  auto g = till.db().lock();
  sqlite3* db = g.conn();
  Prepared count(db, "SELECT COUNT(*) FROM orders");
  Prepared probe(db, "SELECT 1 FROM orders WHERE order_number = ?1");
  Prepared open_shift(db, "SELECT id FROM cash_register_shifts WHERE status = 'open' ORDER BY id DESC LIMIT 1");
  Prepared begin(db, "BEGIN"), commit(db, "COMMIT");
  Prepared insert_order(db,
      "INSERT INTO orders (pid, order_number, customer_id, status, subtotal, tax_amount, total, payment_method, synced, "
      "created_at, shift_id) VALUES (?1, ?2, ?3, 'completed', ?4, ?5, ?6, ?7, 0, ?8, ?9)");
  Prepared first_variant(db, "SELECT id FROM product_variants WHERE product_id = ?1 ORDER BY id LIMIT 1");
  Prepared product_known(db, "SELECT 1 FROM products WHERE id = ?1");
  Prepared variant_of(db, "SELECT 1 FROM product_variants WHERE id = ?1 AND product_id = ?2");
  Prepared insert_item(db,
      "INSERT INTO order_items (order_id, product_id, variant_id, product_name, quantity, unit_price, total_price) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  Prepared read_items(db,
      "SELECT product_id, variant_id, product_name, quantity, unit_price, total_price FROM order_items WHERE order_id = ?1 ORDER BY id");
  Prepared insert_outbox(db,
      "INSERT INTO sync_queue (action, entity_type, entity_id, data, created_at) VALUES ('create', 'order', ?1, ?2, ?3)");
  Prepared stock(db, "SELECT quantity FROM stock_levels WHERE variant_id = ?1");
  Prepared set_stock(db, "UPDATE stock_levels SET quantity = ?1 WHERE variant_id = ?2");
  Prepared movement(db,
      "INSERT INTO stock_movements (pid, product_id, movement_type, quantity_change, reason) VALUES (?1, ?2, ?3, ?4, ?5)");
  for (auto _ : state) {
    // The number and the shift are read inside the transaction, as the command reads them.
    begin.use().run();
    count.use().row();
    const int64_t n = count.col_i(0) + 1;
    count.release();
    char number_buf[32];
    std::snprintf(number_buf, sizeof number_buf, "ORD-%06lld", static_cast<long long>(n));
    const std::string number = number_buf, pid = pos::db::new_pid(), created_at = pos::db::now_rfc3339();
    probe.use().t(1, number).row();
    probe.release();
    int64_t shift = 0;
    if (open_shift.use().row()) shift = open_shift.col_i(0);
    open_shift.release();
    // What the sale names is the till's: each product, and each variant named of its product.
    for (const auto& l : order["items"]) {
      const int64_t product = l["product_id"].get<int64_t>(), v = l.value("variant_id", int64_t{0});
      product_known.use().i(1, product).row();
      product_known.release();
      if (v > 0) {
        variant_of.use().i(1, v).i(2, product).row();
        variant_of.release();
      }
    }
    insert_order.use().t(1, pid).t(2, number).d(4, 6944).d(5, 1476).d(6, 6944).t(7, "card").t(8, created_at).i(9, shift).run();
    const int64_t order_id = sqlite3_last_insert_rowid(db);
    int64_t variants[5];
    int k = 0;
    for (const auto& l : order["items"]) {
      int64_t v = l.value("variant_id", int64_t{0});
      if (v <= 0 && first_variant.use().i(1, l["product_id"].get<int64_t>()).row()) v = first_variant.col_i(0);
      first_variant.release();
      variants[k++] = v;
      insert_item.use().i(1, order_id).i(2, l["product_id"].get<int64_t>()).i(3, v).t(4, l["product_name"].get<std::string>())
          .i(5, l["quantity"].get<int64_t>()).d(6, l["unit_price"].get<double>()).d(7, l["total_price"].get<double>()).run();
    }
    read_items.use().i(1, order_id);
    while (read_items.row()) benchmark::DoNotOptimize(read_items.col_t(2));
    insert_outbox.use().i(1, order_id).t(2, payload).t(3, created_at).run();
    const std::string reason = "Rendelés " + number;
    k = 0;
    for (const auto& l : order["items"]) {
      const int64_t v = variants[k++], qty = l["quantity"].get<int64_t>();
      int64_t cur = 0;
      if (stock.use().i(1, v).row()) cur = stock.col_i(0);
      stock.release();
      set_stock.use().i(1, cur > qty ? cur - qty : 0).i(2, v).run();
      movement.use().t(1, pos::db::new_pid()).i(2, l["product_id"].get<int64_t>()).t(3, "sale").i(4, -qty).t(5, reason).run();
    }
    commit.use().run();
  }
}

// ---------------------------------------------------------------- reads against a growing history

const int64_t kSizes[] = {1000, 10000, 100000};

void run_read(benchmark::State& state, int64_t orders, const char* name, const json& args) {
  auto& t = pos::bench::till_with_history(orders);
  for (auto _ : state) benchmark::DoNotOptimize(t.till.call(name, args));
}

void BM_OrdersFirstPage(benchmark::State& state, int64_t orders) { run_read(state, orders, "get_orders", json::object()); }

void BM_ShiftSummary(benchmark::State& state, int64_t orders) {
  run_read(state, orders, "get_shift_summary", json::object());
}

void BM_StockMovements(benchmark::State& state, int64_t orders) {
  run_read(state, orders, "list_stock_movements", json::object());
}

void BM_SearchByNumber(benchmark::State& state, int64_t orders) {
  auto& t = pos::bench::till_with_history(orders);
  run_read(state, orders, "search_orders", {{"query", t.history.order_number}});
}

// A customer with ten sales spread over the history at every size (so the answer is the same
// at every size), and a line name on every sale.
void BM_SearchByCustomer(benchmark::State& state, int64_t orders) {
  run_read(state, orders, "search_orders", {{"query", "Állandó Vevő"}});
}

void BM_SearchByLineName(benchmark::State& state, int64_t orders) {
  run_read(state, orders, "search_orders", {{"query", "kábel"}});
}

void BM_DailySales(benchmark::State& state, int64_t orders) {
  auto& t = pos::bench::till_with_history(orders);
  run_read(state, orders, "get_daily_sales", {{"date", t.history.day}});
}

// Each closing starts from the same open shift with the same unclaimed web orders.
void BM_CloseShift(benchmark::State& state, int64_t orders) {
  auto& t = pos::bench::till_with_history(orders);
  const std::string& pid = t.history.open_shift_pid;
  json args{{"shiftPid", pid}, {"closingCashCounted", 1000000.0}, {"cardTerminalTotal", 5000.0}};
  for (auto _ : state) {
    state.PauseTiming();
    t.till.sql("UPDATE cash_register_shifts SET status = 'open', closed_at = NULL WHERE pid = '" + pid +
               "'; UPDATE orders SET shift_id = NULL WHERE order_number LIKE 'W-%'");
    state.ResumeTiming();
    benchmark::DoNotOptimize(t.till.call("close_shift", args));
  }
  t.till.sql("UPDATE cash_register_shifts SET status = 'open', closed_at = NULL WHERE pid = '" + pid +
             "'; UPDATE orders SET shift_id = NULL WHERE order_number LIKE 'W-%'");
}

// The order list's first page run bare on the largest history, prepared once.
void BM_OrdersFirstPageBare(benchmark::State& state) {
  auto& t = pos::bench::till_with_history(kSizes[2]);
  auto g = t.till.db().lock();
  Prepared page(g.conn(),
      "SELECT o.id, o.pid, o.order_number, o.customer_id, c.name, c.phone, o.status, o.subtotal, o.tax_amount, o.total, "
      "o.payment_method, o.synced, o.created_at, o.invoice_number, (SELECT GROUP_CONCAT(oi.product_name || ' (' || oi.quantity "
      "|| ' db)', ', ') FROM order_items oi WHERE oi.order_id = o.id) AS items_summary, o.notes FROM orders o LEFT JOIN customers c ON "
      "o.customer_id = c.id ORDER BY o.created_at DESC, o.id LIMIT ?1 OFFSET ?2");
  for (auto _ : state) {
    page.use().i(1, 50).i(2, 0);
    while (page.row()) {
      for (int c = 0; c < 16; ++c) benchmark::DoNotOptimize(page.col_t(c));
    }
  }
}

void BM_OrdersFirstPageCommand(benchmark::State& state) { BM_OrdersFirstPage(state, kSizes[2]); }

}  // namespace

BENCHMARK(BM_CreateOrderCommand)->Name("create_order_5_lines/command")->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CreateOrderBare)->Name("create_order_5_lines/bare")->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OrdersFirstPageCommand)->Name("get_orders_first_page_100k/command")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OrdersFirstPageBare)->Name("get_orders_first_page_100k/bare")->Unit(benchmark::kMicrosecond)->UseRealTime();

// Named "scaling/<read>/<sales of history>": the runner prints them as one table.
const bool kScaling = [] {
  struct Read {
    const char* name;
    void (*fn)(benchmark::State&, int64_t);
  };
  const Read reads[] = {
      {"get_orders first page", BM_OrdersFirstPage},
      {"get_shift_summary (200 sales)", BM_ShiftSummary},
      {"close_shift (200 sales)", BM_CloseShift},
      {"list_stock_movements (100)", BM_StockMovements},
      {"search_orders by number", BM_SearchByNumber},
      {"search_orders by customer (10)", BM_SearchByCustomer},
      {"search_orders by line name", BM_SearchByLineName},
      {"get_daily_sales (one day)", BM_DailySales},
  };
  for (const auto& r : reads) {
    for (int64_t n : kSizes) {
      std::string name = std::string("scaling/") + r.name + "/" + std::to_string(n);
      // The median of three runs: a busy machine is less often in all three.
      benchmark::RegisterBenchmark(name.c_str(), r.fn, n)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime()
          ->Repetitions(3)
          ->ReportAggregatesOnly(true);
    }
  }
  return true;
}();
