// The reads a till makes all through the day run on readers beside the writer: none of them
// waits while the writer's lock is held (by a sale, a pull or another till page's write).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <string_view>

#include "app/setup.hpp"
#include "db/sqlite.hpp"
#include "test_core.hpp"

namespace pos {
namespace {

using namespace std::chrono_literals;

TEST(ReadCommands, AnswerWhileTheWriterIsHeld) {
  test::TestCore t;
  t.ok("open_shift", R"({"openingCash":10000,"cashierName":"Teszt"})");
  t.sql("INSERT INTO products (pid, name, slug, sku, price) VALUES ('p1', 'Tok', 'p1', 'T-1', 2990)");
  t.ok("create_order", R"({"order":{"subtotal":2990,"tax_amount":636,"total":2990,"payment_method":"cash",
      "items":[{"product_id":1,"product_name":"Tok","quantity":1,"unit_price":2990,"total_price":2990}]}})");
  const struct {
    const char* cmd;
    const char* args;
    const char* holds;  // a part of the answer that shows it read the till's rows
  } cases[] = {
      {"search_products", R"({"query":"tok"})", "\"pid\":\"p1\""},
      {"get_products", "{}", "\"pid\":\"p1\""},
      {"get_inventory", "{}", "\"product_name\":\"Tok\""},
      {"get_orders", R"({"limit":50})", "\"order_number\":\"ORD-000001\""},
      {"get_shift_summary", R"({"shiftPid":null})", "\"total_sales_sum\":2990"},
  };
  auto writer = t.core().db().lock();
  for (const auto& c : cases) {
    auto answer = std::async(std::launch::async, [&] {
      return t.core().dispatcher().dispatch(c.cmd, nlohmann::json::parse(c.args));
    });
    if (answer.wait_for(5s) != std::future_status::ready) {
      writer.unlock();
      answer.wait();
      FAIL() << c.cmd << " waited for the writer's lock";
    }
    Outcome o = answer.get();
    EXPECT_TRUE(o.ok) << c.cmd << ": " << o.text;
    EXPECT_NE(o.text.find(c.holds), std::string::npos) << c.cmd << ": " << o.text;
  }
}

// A reader sees each commit as it lands: a sale recorded by another connection while the
// summary runs its sums must not show in some of them and not in others.
TEST(ReadCommands, ShiftSummaryFiguresComeFromOneStateOfTheDatabase) {
  test::TestCore t;
  t.ok("open_shift", R"({"openingCash":10000,"cashierName":"Teszt"})");
  t.sql("INSERT INTO products (pid, name, slug, sku, price) VALUES ('p1', 'Tok', 'p1', 'T-1', 2990)");
  const char* sale = R"({"order":{"subtotal":2990,"tax_amount":636,"total":2990,"payment_method":"cash",
      "items":[{"product_id":1,"product_name":"Tok","quantity":1,"unit_price":2990,"total_price":2990}]}})";
  t.ok("create_order", sale);
  const std::string before = t.ok("get_shift_summary", R"({"shiftPid":null})").dump();

  struct Other {
    sqlite3* conn = nullptr;
    bool done = false;
  } other;
  ASSERT_EQ(sqlite3_open((t.dir() / "pos.db").c_str(), &other.conn), SQLITE_OK);
  sqlite3_busy_timeout(other.conn, 5000);
  auto between = [](unsigned, void* ctx, void* stmt, void*) {
    auto* o = static_cast<Other*>(ctx);
    // Once the sales are summed and the refunds are next: another till page's sale commits.
    if (o->done || std::string_view(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))).find("FROM returns") == std::string_view::npos) return 0;
    o->done = true;
    sqlite3_exec(o->conn,
                 "INSERT INTO orders (pid, order_number, status, subtotal, tax_amount, total, payment_method, "
                 "created_at, updated_at, shift_id, order_type) SELECT 'o-other', 'ORD-OTHER', 'completed', 1000, "
                 "213, 1000, 'cash', opened_at, opened_at, id, 'dine_in' FROM cash_register_shifts WHERE status = 'open'",
                 nullptr, nullptr, nullptr);
    return 0;
  };
  for (sqlite3* c : t.core().db().connections()) sqlite3_trace_v2(c, SQLITE_TRACE_STMT, between, &other);
  const std::string during = t.ok("get_shift_summary", R"({"shiftPid":null})").dump();
  for (sqlite3* c : t.core().db().connections()) sqlite3_trace_v2(c, 0, nullptr, nullptr);
  ASSERT_TRUE(other.done);
  sqlite3_close(other.conn);

  EXPECT_EQ(during, before);
  EXPECT_EQ(t.ok("get_shift_summary", R"({"shiftPid":null})")["total_sales_count"], 2);
}

TEST(Reader, RefusesToWrite) {
  test::TestCore t;
  auto reader = open_reader(t.dir());
  ASSERT_TRUE(reader.ok()) << reader.error();
  auto r = db::exec_batch(*reader, "INSERT INTO settings (key, value) VALUES ('k', 'v')");
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(db::exec_batch(*reader, "SELECT COUNT(*) FROM orders").ok());
  db::close(*reader);
}

}  // namespace
}  // namespace pos
