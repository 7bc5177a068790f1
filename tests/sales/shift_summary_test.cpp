/*
 * Checks the figures of a shift summary: sales and refunds by payment method, expected cash and
 * card, drawer movements and VAT classes, and how closing stores them. SetUp opens a shift and
 * moves its opening to a fixed time; helpers then insert orders and refunds by SQL, or go through
 * the till's commands, before the summary is read. The refund VAT tests use real sales and
 * returns, because the VAT given back depends on the order, its lines and the earlier refunds. The
 * last test covers amounts stored with fractions, and classify_vat is also called directly.
 */
#include "sales/shift_summary.hpp"

#include <sstream>

#include "sales_fixture.hpp"

namespace pos::test {
namespace {

using nlohmann::json;

// The helpers' default times, 09:00 for orders and 09:30 for refunds, lie after this opening, so
// their rows are inside the shift's window.
constexpr const char* kOpened = "2026-03-01T08:00:00+00:00";

class ShiftSummaryTest : public SalesTest {
 protected:
  // The shift as open_shift answered it, with opened_at replaced to match the row. Tests take its
  // pid from here, also after the shift has been closed.
  json shift;
  std::string sid;
  // Shared by orders and refunds and raised before use, so pids stay distinct even after a test
  // deletes its earlier rows.
  int next_ = 0;

  void SetUp() override {
    shift = open_shift(20000);
    sid = std::to_string(shift["id"].get<int64_t>());
    // No WHERE is needed: the database is fresh and this shift is its single row.
    t.sql(std::string("UPDATE cash_register_shifts SET opened_at = '") + kOpened + "'");
    shift["opened_at"] = kOpened;
  }
  // An order of this shift unless told otherwise; `extra` sets further columns as "col = value, ...".
  void order(const std::string& method, double total, const std::string& status = "'completed'",
             const std::string& shift_id = "", const std::string& created_at = "2026-03-01T09:00:00+00:00") {
    ++next_;
    // method, status and shift_id are pasted in as SQL, so text must bring its own quotes and NULL
    // can be passed as it is. The total also serves as subtotal with no VAT, which puts such an
    // order in the exempt class unless a test changes it.
    t.sql("INSERT INTO orders (pid, order_number, status, subtotal, tax_amount, total, payment_method, created_at, shift_id) "
          "VALUES ('o" + std::to_string(next_) + "', 'N" + std::to_string(next_) + "', " + status + ", " +
          std::to_string(total) + ", 0, " + std::to_string(total) + ", " + method + ", '" + created_at + "', " +
          (shift_id.empty() ? sid : shift_id) + ")");
  }
  void refund(const std::string& method, double amount, const std::string& status = "'completed'",
              const std::string& shift_id = "", const std::string& created_at = "2026-03-01T09:30:00+00:00") {
    ++next_;
    // order_id is fixed at 1, so a refund can be set up without a matching sale; the bucket test
    // below stores no order at all. method and status are SQL literals here too.
    t.sql("INSERT INTO returns (pid, order_id, reason, status, refund_amount, refund_method, created_at, updated_at, shift_id) "
          "VALUES ('r" + std::to_string(next_) + "', 1, 'hibás', " + status + ", " + std::to_string(amount) + ", " +
          method + ", '" + created_at + "', '" + created_at + "', " + (shift_id.empty() ? sid : shift_id) + ")");
  }
  // Goes through the command rather than SQL, so the movement is attached to the open shift by the
  // till itself.
  void movement(const std::string& type, double amount) {
    t.ok("record_drawer_movement", json{{"movementType", type}, {"amount", amount}, {"reason", "r"}}.dump());
  }
  // Without a pid the command takes the open shift and fails when there is none; a closed shift
  // has to be asked for by its shiftPid.
  json summary() { return t.ok("get_shift_summary"); }
};

TEST_F(ShiftSummaryTest, EmptyShift) {
  json s = summary();
  EXPECT_EQ(s["shift"], t.ok("get_active_shift"));
  EXPECT_EQ(s["opening_cash"], 20000.0);
  EXPECT_EQ(s["expected_cash_in_drawer"], 20000.0);
  // Walks the answer's own keys, so a figure added later must also start at 0 or be named among
  // the exceptions.
  for (auto it = s.begin(); it != s.end(); ++it) {
    if (it.key() == "shift" || it.key() == "opening_cash" || it.key() == "expected_cash_in_drawer") continue;
    if (it.key() == "movements") EXPECT_EQ(*it, json::array());
    else EXPECT_EQ(*it, 0) << it.key();
  }
  // The text is checked as well because parsed JSON loses the key order and treats 0 and 0.0 as
  // equal. Sums must be written as floats and counts as integers.
  std::string text = t.call("get_shift_summary").text;
  EXPECT_EQ(text.rfind(R"({"shift":{"id":)", 0), 0u);
  EXPECT_NE(text.find(R"(},"opening_cash":20000.0,"cash_sales_sum":0.0,"cash_sales_count":0,)"), std::string::npos);
  const std::string tail = R"("vat_27_gross":0.0,"vat_aam_gross":0.0,"vat_refunds_tax":0.0,"movements":[]})";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(ShiftSummaryTest, CashExpectation) {
  order("'cash'", 5000);
  order("'cash'", 6000);
  order("'cash'", 4000);
  order("'card'", 8000);
  refund("'cash'", 2000);
  movement("cash_in", 5000);
  movement("cash_out", 1000);
  json s = summary();
  EXPECT_EQ(s["cash_sales_sum"], 15000.0);
  EXPECT_EQ(s["cash_sales_count"], 3);
  // 20000 opening + 15000 cash sales - 2000 cash refund + 5000 in - 1000 out = 37000. The
  // movements change the drawer but not the net sales: 23000 - 2000 = 21000.
  EXPECT_EQ(s["expected_cash_in_drawer"], 37000.0);
  EXPECT_EQ(s["expected_card_total"], 8000.0);
  EXPECT_EQ(s["total_sales_sum"], 23000.0);
  EXPECT_EQ(s["total_sales_count"], 4);
  EXPECT_EQ(s["total_refunds_sum"], 2000.0);
  EXPECT_EQ(s["net_sales_sum"], 21000.0);
  EXPECT_EQ(s["movements"].size(), 2u);
}

TEST_F(ShiftSummaryTest, CardRefundsAboveCardSalesClampOnlyTheCardExpectation) {
  order("'card'", 1000);
  refund("'card'", 3000);
  refund("'cash'", 25000);
  json s = summary();
  // 1000 - 3000 would be -2000 and is held at 0. The other two figures keep their sign: net is
  // 1000 - 28000 = -27000 and the drawer 20000 - 25000 = -5000.
  EXPECT_EQ(s["expected_card_total"], 0.0);
  EXPECT_EQ(s["net_sales_sum"], -27000.0);
  EXPECT_EQ(s["expected_cash_in_drawer"], -5000.0);
}

TEST_F(ShiftSummaryTest, PaymentBuckets) {
  // The method is matched exactly, so 'Cash' counts as other, while a NULL method is in no bucket.
  // Pending and refunded orders still count as sales, since refunds are taken off separately; a
  // cancelled or NULL status drops the order.
  struct Case {
    const char* method;
    const char* status;
    const char* bucket;  // "" for none
  } cases[] = {
      {"'cash'", "'completed'", "cash"},
      {"'card'", "'completed'", "card"},
      {"'szep_card'", "'completed'", "szep"},
      {"'szep'", "'refunded'", "szep"},
      {"'internal_account'", "'partially_refunded'", "internal_account"},
      {"'internal'", "'pending'", "internal_account"},
      {"'web'", "'completed'", "other"},
      {"'Cash'", "'completed'", "other"},
      {"''", "'completed'", "other"},
      {"NULL", "'completed'", ""},
      {"'cash'", "'cancelled'", ""},
      {"'cash'", "NULL", ""},
  };
  const char* buckets[] = {"cash", "card", "szep", "internal_account", "other"};
  for (const auto& c : cases) {
    // The cases share one shift, so the previous order must go before the next one is counted.
    t.sql("DELETE FROM orders");
    order(c.method, 1250, c.status);
    json s = summary();
    // Looks at all five buckets for a case, so an order counted in two of them, or in the wrong
    // one, shows up.
    for (const char* b : buckets) {
      bool here = std::string(b) == c.bucket;
      EXPECT_EQ(s[std::string(b) + "_sales_sum"], here ? 1250.0 : 0.0) << c.method << " " << c.status << " " << b;
      EXPECT_EQ(s[std::string(b) + "_sales_count"], here ? 1 : 0) << c.method << " " << c.status << " " << b;
    }
    EXPECT_EQ(s["total_sales_count"], *c.bucket ? 1 : 0) << c.method << " " << c.status;
  }
}

TEST_F(ShiftSummaryTest, RefundBuckets) {
  // A refund counts from the moment it is pending, not just when completed. A rejected or NULL
  // status, or a method other than cash and card, leaves it out of the buckets and of the total
  // count.
  struct Case {
    const char* method;
    const char* status;
    const char* bucket;
  } cases[] = {
      {"'cash'", "'pending'", "cash"},     {"'cash'", "'completed'", "cash"}, {"'card'", "'pending'", "card"},
      {"'card'", "'completed'", "card"},   {"'cash'", "'rejected'", ""},      {"'transfer'", "'completed'", ""},
      {"NULL", "'completed'", ""},         {"'cash'", "NULL", ""},
  };
  for (const auto& c : cases) {
    t.sql("DELETE FROM returns");
    refund(c.method, 700, c.status);
    json s = summary();
    for (std::string b : {"cash", "card"}) {
      bool here = b == c.bucket;
      EXPECT_EQ(s[b + "_refunds_sum"], here ? 700.0 : 0.0) << c.method << " " << c.status;
      EXPECT_EQ(s[b + "_refunds_count"], here ? 1 : 0) << c.method << " " << c.status;
    }
    EXPECT_EQ(s["total_refunds_count"], *c.bucket ? 1 : 0);
  }
}

TEST_F(ShiftSummaryTest, VatClasses) {
  // A usable rate decides the class; with rate 0 the stored VAT does. At 27% without stored VAT
  // the tax is worked out of the gross: 1270 / 1.27 = 1000 net and 270 tax. At rate 0, 50 of 1050
  // is exactly the 5% share (1050 * 5 / 105), which counts as 5% for dine-in but goes to the 27%
  // class for takeaway, keeping its stored tax of 50.
  struct Case {
    const char* name;
    double rate, subtotal, tax, total;
    const char* type;  // SQL literal
    // vat_5 net, tax, gross; vat_27 net, tax, gross; aam gross
    double v5n, v5t, v5g, v27n, v27t, v27g, aam;
  } cases[] = {
      {"dine-in 5% as fraction", 0.05, 1000, 50, 1050, "'dine_in'", 1000, 50, 1050, 0, 0, 0, 0},
      {"5% as percent", 5, 1000, 50, 1050, "'dine_in'", 1000, 50, 1050, 0, 0, 0, 0},
      {"rate 0.0451 passes", 0.0451, 0, 50, 1050, "'takeaway'", 1000, 50, 1050, 0, 0, 0, 0},
      {"rate 0.0449 fails, VAT 0: exempt", 0.0449, 0, 0, 1050, "'takeaway'", 0, 0, 0, 0, 0, 0, 1050},
      {"takeaway 27% without VAT", 0.27, 0, 0, 1270, "'takeaway'", 0, 0, 0, 1000, 270, 1270, 0},
      {"27% as percent", 27, 0, 0, 1270, "'takeaway'", 0, 0, 0, 1000, 270, 1270, 0},
      // The stored subtotal of a retail sale includes VAT; net is gross less VAT.
      {"retail with VAT", 0, 12700, 2700, 12700, "'dine_in'", 0, 0, 0, 10000, 2700, 12700, 0},
      {"retail with VAT, no subtotal", 0, 0, 2700, 12700, "'dine_in'", 0, 0, 0, 10000, 2700, 12700, 0},
      {"retail without VAT", 0, 12700, 0, 12700, "'dine_in'", 0, 0, 0, 0, 0, 0, 12700},
      {"rate 0 dine-in 5% share", 0, 1050, 50, 1050, "'dine_in'", 1000, 50, 1050, 0, 0, 0, 0},
      {"rate 0 takeaway same share", 0, 1050, 50, 1050, "'takeaway'", 0, 0, 0, 1000, 50, 1050, 0},
      {"NULL type reads dine-in", 0, 1050, 50, 1050, "NULL", 1000, 50, 1050, 0, 0, 0, 0},
      {"NULL rate and amounts", -1, 0, 0, 0, "'dine_in'", 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    t.sql("DELETE FROM orders");
    // A negative rate in the table above stands for SQL NULL.
    const std::string rate = c.rate < 0 ? "NULL" : std::to_string(c.rate);
    // Written out here because order() sets neither tax_rate nor order_type, the two columns these
    // cases turn on.
    t.sql("INSERT INTO orders (pid, order_number, status, subtotal, tax_amount, total, payment_method, created_at, shift_id, "
          "tax_rate, order_type) VALUES ('v', 'V', 'completed', " + std::to_string(c.subtotal) + ", " + std::to_string(c.tax) +
          ", " + std::to_string(c.total) + ", 'cash', '2026-03-01T09:00:00+00:00', " + sid + ", " + rate + ", " + c.type + ")");
    json s = summary();
    // Net and tax may come from a division, so they are compared within a small tolerance.
    EXPECT_NEAR(s["vat_5_net"].get<double>(), c.v5n, 1e-6) << c.name;
    EXPECT_NEAR(s["vat_5_tax"].get<double>(), c.v5t, 1e-6) << c.name;
    EXPECT_NEAR(s["vat_5_gross"].get<double>(), c.v5g, 1e-6) << c.name;
    EXPECT_NEAR(s["vat_27_net"].get<double>(), c.v27n, 1e-6) << c.name;
    EXPECT_NEAR(s["vat_27_tax"].get<double>(), c.v27t, 1e-6) << c.name;
    EXPECT_NEAR(s["vat_27_gross"].get<double>(), c.v27g, 1e-6) << c.name;
    EXPECT_NEAR(s["vat_aam_gross"].get<double>(), c.aam, 1e-6) << c.name;
  }
}

TEST_F(ShiftSummaryTest, VatBucketsCoverEveryNonCancelledOrder) {
  order("'cash'", 1000);
  order("'card'", 2000, "'refunded'");
  order("NULL", 400);            // in no payment bucket, still classed for VAT
  order("'cash'", 8000, "'cancelled'");
  refund("'cash'", 2000);
  json s = summary();
  EXPECT_EQ(s["total_sales_sum"], 3000.0);
  // 1000 + 2000 + 400 = 3400, against 3000 in the payment buckets, which miss the order without a
  // method. The 2000 refund lowers neither figure.
  EXPECT_EQ(s["vat_aam_gross"], 3400.0);
}

TEST_F(ShiftSummaryTest, UnreadableVatRowIsLeftOutOfTheVatFiguresOnly) {
  order("'cash'", 1000);
  // A blob cannot be read as text. The UPDATE touches every order stored so far, so it must run
  // before the second, readable order goes in.
  t.sql("UPDATE orders SET order_type = x'00'");
  order("'cash'", 300);
  json s = summary();
  EXPECT_EQ(s["cash_sales_sum"], 1300.0);
  // The first order's 1000 is still in the cash sum above, but its VAT row is skipped and the 300
  // remains.
  EXPECT_EQ(s["vat_aam_gross"], 300.0);
}

TEST_F(ShiftSummaryTest, WindowOfAnOpenShift) {
  order("'cash'", 1, "'completed'", "NULL", "2026-03-01T07:59:59+00:00");  // before opening, no shift: out
  order("'cash'", 10, "'completed'", "NULL", kOpened);                      // at opening: in
  order("'cash'", 100, "'completed'", "999", "2026-03-02T00:00:00+00:00");  // another shift's, after opening: in
  order("'cash'", 1000, "'completed'", sid, "2026-02-01T00:00:00+00:00");   // this shift's id, any time: in
  order("'cash'", 10000, "'completed'", "NULL", "2026-03-01 09:00:00");      // database-default form sorts before 'T'
  t.sql("INSERT INTO cash_drawer_movements (pid, shift_id, movement_type, amount, reason, created_at) "
        "VALUES ('m-other', 999, 'cash_in', 50, 'x', '2026-03-01T09:00:00+00:00')");
  json s = summary();
  // The amounts are powers of ten, so the sum tells which orders were taken: 10 + 100 + 1000. The
  // last order is out because a space sorts before 'T' when times are compared as text.
  EXPECT_EQ(s["cash_sales_sum"], 1110.0);
  // Movements go by shift id alone: the one of shift 999 is left out although its time lies in the
  // window.
  EXPECT_EQ(s["cash_in_sum"], 0.0);
  EXPECT_TRUE(s["movements"].empty());
}

TEST_F(ShiftSummaryTest, ClosedShiftIsBoundedByItsClosingTime) {
  // Closed by SQL rather than by the command, so that the closing time is a known value the orders
  // below can sit on or just after.
  t.sql("UPDATE cash_register_shifts SET status = 'closed', closed_at = '2026-03-01T18:00:00+00:00'");
  order("'cash'", 10, "'completed'", "NULL", "2026-03-01T18:00:00+00:00");  // at closing: in
  order("'cash'", 100, "'completed'", "NULL", "2026-03-01T18:00:01+00:00"); // after: out
  order("'cash'", 1000, "'completed'", sid, "2026-03-05T00:00:00+00:00");   // after, but its own: in
  EXPECT_EQ(t.fails("get_shift_summary"), "Nincs aktív nyitott kasszaműszak!");
  json s = t.ok("get_shift_summary", json{{"shiftPid", shift["pid"]}}.dump());
  // 10 + 1000: the closing moment itself is still inside, and an order carrying the shift's id
  // counts whatever its time.
  EXPECT_EQ(s["cash_sales_sum"], 1010.0);
  EXPECT_EQ(s["shift"]["status"], "closed");
}

// The database refuses to read one column, as it would a statement it cannot run.
int deny_column(void* target, int action, const char* table, const char* column, const char*, const char*) {
  // SQLite asks this callback about each action while it compiles a statement; for a column read
  // it passes the table and column names. Other actions are let through, so a statement that does
  // not touch the target column compiles as usual.
  if (action != SQLITE_READ || !table || !column) return SQLITE_OK;
  // SQLITE_DENY makes compiling the statement fail with the "access to ... is prohibited" text
  // that the cases expect.
  return std::string(table) + "." + column == *static_cast<std::string*>(target) ? SQLITE_DENY : SQLITE_OK;
}

// A figure the database cannot compute fails the summary and closing instead of reading as 0.
TEST_F(ShiftSummaryTest, FailingAggregateFailsSummaryAndClosing) {
  // A case breaks the reading in one of two ways: `denied` blocks a column through the authorizer,
  // or `fault` changes the database and `repair` undoes it.
  struct Case {
    const char* name;
    std::string denied;  // table.column, or empty
    const char* fault;
    const char* repair;
    const char* text;
  } cases[] = {
      {"sales by payment method", "orders.payment_method", "", "", "access to orders.payment_method is prohibited"},
      {"refunds", "returns.refund_amount", "", "", "access to returns.refund_amount is prohibited"},
      {"returns table missing", "", "ALTER TABLE returns RENAME TO returns_gone",
       "ALTER TABLE returns_gone RENAME TO returns", "no such table: returns"},
      {"drawer movements", "cash_drawer_movements.amount", "", "", "access to cash_drawer_movements.amount is prohibited"},
      {"movement row unreadable", "",
       "INSERT INTO cash_drawer_movements (pid, shift_id, movement_type, amount, reason, performed_by) VALUES "
       "('m1', 1, 'tip', 1, 'x', x'00')",
       "DELETE FROM cash_drawer_movements", "Invalid column type Blob at index: 6, name: performed_by"},
  };
  // The unreadable movement row below names shift 1 in its SQL, so it would miss this shift if the
  // id were another.
  ASSERT_EQ(sid, "1");
  order("'cash'", 500);
  for (auto& c : cases) {
    if (*c.fault) t.sql(c.fault);
    // On every connection: the summary reads on a reader, closing on the writer.
    const auto conns = t.core().db().connections();
    if (!c.denied.empty())
      for (sqlite3* conn : conns) sqlite3_set_authorizer(conn, deny_column, &c.denied);
    EXPECT_EQ(t.fails("get_shift_summary"), c.text) << c.name;
    EXPECT_EQ(t.fails("close_shift", json{{"shiftPid", shift["pid"]}, {"closingCashCounted", 1}}.dump()), c.text) << c.name;
    // Must come off before the check that follows and before the next case, or the column would
    // stay blocked there too.
    for (sqlite3* conn : conns) sqlite3_set_authorizer(conn, nullptr, nullptr);
    // The failed close must leave the row as it was: still open, with no closing time, sales total
    // or difference written.
    EXPECT_EQ(q("SELECT status, ifnull(closed_at, 'NULL'), total_sales, ifnull(difference, 'NULL') FROM cash_register_shifts"),
              "open|NULL|0.0|NULL")
        << c.name;
    if (*c.repair) t.sql(c.repair);
  }
  // With the repairs done the sale reads normally again, so the failures came from the faults and
  // left no lasting mark.
  EXPECT_EQ(summary()["cash_sales_sum"], 500.0);
}

// Sales and returns through the till's own commands.
class RefundVatTest : public ShiftSummaryTest {
 protected:
  struct Line {
    int64_t units;
    double price;
  };
  // total and tax are passed apart from the lines, so a sale can be charged less than its lines
  // add up to, as after a discount.
  json sell(const std::vector<Line>& lines, double total, double tax, const char* method = "card") {
    json items = json::array();
    for (const Line& l : lines) items.push_back(SalesTest::line(1, l.units, l.price));
    return sale(method, total, items, nullptr, tax);
  }
  json give_back(const json& order, int line, int64_t units, const char* method = "card") {
    // `line` is the position within the order, from 0, in the order the items were stored; the
    // command itself wants the item's id.
    const std::string item = q("SELECT id FROM order_items WHERE order_id = " + order["id"].dump() +
                               " ORDER BY id LIMIT 1 OFFSET " + std::to_string(line));
    return t.ok("create_return", json{{"orderPid", order["pid"]}, {"orderItemId", std::stoll(item)}, {"quantity", units},
                                      {"reason", "hibás"}, {"refundMethod", method}}.dump());
  }
  // This is the running figure of the whole open shift, so a test with several sales has to take
  // differences.
  double refunds_vat() { return summary()["vat_refunds_tax"].get<double>(); }
};

// A refund gives back its share of its order's VAT, and a sale taken back whole all of it,
// however its units came back; the VAT classes keep the sales as sold.
TEST_F(RefundVatTest, EachRefundGivesBackItsShareOfItsOrdersVat) {
  // vat_back is cumulative for the order, not the VAT of this one return.
  struct Return {
    int line;
    int64_t units;
    const char* method;
    double vat_back;  // the order's refunds' VAT so far
  };
  struct Case {
    const char* name;
    std::vector<Line> lines;
    double total, tax;
    const char* method;
    std::vector<Return> returns;
  } cases[] = {
      {"one sale back whole", {{1, 12700}}, 12700, 2700, "card", {{0, 1, "card", 2700}}},
      // 1000 / 3000 of 638 is 212.67: the last unit takes what is left.
      {"unit by unit", {{3, 1000}}, 3000, 638, "cash", {{0, 1, "cash", 213}, {0, 1, "card", 426}, {0, 1, "cash", 638}}},
      {"two units, then the last", {{3, 1000}}, 3000, 638, "card", {{0, 2, "card", 425}, {0, 1, "card", 638}}},
      // Points took 300 off: the lines paid 900 and 1800 of 2700, whose VAT is 574.
      {"a discounted sale, line by line", {{1, 1000}, {1, 2000}}, 2700, 574, "card",
       {{1, 1, "card", 383}, {0, 1, "cash", 574}}},
      {"part of a line", {{4, 2540}}, 10160, 2160, "card", {{0, 1, "card", 540}}},
      {"an exempt sale", {{2, 5000}}, 10000, 0, "cash", {{0, 2, "cash", 0}}},
  };
  for (const auto& c : cases) {
    // The cases pile up in one shift, so the figures are read before the sale and the growth is
    // compared.
    const double before = refunds_vat();
    const json vat_before = summary()["vat_27_tax"];
    json order = sell(c.lines, c.total, c.tax, c.method);
    // In the unit-by-unit case 1000 / 3000 of 638 rounds to 213 twice, giving 426, and the last
    // unit takes the remaining 212. Two units returned at once round a single time, to 425, and
    // leave 213. Either way the sale ends at 638.
    for (const auto& r : c.returns) {
      give_back(order, r.line, r.units, r.method);
      EXPECT_EQ(refunds_vat() - before, r.vat_back) << c.name << " after " << r.units << " of line " << r.line;
    }
    // The sales VAT grows by the full tax of the sale even though units came back; what was
    // returned shows in vat_refunds_tax instead.
    EXPECT_EQ(summary()["vat_27_tax"].get<double>() - vat_before.get<double>(), c.tax) << c.name;
  }
  // Completing a refund changes nothing of it.
  const double pending = refunds_vat();
  // q() separates the rows with ';', so getline hands out one return pid at a time.
  std::stringstream pids(q("SELECT pid FROM returns ORDER BY id"));
  for (std::string pid; std::getline(pids, pid, ';');) t.ok("process_refund", json{{"returnPid", pid}}.dump());
  EXPECT_EQ(refunds_vat(), pending);
}

// A sale of an earlier shift refunded in this one: only this shift's refunds count, each after
// those that came before it.
TEST_F(RefundVatTest, ARefundOfAnEarlierShiftsSaleCountsInTheShiftThatPaysIt) {
  json order = sell({{3, 1000}}, 3000, 638);
  give_back(order, 0, 1);
  EXPECT_EQ(refunds_vat(), 213);
  t.ok("close_shift", json{{"shiftPid", shift["pid"]}, {"closingCashCounted", 20000}}.dump());
  json next = open_shift(20000);
  // The new shift pays back the last two units, so it gets what the first refund left of the VAT:
  // 638 - 213 = 425.
  give_back(order, 0, 2);
  json s = summary();
  EXPECT_EQ(s["vat_refunds_tax"], 425.0);
  // The sale was rung up and closed in the earlier shift, so its VAT is not counted here although
  // its refund is.
  EXPECT_EQ(s["vat_27_tax"], 0.0);
  EXPECT_EQ(s["total_refunds_sum"], 2000.0);
  // Read after the second refund, to show that a later return does not reach back into the closed
  // shift.
  json earlier = t.ok("get_shift_summary", json{{"shiftPid", shift["pid"]}}.dump());
  EXPECT_EQ(earlier["vat_refunds_tax"], 213.0);
  EXPECT_EQ(earlier["vat_27_tax"], 638.0);
}

TEST(VatClassification, RatesAsFractionsAndPercents) {
  using sales::VatClass;
  using sales::classify_vat;
  // With no VAT stored, the rate alone has to decide. As a fraction 0.0549 still counts as 5% and
  // 0.0551 does not; as a percent 26.95 still counts as 27% and 26.9 does not. A rate that matches
  // neither class is exempt here.
  EXPECT_EQ(classify_vat(0.0549, 0, 100, "takeaway"), VatClass::Vat5);
  EXPECT_EQ(classify_vat(0.0551, 0, 100, "takeaway"), VatClass::Exempt);
  EXPECT_EQ(classify_vat(4.91, 0, 100, "takeaway"), VatClass::Vat5);
  EXPECT_EQ(classify_vat(0.2651, 0, 100, "dine_in"), VatClass::Vat27);
  EXPECT_EQ(classify_vat(26.95, 0, 100, "dine_in"), VatClass::Vat27);
  EXPECT_EQ(classify_vat(26.9, 0, 100, "dine_in"), VatClass::Exempt);
  // A tiny retail sale whose VAT is within a forint of the 5 % share.
  EXPECT_EQ(classify_vat(0, 1.2, 6, "dine_in"), VatClass::Vat5);
  EXPECT_EQ(classify_vat(0, 1.3, 6, "dine_in"), VatClass::Vat27);
}

}  // namespace
}  // namespace pos::test

namespace pos::test {
namespace {

// Sales stored before amounts were kept whole: the summary, and so the close wizard and the
// reports, count in whole forints, and the terminal's whole figure matches.
TEST_F(ShiftSummaryTest, FiguresAreWholeForintsForSalesStoredWithFractions) {
  order("'card'", 161008.36);
  order("'card'", 155014.5);
  order("'cash'", 1002.4);
  refund("'card'", 0.36);
  // Takes the 27% VAT out of the gross, giving fractional tax too. Rounded per order it is 34230 +
  // 32956 + 213 = 67399, and the net is 317025 - 67399 = 249626.
  t.sql("UPDATE orders SET tax_amount = total * 0.27 / 1.27");
  json s = summary();
  struct Case {
    const char* key;
    double value;
  } cases[] = {
      {"card_sales_sum", 316023},  // 161,008 + 155,015
      {"cash_sales_sum", 1002},
      {"card_refunds_sum", 0},
      {"total_sales_sum", 317025},
      {"net_sales_sum", 317025},
      {"expected_card_total", 316023},
      {"expected_cash_in_drawer", 21002},
      {"vat_27_gross", 317025},
      {"vat_27_tax", 67399},
      {"vat_27_net", 249626},
  };
  // Exact comparison is right here: whole amounts of this size are held exactly in a double.
  for (const auto& c : cases) EXPECT_EQ(s[c.key], c.value) << c.key;
  // The counted 21002.4 is stored as 21002, equal to the expected 20000 + 1002, so the difference
  // is 0.0 rather than a stray 0.4.
  json closed = t.ok("close_shift", json{{"shiftPid", shift["pid"]}, {"closingCashCounted", 21002.4},
                                         {"cardTerminalTotal", 316023}}.dump());
  EXPECT_EQ(q("SELECT closing_cash_counted, difference, card_sales_total, card_terminal_total FROM cash_register_shifts"),
            "21002.0|0.0|316023.0|316023.0");
}

}  // namespace
}  // namespace pos::test
