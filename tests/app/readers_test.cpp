// The reads a till makes all through the day run on readers beside the writer: none of them
// waits while the writer's lock is held (by a sale, a pull or another till page's write).
#include <gtest/gtest.h>

#include <chrono>
#include <future>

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
