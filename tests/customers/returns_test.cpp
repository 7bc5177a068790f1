/*
 * Drives the till's return commands against a real database and checks answers, rows and outbox
 * items. create_return turns a line of a sale into a pending return with its refund amount fixed.
 * process_refund then completes it by pid, and that second step moves stock, points and the
 * order's status. get_returns and get_order_items read the result back, the latter asking the
 * backend when the order has no local lines. Tests share one fixture that opens a shift first,
 * because cash refunds are refused without one, and they compare snapshots of the database to show
 * that a refused or failed command left nothing behind.
 */
#include <chrono>
#include <future>

#include "customers_fixture.hpp"
#include "fake_backend.hpp"
#include "silent_listener.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Fixture for the return tests. Its helpers follow the order the commands need: sale() makes the
// order, line_id() finds a line of it, record() or returned() books the return, refund() completes
// it by the pid that booking answered.
class Returns : public CustomersTest {
 protected:
  // Filled by SetUp for each test. The shift's pid is what close_shift needs, and its id is what a
  // return recorded while it is open must carry.
  json customer, shift;
  void SetUp() override {
    // Product 1 has two variants and product 2 only one, so a restock that picks the wrong variant
    // shows up. The three stock figures differ, which makes a units mix-up visible in the
    // snapshots.
    t.sql(R"SQL(
      INSERT INTO products (id, pid, name, sku, price) VALUES (1, 'p1', 'Tok', 'TOK', 5000), (2, 'p2', 'Fólia', 'FOL', 1999.5);
      INSERT INTO product_variants (id, pid, product_id, name, price) VALUES (10, 'v10', 1, 'Fekete', 5000),
        (11, 'v11', 1, 'Kék', 5000), (20, 'v20', 2, 'Alap', 1999.5);
      INSERT INTO stock_levels (variant_id, quantity) VALUES (10, 50), (11, 60), (20, 70);
    )SQL");
    customer = create_customer("Kiss Anna", "+3611", "anna@x.hu");
    // The shift has to be open before a test records or refunds in cash; tests about a closed
    // register close it themselves.
    shift = t.ok("open_shift", R"({"openingCash":10000,"cashierName":"K"})");
  }

  // total_price is worked out from price and quantity, so a line is consistent in itself. A null
  // variant stands for a line that names none.
  static json line(int64_t product, int64_t qty, double price, json variant = nullptr, std::string name = "Tok") {
    return {{"product_id", product}, {"variant_id", variant}, {"product_name", name}, {"quantity", qty},
            {"unit_price", price}, {"total_price", price * qty}};
  }
  // `total` is passed apart from the items and may be below their sum: this is how tests sell with
  // a discount or redeemed points. A null customer makes the sale anonymous. The sale also takes
  // its units from stock, so later stock figures start below those of SetUp.
  json sale(json items, double total, json customer_id = nullptr, const char* method = "cash") {
    json order{{"customer_id", customer_id}, {"subtotal", total}, {"tax_amount", 0}, {"total", total},
               {"payment_method", method}, {"items", items}};
    return t.ok("create_order", json{{"order", order}}.dump());
  }
  // The sale as an earlier till stored it, its Fólia lines at 1,999.5 Ft a unit (a till now
  // takes whole forints only) and the sale's figures at `total`.
  void sold_by_an_earlier_till(const json& order, double total) {
    // The id is a JSON number, so its dump is bare digits and fits into the SQL unquoted.
    const std::string id = order["id"].dump();
    // Only rows are rewritten; the `order` the caller holds keeps its old figures. `total` has to
    // match the new line sums: 4 units at 1999.5 need 7998, where the sale itself was made at
    // 8000.
    t.sql("UPDATE order_items SET unit_price = 1999.5, total_price = 1999.5 * quantity WHERE product_id = 2 AND order_id = " +
          id + "; UPDATE orders SET subtotal = " + json(total).dump() + ", total = " + json(total).dump() + " WHERE id = " + id);
  }
  // k counts from 0 in id order, which is the order the lines were given to sale().
  int64_t line_id(const json& order, int k = 0) {
    return std::stoll(q("SELECT id FROM order_items WHERE order_id = " + order["id"].dump() + " ORDER BY id LIMIT 1 OFFSET " +
                        std::to_string(k)));
  }
  // Goes through t.call rather than t.ok, so a refusal comes back as an Outcome whose text and
  // code can be compared. The key may be the order's pid or its order number.
  Outcome record(const std::string& order_key, int64_t item, int64_t qty, const std::string& reason = "hibás",
                 const std::string& method = "cash") {
    return t.call("create_return", json{{"orderPid", order_key}, {"orderItemId", item}, {"quantity", qty},
                                        {"reason", reason}, {"refundMethod", method}}.dump());
  }
  // For returns that must succeed. The check is an EXPECT because a function with a return value
  // cannot use ASSERT; after a failure the caller gets a null json, and reading a pid out of it as
  // a string throws.
  json returned(const std::string& order_key, int64_t item, int64_t qty) {
    Outcome o = record(order_key, item, qty);
    EXPECT_TRUE(o.ok) << o.text;
    return o.ok ? json::parse(o.text) : json();
  }
  // Passes nothing but the pid: amount and method are those fixed when the return was recorded.
  Outcome refund(const std::string& return_pid) {
    return t.call("process_refund", json{{"returnPid", return_pid}}.dump());
  }
  // Snapshot of what a refund may change, joined by slashes: return statuses, stock per variant,
  // order statuses, point balances, then the row counts of the points ledger, the stock movements
  // and the outbox. Comparing it before and after a refused command shows a partial write in any
  // of them. An empty table reads as NULL in the group_concat parts and 0 in the counts.
  std::string state() {
    return q("SELECT group_concat(status) FROM returns") + "/" + q("SELECT group_concat(variant_id || ':' || quantity) FROM stock_levels") +
           "/" + q("SELECT group_concat(status) FROM orders") + "/" + q("SELECT group_concat(points_balance) FROM loyalty_accounts") +
           "/" + q("SELECT COUNT(*) FROM loyalty_transactions") + "/" + q("SELECT COUNT(*) FROM stock_movements") + "/" +
           q("SELECT COUNT(*) FROM sync_queue");
  }
};

// Three units were sold. Asking for 4 is refused with max 3, two are recorded, the next two are
// refused with max 1, and one more, addressed by order number, uses up the line. The cases
// therefore depend on running in this order.
TEST_F(Returns, LimitsCountPendingAndCompletedReturns) {
  json order = sale(json::array({line(1, 3, 5000, 10), line(2, 1, 2000, 20, "Fólia")}), 17000);
  sold_by_an_earlier_till(order, 17000);
  // Gives a line id that exists but belongs to another order, which must be refused like an
  // unknown one.
  json other = sale(json::array({line(1, 1, 5000, 10)}), 5000);
  const std::string key = order["pid"];
  const int64_t item = line_id(order);
  // Five units are more than the line sold, so if this row were counted even the first valid
  // return would be refused.
  t.sql("INSERT INTO returns (pid, order_id, order_item_id, quantity, reason, status) VALUES ('old', " + order["id"].dump() +
        ", " + std::to_string(item) + ", 5, 'x', 'cancelled')");  // another status does not count
  // The cases also fix which check speaks first: quantity 0 with an unknown order reports the
  // order, with an unknown line the line, and only with both found the quantity.
  struct Case {
    std::string key;
    int64_t item, qty;
    std::string error;  // empty: recorded
  } cases[] = {
      {"nincs", item, 0, "Rendelés nem található: Query returned no rows"},
      {key, line_id(other), 1, "Tétel nem található: Query returned no rows"},
      {key, 999, 0, "Tétel nem található: Query returned no rows"},
      {key, item, 0, "A visszaküldendő mennyiségnek pozitívnak kell lennie"},
      {key, item, -2, "A visszaküldendő mennyiségnek pozitívnak kell lennie"},
      {key, item, 4, "Túl sok darab visszaküldése (max: 3)"},
      {key, item, 2, ""},
      {key, item, 2, "Túl sok darab visszaküldése (max: 1)"},  // the pending return holds its units
      {order["order_number"], item, 1, ""},
      {key, item, 1, "Túl sok darab visszaküldése (max: 0)"},
  };
  for (const auto& c : cases) {
    Outcome o = record(c.key, c.item, c.qty);
    // Success is expected exactly where the case has no error text.
    EXPECT_EQ(o.ok, c.error.empty()) << c.key << "/" << c.qty << ": " << o.text;
    if (!c.error.empty()) {
      EXPECT_EQ(o.text, c.error);
    }
  }
  // Completing a return keeps its units counted.
  std::string first = q("SELECT pid FROM returns WHERE status = 'pending' ORDER BY id LIMIT 1");
  ASSERT_TRUE(refund(first).ok);
  EXPECT_EQ(record(key, item, 1).text, "Túl sok darab visszaküldése (max: 0)");
  // The cancelled row and the two recorded ones; the refused requests added none.
  EXPECT_EQ(q("SELECT COUNT(*) FROM returns"), "3");
}

// An order imported from the backend keeps whatever amounts it came with; paying back more than
// any sale here can be would move points and cash beyond any count.
TEST_F(Returns, RefusesARefundBeyondWhatASaleCanBe) {
  // Written straight into the tables because the amounts are above what a sale here reaches. Two
  // units come to 2e10 Ft, twice the bound, while one unit is exactly 1e10, which shows that the
  // bound itself is still allowed.
  t.sql("INSERT INTO orders (id, pid, order_number, customer_id, status, subtotal, tax_amount, total, payment_method, synced) "
        "VALUES (50, 'web-50', 'WEB-50', " + customer["id"].dump() + ", 'completed', 2e10, 0, 2e10, 'web', 1);"
        "INSERT INTO order_items (id, order_id, product_id, product_name, quantity, unit_price, total_price) "
        "VALUES (500, 50, NULL, 'Drága', 2, 1e10, 2e10)");
  const std::string before = state() + "/" + q("SELECT COUNT(*) FROM returns");
  EXPECT_EQ(record("WEB-50", 500, 2).text,
            "A visszaküldés nem rögzíthető: a visszatérítés összege 0 és 10 000 000 000 Ft között lehet.");
  EXPECT_EQ(state() + "/" + q("SELECT COUNT(*) FROM returns"), before);
  // One unit is within the bound and goes through.
  EXPECT_EQ(returned("WEB-50", 500, 1)["refund_amount"], 1e10);
}

// The shift's refunds count cash and card only: a refund paid any other way would leave the
// till while no report shows it.
TEST_F(Returns, RefusesARefundMethodTheShiftDoesNotCount) {
  // Two units, so that each accepted method can take back one.
  json order = sale(json::array({line(1, 2, 5000, 10)}), 10000);
  const std::string before = state() + "/" + q("SELECT COUNT(*) FROM returns");
  // The name has to match exactly: upper case, an empty text and other payment names are refused,
  // and the message quotes the method as it was given.
  for (const char* method : {"gold", "", "CASH", "szep_card", "internal_account", "<script>"}) {
    EXPECT_EQ(record(order["pid"], line_id(order), 1, "hibás", method).text,
              std::string("A visszaküldés nem rögzíthető: ismeretlen visszatérítési mód (") + method +
                  "); készpénz (cash) vagy bankkártya (card) lehet.");
    EXPECT_EQ(state() + "/" + q("SELECT COUNT(*) FROM returns"), before) << method;
  }
  // Both methods go all the way to the completed refund, since the summary checked below must show
  // 5000 for each, 10,000 together.
  for (const char* method : {"cash", "card"}) {
    json r = json::parse(record(order["pid"], line_id(order), 1, "hibás", method).text);
    ASSERT_TRUE(refund(r["pid"]).ok) << method;
  }
  json s = t.ok("get_shift_summary");
  EXPECT_EQ(s["cash_refunds_sum"].get<double>() + s["card_refunds_sum"].get<double>(), 10000.0);
}

// Four units were charged 7998 Ft, so three come to 5998.5, recorded as the whole 5999. The stock
// stays at 66, the 70 of SetUp less the 4 sold, because the units come back only with the refund.
TEST_F(Returns, RecordsAPendingReturnAndItsOutboxItem) {
  json order = sale(json::array({line(2, 4, 2000, 20, "Fólia")}), 8000, customer["id"]);
  sold_by_an_earlier_till(order, 7998);
  // Clears what the setup and the sale queued, so that the return's item is the only one left to
  // compare.
  t.sql("DELETE FROM sync_queue");
  // Addressed by order number on purpose: the outbox item below carries the key as it was given,
  // here ORD-000001, in order_pid.
  Outcome o = record(order["order_number"], line_id(order), 3, "", "card");
  ASSERT_TRUE(o.ok) << o.text;
  json r = json::parse(o.text);
  // Both are generated by the command, so they are read from the answer and put into the expected
  // text.
  const std::string pid = r["pid"], now = r["created_at"];
  // The whole answer is compared as text, which also fixes the order of the keys and the way
  // numbers are written, such as 5999.0.
  EXPECT_EQ(o.text, R"({"id":1,"pid":")" + pid + R"(","order_id":)" + order["id"].dump() + R"(,"order_item_id":)" +
                        std::to_string(line_id(order)) +
                        R"(,"quantity":3,"reason":"","type":"refund","status":"pending","refund_amount":5999.0,)"
                        R"("refund_method":"card","notes":null,"order_number":"ORD-000001","product_name":"Fólia",)"
                        R"("customer_name":"Kiss Anna","created_at":")" + now + R"(","updated_at":")" + now + R"("})");
  // The 1 is the result of created_at = updated_at. The shift's id is stored for a card return
  // too, as long as a shift is open.
  EXPECT_EQ(q("SELECT quantity, reason, type, status, refund_amount, refund_method, notes, created_at = updated_at, shift_id FROM returns"),
            "3||refund|pending|5999.0|card|NULL|1|" + shift["id"].dump());
  EXPECT_EQ(q("SELECT action, entity_type, entity_id, data FROM sync_queue"),
            R"(create|return|1|{"order_pid":"ORD-000001","pid":")" + pid +
                R"(","product_name":"Fólia","quantity":3,"reason":"","refund_amount":5999.0,"refund_method":"card","status":"pending"})");
  // Recording moves no stock and changes neither the order nor the points.
  EXPECT_EQ(q("SELECT quantity FROM stock_levels WHERE variant_id = 20") + "/" + q("SELECT status FROM orders"), "66/completed");
}

// Two absences in one: the shift is closed before recording, so shift_id stays NULL, and the sale
// is anonymous, so customer_name is null instead of failing the lookup.
TEST_F(Returns, WithoutAnOpenShiftOrCustomer) {
  json order = sale(json::array({line(1, 1, 5000, 10)}), 5000);
  t.ok("close_shift", json{{"shiftPid", shift["pid"]}, {"closingCashCounted", 0}}.dump());
  t.sql("DELETE FROM sync_queue");
  // Card money does not leave the drawer: the return is recorded without a shift.
  Outcome o = record(order["pid"], line_id(order), 1, "hibás", "card");
  ASSERT_TRUE(o.ok) << o.text;
  json r = json::parse(o.text);
  EXPECT_TRUE(r["customer_name"].is_null());
  EXPECT_EQ(q("SELECT shift_id FROM returns"), "NULL");
  // 5000 is written with its fraction.
  EXPECT_NE(q("SELECT data FROM sync_queue").find(R"("refund_amount":5000.0,)"), std::string::npos);
}

// Cash handed back with the register closed would be in no shift's X or Z report.
TEST_F(Returns, CashLeavesTheDrawerOnlyInsideAShift) {
  // Recording and refunding give the same message, so the text is kept once.
  const std::string closed =
      "Készpénzes visszatérítés nem lehetséges: a napi kassza zárva van! Kérjük, nyissa meg a kasszát, "
      "vagy válassza a bankkártyás visszatérítést.";
  // Two units: one return is pending when the shift closes, the other is attempted afterwards.
  json order = sale(json::array({line(1, 2, 5000, 10)}), 10000);
  // Recorded in the shift, refunded only after it closed.
  json pending = returned(order["pid"], line_id(order), 1);
  t.ok("close_shift", json{{"shiftPid", shift["pid"]}, {"closingCashCounted", 0}}.dump());
  const std::string before = state();

  // Both calls run while the list is built, before the first check. Each has to look at the
  // register for itself: a return recorded in an open shift may be refunded only after that shift
  // closed.
  for (const Outcome& o : {record(order["pid"], line_id(order), 1), refund(pending["pid"])}) {
    EXPECT_EQ(o.text, closed);
    // The code lets a caller tell a closed register from other refusals without reading the
    // message.
    EXPECT_EQ(o.code, "register_closed");
  }
  EXPECT_EQ(state(), before);
  EXPECT_EQ(q("SELECT COUNT(*) FROM returns"), "1");

  // The pending return belongs to the first shift, yet it can be refunded in this one: what counts
  // is that a shift is open at the time of the refund. A new return takes the id of the new shift.
  json next = t.ok("open_shift", R"({"openingCash":5000,"cashierName":"K"})");
  ASSERT_TRUE(refund(pending["pid"]).ok);
  json r = returned(order["pid"], line_id(order), 1);
  EXPECT_EQ(q("SELECT shift_id FROM returns WHERE pid = '" + r["pid"].get<std::string>() + "'"), next["id"].dump());
}

// Half a unit turns SQLite's sum into a real number. It is refused by its type instead of being
// cut to an integer, which would let more units back than are left.
TEST_F(Returns, UnreadableReturnedQuantityRefuses) {
  json order = sale(json::array({line(1, 3, 5000, 10)}), 15000);
  // The order id is 1 because the sale is the first in a fresh database. No status is given, so
  // the table's default applies, and the sum counts the row.
  t.sql("INSERT INTO returns (pid, order_id, order_item_id, quantity, reason) VALUES ('odd', 1, " +
        std::to_string(line_id(order)) + ", 0.5, 'x')");
  EXPECT_EQ(record(order["pid"], line_id(order), 1).text,
            "Invalid column type Real at index: 0, name: COALESCE(SUM(quantity), 0)");
  EXPECT_EQ(q("SELECT COUNT(*) FROM returns"), "1");
}

// The order and the line a return names are read strictly, each column in its place, the
// customer and the product included although only checked.
TEST_F(Returns, UnreadableOrderOrLineColumnsRefuse) {
  json order = sale(json::array({line(1, 3, 5000, 10)}), 15000);
  // Two conditions because the order and its line are in different tables. Neither uses a column
  // the cases spoil, so the restore still finds its rows.
  const std::string of_order = " WHERE id = " + order["id"].dump(), of_line = " WHERE order_id = " + order["id"].dump();
  // Each case damages one column and puts it back, otherwise its error would hide that of the next
  // case. The index in a message is the column's position in the query, counted from 0, so moving
  // a column there changes these texts.
  struct Case {
    std::string spoil, restore;
    const char* error;
  } cases[] = {
      {"UPDATE orders SET customer_id = 'x'" + of_order, "UPDATE orders SET customer_id = NULL" + of_order,
       "Rendelés nem található: Invalid column type Text at index: 2, name: customer_id"},
      {"UPDATE orders SET order_number = x'00'" + of_order,
       "UPDATE orders SET order_number = '" + order["order_number"].get<std::string>() + "'" + of_order,
       "Rendelés nem található: Invalid column type Blob at index: 1, name: order_number"},
      {"UPDATE order_items SET product_id = 'x'" + of_line, "UPDATE order_items SET product_id = 1" + of_line,
       "Tétel nem található: Invalid column type Text at index: 1, name: product_id"},
      {"UPDATE order_items SET unit_price = NULL" + of_line, "UPDATE order_items SET unit_price = 5000" + of_line,
       "Tétel nem található: Invalid column type Null at index: 2, name: unit_price"},
  };
  for (const auto& c : cases) {
    t.sql(c.spoil);
    EXPECT_EQ(record(order["pid"], line_id(order), 1).text, c.error) << c.spoil;
    t.sql(c.restore);
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM returns"), "0");
  // The same request succeeds once the columns are restored, which shows that the refusals came
  // from the damage alone.
  EXPECT_TRUE(record(order["pid"], line_id(order), 1).ok);
}

// The return row and its outbox item are written together or not at all. A return kept without its
// item would not reach the backend through the outbox.
TEST_F(Returns, AFailedOutboxWriteRecordsNothing) {
  json order = sale(json::array({line(1, 3, 5000, 10)}), 15000);
  refuse_inserts("sync_queue");
  EXPECT_EQ(record(order["pid"], line_id(order), 1).text, "refused: sync_queue");
  EXPECT_EQ(q("SELECT COUNT(*) FROM returns"), "0");
}

// An imported line has no product id, so there is no variant to put the units on. The refund must
// still complete: 3000 of 3000 Ft makes the order refunded, with no stock row and no movement
// touched.
TEST_F(Returns, ImportedLinesCanBeReturnedAndAreNotRestocked) {
  t.sql("INSERT INTO orders (id, pid, order_number, status, total, payment_method, synced) VALUES (50, 'web-1', 'W-1', 'shipped', 3000, 'web', 1);"
        "INSERT INTO order_items (id, order_id, product_id, variant_id, product_name, quantity, unit_price, total_price) "
        "VALUES (500, 50, NULL, NULL, 'Webes tok', 2, 1500, 3000)");
  json r = returned("W-1", 500, 2);
  const std::string before = q("SELECT group_concat(quantity) FROM stock_levels");
  ASSERT_TRUE(refund(r["pid"]).ok);
  EXPECT_EQ(q("SELECT group_concat(quantity) FROM stock_levels"), before);
  EXPECT_EQ(q("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'return'"), "0");
  EXPECT_EQ(q("SELECT status FROM orders WHERE id = 50"), "refunded");
}

// ------------------------------------------------------------------ process_refund

TEST_F(Returns, OrderStatusWithinOneHundredthOfTheTotal) {
  // The order counts as refunded once its completed refunds, this one included, come within 0.01
  // of the total. 5000 + 4999.99 = 9999.99 against 10,000 is enough; 5000 + 4999.98 = 9999.98 is
  // not. With a total of 0 any refund covers it. These orders have no lines, so the amounts alone
  // decide.
  struct Case {
    double total;
    double earlier_completed;
    double earlier_pending;
    double refund;
    const char* status;
  } cases[] = {
      {10000, 0, 0, 9999.99, "refunded"},
      {10000, 0, 0, 9999.98, "partially_refunded"},
      {10000, 0, 0, 10000, "refunded"},
      {10000, 5000, 0, 4999.99, "refunded"},
      {10000, 5000, 0, 4999.98, "partially_refunded"},
      {10000, 0, 5000, 4999.99, "partially_refunded"},  // a pending return does not count yet
      {0, 0, 0, 1, "refunded"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The number keeps ids, pids and order numbers of the cases apart, since their rows stay in
    // the database together.
    const std::string o = std::to_string(100 + n), tag = std::to_string(n++);
    // Each order gets three returns: e is completed already, p stays pending, and r is the one
    // refunded below. The case's amounts decide whether e and p matter; at 0 they add nothing.
    t.sql("INSERT INTO orders (id, pid, order_number, total, payment_method) VALUES (" + o + ", 'o" + tag + "', 'N" + tag + "', " +
          std::to_string(c.total) + ", 'cash');"
          "INSERT INTO returns (pid, order_id, quantity, reason, status, refund_amount) VALUES "
          "('e" + tag + "', " + o + ", 1, 'x', 'completed', " + std::to_string(c.earlier_completed) + "), "
          "('p" + tag + "', " + o + ", 1, 'x', 'pending', " + std::to_string(c.earlier_pending) + "), "
          "('r" + tag + "', " + o + ", 1, 'x', 'pending', " + json(c.refund).dump() + ")");
    Outcome out = refund("r" + tag);
    ASSERT_TRUE(out.ok) << out.text;
    // A successful refund answers null; its results have to be read from the tables or through
    // get_returns.
    EXPECT_EQ(out.text, "null");
    // The order and the return must carry the same updated_at, so one time is taken for the whole
    // refund.
    EXPECT_EQ(q("SELECT status, updated_at = (SELECT updated_at FROM returns WHERE pid = 'r" + tag + "') FROM orders WHERE id = " + o),
              std::string(c.status) + "|1") << c.total << " " << c.refund;
  }
}

// Both returns exist before the first is refunded. The first refund completes 5000 of 10,000 Ft,
// and the other one, still pending, must not turn the order to refunded early.
TEST_F(Returns, TwoLinesRefundedOneAfterTheOther) {
  json order = sale(json::array({line(1, 1, 5000, 10), line(1, 1, 5000, 11)}), 10000);
  json a = returned(order["pid"], line_id(order, 0), 1);
  json b = returned(order["pid"], line_id(order, 1), 1);
  ASSERT_TRUE(refund(a["pid"]).ok);
  EXPECT_EQ(q("SELECT status FROM orders"), "partially_refunded");
  ASSERT_TRUE(refund(b["pid"]).ok);
  EXPECT_EQ(q("SELECT status FROM orders"), "refunded");
}

// A refund takes back the points its sale earned, whatever the rate or the switch says by then.
TEST_F(Returns, PointDeduction) {
  // At the default rate of 10 Ft a point, a 2990 Ft sale earns 299, so a balance of 1000 falls to
  // 701. From 100 it stops at 0 while the ledger still says -299. At 25 Ft a point, 250 Ft earned
  // 10, leaving 90. A 5 Ft sale earns no whole point and leaves no ledger row.
  struct Case {
    const char* name;
    bool with_customer, with_account, earned;
    int64_t balance;  // before the refund
    double refund;
    std::string cpp;  // empty: default
    std::string balance_after;
    std::string ledger;  // points of the refund row, or empty for none
  } cases[] = {
      {"full deduction", true, true, true, 1000, 2990, "", "701", "-299"},
      {"clamped at 0, ledger keeps the full amount", true, true, true, 100, 2990, "", "0", "-299"},
      {"less than a point", true, true, true, 100, 5, "", "100", ""},  // paid back in cash: 5 Ft
      {"own rate", true, true, true, 100, 250, "25", "90", "-10"},
      {"a sale that earned nothing", true, true, false, 100, 2990, "", "100", ""},
      {"anonymous sale", false, true, true, 100, 2990, "", "100", ""},
      {"no account", true, false, true, 0, 2990, "", "", ""},
  };
  for (const auto& c : cases) {
    // Removes the last case's ledger rows, which the queries below do not filter by customer, and
    // its settings: the switch is turned off late in each case and must not be off when the next
    // one earns.
    t.sql("DELETE FROM loyalty_transactions; DELETE FROM settings WHERE key IN ('loyalty_currency_per_point', 'loyalty_enabled')");
    if (!c.cpp.empty()) set_setting("loyalty_currency_per_point", c.cpp);
    // A new customer for each case keeps its balance apart from the earlier ones.
    json who = create_customer(c.name);
    const std::string cid = who["id"].dump();
    // One unit priced at the refund amount. The amounts are multiples of 5 Ft, so cash rounding
    // does not blur the points.
    json order = sale(json::array({line(1, 1, c.refund, 10)}), c.refund, c.with_customer ? json(who["id"]) : json());
    // In the anonymous case the points are earned for a customer the order itself does not name.
    // That customer's balance must stay, because the deduction goes by the order's customer.
    if (c.earned) {
      t.ok("earn_loyalty_points", json{{"orderId", order["id"]}, {"customerPid", who["pid"]}, {"total", c.refund}}.dump());
    }
    // Set after earning, so the deduction starts from the case's own balance. The lifetime points
    // and the tier get fixed values to show that a refund lowers the balance and nothing else.
    if (c.with_account) {
      t.sql("UPDATE loyalty_accounts SET points_balance = " + std::to_string(c.balance) + ", total_points_earned = 5000, "
            "tier = 'gold' WHERE customer_id = " + cid);
    } else {
      // Earning may have opened an account; without one the refund still has to complete, only
      // with no points to settle.
      t.sql("DELETE FROM loyalty_accounts WHERE customer_id = " + cid);
    }
    set_setting("loyalty_enabled", "false");  // the deduction ignores the switch
    json r = returned(order["pid"], line_id(order), 1);
    ASSERT_TRUE(refund(r["pid"]).ok) << c.name;
    // With no account left the group_concat runs over no rows and gives NULL.
    EXPECT_EQ(q("SELECT group_concat(points_balance || '|' || total_points_earned || '|' || tier) FROM loyalty_accounts WHERE customer_id = " + cid),
              c.balance_after.empty() ? "NULL" : c.balance_after + "|5000|gold") << c.name;
    const std::string refunds = " FROM loyalty_transactions WHERE type = 'refund'";
    EXPECT_EQ(q("SELECT group_concat(points)" + refunds), c.ledger.empty() ? "NULL" : c.ledger) << c.name;
    if (!c.ledger.empty()) {
      EXPECT_EQ(q("SELECT order_id, description, created_at LIKE '____-__-__ __:__:__'" + refunds),
                order["id"].dump() + "|Visszaküldés miatti pontlevonás|1") << c.name;
    }
  }
  // No customer outbox item for a deduction.
  EXPECT_EQ(q("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'customer' AND data LIKE '%\"loyalty_points\":701%'"), "0");
}

// The points a sale moved come back with its units as its money does: shared over the lines,
// and the units that bring a line back whole take what is left of its part, earned and
// redeemed alike.
TEST_F(Returns, PointsComeBackWithTheUnits) {
  // `line` is the position for line_id(). Both point figures are positive here; the ledger stores
  // the taken ones with a minus.
  struct Return {
    int line;
    int64_t qty;
    int64_t taken, given;  // points taken back and given back by this refund
  };
  // Each refund takes the rounded running share less what went before. 169 points over 5 units run
  // 33.8, 67.6, 101.4, 135.2, 169, rounded 34, 68, 101, 135, 169, hence 34, 34, 33, 34, 34.
  // Rounding each unit by itself would take 170. Over two lines, 1753 points split by 12,000 to
  // 6030 into 1167 and 586, whichever line comes back first.
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, double>> lines;  // units, unit price
    double charged;
    int64_t redeemed;
    std::vector<Return> returns;
  } cases[] = {
      {"169 points over 5 single-unit returns", {{5, 339}}, 1695, 7,
       {{0, 1, 34, 1}, {0, 1, 34, 2}, {0, 1, 33, 1}, {0, 1, 34, 2}, {0, 1, 34, 1}}},
      {"cash and 500 redeemed points, wholly returned", {{1, 12000}, {1, 6030}}, 17530, 500,
       {{0, 1, 1167, 333}, {1, 1, 586, 167}}},
      {"the same, the second line first", {{1, 12000}, {1, 6030}}, 17530, 500,
       {{1, 1, 586, 167}, {0, 1, 1167, 333}}},
      {"a line of three in two returns", {{3, 1000}, {1, 2000}}, 5000, 60,
       {{0, 2, 200, 24}, {1, 1, 200, 24}, {0, 1, 100, 12}}},
  };
  for (const auto& c : cases) {
    t.sql("DELETE FROM loyalty_transactions");
    json who = create_customer(c.name);
    json items = json::array();
    for (const auto& [units, price] : c.lines) items.push_back(line(1, units, price, 10));
    json order = sale(items, c.charged, who["id"]);
    t.ok("earn_loyalty_points", json{{"orderId", order["id"]}, {"customerPid", who["pid"]}, {"total", c.charged}}.dump());
    // The extra 1000 stands for what the customer had before the sale. Earned and redeemed points
    // have to cancel out, so it is also the balance expected at the end.
    t.sql("UPDATE loyalty_accounts SET points_balance = points_balance + 1000 WHERE customer_id = " + who["id"].dump());
    t.ok("redeem_loyalty_points", json{{"customerPid", who["pid"]}, {"points", c.redeemed}, {"orderId", order["id"]}}.dump());
    const std::string balance = "SELECT points_balance FROM loyalty_accounts WHERE customer_id = " + who["id"].dump();
    // Read after earning and redeeming: 1000 + 169 - 7 = 1162 in the first case, and the refunds
    // lead it back to 1000.
    int64_t expected = std::stoll(q(balance));
    for (const auto& r : c.returns) {
      // Marks the end of the ledger, so that the check below sees just the rows this refund adds.
      const int64_t last = std::stoll(q("SELECT COALESCE(MAX(id), 0) FROM loyalty_transactions"));
      json rec = returned(order["pid"], line_id(order, r.line), r.qty);
      ASSERT_TRUE(refund(rec["pid"]).ok) << c.name;
      // Two rows for a refund, the deduction first and the points given back second; netting them
      // into one would lose what the ledger says about each.
      EXPECT_EQ(q("SELECT group_concat(points || ' ' || description, ', ') FROM loyalty_transactions WHERE id > " +
                  std::to_string(last)),
                std::to_string(-r.taken) + " Visszaküldés miatti pontlevonás, " + std::to_string(r.given) +
                    " Beváltott pontok visszaírása visszaküldés miatt") << c.name << ": line " << r.line;
      expected += r.given - r.taken;
      EXPECT_EQ(q(balance), std::to_string(expected)) << c.name;
    }
    // Wholly returned: the account stands as before the sale.
    EXPECT_EQ(q(balance), "1000") << c.name;
    EXPECT_EQ(q("SELECT status FROM orders WHERE id = " + order["id"].dump()), "refunded") << c.name;
  }
}

// The sale takes two units of variant 11 and one of variant 10. The lines added by hand took
// nothing from stock, which is why variant 10 ends at 51, above the 50 it began with.
TEST_F(Returns, RestocksTheVariantTheSaleTookFrom) {
  json order = sale(json::array({line(1, 2, 5000, 11), line(1, 1, 5000, 10)}), 15000);
  t.sql("INSERT INTO order_items (id, order_id, product_id, variant_id, product_name, quantity, unit_price, total_price) VALUES "
        "(900, " + order["id"].dump() + ", 1, NULL, 'Tok', 1, 5000, 5000), "
        "(901, " + order["id"].dump() + ", 1, 99, 'Tok', 1, 5000, 5000)");
  const std::string stock = "SELECT group_concat(variant_id || ':' || quantity) FROM stock_levels ORDER BY variant_id";
  EXPECT_EQ(q(stock), "10:49,11:58,20:70");
  // The stock adds up from case to case, so each expected text includes the restocks before it and
  // the order of the cases matters.
  struct Case {
    int64_t item, qty;
    const char* stock;
  } cases[] = {
      {line_id(order, 0), 2, "10:49,11:60,20:70"},  // the variant it was sold from, not the first one
      {900, 1, "10:50,11:60,20:70"},                // no variant on the line: the product's first
      {901, 1, "10:51,11:60,20:70"},                // its variant is gone: the product's first
  };
  for (const auto& c : cases) {
    json r = returned(order["pid"], c.item, c.qty);
    ASSERT_TRUE(refund(r["pid"]).ok);
    EXPECT_EQ(q(stock), c.stock) << c.item;
    // The newest movement belongs to this refund. Its reason ends with the return's pid, which
    // ties the movement to the return.
    EXPECT_EQ(q("SELECT product_id, movement_type, quantity_change, reason FROM stock_movements ORDER BY id DESC LIMIT 1"),
              "1|return|" + std::to_string(c.qty) + "|Visszaküldés feldolgozva: " + r["pid"].get<std::string>());
  }
}

// What the refund reads only to restock and to settle points gives way where it cannot be
// read: the product's first variant takes the units, and an account without a readable pid
// is left as it is.
TEST_F(Returns, UnreadableVariantOrAccountStillRefunds) {
  // The sale is from variant 11, not the product's first one, so the fallback is visible: the unit
  // goes to variant 10, now 51, and 11 stays at 58.
  json order = sale(json::array({line(1, 2, 5000, 11)}), 10000, customer["id"]);
  t.ok("earn_loyalty_points", json{{"orderId", order["id"]}, {"customerPid", customer["pid"]}, {"total", 10000}}.dump());
  const std::string balance = q("SELECT points_balance FROM loyalty_accounts");
  // Without points on the account, the unchanged balance at the end would prove nothing.
  ASSERT_NE(balance, "0");
  // SQLite keeps a text in an integer column when it cannot convert it, so the variant becomes
  // unreadable while the row stays.
  t.sql("UPDATE order_items SET variant_id = 'x' WHERE order_id = " + order["id"].dump());
  t.sql("UPDATE loyalty_accounts SET pid = x'00'");
  json r = returned(order["pid"], line_id(order), 1);
  ASSERT_TRUE(refund(r["pid"]).ok);
  EXPECT_EQ(q("SELECT group_concat(variant_id || ':' || quantity) FROM stock_levels ORDER BY variant_id"), "10:51,11:58,20:70");
  EXPECT_EQ(q("SELECT points_balance FROM loyalty_accounts") + "/" +
                q("SELECT COUNT(*) FROM loyalty_transactions WHERE type = 'refund'"),
            balance + "/0");
}

// A repeated refund is refused by the return's status. The snapshot shows that it brings neither
// stock nor points a second time. An unknown pid and an unreadable status are errors of their own,
// not taken for a pending return.
TEST_F(Returns, CompletedOnlyOnce) {
  json order = sale(json::array({line(1, 1, 5000, 10)}), 5000, customer["id"]);
  json r = returned(order["pid"], line_id(order), 1);
  ASSERT_TRUE(refund(r["pid"]).ok);
  const std::string after = state();
  EXPECT_EQ(refund(r["pid"]).text, "A visszatérítés már feldolgozásra került");
  EXPECT_EQ(state(), after);
  EXPECT_EQ(refund("nincs").text, "Query returned no rows");
  t.sql("UPDATE returns SET status = x'00'");
  EXPECT_EQ(refund(r["pid"]).text, "Invalid column type Blob at index: 5, name: status");
}

// Completing queues an item of its own, again as a create for the same return id. Unlike the item
// of the recording it has no reason or refund method, and order_pid is the order's real pid.
TEST_F(Returns, CompletedOutboxItem) {
  json order = sale(json::array({line(1, 1, 5000, 10)}), 5000);
  json r = returned(order["pid"], line_id(order), 1);
  t.sql("DELETE FROM sync_queue");
  ASSERT_TRUE(refund(r["pid"]).ok);
  EXPECT_EQ(q("SELECT action, entity_type, entity_id, data FROM sync_queue"),
            "create|return|" + r["id"].dump() + R"(|{"order_pid":")" + order["pid"].get<std::string>() + R"(","pid":")" +
                r["pid"].get<std::string>() + R"(","product_name":"Tok","quantity":1,"refund_amount":5000.0,"status":"completed"})");

  // Without a readable order pid or line the labels are null.
  t.sql("DELETE FROM sync_queue; INSERT INTO returns (pid, order_id, order_item_id, quantity, reason, refund_amount) "
        "VALUES ('bare', 777, NULL, 2, 'x', 12.25)");
  // The order 777 does not exist and there is no line, yet the refund completes, and its stored
  // amount of 12.25 goes out unrounded.
  ASSERT_TRUE(refund("bare").ok);
  EXPECT_EQ(q("SELECT data FROM sync_queue"),
            R"({"order_pid":null,"pid":"bare","product_name":null,"quantity":2,"refund_amount":12.25,"status":"completed"})");
}

// Restock, points, statuses and outbox item form one unit. Whichever of the three inserts fails,
// the earlier steps must be undone too, so that the return stays pending and can be refunded
// later.
TEST_F(Returns, AFailedRefundLeavesThePendingReturn) {
  json order = sale(json::array({line(1, 2, 5000, 11)}), 10000, customer["id"]);
  t.ok("earn_loyalty_points", json{{"orderId", order["id"]}, {"customerPid", customer["pid"]}, {"total", 10000}}.dump());
  // A known balance for the closing check: the 10,000 Ft sale earned 1000 points, so 5000 becomes
  // 4000.
  t.sql("UPDATE loyalty_accounts SET points_balance = 5000 WHERE customer_id = " + customer["id"].dump());
  json r = returned(order["pid"], line_id(order), 2);
  const std::string before = state();
  for (const char* table : {"stock_movements", "loyalty_transactions", "sync_queue"}) {
    refuse_inserts(table);
    EXPECT_EQ(refund(r["pid"]).text, std::string("refused: ") + table);
    // Lifted before the next round, otherwise the earlier table could be the one that refuses and
    // the message would not match.
    allow_inserts(table);
    EXPECT_EQ(state(), before) << table;
  }
  ASSERT_TRUE(refund(r["pid"]).ok);
  // Variant 11 is back at 60. The two ledger rows are the earning and the deduction, the two
  // movements the sale and the return. The outbox count is read at the same moment, so this line
  // does not test it.
  EXPECT_EQ(state(), "completed/10:50,11:60,20:70/refunded/4000/2/2/" + q("SELECT COUNT(*) FROM sync_queue"));
}

// ------------------------------------------------------------------ get_returns, get_order_items

TEST_F(Returns, ListNewestFirstWithLabels) {
  EXPECT_EQ(t.ok("get_returns"), json::array());
  json order = sale(json::array({line(1, 2, 5000, 10)}), 10000, customer["id"]);
  json first = returned(order["pid"], line_id(order), 1);
  // Its order and line do not exist, and its date is far in the past though it is inserted between
  // the other two. It must come last, which shows that the list goes by time and not by id, and
  // stay in the list with null labels.
  t.sql("INSERT INTO returns (pid, order_id, order_item_id, quantity, reason, refund_amount, created_at, updated_at) VALUES "
        "('gone', 4242, 4343, 1, 'r', 1, '2000-01-01T00:00:00+00:00', '2000-01-01T00:00:00+00:00')");
  json second = returned(order["pid"], line_id(order), 1);
  ASSERT_TRUE(refund(second["pid"]).ok);
  json list = t.ok("get_returns");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["pid"], second["pid"]);
  EXPECT_EQ(list[0]["status"], "completed");
  EXPECT_EQ(list[1]["pid"], first["pid"]);
  EXPECT_EQ(list[1]["customer_name"], "Kiss Anna");
  EXPECT_EQ(list[1]["order_number"], "ORD-000001");
  EXPECT_EQ(list[2]["pid"], "gone");
  EXPECT_TRUE(list[2]["order_number"].is_null());
  EXPECT_TRUE(list[2]["product_name"].is_null());
  EXPECT_TRUE(list[2]["customer_name"].is_null());
  EXPECT_TRUE(list[2]["refund_method"].is_null());
  // One unreadable row fails the whole list; it is not left out silently.
  t.sql("UPDATE returns SET type = NULL WHERE pid = 'gone'");
  EXPECT_EQ(t.fails("get_returns"), "Invalid column type Null at index: 6, name: type");
}

TEST_F(Returns, ReturnableLinesOfALocalOrder) {
  json order = sale(json::array({line(1, 3, 5000, 10), line(2, 2, 2000, 20, "Fólia")}), 19000);
  // 3 × 5000 + 2 × 1999.5 = 18,999, so the order was charged exactly what its lines add up to and
  // paid_total equals the line sums.
  sold_by_an_earlier_till(order, 18999);
  returned(order["pid"], line_id(order), 1);
  json done = returned(order["pid"], line_id(order), 1);
  ASSERT_TRUE(refund(done["pid"]).ok);
  // Five units back on a line of two: the answer reports the 5 as they are but stops
  // returnable_quantity at 0 instead of -3. No amount is given, hence paid_back 0.0.
  t.sql("INSERT INTO returns (pid, order_id, order_item_id, quantity, reason, status) VALUES ('over', 1, " +
        std::to_string(line_id(order, 1)) + ", 5, 'x', 'completed')");
  // The pid and the order number must lead to the same answer.
  for (std::string key : {order["pid"].get<std::string>(), order["order_number"].get<std::string>()}) {
    Outcome o = t.call("get_order_items", json{{"orderPid", key}}.dump());
    EXPECT_EQ(o.text, R"([{"order_item_id":)" + std::to_string(line_id(order)) +
                          R"(,"product_name":"Tok","purchased_quantity":3,"already_returned":2,"returnable_quantity":1,"unit_price":5000.0,"paid_total":15000.0,"paid_back":10000.0},)"
                          R"({"order_item_id":)" + std::to_string(line_id(order, 1)) +
                          R"(,"product_name":"Fólia","purchased_quantity":2,"already_returned":5,"returnable_quantity":0,"unit_price":1999.5,"paid_total":3999.0,"paid_back":0.0}])")
        << key;
  }
  t.sql("UPDATE order_items SET unit_price = NULL WHERE id = " + std::to_string(line_id(order, 1)));
  EXPECT_EQ(t.fails("get_order_items", json{{"orderPid", order["pid"]}}.dump()),
            "Invalid column type Null at index: 5, name: unit_price");
}

TEST_F(Returns, RefundsPayBackTheLinesShareOfWhatTheSaleCharged) {
  // 8,990 + 5,994 Ft with a 3 % tier discount (14,534 Ft) and, in the cash cases, 1,300 points
  // and the cash rounding (13,235 Ft). Returns are taken in order; each answers its refund.
  struct Return {
    int line;
    int64_t qty;
    const char* method;
    double refund;
  };
  // The second line's share of 14,534 Ft is 5994 / 14,984 of it, rounded to 5814, and the first
  // line has the remaining 8720. In cash, 5294 becomes 5295 and the second refund brings the sum
  // to 13,235, so it is 7940. Where the sum would round up to 14,535, above the 14,534 charged,
  // the last refund is 5810 instead.
  struct Case {
    const char* name;
    double charged;
    std::vector<Return> returns;
    const char* status;
    const char* paid;  // paid_total of each line as get_order_items answers it
  } cases[] = {
      {"the tier-discounted line by card", 14534, {{1, 1, "card", 5814}}, "partially_refunded", "8720.0,5814.0"},
      {"both lines in cash: the drawer gets back what it took", 13235, {{1, 1, "cash", 5295}, {0, 1, "cash", 7940}},
       "refunded", "7941.0,5294.0"},
      {"both lines by card", 13235, {{0, 1, "card", 7941}, {1, 1, "card", 5294}}, "refunded", "7941.0,5294.0"},
      // Cash cannot pay back the last 4 Ft of a card sale: every unit is back all the same.
      {"a card sale paid back in cash", 14534, {{0, 1, "cash", 8720}, {1, 1, "cash", 5810}}, "refunded", "8720.0,5814.0"},
      {"no discount", 14984, {{1, 1, "card", 5994}}, "partially_refunded", "8990.0,5994.0"},
  };
  for (const auto& c : cases) {
    json order = sale(json::array({line(1, 1, 8990, 10), line(2, 1, 5994, 20, "Fólia")}), c.charged);
    // Read before any return is recorded, so it shows what each line paid.
    json items = t.ok("get_order_items", json{{"orderPid", order["pid"]}}.dump());
    EXPECT_EQ(items[0]["paid_total"].dump() + "," + items[1]["paid_total"].dump(), c.paid) << c.name;
    double back = 0;
    for (const auto& r : c.returns) {
      Outcome o = record(order["pid"], line_id(order, r.line), r.qty, "x", r.method);
      ASSERT_TRUE(o.ok) << c.name << ": " << o.text;
      json rec = json::parse(o.text);
      EXPECT_EQ(rec["refund_amount"], r.refund) << c.name << ": line " << r.line;
      ASSERT_TRUE(refund(rec["pid"]).ok);
      // Each refund is completed before the next return is recorded, and the sum must not pass
      // what the sale charged.
      back += r.refund;
    }
    EXPECT_LE(back, c.charged) << c.name;
    EXPECT_EQ(q("SELECT status FROM orders WHERE id = " + order["id"].dump()), c.status) << c.name;
  }
}

TEST_F(Returns, UnitsOfALineComeBackAtTheirShare) {
  // 10,490 + 2 × 10,991 Ft with a 3 % tier discount: the two pieces paid 21,323 Ft together.
  struct Case {
    const char* method;
    std::vector<double> refunds;
  } cases[] = {
      {"card", {10662, 10661}},
      {"cash", {10660, 10665}},  // each to the next 5 Ft of the order's refunds so far
  };
  // Each method gets a new order, as the refunds already recorded on an order affect the next
  // amount.
  for (const auto& c : cases) {
    json order = sale(json::array({line(1, 1, 10490, 10), line(2, 2, 10991, 20, "Fólia")}), 31498);
    std::vector<double> got;
    // The first piece is only recorded, not refunded, when the second is priced, so pending
    // amounts must count already. By card that is 10,662 and the remaining 10,661. In cash the
    // first is 10,660 and the second takes the sum to 21,325, the rounded form of 21,323.
    for (int i = 0; i < 2; ++i) {
      Outcome o = record(order["pid"], line_id(order, 1), 1, "x", c.method);
      ASSERT_TRUE(o.ok) << o.text;
      got.push_back(json::parse(o.text)["refund_amount"]);
    }
    EXPECT_EQ(got, c.refunds) << c.method;
  }
}

// A 40 Ft card sale of 5 pieces returned one by one in mixed methods: the last piece takes what
// is left of the 40, and the page is told what the line has paid back so far.
TEST_F(Returns, ALineReturnedPieceByPieceComesBackWhole) {
  struct Case {
    const char* mix;  // K card, C cash
    std::vector<double> refunds;
  } cases[] = {
      {"KCKCK", {8, 5, 8, 5, 14}},
      {"CCKCK", {10, 5, 8, 5, 12}},
      {"CKCKC", {10, 8, 10, 8, 0}},  // coins reach 36 or 41 after 16 Ft by card: never above 40
  };
  // In the first mix four pieces pay back 8 + 5 + 8 + 5 = 26 Ft, so the last one by card takes 14.
  // In the third mix 36 Ft are paid before the last piece, and the 4 Ft left cannot be paid in
  // coins without passing 40, so that return is recorded and completed with 0.
  for (const auto& c : cases) {
    json order = sale(json::array({line(1, 5, 8, 10)}), 40, nullptr, "card");
    std::vector<double> got;
    double back = 0;
    // Each letter of the mix is one piece, returned by that method.
    for (const char* m = c.mix; *m; ++m) {
      Outcome o = record(order["pid"], line_id(order), 1, "x", *m == 'C' ? "cash" : "card");
      ASSERT_TRUE(o.ok) << c.mix << ": " << o.text;
      json rec = json::parse(o.text);
      got.push_back(rec["refund_amount"]);
      back += got.back();
      // Asked before the refund is processed: the line's paid_back includes a return from the
      // moment it is recorded.
      json items = t.ok("get_order_items", json{{"orderPid", order["pid"]}}.dump());
      EXPECT_EQ(items[0]["paid_back"], back) << c.mix;
      ASSERT_TRUE(refund(rec["pid"]).ok);
    }
    EXPECT_EQ(got, c.refunds) << c.mix;
    // Holds for the third mix too, where only 36 of the 40 Ft went back: all units being returned
    // is enough.
    EXPECT_EQ(q("SELECT status FROM orders WHERE id = " + order["id"].dump()), "refunded") << c.mix;
  }
}

// Adds a backend to the fixture. get_order_items asks it when an order or its lines are not in the
// local database, stores what it gets and then answers from the tables.
class OrderItemsFromBackend : public Returns {
 protected:
  FakeBackend fake;
  void SetUp() override {
    // The override hides the base version, so it has to be called by hand; the products, the
    // customer and the shift come from there.
    Returns::SetUp();
    // The expiry is far ahead, so the stored token is used as it is. A test that needs a refresh
    // sets the expiry to 0.
    t.sql("INSERT OR REPLACE INTO settings (key, value) VALUES ('pos_api_url', '" + fake.url() +
          "'), ('backend_token', 'kassza-token'), ('backend_token_expires', '99999999999')");
  }
  json items(const std::string& key) { return t.ok("get_order_items", json{{"orderPid", key}}.dump()); }
};

// The key holds a slash, a space, a question mark and a hash. Left unescaped they would change the
// path or cut it short, so the request line must carry them as %2F, %20, %3F and %23.
TEST_F(OrderItemsFromBackend, ImportsOnceThenAnswersLocally) {
  const std::string key = "WEB/12 ?#";
  // The second item has no quantity and must be imported as one unit.
  fake.on("GET", "/api/orders/WEB/12 ?#", FakeResponse::json(200, json::parse(R"({
    "pid":"bp-12","order_number":"WEB/12 ?#","status":"delivered","total":4500,
    "items":[{"product_name":"Webes tok","quantity":2,"unit_price":1500},{"product_name":"Kábel","unit_price":1500}]})")));
  json list = items(key);
  // Has to stop the test on failure, because the next line takes the first request.
  ASSERT_EQ(fake.requests().size(), 1u);
  auto req = fake.requests()[0];
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.target, "/api/orders/WEB%2F12%20%3F%23");
  EXPECT_EQ(req.header("Authorization"), "Bearer kassza-token");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["product_name"], "Webes tok");
  EXPECT_EQ(list[0]["purchased_quantity"], 2);
  EXPECT_EQ(list[0]["returnable_quantity"], 2);
  EXPECT_EQ(list[1]["purchased_quantity"], 1);
  // The imported order keeps the backend's pid and status, gets web as its payment method and is
  // marked as synced.
  EXPECT_EQ(q("SELECT pid, status, payment_method, synced FROM orders WHERE order_number = 'WEB/12 ?#'"), "bp-12|delivered|web|1");

  EXPECT_EQ(items(key), list);
  EXPECT_EQ(fake.requests().size(), 1u);  // answered from the local copy

  // The imported line can be returned and refunded like any other.
  json r = returned(key, list[0]["order_item_id"], 2);
  ASSERT_TRUE(refund(r["pid"]).ok);
  // Looked up by the backend's pid this time, which finds the same local order; both units are
  // back.
  EXPECT_EQ(items("bp-12")[0]["returnable_quantity"], 0);
}

// An answer that fails, a backend that cannot be reached and a missing token all end in an empty
// list, not in an error, and the failed answers leave no order behind.
TEST_F(OrderItemsFromBackend, NotFoundAnywhereIsAnEmptyList) {
  for (const auto& [name, answer] : failed_answers({{"pid", "bp-1"}, {"items", json::array({{{"product_name", "T"}}})}})) {
    fake.on("GET", "/api/orders/X-1", answer);
    EXPECT_EQ(items("X-1"), json::array()) << name;
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM orders"), "0");
  t.sql("UPDATE settings SET value = 'http://127.0.0.1:1' WHERE key = 'pos_api_url'");
  EXPECT_EQ(items("X-1"), json::array());
  t.sql("DELETE FROM settings WHERE key LIKE 'backend_token%' OR key LIKE 'pos_token%'");
  fake.clear_requests();
  EXPECT_EQ(items("X-1"), json::array());
}

// An empty object is still stored as an order: pid and order number fall back to the key asked
// for, and the total to 0. Having no lines, it does not count as found, so the second call sends a
// second request.
TEST_F(OrderItemsFromBackend, AnOrderWithoutLinesIsAskedForAgain) {
  fake.on("GET", "/api/orders/K-7", FakeResponse::json(200, json::object()));
  EXPECT_EQ(items("K-7"), json::array());
  EXPECT_EQ(q("SELECT pid, order_number, total FROM orders"), "K-7|K-7|0.0");
  EXPECT_EQ(items("K-7"), json::array());
  EXPECT_EQ(fake.requests().size(), 2u);
  // A local order without lines is looked up like a missing one; the lines join it.
  fake.on("GET", "/api/orders/K-7", FakeResponse::json(200, json::parse(R"({"pid":"K-7","items":[{"product_name":"Tok"}]})")));
  // The pid matches the order stored before, so the line is added to it; one line in the answer
  // shows that the lookup now succeeds.
  EXPECT_EQ(items("K-7").size(), 1u);
  EXPECT_EQ(fake.requests().size(), 3u);
}

// After the import the lines are looked up by the key that was asked for. The order was stored as
// bp-9 and WEB-9, so ALIAS still finds nothing, though the import itself worked.
TEST_F(OrderItemsFromBackend, AnOrderStoredUnderOtherKeysAnswersEmpty) {
  fake.on("GET", "/api/orders/ALIAS", FakeResponse::json(200, json::parse(
      R"({"pid":"bp-9","order_number":"WEB-9","items":[{"product_name":"Tok"}]})")));
  EXPECT_EQ(items("ALIAS"), json::array());
  // The fake has an answer for ALIAS only, so this line can come only from the local copy.
  EXPECT_EQ(items("WEB-9").size(), 1u);
}

// A time-out is told to the caller as an error, unlike the failures that give an empty list: the
// cashier must not take a slow backend for an order without lines.
TEST_F(OrderItemsFromBackend, ABackendThatTakesTheRequestAndNeverAnswersIsATimeOutWithinTheLimit) {
  // Shortens the wait to 300 ms for this test. The 3 s allowed below leave room for a slow machine
  // and still catch a wait that ignores the limit.
  ShortReadLimit limit(300ms);
  SilentListener silent;
  t.sql("UPDATE settings SET value = '" + silent.url() + "' WHERE key = 'pos_api_url'");
  auto asked = std::chrono::steady_clock::now();
  const std::string why = t.fails("get_order_items", R"({"orderPid":"W-5"})");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
  // Only the start is compared; the rest of the message is left open.
  EXPECT_TRUE(why.starts_with("A háttérszerver nem válaszolt időben a rendelés lekérésére: Operation timed out")) << why;
  // Exactly one request line: the command does not try again after the time-out.
  EXPECT_EQ(silent.request_lines(), std::vector<std::string>{"GET /api/orders/W-5 HTTP/1.1"});
  EXPECT_EQ(q("SELECT COUNT(*) FROM orders"), "0");

  // A refresh of the cashier's token that is never answered counts within the same limit;
  // without a device session there is then nothing to ask with.
  t.sql("UPDATE settings SET value = '0' WHERE key = 'backend_token_expires';"
        "INSERT OR REPLACE INTO settings (key, value) VALUES ('backend_refresh_token', 'r')");
  // The clock is started anew, so the second call is measured by itself.
  asked = std::chrono::steady_clock::now();
  EXPECT_EQ(items("W-5"), json::array());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
  // The refresh is the last thing sent: without a valid token no order request follows it.
  EXPECT_EQ(silent.request_lines().back(), "POST /api/auth/refresh HTTP/1.1");
}

TEST_F(OrderItemsFromBackend, TheLockIsFreeDuringTheRequest) {
  FakeResponse held = FakeResponse::json(200, json::parse(R"({"pid":"bp-3","order_number":"W-3","items":[{"product_name":"Tok"}]})"));
  // The fake keeps this answer back until release(), which holds the command in the middle of its
  // request.
  held.wait_for_release = true;
  fake.on("GET", "/api/orders/W-3", held);
  // The async policy forces a second thread. A deferred call would start only at get(), and the
  // wait for its request would run out.
  auto call = std::async(std::launch::async, [&] { return t.call("get_order_items", R"({"orderPid":"W-3"})"); });
  // The other command has to be inside its request before the lock is tested, otherwise the check
  // below could pass just by being first.
  ASSERT_TRUE(fake.wait_for_requests(1, 5s));
  // Runs on this thread while the request is still open. If the command kept the lock during the
  // request, this would wait for an answer that is released only afterwards.
  EXPECT_EQ(t.ok("get_returns"), json::array());
  // Must come before get(), which waits for the command and so for the held answer.
  fake.release();
  Outcome o = call.get();
  ASSERT_TRUE(o.ok) << o.text;
  EXPECT_EQ(json::parse(o.text).size(), 1u);
}

}  // namespace
}  // namespace pos::test
