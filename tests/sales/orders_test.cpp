/*
 * Drives the order list, single order, invoice number and daily sales commands through a test till
 * and checks their JSON answers, error texts and stored rows. Tests put rows in with plain SQL, so
 * they can hold values such as a NULL payment method or a fixed timestamp, and then call the
 * commands through `t`. Parsed answers are compared as JSON; raw text is used where the written
 * form of a number matters. Rows have to be seeded before the command that reads them.
 */
#include "sales_fixture.hpp"

namespace pos::test {
namespace {

using nlohmann::json;

class OrderLists : public SalesTest {
 protected:
  // Orders with created_at "2026-01-01T00:00:NN+00:00", NN = i, so newest is the highest i.
  void seed(int n) {
    std::string sql = "INSERT INTO orders (pid, order_number, status, subtotal, tax_amount, total, payment_method, synced, created_at) VALUES ";
    for (int i = 1; i <= n; ++i) {
      char ts[64];
      // Order i is stamped i minutes after midnight, so order 120 gets 02:00. The zero padding
      // makes text order equal time order, which the newest-first paging relies on.
      std::snprintf(ts, sizeof ts, "2026-01-01T%02d:%02d:00+00:00", i / 60, i % 60);
      sql += std::string(i > 1 ? "," : "") + "('p" + std::to_string(i) + "','N" + std::to_string(i) +
             "','completed',1,0,1,'cash',0,'" + ts + "')";
    }
    t.sql(sql);
  }
};

TEST_F(OrderLists, Pages) {
  EXPECT_EQ(t.ok("get_orders"), json::array());
  seed(120);
  // Newest first, row 0 is p120, so offset 50 starts at p70. A negative limit means no limit: from
  // offset 100 the remaining 20 rows come back, p20 first. A negative offset counts as 0. With
  // limit 0 expect_pages checks just the size, as there is no first row.
  expect_pages("get_orders", {
      {"{}", 50, "p120"},
      {R"({"limit":null})", 50, "p120"},
      {R"({"offset":50})", 50, "p70"},
      {R"({"limit":20,"offset":0})", 20, "p120"},
      {R"({"limit":0})", 0, ""},
      {R"({"limit":-1,"offset":100})", 20, "p20"},
      {R"({"limit":2,"offset":-5})", 2, "p120"},
  });
  // rfind with start 0 can match at the very beginning alone, so a result of 0 means "starts
  // with".
  for (const char* bad : {R"({"limit":2.5})", R"({"limit":"2"})", R"({"offset":true})"}) {
    EXPECT_EQ(t.fails("get_orders", bad).rfind("invalid args `", 0), 0u) << bad;
  }
}

TEST_F(OrderLists, RecordFields) {
  // The insert leaves invoice_number out and order 1 then reads it as empty text, so the NULL case
  // needs its own UPDATE. A synced value of 5 checks that a non-zero number reads as true.
  t.sql(R"SQL(
    INSERT INTO customers (id, pid, name, phone) VALUES (1, 'c1', 'Kiss Anna', '+36');
    INSERT INTO orders (id, pid, order_number, customer_id, status, subtotal, tax_amount, total, payment_method, synced, created_at)
      VALUES (1, 'a', 'N1', 1, 'refunded', 12990, 0, 12990, 'card', 5, '2026-01-02'),
             (2, 'b', 'N2', 99, 'completed', 1.5, 0.25, 2.5, 'cash', 0, '2026-01-01'),
             (3, 'c', 'N3', NULL, 'completed', 1, 0, 1, 'cash', 0, '');
    UPDATE orders SET invoice_number = NULL WHERE id = 3;
    INSERT INTO order_items (order_id, product_name, quantity) VALUES (1, 'Tok', 2), (1, 'Fólia', 1), (2, 'Semmi', NULL);
  )SQL");
  json list = t.ok("get_orders");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], json::parse(R"J({"id":1,"pid":"a","order_number":"N1","customer_id":1,"customer_name":"Kiss Anna",
    "customer_phone":"+36","status":"refunded","subtotal":12990.0,"tax_amount":0.0,"total":12990.0,"payment_method":"card",
    "synced":true,"created_at":"2026-01-02","invoice_number":"","items_summary":"Tok (2 db), Fólia (1 db)"})J"));
  // A customer id without a row: id kept, name and phone null; a line without quantity gives no piece.
  EXPECT_EQ(list[1]["customer_id"], 99);
  EXPECT_TRUE(list[1]["customer_name"].is_null());
  EXPECT_TRUE(list[1]["customer_phone"].is_null());
  EXPECT_TRUE(list[1]["items_summary"].is_null());
  EXPECT_EQ(list[1]["synced"], false);
  // Empty created_at sorts last; NULL invoice number reads null.
  EXPECT_EQ(list[2]["pid"], "c");
  EXPECT_TRUE(list[2]["invoice_number"].is_null());
  // The single-order command has to build the same object as the list, field for field.
  EXPECT_EQ(t.ok("get_order", R"({"pid":"a"})"), list[0]);
  // The total stored as an integer still answers a floating-point number.
  EXPECT_NE(t.call("get_order", R"({"pid":"a"})").text.find(R"("total":12990.0,)"), std::string::npos);
}

TEST_F(OrderLists, Failures) {
  EXPECT_EQ(t.fails("get_order", R"({"pid":"nope"})"), "Query returned no rows");
  EXPECT_EQ(t.fails("get_order", "{}").rfind("invalid args `pid` for command `get_order`: command get_order missing required key pid", 0), 0u);
  seed(3);
  // The seeded rows are p1 to p3 and p3 is newest, so the bad p2 is reached by the full list but
  // not by a page of one.
  t.sql("UPDATE orders SET payment_method = NULL WHERE pid = 'p2'");
  EXPECT_EQ(t.fails("get_orders"), "Invalid column type Null at index: 10, name: payment_method");
  // A range that avoids the bad row still reads.
  EXPECT_EQ(t.ok("get_orders", R"({"limit":1})").size(), 1u);
}

TEST_F(OrderLists, InvoiceNumberUpdate) {
  seed(1);
  EXPECT_TRUE(t.ok("update_order_invoice_number", R"({"orderPid":"p1","invoiceNumber":"SZ-2026-1"})").is_null());
  // An unknown pid is no error: the command answers null as it does for a real one, and the row
  // check below shows that nothing else changed.
  EXPECT_TRUE(t.ok("update_order_invoice_number", R"({"orderPid":"nope","invoiceNumber":"X"})").is_null());
  EXPECT_EQ(q("SELECT pid, invoice_number, synced FROM orders"), "p1|SZ-2026-1|0");
  EXPECT_EQ(t.fails("update_order_invoice_number", R"({"orderPid":"p1"})").rfind("invalid args `invoiceNumber`", 0), 0u);
}

class DailySales : public SalesTest {};

TEST_F(DailySales, SumsOneUtcDayOfEveryStatus) {
  t.sql(R"SQL(
    INSERT INTO orders (pid, order_number, status, total, payment_method, created_at) VALUES
      ('a', '1', 'completed', 1000, 'cash', '2026-03-01T08:00:00+00:00'),
      ('b', '2', 'refunded', 2500.5, 'card', '2026-03-01T23:59:59.5+00:00'),
      ('c', '3', 'completed', 300, 'cash', '2026-03-01T10:00:00+00:00'),
      ('d', '4', 'pending', 99, 'web', '2026-03-01T11:00:00+00:00'),
      ('e', '5', 'completed', NULL, 'cash', '2026-03-01T12:00:00+00:00'),
      ('f', '6', 'completed', 7, 'cash', '2026-03-02T00:00:00+00:00');
  )SQL");
  json d = t.ok("get_daily_sales", R"({"date":"2026-03-01"})");
  // 1000 + 2500.5 + 300 + 99 = 3899.5. Order e has a NULL total: it adds nothing to the sums but
  // still counts, hence 5. Order f falls exactly on the next midnight and is out.
  EXPECT_EQ(d["total"], 3899.5);
  EXPECT_EQ(d["count"], 5);
  EXPECT_EQ(d["by_payment_method"], json::parse(R"({"card":2500.5,"cash":1300.0,"web":99.0})"));
  // Compared as text because parsed JSON treats 0 and 0.0 as equal and would not show that the
  // total is written as a float and the count as an integer.
  EXPECT_EQ(t.call("get_daily_sales", R"({"date":"2025-12-31"})").text, R"({"total":0.0,"count":0,"by_payment_method":{}})");
  EXPECT_EQ(t.ok("get_daily_sales", R"({"date":""})")["count"], 6);
  // LIKE: "_" is a wildcard.
  EXPECT_EQ(t.ok("get_daily_sales", R"({"date":"2026-03-0_"})")["count"], 6);
}

TEST_F(DailySales, NullPaymentMethodFailsTheCommand) {
  t.sql("INSERT INTO orders (pid, order_number, total, payment_method, created_at) VALUES ('a', '1', 5, NULL, '2026-03-01T08:00:00+00:00')");
  // Unlike a NULL total, which is summed as nothing, a NULL method has no text to key its group
  // by, so the whole answer fails.
  EXPECT_EQ(t.fails("get_daily_sales", R"({"date":"2026-03-01"})"), "Invalid column type Null at index: 0, name: payment_method");
}

}  // namespace
}  // namespace pos::test
