/*
 * Checks what closing a shift stores: the sums of its sales, refunds and drawer movements, the
 * cash expected in the drawer and the difference from the count. The fixture opens a shift with
 * 20000 Ft, and close() closes the one that `pid` names, so a test that opens another must set
 * `pid` first. Further tests cover the rows a shift takes over at closing and two steps that may
 * fail, of which one stops the close and the other does not.
 */
#include "sales_fixture.hpp"

namespace pos::test {
namespace {

using nlohmann::json;

class CloseShift : public SalesTest {
 protected:
  json shift;
  std::string pid;
  std::string sid;
  void SetUp() override {
    shift = t.ok("open_shift", R"({"openingCash":20000,"cashierName":"Kasszás","notes":"reggel"})");
    pid = shift["pid"];
    sid = std::to_string(shift["id"].get<int64_t>());
  }
  // The extra arguments replace the defaults key by key, so a test gives only what it changes.
  json close(const json& extra = json::object()) {
    json args{{"shiftPid", pid}, {"closingCashCounted", 25000}};
    args.update(extra);
    return t.ok("close_shift", args.dump());
  }
};

// Payments that are neither cash nor card fall under other sales: 700 + 200 + 50 = 950. With 4500
// in cash and 8000 by card that makes 13450 from six orders.
TEST_F(CloseShift, StoresTheTotalsAndTheCount) {
  sale("cash", 3000);
  sale("cash", 1500);
  sale("card", 8000);
  sale("szep_card", 700);
  sale("internal_account", 200);
  // A method the checkout does not send, as a restaurant payment may store it.
  t.sql("INSERT INTO orders (pid, order_number, status, subtotal, tax_amount, total, payment_method, created_at, shift_id) "
        "VALUES ('v1', 'ORD-000006', 'completed', 50, 0, 50, 'voucher', strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), " + sid + ")");
  // The pending refund counts as much as the completed one: 1000 + 300 = 1300.
  t.sql("INSERT INTO returns (pid, order_id, reason, status, refund_amount, refund_method, created_at, updated_at, shift_id) "
        "VALUES ('r1', 1, 'x', 'completed', 1000, 'cash', 'x', 'x', " + sid + "), ('r2', 1, 'x', 'pending', 300, 'card', 'x', 'x', " + sid + ")");
  t.ok("record_drawer_movement", R"({"movementType":"cash_in","amount":2500,"reason":"r"})");
  t.ok("record_drawer_movement", R"({"movementType":"cash_out","amount":500,"reason":"r"})");
  // 20000 + 4500 - 1000 + 2500 - 500
  json r = close({{"closingCashCounted", 25000}, {"cardTerminalTotal", 7700}});
  const json& s = r["shift"];
  EXPECT_EQ(s["status"], "closed");
  EXPECT_EQ(s["closed_at"], s["updated_at"]);
  EXPECT_EQ(s["opened_at"], shift["opened_at"]);
  EXPECT_EQ(s["created_at"], shift["created_at"]);
  EXPECT_EQ(s["closing_cash_counted"], 25000.0);
  EXPECT_EQ(s["closing_cash_expected"], 25500.0);
  // Counted less expected, 25000 - 25500. The terminal's 7700 against card sales of 8000 is stored
  // but has no part in it.
  EXPECT_EQ(s["difference"], -500.0);
  EXPECT_EQ(s["cash_sales_total"], 4500.0);
  EXPECT_EQ(s["card_sales_total"], 8000.0);
  EXPECT_EQ(s["other_sales_total"], 950.0);
  EXPECT_EQ(s["total_sales"], 13450.0);
  EXPECT_EQ(s["cash_refunds_total"], 1000.0);
  EXPECT_EQ(s["card_refunds_total"], 300.0);
  EXPECT_EQ(s["total_refunds"], 1300.0);
  EXPECT_EQ(s["cash_in_total"], 2500.0);
  EXPECT_EQ(s["cash_out_total"], 500.0);
  EXPECT_EQ(s["card_terminal_total"], 7700.0);
  EXPECT_EQ(s["transaction_count"], 6);
  EXPECT_TRUE(s["notes"].is_null());  // the opening notes are replaced
  EXPECT_EQ(s, t.ok("get_shift_by_pid", json{{"shiftPid", pid}}.dump()));
  EXPECT_EQ(r["summary"]["shift"], s);
  EXPECT_EQ(r["summary"]["total_sales_count"], 6);
  EXPECT_EQ(t.call("close_shift", json{{"shiftPid", "x"}, {"closingCashCounted", 1}}.dump()).text,
            "Műszak nem található: Query returned no rows");
  EXPECT_TRUE(t.ok("get_active_shift").is_null());
}

// Expected cash is 20000 + 4500 = 24500 in each round, so the difference is positive with too much
// in the drawer and negative with too little.
TEST_F(CloseShift, Difference) {
  struct Case {
    double counted, difference;
  } cases[] = {{25000, 500}, {24000, -500}, {24500, 0}};
  // Closes the shift from SetUp, so that each round works on a shift of its own.
  close();
  for (const auto& c : cases) {
    shift = open_shift(20000);
    pid = shift["pid"];
    sale("cash", 4500);
    json r = close({{"closingCashCounted", c.counted}});
    EXPECT_EQ(r["shift"]["closing_cash_expected"], 24500.0);
    EXPECT_EQ(r["shift"]["difference"], c.difference);
  }
}

TEST_F(CloseShift, OptionalArguments) {
  json r = close({{"cardTerminalTotal", nullptr}, {"notes", "este"}});
  EXPECT_TRUE(r["shift"]["card_terminal_total"].is_null());
  EXPECT_EQ(r["shift"]["notes"], "este");
  for (const char* bad : {R"({"closingCashCounted":1})", R"({"shiftPid":"x"})",
                          R"({"shiftPid":"x","closingCashCounted":"1"})", R"({"shiftPid":"x","closingCashCounted":1,"notes":1})"}) {
    // Only the start is compared, since the argument that is missing or of the wrong type differs
    // from case to case.
    EXPECT_EQ(t.fails("close_shift", bad).rfind("invalid args `", 0), 0u) << bad;
  }
}

TEST_F(CloseShift, SecondCloseIsRefusedAndChangesNothing) {
  close();
  // Takes every column, so that even a changed updated_at would show.
  std::string before = q("SELECT * FROM cash_register_shifts");
  EXPECT_EQ(t.fails("close_shift", json{{"shiftPid", pid}, {"closingCashCounted", 1}}.dump()),
            "Ez a kasszaműszak már le van zárva");
  EXPECT_EQ(q("SELECT * FROM cash_register_shifts"), before);
}

// The window runs from opened_at, inclusive, to the time of closing, which leaves out the row of
// 2999. Only rows without a shift are taken: the claimed ones keep 77, and an order with an empty
// time belongs to no window.
TEST_F(CloseShift, StampsUnclaimedRowsOfItsWindow) {
  // Moves the opening to a fixed date, so that rows can be placed before, at and after it.
  t.sql("UPDATE cash_register_shifts SET opened_at = '2026-03-01T08:00:00+00:00'");
  t.sql(R"SQL(
    INSERT INTO orders (pid, order_number, status, total, payment_method, created_at, shift_id) VALUES
      ('in', '1', 'completed', 10, 'web', '2026-03-01T09:00:00+00:00', NULL),
      ('at-open', '2', 'completed', 10, 'web', '2026-03-01T08:00:00+00:00', NULL),
      ('before', '3', 'completed', 10, 'web', '2026-03-01T07:00:00+00:00', NULL),
      ('future', '4', 'completed', 10, 'web', '2999-01-01T00:00:00+00:00', NULL),
      ('claimed', '5', 'completed', 10, 'web', '2026-03-01T09:00:00+00:00', 77),
      ('empty', '6', 'completed', 10, 'web', '', NULL);
    INSERT INTO returns (pid, order_id, reason, refund_amount, refund_method, created_at, updated_at, shift_id) VALUES
      ('r-in', 1, 'x', 1, 'cash', '2026-03-02T00:00:00+00:00', 'x', NULL),
      ('r-before', 1, 'x', 1, 'cash', '2026-02-28T00:00:00+00:00', 'x', NULL),
      ('r-claimed', 1, 'x', 1, 'cash', '2026-03-02T00:00:00+00:00', 'x', 77);
  )SQL");
  json r = close();
  EXPECT_EQ(q("SELECT group_concat(pid || ':' || ifnull(shift_id, '-')) FROM orders"),
            "in:" + sid + ",at-open:" + sid + ",before:-,future:-,claimed:77,empty:-");
  EXPECT_EQ(q("SELECT group_concat(pid || ':' || ifnull(shift_id, '-')) FROM returns"),
            "r-in:" + sid + ",r-before:-,r-claimed:77");
  // Imported web orders of the window count as other sales.
  EXPECT_EQ(r["summary"]["other_sales_count"], 3);
  // Three orders of 10 Ft, though two were stamped above: the sums do not rest on the stamp alone.
  EXPECT_EQ(r["shift"]["other_sales_total"], 30.0);
}

// With two shifts open the pid decides which one is closed, even if the other is newer.
TEST_F(CloseShift, AnyOpenShiftByPid) {
  t.sql("INSERT INTO cash_register_shifts (pid, status, opened_at, created_at, updated_at) VALUES ('newer', 'open', 'x', 'x', 'x')");
  close();
  EXPECT_EQ(q("SELECT pid, status FROM cash_register_shifts ORDER BY id"), pid + "|closed;newer|open");
  EXPECT_EQ(t.ok("get_active_shift")["pid"], "newer");
}

TEST_F(CloseShift, FailedUpdateLeavesTheShiftOpen) {
  t.sql("CREATE TRIGGER fault BEFORE UPDATE ON cash_register_shifts BEGIN SELECT RAISE(ABORT, 'zárolva'); END");
  EXPECT_EQ(t.fails("close_shift", json{{"shiftPid", pid}, {"closingCashCounted", 1}}.dump()), "zárolva");
  t.sql("DROP TRIGGER fault");
  // Compared with the answer from opening, so no field may keep a value from the failed close.
  EXPECT_EQ(t.ok("get_active_shift"), shift);
}

// Stamping is secondary to closing: when it fails, the shift is closed all the same and the caller
// gets a normal answer. The sale of 5 Ft stays without a shift but is in the cash total.
TEST_F(CloseShift, FailedStampingIsNotReported) {
  t.sql("INSERT INTO orders (pid, order_number, status, total, payment_method, created_at) VALUES ('u', '1', 'completed', 5, 'cash', '" +
        shift["opened_at"].get<std::string>() + "')");
  t.sql("CREATE TRIGGER fault BEFORE UPDATE ON orders BEGIN SELECT RAISE(ABORT, 'nem'); END");
  json r = close();
  EXPECT_EQ(r["shift"]["status"], "closed");
  EXPECT_EQ(r["shift"]["cash_sales_total"], 5.0);
  EXPECT_EQ(q("SELECT ifnull(shift_id, 'NULL') FROM orders"), "NULL");
}

}  // namespace
}  // namespace pos::test
