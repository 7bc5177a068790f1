/*
 * Imports orders from backend JSON into a fresh till database and reads the stored rows back with
 * SQL. Each test passes a JSON text to the fixture's helper, which stores it and returns what the
 * import made of it; that result can hold more lines than were stored. The cases cover fallbacks
 * for missing or mistyped values, repeated imports of one order, and a number that a local sale
 * already uses.
 */
#include "sales/order_import.hpp"

#include "sales_fixture.hpp"

namespace pos::test {
namespace {

using nlohmann::json;

class OrderImport : public SalesTest {
 protected:
  // The key stands in for a pid or order number that the body lacks. The lock is held until the
  // import has returned.
  sales::ImportedOrder import(const std::string& body, const std::string& key = "KEY") {
    auto g = t.core().db().lock();
    return sales::import_backend_order(g.conn(), json::parse(body), key);
  }
};

// The tax key wins over tax_amount, and the customer id of the backend is not taken over. A
// quantity that is not a JSON integer within 64 bits becomes 1: 2.5, "2", 2e0 and
// 9223372036854775808, which is one above the largest.
TEST_F(OrderImport, StoresASyncedWebSaleWithoutProducts) {
  auto r = import(R"({"pid":"bp1","order_number":"WEB-1","status":"pending","subtotal":10000,"tax":2700.5,
    "tax_amount":99,"total":12700.5,"created_at":"2026-02-01T10:00:00Z","customer_id":5,
    "items":[{"product_name":"Tok","quantity":3,"unit_price":1500},{"product_name":"","quantity":-2,"unit_price":10,"total_price":-25},
             {"quantity":2.5,"unit_price":4}, {"product_name":"Kábel","quantity":"2","total_price":"9"},
             {"product_name":"Nagy","quantity":9223372036854775808}, {"product_name":"Exp","quantity":2e0}, 7]})");
  EXPECT_GT(r.order_id, 0);
  EXPECT_EQ(r.pid, "bp1");
  EXPECT_EQ(r.status, "pending");
  EXPECT_EQ(r.tax_amount, 2700.5);
  EXPECT_EQ(q("SELECT pid, order_number, ifnull(customer_id, 'NULL'), status, subtotal, tax_amount, total, payment_method, "
              "synced, created_at, updated_at, invoice_number, ifnull(shift_id, 'NULL') FROM orders"),
            "bp1|WEB-1|NULL|pending|10000.0|2700.5|12700.5|web|1|2026-02-01T10:00:00Z|2026-02-01T10:00:00Z||NULL");
  // A missing line total is quantity times price, 3 * 1500 = 4500, while a given one is kept even
  // if negative. An empty name stays as it is; only a missing one becomes Termék.
  EXPECT_EQ(q("SELECT ifnull(product_id, 'NULL'), ifnull(variant_id, 'NULL'), product_name, quantity, unit_price, total_price "
              "FROM order_items ORDER BY id"),
            "NULL|NULL|Tok|3|1500.0|4500.0;NULL|NULL||-2|10.0|-25.0;NULL|NULL|Termék|1|4.0|4.0;"
            "NULL|NULL|Kábel|1|0.0|0.0;NULL|NULL|Nagy|1|0.0|0.0;NULL|NULL|Exp|1|0.0|0.0");
  // The element that is not an object takes every fallback; its name is taken by now.
  ASSERT_EQ(r.lines.size(), 7u);
  EXPECT_EQ(r.lines[6].product_name, "Termék");
  // Two counts joined as text: the import queues nothing for sync and moves no stock.
  EXPECT_EQ(q("SELECT COUNT(*) FROM sync_queue") + q("SELECT COUNT(*) FROM stock_movements"), "00");
}

TEST_F(OrderImport, FallbacksForMissingOrMistypedKeys) {
  for (const char* body : {R"({"total":"12990","items":{"a":1}})", R"([1,2])", R"("x")"}) {
    // All three bodies fall back to the same pid, and a stored order is not changed by a second
    // import, so the row has to go first.
    t.sql("DELETE FROM orders");
    auto r = import(body, "ORD-000123");
    EXPECT_EQ(r.pid, "ORD-000123");
    EXPECT_EQ(r.order_number, "ORD-000123");
    EXPECT_TRUE(r.lines.empty());
    EXPECT_EQ(q("SELECT pid, order_number, status, subtotal, tax_amount, total, created_at, updated_at FROM orders"),
              "ORD-000123|ORD-000123|completed|0.0|0.0|0.0||")
        << body;
  }
}

TEST_F(OrderImport, SameLineNamesAreStoredOnceAndAReimportAddsOnlyNewOnes) {
  const std::string first = R"({"pid":"bp1","order_number":"WEB-1","items":[{"product_name":"Tok"},{"product_name":"Tok","quantity":5}]})";
  auto a = import(first);
  // Both lines are returned, but only the first of the same name is stored, with its quantity of
  // 1.
  EXPECT_EQ(a.lines.size(), 2u);
  EXPECT_EQ(q("SELECT product_name, quantity FROM order_items"), "Tok|1");
  auto b = import(R"({"pid":"bp1","order_number":"WEB-1","status":"cancelled","total":5,
                      "items":[{"product_name":"Tok"},{"product_name":"Fólia"}]})");
  EXPECT_EQ(b.order_id, a.order_id);
  EXPECT_EQ(q("SELECT product_name FROM order_items ORDER BY id"), "Tok;Fólia");
  EXPECT_EQ(q("SELECT status, total FROM orders"), "completed|0.0");  // the stored row is never changed
}

TEST_F(OrderImport, LinesGoOnlyToTheOrderWithThatPid) {
  open_shift();
  // The first sale of the till takes the number ORD-000001, which the import below brings again
  // under another pid.
  json local = sale("cash", 100, json::array({line(1, 1, 100, nullptr, "Helyi tok")}));
  // Another till's order that happens to carry the same number as a local sale.
  auto r = import(R"({"pid":"other-till","order_number":"ORD-000001","items":[{"product_name":"Idegen"}]})");
  // An id of 0 says that no order with that pid is stored. The lines are still returned, but none
  // may be attached to the local sale.
  EXPECT_EQ(r.order_id, 0);
  EXPECT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(q("SELECT order_id, product_name FROM order_items"),
            std::to_string(local["id"].get<int64_t>()) + "|Helyi tok");
  EXPECT_EQ(q("SELECT COUNT(*) FROM orders"), "1");
  // The local sale itself, fetched by its pid, is matched by pid and gains only new names.
  auto same = import(R"({"pid":")" + local["pid"].get<std::string>() +
                     R"(","order_number":"ORD-000001","items":[{"product_name":"Helyi tok"},{"product_name":"Új"}]})");
  EXPECT_EQ(same.order_id, local["id"].get<int64_t>());
  EXPECT_EQ(q("SELECT product_name FROM order_items ORDER BY id"), "Helyi tok;Új");
}

}  // namespace
}  // namespace pos::test
