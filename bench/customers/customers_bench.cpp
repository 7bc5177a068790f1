// Customers and returns through the dispatcher, each beside the same SQL run bare on the same
// connection: the customer list and a search over 20,000 customers with accounts, a point
// credit after a sale, and the refund of a pending return (these two with every bare
// statement prepared once).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "db/helpers.hpp"
#include "db/schema.hpp"
#include "support.hpp"

namespace {

using nlohmann::json;

using bench::Bare;
using bench::Till;

// The bare side of the writing cases: each statement prepared once and taken up again by its
// text, as the core's own statement cache does.
class Kept {
 public:
  // The guard from lock() is gone once db_ is set, so whoever calls use() must hold a lock of
  // their own, as both bare cases do inside their loops. Declare a Kept after its Till: it is then
  // destroyed first, and its statements are finalised while the connection is still open.
  explicit Kept(Till& till) : db_(till.db().lock().conn()) {}
  // The key is the exact SQL text, so taking the same text up again ends any read still open on
  // it. If preparing throws, the empty entry stays in the map and the next call prepares again.
  Bare& use(const std::string& sql) {
    auto& b = kept_[sql];
    if (!b) b = std::make_unique<Bare>(db_, sql);
    sqlite3_reset(b->st);
    // A reset leaves the old values bound; clearing them makes a parameter the caller doesn't bind
    // read as NULL instead of the last run's value.
    sqlite3_clear_bindings(b->st);
    return *b;
  }
  // Lets every read go before the commit.
  void settle() {
    // A SELECT stepped to a row but not to its end stays active, and SQLite keeps the read
    // transaction open past COMMIT while such a statement is. The bare cases read single rows with
    // row(), which doesn't reset, so they call this just before committing.
    for (auto& [_, b] : kept_) sqlite3_reset(b->st);
  }

 private:
  sqlite3* db_;
  // Held by pointer because a Bare can't be copied or moved; the reference use() hands out also
  // stays good while other statements are added.
  std::map<std::string, std::unique_ptr<Bare>> kept_;
};

// ---------------------------------------------------------------- 20,000 customers

// Names in scrambled order, every customer with an account, a few hundred phones with 555.
void seed_customers(Till& till) {
  // 7919 shares no factor with 20,000, so each five-digit number is given out once and ORDER BY
  // name has real sorting to do: customers 1, 2 and 3 are "Nagy 07919", "Szabó 15838" and "Kovács
  // 03757". Customer 777, whom the later cases use, starts with 777 points, both as balance and as
  // earned, and the bronze tier.
  till.sql(
      "BEGIN;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "INSERT INTO customers (id, pid, name, email, phone, address, loyalty_number) SELECT i, 'c-' || i, "
      "CASE i % 3 WHEN 0 THEN 'Kovács ' WHEN 1 THEN 'Nagy ' ELSE 'Szabó ' END || printf('%05d', (i * 7919) % 20000), "
      "'vevo' || i || '@example.hu', '+3630' || printf('%07d', (i * 104729) % 10000000), 'Budapest, Fő utca ' || i, "
      "CAST(10000000 + i AS TEXT) FROM n;"
      "INSERT INTO loyalty_accounts (pid, customer_id, points_balance, total_points_earned, tier, created_at, updated_at) "
      "SELECT 'a-' || id, id, id % 5000, id % 12000, CASE WHEN id % 4 = 0 THEN 'silver' ELSE 'bronze' END, "
      "'2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00' FROM customers;"
      "COMMIT;");
}

// The LEFT JOIN keeps a customer without an account, who then reads as 0 points and bronze. The
// search below must list the same nine columns in the same order, since read_customer_rows takes
// both by position.
const char* const kCustomerList =
    "SELECT c.id, c.pid, c.name, c.email, c.phone, c.address, COALESCE(c.loyalty_number, ''), "
    "COALESCE(la.points_balance, 0), COALESCE(la.tier, 'bronze') FROM customers c "
    "LEFT JOIN loyalty_accounts la ON la.customer_id = c.id ORDER BY c.name";
// ?1 stands in four places but is one parameter, bound once. With a leading % in the pattern, LIKE
// can't narrow the search through an index on these columns.
const char* const kCustomerSearch =
    "SELECT c.id, c.pid, c.name, c.email, c.phone, c.address, COALESCE(c.loyalty_number, ''), "
    "COALESCE(la.points_balance, 0), COALESCE(la.tier, 'bronze') FROM customers c "
    "LEFT JOIN loyalty_accounts la ON la.customer_id = c.id "
    "WHERE c.name LIKE ?1 OR c.phone LIKE ?1 OR c.email LIKE ?1 OR c.loyalty_number LIKE ?1 ORDER BY c.name";

// Takes a statement already bound and steps it to the end. Columns 0 and 7 are integers, the rest
// text; DoNotOptimize makes the compiler keep reads whose results nobody uses. The text isn't
// copied, as its pointers hold only until the next step.
void read_customer_rows(Bare& s) {
  while (s.row()) {
    benchmark::DoNotOptimize(sqlite3_column_int64(s.st, 0));
    for (int c = 1; c <= 6; ++c) benchmark::DoNotOptimize(sqlite3_column_text(s.st, c));
    benchmark::DoNotOptimize(sqlite3_column_int64(s.st, 7));
    benchmark::DoNotOptimize(sqlite3_column_text(s.st, 8));
  }
}

// The seeding stands before the loop and so outside the timing. The library may call the function
// several times while it looks for an iteration count, and each call builds its own Till.
void BM_GetCustomersCommand(benchmark::State& state) {
  Till till;
  seed_customers(till);
  for (auto _ : state) benchmark::DoNotOptimize(till.call("get_customers", json::object()));
}

void BM_GetCustomersBare(benchmark::State& state) {
  Till till;
  seed_customers(till);
  for (auto _ : state) {
    auto g = till.db().lock();
    // Prepared inside the loop, so unlike the writing cases every run pays for the preparation.
    // Declared after the guard, the statement is finalised before the lock is released.
    Bare s(g.conn(), kCustomerList);
    read_customer_rows(s);
  }
}

// "555" in a part of the phones and e-mails; "Kovács" in a third of the names.
void BM_SearchCustomersCommand(benchmark::State& state, const char* query) {
  Till till;
  seed_customers(till);
  json args{{"query", query}};
  for (auto _ : state) benchmark::DoNotOptimize(till.call("search_customers", args));
}

void BM_SearchCustomersBare(benchmark::State& state, const char* query) {
  Till till;
  seed_customers(till);
  // Neither "555" nor "Kovács" holds a % or _, so the query goes in unescaped; one that did would
  // match more than its own text.
  const std::string pattern = std::string("%") + query + "%";
  for (auto _ : state) {
    auto g = till.db().lock();
    Bare s(g.conn(), kCustomerSearch);
    s.t(1, pattern);
    read_customer_rows(s);
  }
}

// ---------------------------------------------------------------- a point credit

const char* const kLoyaltyKeys[] = {"loyalty_enabled", "loyalty_currency_per_point", "loyalty_min_order_amount",
                                    "loyalty_point_redemption_value", "loyalty_max_redemption_percent",
                                    "loyalty_min_redemption_points", "loyalty_tiers_json"};

// The seven settings reads of the loyalty configuration.
void read_loyalty_settings(Kept& kept) {
  for (const char* key : kLoyaltyKeys) {
    // One statement serves all seven keys, reset by use() each time round. A key without a row is
    // passed over, and the last read stays open until settle().
    Bare& s = kept.use("SELECT value FROM settings WHERE key = ?1");
    s.t(1, key);
    if (s.row()) benchmark::DoNotOptimize(sqlite3_column_text(s.st, 0));
  }
}

// Each credit is for an order of its own: an order is credited once.
constexpr int kCredits = 3000;

void seed_loyalty(Till& till) {
  seed_customers(till);
  // Order ids run from 1 to kCredits, the same numbers both loops count through, so a run past
  // kCredits would find no order.
  till.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kCredits) +
           ") INSERT INTO orders (id, pid, order_number, total, payment_method) "
           "SELECT i, 'o-' || i, 'B-' || i, 12990.0, 'cash' FROM n");
  // At 10 per point an order of 12990 comes to 1299 points, the figure BM_EarnBare writes
  // outright. Customer 777 goes from 777 to 2076 with the first credit, past silver's 2000, which
  // is why the tier there can be a constant too.
  till.sql("INSERT OR REPLACE INTO settings (key, value) VALUES ('loyalty_currency_per_point', '10'), "
           "('loyalty_tiers_json', '[{\"name\":\"bronze\",\"display_name\":\"Bronz\",\"min_points\":0,\"discount_percent\":0},"
           "{\"name\":\"silver\",\"display_name\":\"Ezüst\",\"min_points\":2000,\"discount_percent\":5}]')");
}

void BM_EarnCommand(benchmark::State& state) {
  Till till;
  seed_loyalty(till);
  json args{{"orderId", 0}, {"customerPid", "c-777"}, {"total", 12990.0}};
  int64_t order = 0;
  for (auto _ : state) {
    args["orderId"] = ++order;
    benchmark::DoNotOptimize(till.call("earn_loyalty_points", args));
  }
}

void BM_EarnBare(benchmark::State& state) {
  Till till;
  seed_loyalty(till);
  // Outside the loop, so each statement's single preparation is spread over all the runs.
  Kept kept(till);
  int64_t order = 0;
  for (auto _ : state) {
    // Held for the whole credit: the statements share one connection, and the balance read further
    // down must still be current when the new one is written.
    auto g = till.db().lock();
    const std::string now = pos::db::now_rfc3339();
    int64_t customer = 0;
    {
      Bare& s = kept.use("SELECT id FROM customers WHERE pid = ?1");
      // row() leaves the statement standing on its row, which the column read after it needs;
      // run() would reset it first.
      s.t(1, "c-777").row();
      customer = sqlite3_column_int64(s.st, 0);
    }
    kept.use("BEGIN").run();
    ++order;
    {
      Bare& s = kept.use("SELECT o.total, EXISTS (SELECT 1 FROM loyalty_transactions WHERE order_id = o.id AND type = 'earn') "
                         "FROM orders o WHERE o.id = ?1");
      s.i(1, order).row();
      benchmark::DoNotOptimize(sqlite3_column_double(s.st, 0));
      benchmark::DoNotOptimize(sqlite3_column_int64(s.st, 1));
    }
    int64_t account = 0, balance = 0, earned = 0;
    {
      Bare& s = kept.use("SELECT id, pid, points_balance, total_points_earned, total_points_redeemed, tier FROM loyalty_accounts WHERE customer_id = ?1");
      s.i(1, customer).row();
      account = sqlite3_column_int64(s.st, 0);
      balance = sqlite3_column_int64(s.st, 2);
      earned = sqlite3_column_int64(s.st, 3);
      benchmark::DoNotOptimize(sqlite3_column_text(s.st, 1));
      benchmark::DoNotOptimize(sqlite3_column_text(s.st, 5));
    }
    read_loyalty_settings(kept);
    {
      // Writes finished sums rather than adding in SQL, so each run builds on the row the run
      // before it left: 2076 after the first, 3375 after the second.
      Bare& s = kept.use("UPDATE loyalty_accounts SET points_balance = ?1, total_points_earned = ?2, tier = ?3, updated_at = ?4 WHERE id = ?5");
      s.i(1, balance + 1299).i(2, earned + 1299).t(3, "silver").t(4, now).i(5, account).run();
    }
    {
      Bare& s = kept.use("INSERT INTO loyalty_transactions (pid, loyalty_account_id, order_id, type, points, description, created_at) "
                 "VALUES (?1, ?2, ?3, 'earn', ?4, ?5, ?6)");
      // t() has SQLite copy the text, so the new pid may be a temporary.
      s.t(1, pos::db::new_pid()).i(2, account).i(3, order).i(4, 1299).t(5, "Vásárlás után jóváírás").t(6, now).run();
    }
    std::string data;
    {
      Bare& s = kept.use("SELECT c.pid, c.name, c.email, c.phone, COALESCE(c.loyalty_number, ''), COALESCE(la.points_balance, 0), "
                 "COALESCE(la.tier, 'bronze'), COALESCE(la.total_points_earned, 0) FROM customers c "
                 "LEFT JOIN loyalty_accounts la ON la.customer_id = c.id WHERE c.id = ?1");
      s.i(1, customer).row();
      // A payload of the size the command writes.
      for (int c = 0; c < 8; ++c) {
        // SQLite turns the two point counts into text here. A NULL column gives a null pointer,
        // which can't be appended to a string, so it adds nothing.
        const unsigned char* v = sqlite3_column_text(s.st, c);
        data += v ? reinterpret_cast<const char*>(v) : "";
      }
      // Pads or cuts to the same 190 bytes in every run; the result isn't meant to be parsed.
      data.resize(190, 'x');
    }
    {
      Bare& s = kept.use("INSERT INTO sync_queue (action, entity_type, entity_id, data, created_at) VALUES ('create', ?1, ?2, ?3, ?4)");
      s.t(1, "customer").i(2, customer).t(3, data).t(4, pos::db::now_rfc3339()).run();
    }
    // The customer, order, account, settings and payload reads are all still on their rows at this
    // point.
    kept.settle();
    kept.use("COMMIT").run();
  }
}

// ---------------------------------------------------------------- a refund

// A customer's sale of many units of one line, a pending return of one unit added before each
// run (outside the timing), and 20,000 earlier completed returns of other orders.
struct RefundSeed {
  int64_t order_id, item_id;
};

// The one line sells 1,000,000 units at 5000, 5e9 in all, so one order can take a new one-unit
// return in every run without being used up. Its id is taken from create_order's answer, while the
// line's id is given as 1, which holds as long as this is the first row in order_items.
RefundSeed seed_refund(Till& till) {
  seed_customers(till);
  till.sql(R"SQL(
    INSERT INTO products (id, pid, name, sku, price) VALUES (1, 'p1', 'Tok', 'TOK', 5000);
    INSERT INTO product_variants (id, pid, product_id, name, price) VALUES (10, 'v10', 1, 'Fekete', 5000), (11, 'v11', 1, 'Kék', 5000);
    INSERT INTO stock_levels (variant_id, quantity) VALUES (10, 100), (11, 100);
  )SQL");
  till.call("open_shift", {{"openingCash", 20000}, {"cashierName", "Bench"}});
  json items = json::array({{{"product_id", 1}, {"variant_id", 11}, {"product_name", "Tok"}, {"quantity", 1000000},
                             {"unit_price", 5000.0}, {"total_price", 5e9}}});
  json order = json::parse(till.call("create_order", {{"order", {{"customer_id", 777}, {"subtotal", 5e9}, {"tax_amount", 0.0},
                                                                  {"total", 5e9}, {"payment_method", "card"}, {"items", items}}}}).text);
  // These belong to order ids 100001 to 120000. They give the returns table its bulk without
  // adding to the refund total of the order under test.
  till.sql("BEGIN;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
           "INSERT INTO returns (pid, order_id, order_item_id, quantity, reason, status, refund_amount, refund_method, created_at, updated_at) "
           "SELECT 'old-' || i, 100000 + i, NULL, 1, 'x', 'completed', 990, 'cash', '2026-01-01T00:00:00+00:00', "
           "'2026-01-01T00:00:00+00:00' FROM n;"
           "COMMIT;");
  return RefundSeed{order["id"].get<int64_t>(), 1};
}

// n makes the pid unique, and both loops rebuild it as "bench-" plus n to find the row. The 5000
// is the price of the one unit returned.
void add_pending_return(Till& till, const RefundSeed& s, int64_t n) {
  till.sql("INSERT INTO returns (pid, order_id, order_item_id, quantity, reason, type, status, refund_amount, refund_method, "
           "created_at, updated_at) VALUES ('bench-" + std::to_string(n) + "', " + std::to_string(s.order_id) + ", " +
           std::to_string(s.item_id) + ", 1, 'hibás', 'refund', 'pending', 5000, 'card', '2026-03-01T10:00:00+00:00', "
           "'2026-03-01T10:00:00+00:00')");
}

void BM_RefundCommand(benchmark::State& state) {
  Till till;
  RefundSeed seed = seed_refund(till);
  int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A return is completed by its refund, so every run needs a fresh pending one; ++n comes
    // first, and the pid built next uses the same number.
    add_pending_return(till, seed, ++n);
    json args{{"returnPid", "bench-" + std::to_string(n)}};
    state.ResumeTiming();
    benchmark::DoNotOptimize(till.call("process_refund", args));
  }
}

void BM_RefundBare(benchmark::State& state) {
  Till till;
  RefundSeed seed = seed_refund(till);
  Kept kept(till);
  int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    add_pending_return(till, seed, ++n);
    const std::string pid = "bench-" + std::to_string(n);
    state.ResumeTiming();
    // Taken after the pending return has been inserted and held to the end of the run, so all the
    // reads and writes below see one state of the database.
    auto g = till.db().lock();
    const std::string now = pos::db::now_rfc3339();
    int64_t id = 0, order = 0, item = 0, qty = 0;
    double amount = 0;
    {
      Bare& s = kept.use("SELECT id, order_id, order_item_id, quantity, refund_amount, status, refund_method FROM returns WHERE pid = ?1");
      s.t(1, pid).row();
      id = sqlite3_column_int64(s.st, 0);
      order = sqlite3_column_int64(s.st, 1);
      item = sqlite3_column_int64(s.st, 2);
      qty = sqlite3_column_int64(s.st, 3);
      amount = sqlite3_column_double(s.st, 4);
      benchmark::DoNotOptimize(sqlite3_column_text(s.st, 5));
      benchmark::DoNotOptimize(sqlite3_column_text(s.st, 6));  // a card refund: no shift read
    }
    kept.use("BEGIN").run();
    { Bare& s = kept.use("UPDATE returns SET status = 'completed', updated_at = ?1 WHERE id = ?2"); s.t(1, now).i(2, id).run(); }
    int64_t product = 0, variant = 0;
    {
      Bare& s = kept.use("SELECT product_id, variant_id FROM order_items WHERE id = ?1");
      s.i(1, item).row();
      product = sqlite3_column_int64(s.st, 0);
      variant = sqlite3_column_int64(s.st, 1);
    }
    { Bare& s = kept.use("SELECT 1 FROM product_variants WHERE id = ?1"); s.i(1, variant).row(); }
    int64_t stock = 0;
    {
      Bare& s = kept.use("SELECT quantity FROM stock_levels WHERE variant_id = ?1");
      s.i(1, variant);
      // Without a stock row the count stays 0, and the UPDATE that follows then changes nothing.
      if (s.row()) stock = sqlite3_column_int64(s.st, 0);
    }
    { Bare& s = kept.use("SELECT COUNT(*) > 0 FROM stock_levels WHERE variant_id = ?1"); s.i(1, variant).row(); }
    { Bare& s = kept.use("UPDATE stock_levels SET quantity = ?1 WHERE variant_id = ?2"); s.i(1, stock + qty).i(2, variant).run(); }
    {
      Bare& s = kept.use("INSERT INTO stock_movements (pid, product_id, movement_type, quantity_change, reason) VALUES (?1, ?2, ?3, ?4, ?5)");
      s.t(1, pos::db::new_pid()).i(2, product).t(3, "return").i(4, qty).t(5, "Visszaküldés feldolgozva: " + pid).run();
    }
    double total = 0, refunded = 0;
    { Bare& s = kept.use("SELECT total FROM orders WHERE id = ?1"); s.i(1, order).row(); total = sqlite3_column_double(s.st, 0); }
    {
      // This return was marked completed earlier in the same transaction, so the sum already
      // includes it: 5000 after the first run, 10,000 after the second. Moving that update below
      // this read would leave the sum one refund short.
      Bare& s = kept.use("SELECT COALESCE(SUM(refund_amount), 0) FROM returns WHERE order_id = ?1 AND status = 'completed'");
      s.i(1, order).row();
      refunded = sqlite3_column_double(s.st, 0);
    }
    {
      Bare& s = kept.use("UPDATE orders SET status = ?1, updated_at = ?2 WHERE id = ?3");
      // The 0.01 allows for rounding in a sum of doubles. With 5e9 sold and 5000 returned each
      // time, these runs stay at partially_refunded.
      s.t(1, refunded >= total - 0.01 ? "refunded" : "partially_refunded").t(2, now).i(3, order).run();
    }
    int64_t customer = 0;
    { Bare& s = kept.use("SELECT customer_id FROM orders WHERE id = ?1"); s.i(1, order).row(); customer = sqlite3_column_int64(s.st, 0); }
    read_loyalty_settings(kept);
    int64_t account = 0, balance = 0;
    {
      Bare& s = kept.use("SELECT id, pid, points_balance FROM loyalty_accounts WHERE customer_id = ?1");
      s.i(1, customer).row();
      account = sqlite3_column_int64(s.st, 0);
      balance = sqlite3_column_int64(s.st, 2);
      benchmark::DoNotOptimize(sqlite3_column_text(s.st, 1));
    }
    // The rate is fixed here, not taken from the settings just read: 5000 gives 500 points, and
    // the cast drops any fraction.
    const int64_t points = static_cast<int64_t>(amount / 10);
    {
      Bare& s = kept.use("UPDATE loyalty_accounts SET points_balance = ?1, updated_at = ?2 WHERE id = ?3");
      // The balance stops at 0 instead of going negative: 777 points, for instance, would become
      // 277 and then 0.
      s.i(1, balance > points ? balance - points : 0).t(2, now).i(3, account).run();
    }
    {
      Bare& s = kept.use("INSERT INTO loyalty_transactions (pid, loyalty_account_id, order_id, type, points, description) "
                 "VALUES (?1, ?2, ?3, 'refund', ?4, ?5)");
      s.t(1, pos::db::new_pid()).i(2, account).i(3, order).i(4, -points).t(5, "Visszaküldés miatti pontlevonás").run();
    }
    std::string data = "{\"order_pid\":\"";
    {
      Bare& s = kept.use("SELECT pid FROM orders WHERE id = ?1");
      s.i(1, order).row();
      data += reinterpret_cast<const char*>(sqlite3_column_text(s.st, 0));
    }
    {
      Bare& s = kept.use("SELECT product_name FROM order_items WHERE id = ?1");
      s.i(1, item).row();
      data += reinterpret_cast<const char*>(sqlite3_column_text(s.st, 0));
    }
    // Only the length matters, so the unfinished JSON text is padded or cut to 150 bytes.
    data.resize(150, 'x');
    {
      Bare& s = kept.use("INSERT INTO sync_queue (action, entity_type, entity_id, data, created_at) VALUES ('create', ?1, ?2, ?3, ?4)");
      s.t(1, "return").i(2, id).t(3, data).t(4, pos::db::now_rfc3339()).run();
    }
    kept.settle();
    kept.use("COMMIT").run();
  }
}

}  // namespace

// Real time is what counts in all these cases, so waiting, on the disk for instance, is measured
// along with processor time. Each pair shares a name up to "/command" or "/bare".
BENCHMARK(BM_GetCustomersCommand)->Name("get_customers_20k/command")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetCustomersBare)->Name("get_customers_20k/bare")->Unit(benchmark::kMillisecond)->UseRealTime();
// The captured string arrives as the function's query argument, and Name() replaces the label the
// macro would build.
BENCHMARK_CAPTURE(BM_SearchCustomersCommand, phone, "555")->Name("search_customers_20k_555/command")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SearchCustomersBare, phone, "555")->Name("search_customers_20k_555/bare")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SearchCustomersCommand, name, "Kovács")->Name("search_customers_20k_name/command")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SearchCustomersBare, name, "Kovács")->Name("search_customers_20k_name/bare")->Unit(benchmark::kMillisecond)->UseRealTime();
// The count is fixed because each run uses up one seeded order; left to choose, the library could
// run past the last. Both sides take it from kCredits, so changing that constant keeps seed and
// runs together.
BENCHMARK(BM_EarnCommand)->Name("earn_loyalty_points/command")->Iterations(kCredits)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EarnBare)->Name("earn_loyalty_points/bare")->Iterations(kCredits)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Every run leaves one more row in returns, so both sides need the same fixed count to work on
// tables of the same size. 2000 refunds come to 10,000,000, far below the order's 5e9.
BENCHMARK(BM_RefundCommand)->Name("process_refund/command")->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RefundBare)->Name("process_refund/bare")->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
