/*
 * Sends restaurant payments to the record_hospitality_payment command and compares its reply with
 * the rows it writes. payload() builds one good bill, a test merges its changes into it, pay() or
 * paid() sends it, and q() reads the database behind the same TestCore. No shift is open at the
 * start, so a test that needs one calls open_shift() first. The cases go from how shift, order
 * number, rounding and defaults are filled in to which payments are refused, and check that a
 * refused or failing payment leaves no order or line behind.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "db/helpers.hpp"
#include "test_core.hpp"

namespace pos::test {
namespace {

using nlohmann::json;

class HospitalityPayment : public ::testing::Test {
 protected:
  TestCore t;
  // The first line of payload() names product 42, and a line whose product is not held is refused,
  // so this row has to be there.
  void SetUp() override { t.sql("INSERT INTO products (id, pid, name, price) VALUES (42, 'p42', 'Gulyásleves', 2500)"); }

  // The figures agree with each other: 2 × 2500 + 5 × 1000 = 10000, and 7874 + 2126 = 10000.
  // update() replaces whole top-level keys, so an extra with items drops both lines here rather
  // than adding to them.
  static json payload(json extra = json::object()) {
    json p{{"subtotal", 7874.0}, {"tax_amount", 2126.0}, {"total", 10000.0}, {"payment_method", "card"},
           {"items", json::array({{{"product_id", 42}, {"product_name", "Gulyásleves"}, {"quantity", 2},
                                   {"unit_price", 2500}, {"total_price", 5000}},
                                  {{"product_name", "Palacsinta"}, {"quantity", 5}, {"unit_price", 1000},
                                   {"total_price", 5000}}})}};
    p.update(extra);
    return p;
  }
  Outcome pay(const json& p) { return t.call("record_hospitality_payment", json{{"payload", p}}.dump()); }
  // For payments that must succeed. A refusal marks the test as failed with the command's text but
  // does not stop it, and the caller gets a null json. Use pay() where a refusal is expected.
  json paid(const json& p) {
    Outcome o = pay(p);
    EXPECT_TRUE(o.ok) << o.text;
    return o.ok ? json::parse(o.text) : json();
  }
  int64_t open_shift() {
    t.ok("open_shift", R"({"openingCash":0,"cashierName":"Pincér"})");
    // The highest id is the shift just opened.
    return std::stoll(t.rows("SELECT MAX(id) FROM cash_register_shifts"));
  }
  std::string q(const std::string& sql) { return t.rows(sql); }
};

TEST_F(HospitalityPayment, StoredAsACompletedSyncedSaleInTheOpenShift) {
  int64_t shift = open_shift();
  Outcome o = pay(payload({{"order_number", "T5-77"}, {"table_number", 5}}));
  ASSERT_TRUE(o.ok) << o.text;
  const std::string id = q("SELECT id FROM orders");
  EXPECT_EQ(o.text, R"({"success":true,"order_id":)" + id + R"(,"order_number":"T5-77","shift_id":)" +
                        std::to_string(shift) + "}");
  // The order is stored with synced at 1, and the counts at the end of this test show that
  // sync_queue stays empty. The table number has no column in this list and turns up in notes.
  EXPECT_EQ(q("SELECT order_number, customer_id, status, subtotal, tax_amount, total, payment_method, synced, "
              "shift_id, notes, order_type, tax_rate, invoice_number FROM orders"),
            "T5-77|NULL|completed|7874.0|2126.0|10000.0|card|1|" + std::to_string(shift) +
                "|Asztal: 5|dine_in|0.0|");
  EXPECT_EQ(q("SELECT order_id, product_id, variant_id, product_name, quantity, unit_price, total_price "
              "FROM order_items ORDER BY id"),
            id + "|42|NULL|Gulyásleves|2|2500.0|5000.0;" + id + "|NULL|NULL|Palacsinta|5|1000.0|5000.0");
  // 36 is the length of a UUID in text form. The date and time to the second take 19 characters,
  // so from the 20th on only a fraction and the offset are left, and the offset has to be UTC.
  EXPECT_EQ(q("SELECT length(pid), substr(created_at, 20) LIKE '%+00:00' FROM orders"), "36|1");
  EXPECT_EQ(q("SELECT (SELECT COUNT(*) FROM sync_queue), (SELECT COUNT(*) FROM stock_movements), "
              "(SELECT COUNT(*) FROM loyalty_transactions)"),
            "0|0|0");
}

TEST_F(HospitalityPayment, ShiftIsTheNewestOpenOneOrNone) {
  // With no open shift the payment is still recorded, with a null shift in both the reply and the
  // row.
  EXPECT_EQ(paid(payload())["shift_id"], nullptr);
  EXPECT_EQ(q("SELECT shift_id FROM orders"), "NULL");
  // s3 was opened last but is closed, so s2, the later of the two open ones, must be chosen.
  t.sql("INSERT INTO cash_register_shifts (pid, status, opened_at, cashier_name, opening_cash) VALUES "
        "('s1', 'open', '2026-01-01T08:00:00+00:00', 'A', 0), ('s2', 'open', '2026-01-01T09:00:00+00:00', 'B', 0), "
        "('s3', 'closed', '2026-01-01T10:00:00+00:00', 'C', 0)");
  EXPECT_EQ(paid(payload())["shift_id"], std::stoll(q("SELECT id FROM cash_register_shifts WHERE pid = 's2'")));
}

TEST_F(HospitalityPayment, EveryPartOfATableOrderIsStoredUnderItsOwnNumber) {
  open_shift();
  // These rows have a total of 0, no shift and a date in 2000, so they count towards the next
  // generated number but stay out of the shift and daily figures below.
  for (int i = 0; i < 5; ++i) {
    t.sql("INSERT INTO orders (pid, order_number, total, created_at) VALUES ('x" + std::to_string(i) + "', 'W-" +
          std::to_string(i) + "', 0, '2000-01-01')");
  }
  // A payment without a number gets a generated one: five orders are there, so this is the sixth,
  // although none of the five has a number of that form.
  EXPECT_EQ(paid(payload())["order_number"], "ORD-000006");
  json part = payload({{"order_number", "ASZTAL-3-ab12"}, {"total", 2500.0}});
  EXPECT_EQ(paid(part)["order_number"], "ASZTAL-3-ab12");
  EXPECT_EQ(paid(part)["order_number"], "ASZTAL-3-ab12-2");
  EXPECT_EQ(paid(part)["order_number"], "ASZTAL-3-ab12-3");
  // With -2 gone while the plain number and -3 remain, the next part fills the gap instead of
  // becoming -4.
  t.sql("DELETE FROM orders WHERE order_number = 'ASZTAL-3-ab12-2'");
  EXPECT_EQ(paid(part)["order_number"], "ASZTAL-3-ab12-2") << "the first free part number";
  EXPECT_EQ(q("SELECT COUNT(*), SUM(total) FROM orders WHERE order_number LIKE 'ASZTAL-3-ab12%'"), "3|7500.0");

  json shift = t.ok("get_shift_summary");
  // Four card payments are left: one of 10000 and three parts of 2500, 17500 in all. The deleted
  // part no longer counts.
  EXPECT_EQ(shift["card_sales_count"], 4);
  EXPECT_EQ(shift["card_sales_sum"], 17500.0);
  json today = t.ok("get_daily_sales", json{{"date", db::now_rfc3339().substr(0, 10)}}.dump());
  EXPECT_EQ(today["count"], 4);
  EXPECT_EQ(today["total"], 17500.0);
}

TEST_F(HospitalityPayment, ASplitBillsPartsAreChargedInWholeForints) {
  open_shift();
  // Each amount is rounded on its own, halves upwards, so the stored parts need not add up: 2625 +
  // 709 is 3334 beside a total of 3333.
  struct Case {
    double subtotal, tax, total;
    const char* stored;
  } cases[] = {
      {2624.67, 708.66, 3333.33, "2625.0|709.0|3333.0"},
      {2624.8, 708.7, 3333.5, "2625.0|709.0|3334.0"},
      {7874.0, 2126.0, 10000.0, "7874.0|2126.0|10000.0"},
  };
  for (const auto& c : cases) {
    json r = paid(payload({{"subtotal", c.subtotal}, {"tax_amount", c.tax}, {"total", c.total}, {"order_number", "T1"}}));
    // Read by id, because the repeated T1 is stored under a new part number after the first
    // payment.
    EXPECT_EQ(q("SELECT subtotal, tax_amount, total FROM orders WHERE id = " + r["order_id"].dump()), c.stored) << c.total;
  }
}

TEST_F(HospitalityPayment, CashIsTakenToFiveForints) {
  open_shift();
  // Only the total of a cash payment goes to the nearest five: 6074 becomes 6075, 6072 becomes
  // 6070, and 6072.5, halfway between, goes up to 6075. Subtotal and tax stay as sent, and the two
  // card methods keep the exact total.
  struct Case {
    const char* method;
    double total;
    const char* stored;  // subtotal|tax_amount|total
  } cases[] = {
      {"cash", 6074.0, "5785.0|289.0|6075.0"},
      {"cash", 6072.0, "5785.0|289.0|6070.0"},
      {"cash", 6072.4, "5785.0|289.0|6070.0"},
      {"cash", 6072.5, "5785.0|289.0|6075.0"},
      {"card", 6074.0, "5785.0|289.0|6074.0"},
      {"szep_card", 6072.0, "5785.0|289.0|6072.0"},
  };
  for (const auto& c : cases) {
    json r = paid(payload({{"subtotal", 5785.0}, {"tax_amount", 289.0}, {"total", c.total},
                           {"payment_method", c.method}, {"order_number", "T2"}}));
    EXPECT_EQ(q("SELECT subtotal, tax_amount, total FROM orders WHERE id = " + r["order_id"].dump()), c.stored)
        << c.method << " " << c.total;
  }
  json s = t.ok("get_shift_summary");
  // The shift adds up the rounded amounts, and the two card payments are left out.
  EXPECT_EQ(s["cash_sales_sum"], 6075.0 + 6070 + 6070 + 6075);
}

TEST_F(HospitalityPayment, DefaultsAndTheTableNote) {
  // Notes sent with the payment win over the table. Otherwise a number or a non-empty text in
  // table_number makes the note, while a boolean, an array or an object makes none, and table_name
  // is not used. A null counts as a missing key, so the defaults dine_in and 0.0 apply.
  struct Case {
    json extra;
    std::string stored;  // notes|order_type|tax_rate
  } cases[] = {
      {{{"table_number", 12}}, "Asztal: 12|dine_in|0.0"},
      {{{"table_number", "T-3"}, {"order_type", "takeaway"}, {"tax_rate", 0.27}}, "Asztal: T-3|takeaway|0.27"},
      {{{"table_number", 12}, {"notes", "allergia: dió"}}, "allergia: dió|dine_in|0.0"},
      {{{"table_number", 12}, {"notes", nullptr}, {"order_type", nullptr}, {"tax_rate", nullptr}},
       "Asztal: 12|dine_in|0.0"},
      {{{"table_number", 4.5}}, "Asztal: 4.5|dine_in|0.0"},
      {{{"table_number", ""}}, "|dine_in|0.0"},
      {{{"table_number", true}}, "|dine_in|0.0"},
      {{{"table_number", json::array({1})}}, "|dine_in|0.0"},
      {{{"table_number", {{"n", 1}}}}, "|dine_in|0.0"},
      {{{"table_name", "Terasz 1"}}, "|dine_in|0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    int64_t id = paid(payload(c.extra))["order_id"];
    EXPECT_EQ(q("SELECT notes, order_type, tax_rate FROM orders WHERE id = " + std::to_string(id)), c.stored);
  }
}

// A payment no sale could be is refused with nothing written, whether the register is open
// or not: one cash payment of 1e308 would make the drawer's figures worthless.
TEST_F(HospitalityPayment, RefusesWhatNoSaleCanBe) {
  const std::string why = "Az éttermi fizetés nem rögzíthető: ";
  const std::string bounds = " 0 és 10 000 000 000 Ft között lehet.";
  // Gives an object with a single line under items, so it merges into payload() like any other
  // change and replaces both of its lines.
  auto line = [](json change) {
    json l{{"product_name", "Gulyásleves"}, {"quantity", 2}, {"unit_price", 2500}, {"total_price", 5000}};
    l.update(change);
    return json{{"items", json::array({l})}};
  };
  // Some cases break two rules at once, so the expected text also fixes the order of the checks. A
  // quantity of 0 with a line total of 5000 is refused for the quantity, not for the product that
  // fails to match. For 3 × 0.5 = 1.5 the product does match, so only the whole-forint rule can
  // refuse it.
  struct Case {
    const char* name;
    json change;  // merged into a good payment of 10,000 Ft
    std::string error;
  } cases[] = {
      {"no lines", {{"items", json::array()}}, why + "a fizetésnek nincs tétele."},
      {"total of 1e308 in cash", {{"total", 1e308}, {"payment_method", "cash"}}, why + "a végösszeg" + bounds},
      {"total of -5", {{"total", -5}}, why + "a végösszeg" + bounds},
      {"total just past the bound", {{"total", 1e10 + 1}}, why + "a végösszeg" + bounds},
      {"negative subtotal", {{"subtotal", -7874}}, why + "a részösszeg" + bounds},
      {"VAT of 1e12", {{"tax_amount", 1e12}}, why + "az áfa" + bounds},
      {"bitcoin", {{"payment_method", "bitcoin"}}, why + "ismeretlen fizetési mód (bitcoin)."},
      {"a number as the method", {{"payment_method", "1e999"}}, why + "ismeretlen fizetési mód (1e999)."},
      {"no method", {{"payment_method", ""}}, why + "ismeretlen fizetési mód ()."},
      {"quantity 0", line({{"quantity", 0}}), why + "a tétel mennyisége (Gulyásleves) 1 és 1 000 000 darab között lehet."},
      {"quantity -3", line({{"quantity", -3}}), why + "a tétel mennyisége (Gulyásleves) 1 és 1 000 000 darab között lehet."},
      {"a million and one", line({{"quantity", 1'000'001}}),
       why + "a tétel mennyisége (Gulyásleves) 1 és 1 000 000 darab között lehet."},
      {"negative unit price", line({{"unit_price", -2500}}), why + "a tétel egységára (Gulyásleves)" + bounds},
      {"unit price of 1e12", line({{"unit_price", 1e12}}), why + "a tétel egységára (Gulyásleves)" + bounds},
      {"line total of 1e308", line({{"total_price", 1e308}}), why + "a tétel sorösszege (Gulyásleves)" + bounds},
      {"5 × 4,990 billed as 100", line({{"quantity", 5}, {"unit_price", 4990}, {"total_price", 100}}),
       why + "a tétel sorösszege (Gulyásleves) 100 Ft, de 5 × 4 990 Ft = 24 950 Ft."},
      {"a line 2 Ft above its units", line({{"total_price", 5002}}),
       why + "a tétel sorösszege (Gulyásleves) 5 002 Ft, de 2 × 2 500 Ft = 5 000 Ft."},
      {"a unit price of 0.5 Ft", line({{"quantity", 3}, {"unit_price", 0.5}, {"total_price", 1.5}}),
       why + "a tétel egységára (Gulyásleves) csak egész forint lehet."},
      {"a line total of 4,999.5 Ft", line({{"total_price", 4999.5}}),
       why + "a tétel sorösszege (Gulyásleves) csak egész forint lehet."},
      // The till bills at 0, 5 and 27 %, as a fraction from the restaurant or a percent.
      {"a tax rate of 12", {{"tax_rate", 12}}, why + "ismeretlen áfakulcs (12): 0, 5 vagy 27% lehet."},
      {"a tax rate of 0.12", {{"tax_rate", 0.12}}, why + "ismeretlen áfakulcs (0.12): 0, 5 vagy 27% lehet."},
      {"a negative rate", {{"tax_rate", -0.05}}, why + "ismeretlen áfakulcs (-0.05): 0, 5 vagy 27% lehet."},
      {"a product the till does not hold", line({{"product_id", 99999}}),
       why + "a tétel terméke (Gulyásleves) nem található."},
      {"product 0", line({{"product_id", 0}}), why + "a tétel terméke (Gulyásleves) nem található."},
  };
  auto stored = [&] {
    return q("SELECT (SELECT COUNT(*) FROM orders), (SELECT COUNT(*) FROM order_items)");
  };
  // The closed register comes first because the shift opened in the second pass stays open for the
  // rest of the test.
  for (bool register_open : {false, true}) {
    if (register_open) open_shift();
    for (const auto& c : cases) {
      Outcome o = pay(payload(c.change));
      EXPECT_FALSE(o.ok) << c.name;
      EXPECT_EQ(o.text, c.error) << c.name;
      // Counted after each case, so a row left behind is reported under the name of the case that
      // wrote it.
      EXPECT_EQ(stored(), "0|0") << c.name;
    }
  }
  // The shift was opened with 0 in the drawer, so any refused cash that still counted would show
  // here.
  json s = t.ok("get_shift_summary");
  EXPECT_EQ(s["expected_cash_in_drawer"], 0.0);
  EXPECT_EQ(s["total_sales_count"], 0);
  // The edges of a sale are taken: a free line, the largest amount, every method the page sends.
  for (const char* method : {"card", "cash", "internal_account", "szep_card"}) {
    paid(payload({{"payment_method", method}}));
  }
  // Both ends of the range are allowed: 0 here and exactly 10,000,000,000 in the next payment,
  // while one forint more was refused above.
  paid(payload({{"subtotal", 0}, {"tax_amount", 0}, {"total", 0}, {"items", line({{"unit_price", 0}, {"total_price", 0}})["items"]}}));
  paid(payload({{"subtotal", 1e10}, {"tax_amount", 0}, {"total", 1e10}, {"items", line({{"quantity", 1}, {"unit_price", 1e10}, {"total_price", 1e10}})["items"]}}));
  // A line a page rounded on its own stands within a forint of its units times their price.
  paid(payload({{"items", line({{"total_price", 5001}})["items"]}}));
  for (double rate : {0.0, 0.05, 0.27, 5.0, 27.0}) paid(payload({{"tax_rate", rate}}));
  // Orders: 4 methods, the free line, the largest amount, the rounded line and 5 rates make 12.
  // Lines: the methods and rates carry two each, 8 + 10, and the other three payments one each, 21
  // in all.
  EXPECT_EQ(stored(), "12|21");
}

// Service charge and tip are paid on top of the lines: the total may stand above them.
TEST_F(HospitalityPayment, ATotalAboveItsLinesIsAServiceChargeAndTip) {
  open_shift();
  // The lines still come to 10000 and the total is 1000 above them, while subtotal and tax add up
  // to the full 11000.
  json r = paid(payload({{"subtotal", 10476.0}, {"tax_amount", 524.0}, {"total", 11000.0}}));
  EXPECT_EQ(q("SELECT total FROM orders WHERE id = " + r["order_id"].dump()), "11000.0");
}

// A custom line or the split's summary line names no product of the till: returned, it
// restocks nothing (a product 0 would get a colour and a stock row of its own).
TEST_F(HospitalityPayment, ALineWithoutAProductNamesNone) {
  open_shift();
  json custom{{"product_name", "Személyzeti kávé"}, {"quantity", 2}, {"unit_price", 500}, {"total_price", 1000}};
  // The first line has no product_id key and this one has it as null. Both must be stored as NULL,
  // which the 1,1 below confirms.
  json summary = custom;
  summary["product_id"] = nullptr;
  json r = paid(payload({{"items", json::array({custom, summary})}, {"subtotal", 1905}, {"tax_amount", 95}, {"total", 2000}}));
  const std::string id = r["order_id"].dump();
  EXPECT_EQ(q("SELECT group_concat(product_id IS NULL) FROM order_items WHERE order_id = " + id), "1,1");

  const std::string pid = q("SELECT pid FROM orders WHERE id = " + id);
  // The lowest id is the line sent without the key. Both of its pieces are returned and refunded,
  // so a restock would have had something to write.
  const std::string line = q("SELECT MIN(id) FROM order_items WHERE order_id = " + id);
  json ret = t.ok("create_return", json{{"orderPid", pid}, {"orderItemId", std::stoll(line)}, {"quantity", 2},
                                        {"reason", "hideg"}, {"refundMethod", "card"}}.dump());
  t.ok("process_refund", json{{"returnPid", ret["pid"]}}.dump());
  EXPECT_EQ(q("SELECT (SELECT COUNT(*) FROM product_variants), (SELECT COUNT(*) FROM stock_levels), "
              "(SELECT COUNT(*) FROM stock_movements)"),
            "0|0|0");
}

TEST_F(HospitalityPayment, AFailingLineLeavesNothing) {
  open_shift();
  // Palacsinta is the second line of the payload, so the failure comes after the first line has
  // had its turn. The counts of 0 show that nothing written before it stays.
  t.sql("CREATE TRIGGER refuse_line BEFORE INSERT ON order_items WHEN NEW.product_name = 'Palacsinta' "
        "BEGIN SELECT RAISE(ABORT, 'sor elutasítva'); END");
  Outcome o = pay(payload({{"order_number", "T1"}}));
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.text, "sor elutasítva");
  EXPECT_EQ(q("SELECT (SELECT COUNT(*) FROM orders), (SELECT COUNT(*) FROM order_items)"), "0|0");
  t.sql("DROP TRIGGER refuse_line");
  // Had the failed payment kept its number, this one would be stored as T1-2.
  EXPECT_EQ(paid(payload({{"order_number", "T1"}}))["order_number"], "T1") << "the number was not used up";
}

TEST_F(HospitalityPayment, UnreadablePayloadIsRefusedBeforeAnything) {
  for (const char* missing : {"subtotal", "payment_method", "items"}) {
    json p = payload();
    p.erase(missing);
    Outcome o = pay(p);
    EXPECT_FALSE(o.ok);
    // rfind from position 0 tests for a prefix, so the reason that follows it is left open.
    EXPECT_EQ(o.text.rfind("invalid args `payload` for command `record_hospitality_payment`: ", 0), 0u) << o.text;
  }
  json bad_line = payload();
  // A fraction of a piece is refused rather than cut down to 1.
  bad_line["items"][0]["quantity"] = 1.5;
  EXPECT_FALSE(pay(bad_line).ok);
  EXPECT_EQ(q("SELECT COUNT(*) FROM orders"), "0");
}

}  // namespace
}  // namespace pos::test
