/*
 * Sends shift and drawer commands by name with JSON arguments and checks the returned record or
 * the refusal text, and in many tests the stored rows too. A shift is opened, sales and drawer
 * movements gather on it, and closing it lets the next one open. Cash taken out is judged against
 * what that shift's drawer should hold. Several refusal tests also count rows, because a refused
 * command must leave nothing behind. States the commands would not produce, such as two open
 * shifts, are written straight in SQL. Order matters within a test: a movement needs an open
 * shift.
 */
#include "sales_fixture.hpp"

namespace pos::test {
namespace {

using nlohmann::json;

class Shifts : public SalesTest {};

TEST_F(Shifts, NoShiftEverOpened) {
  // Having no shift takes three shapes: null for the active one, an empty array for the history,
  // and an error for a lookup by pid. Callers must tell them apart.
  EXPECT_TRUE(t.ok("get_active_shift").is_null());
  EXPECT_EQ(t.ok("get_shift_history"), json::array());
  EXPECT_EQ(t.fails("get_shift_by_pid", R"({"shiftPid":"nope"})"), "Műszak nem található: Query returned no rows");
}

TEST_F(Shifts, OpenedShiftAsStored) {
  json s = open_shift(20000);
  EXPECT_EQ(s["status"], "open");
  EXPECT_EQ(s["opening_cash"], 20000.0);
  EXPECT_EQ(s["cashier_name"], "Kasszás");
  EXPECT_TRUE(s["notes"].is_null());
  EXPECT_TRUE(s["closed_at"].is_null());
  EXPECT_TRUE(s["closing_cash_counted"].is_null());
  EXPECT_TRUE(s["card_terminal_total"].is_null());
  // Sums start at zero while the closing figures above start as null, so null means "not counted
  // yet" and 0 is a real total.
  for (const char* k : {"cash_sales_total", "card_sales_total", "other_sales_total", "total_sales",
                        "cash_refunds_total", "card_refunds_total", "total_refunds", "cash_in_total",
                        "cash_out_total"}) {
    EXPECT_EQ(s[k], 0.0) << k;
  }
  EXPECT_EQ(s["transaction_count"], 0);
  // The three times are compared as exact text, so opening has to use one clock reading for all of
  // them; separate readings could differ.
  EXPECT_EQ(s["opened_at"], s["created_at"]);
  EXPECT_EQ(s["opened_at"], s["updated_at"]);
  EXPECT_NE(s["opened_at"].get<std::string>().find("+00:00"), std::string::npos);
  EXPECT_EQ(s["pid"].get<std::string>().size(), 36u);

  // Opening returns the same record that both reads give later, so a field filled in on one path
  // and not on another fails here.
  EXPECT_EQ(t.ok("get_active_shift"), s);
  EXPECT_EQ(t.ok("get_shift_by_pid", json{{"shiftPid", s["pid"]}}.dump()), s);
  // Key order of the record is fixed.
  Outcome raw = t.call("get_active_shift");
  // The raw text is compared because a parsed json object sorts its keys and would lose the order.
  // With a start position of 0, rfind can match at the very beginning and nowhere else, so this is
  // a "starts with" test.
  EXPECT_EQ(raw.text.rfind(R"({"id":1,"pid":")", 0), 0u) << raw.text;
}

TEST_F(Shifts, OpeningValuesAreStoredUnchanged) {
  // An empty name and empty notes are accepted and come back as empty text, not as null. The cash
  // is the one value here that changes on its way in.
  json s = t.ok("open_shift", R"({"openingCash":150.5,"cashierName":"","notes":""})");
  EXPECT_EQ(s["opening_cash"], 151.0);  // in whole forints, halves up
  EXPECT_EQ(s["cashier_name"], "");
  EXPECT_EQ(s["notes"], "");
}

// Opening cash, drawer movements and the count at closing: below 0 or past what any drawer
// holds is refused, and nothing is written.
TEST_F(Shifts, DrawerFiguresOutOfBoundsAreRefused) {
  const std::string ceiling = "legfeljebb 10 000 000 000 Ft lehet!";
  struct Case {
    const char* cmd;
    // Kept as text so that the number reaches the JSON exactly as written, 1e308 included.
    std::string amount;
    std::string refusal;
  } opening[] = {
      {"open_shift", "-1", "A nyitó készpénz nem lehet negatív!"},
      {"open_shift", "-150.5", "A nyitó készpénz nem lehet negatív!"},
      {"open_shift", "1e308", "A nyitó készpénz " + ceiling},
      {"open_shift", "10000000001", "A nyitó készpénz " + ceiling},
  };
  for (const auto& c : opening) {
    EXPECT_EQ(t.fails(c.cmd, R"({"cashierName":"K","openingCash":)" + c.amount + "}"), c.refusal) << c.amount;
  }
  // This also matters for the next step: had a refused opening left a shift behind, the opening
  // below would be turned away.
  EXPECT_EQ(q("SELECT COUNT(*) FROM cash_register_shifts"), "0");

  // The ceiling itself is accepted, so the bound is inclusive: 10000000000 passes where
  // 10000000001 was refused. The shift stays open for the cases that follow.
  json shift = t.ok("open_shift", R"({"cashierName":"K","openingCash":10000000000})");
  EXPECT_EQ(shift["opening_cash"], 1e10);
  // 10000000000.5 is both too large and not whole, and the whole-forint message wins, so that
  // check comes before the ceiling. 1e308 has no fraction as a double and therefore gets as far as
  // the ceiling.
  const Case later[] = {
      {"record_drawer_movement", "1e308", "Az összeg legfeljebb 1 000 000 000 Ft lehet!"},
      {"record_drawer_movement", "1000000001", "Az összeg legfeljebb 1 000 000 000 Ft lehet!"},
      {"record_drawer_movement", "10000000000.5", "Az összeg csak egész forint lehet!"},
      {"close_shift", "-5", "A megszámolt készpénz nem lehet negatív!"},
      {"close_shift", "1e308", "A megszámolt készpénz " + ceiling},
  };
  const std::string pid = shift["pid"];
  for (const auto& c : later) {
    // The two commands take different arguments. The movements are cash_in, so the limit on what
    // the drawer holds cannot be what refuses them.
    const std::string args = std::string(c.cmd) == "close_shift"
                                 ? R"({"shiftPid":")" + pid + R"(","closingCashCounted":)" + c.amount + "}"
                                 : R"({"movementType":"cash_in","reason":"r","amount":)" + c.amount + "}";
    EXPECT_EQ(t.fails(c.cmd, args), c.refusal) << c.cmd << " " << c.amount;
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM cash_drawer_movements"), "0");
  // The refused closings must leave the shift open with no count stored. The closing below then
  // succeeds with 0, which shows that an empty drawer is a valid count.
  EXPECT_EQ(q("SELECT status, ifnull(closing_cash_counted, 'NULL') FROM cash_register_shifts"), "open|NULL");
  EXPECT_EQ(t.ok("close_shift", R"({"shiftPid":")" + pid + R"(","closingCashCounted":0})")["shift"]["status"],
            "closed");
}

TEST_F(Shifts, SecondOpenIsRefusedNamingTheOpenShift) {
  json first = open_shift();
  // The message carries the pid of the shift that blocks the opening, so the cashier can find the
  // one to close.
  EXPECT_EQ(t.fails("open_shift", R"({"openingCash":0,"cashierName":"B"})"),
            "Már van egy aktív nyitott kasszaműszak (" + first["pid"].get<std::string>() +
                "). Kérjük, először zárja le a jelenlegi műszakot!");
  EXPECT_EQ(t.ok("get_shift_history").size(), 1u);
}

TEST_F(Shifts, TheOpenShiftIsTheHighestOpenId) {
  // Written in SQL because open_shift refuses to add a second open shift. Id 7 is the highest but
  // closed, so it is passed over, and 5 wins over 3.
  t.sql(R"SQL(
    INSERT INTO cash_register_shifts (id, pid, status, opened_at, created_at, updated_at) VALUES
      (3, 's3', 'open', 'a', 'a', 'a'), (5, 's5', 'open', 'b', 'b', 'b'), (7, 's7', 'closed', 'c', 'c', 'c');
  )SQL");
  EXPECT_EQ(t.ok("get_active_shift")["pid"], "s5");
  // The refusal must pick the same shift as get_active_shift, or it would send the cashier to
  // close the wrong one.
  EXPECT_NE(t.fails("open_shift", R"({"openingCash":0,"cashierName":"B"})").find("(s5)"), std::string::npos);
}

TEST_F(Shifts, AfterClosingANewShiftOpens) {
  json first = open_shift();
  t.ok("close_shift", json{{"shiftPid", first["pid"]}, {"closingCashCounted", 20000}}.dump());
  // A closed shift is not handed out as the active one; the answer goes back to null until the
  // next opening.
  EXPECT_TRUE(t.ok("get_active_shift").is_null());
  json second = open_shift();
  EXPECT_NE(second["pid"], first["pid"]);
  EXPECT_GT(second["id"].get<int64_t>(), first["id"].get<int64_t>());
}

TEST_F(Shifts, HistoryPagesNewestFirst) {
  // The rows share the same times, so the expected order can come only from the order of
  // insertion: s25 is the newest.
  for (int i = 1; i <= 25; ++i) {
    t.sql("INSERT INTO cash_register_shifts (pid, status, opened_at, created_at, updated_at) VALUES ('s" +
          std::to_string(i) + "', 'closed', 'x', 'x', 'x')");
  }
  // Each row gives the arguments, the number of records expected and the first pid. Without a
  // limit 20 come back, and null counts as absent. An offset of 3 skips s25, s24 and s23, so s22
  // leads. A negative limit lifts the limit and returns all 25, while a negative offset acts as 0.
  expect_pages("get_shift_history", {
      {"{}", 20, "s25"},
      {R"({"limit":null,"offset":null})", 20, "s25"},
      {R"({"limit":5,"offset":3})", 5, "s22"},
      {R"({"limit":0})", 0, ""},
      {R"({"offset":25})", 0, ""},
      {R"({"limit":-1})", 25, "s25"},
      {R"({"limit":3,"offset":-4})", 3, "s25"},
  });
}

TEST_F(Shifts, UnreadableRowsFailWithTheirText) {
  // Puts text in the numeric opening_cash column, which the commands would not do, to get a row
  // that cannot be read as a shift.
  t.sql("INSERT INTO cash_register_shifts (pid, status, opened_at, created_at, updated_at, opening_cash) "
        "VALUES ('bad', 'closed', 'x', 'x', 'x', 'sok')");
  std::string history = t.fails("get_shift_history");
  // One bad row fails the whole history instead of being skipped. Just the start of the text is
  // fixed here; the full text is reused below, where the lookup must give the same cause after its
  // own prefix.
  EXPECT_EQ(history.rfind("Invalid column type Text at index: 6, name: opening_cash", 0), 0u) << history;
  EXPECT_EQ(t.fails("get_shift_by_pid", R"({"shiftPid":"bad"})"), "Műszak nem található: " + history);
}

TEST_F(Shifts, ArgumentRefusals) {
  struct Case {
    const char* cmd;
    const char* args;
    // The argument that the refusal has to name.
    const char* key;
  } cases[] = {
      {"open_shift", R"({"cashierName":"A"})", "openingCash"},
      {"open_shift", R"({"openingCash":"100","cashierName":"A"})", "openingCash"},
      {"open_shift", R"({"openingCash":100})", "cashierName"},
      {"open_shift", R"({"openingCash":100,"cashierName":null})", "cashierName"},
      {"get_shift_history", R"({"limit":2.5})", "limit"},
      {"get_shift_history", R"({"offset":"1"})", "offset"},
      {"get_shift_by_pid", "{}", "shiftPid"},
      {"record_drawer_movement", R"({"amount":1,"reason":"r"})", "movementType"},
      {"record_drawer_movement", R"({"movementType":"cash_in","reason":"r"})", "amount"},
      {"record_drawer_movement", R"({"movementType":"cash_in","amount":1})", "reason"},
      {"record_drawer_movement", R"({"movementType":"cash_in","amount":1,"reason":"r","performedBy":5})", "performedBy"},
  };
  // No shift is open while these run, yet the drawer cases still get the argument message, so
  // arguments are checked before the shift is looked for. An optional argument such as performedBy
  // may be left out, but is refused when its type is wrong.
  for (const auto& c : cases) {
    std::string text = t.fails(c.cmd, c.args);
    // The words after the colon are left free; they are printed if the comparison fails.
    EXPECT_EQ(text.rfind("invalid args `" + std::string(c.key) + "` for command `" + c.cmd + "`: ", 0), 0u)
        << c.cmd << " " << c.args << ": " << text;
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM cash_register_shifts"), "0");
}

class DrawerMovements : public SalesTest {};

TEST_F(DrawerMovements, RecordedAgainstTheOpenShift) {
  json shift = open_shift();
  json m = t.ok("record_drawer_movement", R"({"movementType":"cash_in","amount":5000,"reason":"Váltópénz"})");
  EXPECT_EQ(m["shift_id"], shift["id"]);
  EXPECT_EQ(m["movement_type"], "cash_in");
  EXPECT_EQ(m["amount"], 5000.0);
  EXPECT_EQ(m["reason"], "Váltópénz");
  EXPECT_TRUE(m["performed_by"].is_null());
  // Compares the stored row with the returned record, including the generated id, pid and time, so
  // the answer cannot differ from what was written. The 5000.0 shows that the amount is stored as
  // a real number.
  EXPECT_EQ(q("SELECT id, pid, shift_id, movement_type, amount, reason, ifnull(performed_by, 'NULL'), created_at "
              "FROM cash_drawer_movements"),
            std::to_string(m["id"].get<int64_t>()) + "|" + m["pid"].get<std::string>() + "|" +
                std::to_string(shift["id"].get<int64_t>()) + "|cash_in|5000.0|Váltópénz|NULL|" +
                m["created_at"].get<std::string>());
  // An empty reason is accepted, although leaving the reason out is refused as a bad argument.
  json with_by = t.ok("record_drawer_movement",
                      R"({"movementType":"cash_out","amount":1,"reason":"","performedBy":"Anna"})");
  EXPECT_EQ(with_by["performed_by"], "Anna");
  EXPECT_EQ(with_by["reason"], "");
  EXPECT_GT(with_by["id"].get<int64_t>(), m["id"].get<int64_t>());
}

TEST_F(DrawerMovements, Refusals) {
  const std::string no_shift = "Nincs aktív nyitott kasszaműszak készpénzmozgás rögzítéséhez!";
  const std::string not_positive = "Az összegnek pozitívnak kell lennie";
  // Without a shift the shift message wins whatever the amount.
  for (const char* amount : {"100", "0", "-100"}) {
    EXPECT_EQ(t.fails("record_drawer_movement",
                      std::string(R"({"movementType":"cash_in","reason":"r","amount":)") + amount + "}"),
              no_shift);
  }
  open_shift();
  // -0.0001 is neither positive nor whole and gets the "positive" message, so the sign is checked
  // before the fraction.
  for (const char* amount : {"0", "-100", "-0.0001"}) {
    EXPECT_EQ(t.fails("record_drawer_movement",
                      std::string(R"({"movementType":"cash_in","reason":"r","amount":)") + amount + "}"),
              not_positive);
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM cash_drawer_movements"), "0");
}

TEST_F(DrawerMovements, CashOutIsHeldToTheCashTheDrawerShouldHold) {
  // The card sale is there to show that it adds nothing to the cash that may be taken out.
  open_shift(1000);
  sale("cash", 500);
  sale("card", 9000);
  t.ok("record_drawer_movement", R"({"movementType":"cash_in","amount":300,"reason":"a"})");
  // 1000 opening + 500 cash sales + 300 put in; the card sale is not in the drawer.
  EXPECT_EQ(t.fails("record_drawer_movement", R"({"movementType":"cash_out","amount":999999999,"reason":"x"})"),
            "A kivét nem lehet több a kasszában várható készpénznél: kivét 999 999 999 Ft, várható "
            "készpénz 1 800 Ft.");
  // This amount breaks both the fixed ceiling and the drawer's limit. The ceiling is reported, so
  // it is checked first.
  EXPECT_EQ(t.fails("record_drawer_movement", R"({"movementType":"cash_out","amount":999999999999,"reason":"x"})"),
            "Az összeg legfeljebb 1 000 000 000 Ft lehet!");
  EXPECT_EQ(t.fails("record_drawer_movement", R"({"movementType":"cash_out","amount":1801,"reason":"x"})"),
            "A kivét nem lehet több a kasszában várható készpénznél: kivét 1 801 Ft, várható készpénz 1 800 Ft.");
  EXPECT_EQ(q("SELECT COUNT(*) FROM cash_drawer_movements"), "1");
  // Exactly the expected 1,800 may leave, one forint more may not. The drawer then stands at 0,
  // and even 5 is refused.
  t.ok("record_drawer_movement", R"({"movementType":"cash_out","amount":1800,"reason":"széf"})");
  EXPECT_EQ(t.ok("get_shift_summary")["expected_cash_in_drawer"], 0.0);
  EXPECT_NE(t.fails("record_drawer_movement", R"({"movementType":"cash_out","amount":5,"reason":"x"})"), "");
  // Putting cash in is not held to the drawer.
  t.ok("record_drawer_movement", R"({"movementType":"cash_in","amount":5,"reason":"b"})");
}

// A movement is whole forints up to a billion, and a cash-out no more than the drawer holds;
// anything else is refused with nothing written.
TEST_F(DrawerMovements, WholeForintsUpToABillionAndNoMoreOutThanIn) {
  open_shift(1000);
  sale("cash", 500);
  const std::string whole = "Az összeg csak egész forint lehet!";
  const std::string most = "Az összeg legfeljebb 1 000 000 000 Ft lehet!";
  // The cases run in order on one shift and build on each other. The drawer starts at 1000 + 500 =
  // 1500; taking 1501 fails and 1500 empties it, so the next forint is refused against 0. The last
  // cash-in then leaves exactly 1e9, which is checked at the end.
  struct Case {
    const char* type;
    double amount;
    std::string refusal;  // empty: recorded
  } cases[] = {
      {"cash_in", 0.5, whole},
      {"cash_in", 2500.5, whole},
      {"cash_out", 0.4, whole},
      {"cash_in", 1e9 + 1, most},
      {"cash_in", 1e10, most},
      {"cash_out", 1501, "A kivét nem lehet több a kasszában várható készpénznél: kivét 1 501 Ft, várható készpénz 1 500 Ft."},
      {"cash_out", 1500, ""},
      {"cash_out", 1, "A kivét nem lehet több a kasszában várható készpénznél: kivét 1 Ft, várható készpénz 0 Ft."},
      {"cash_in", 1e9, ""},
  };
  int recorded = 0;
  for (const auto& c : cases) {
    const std::string args = json{{"movementType", c.type}, {"amount", c.amount}, {"reason", "r"}}.dump();
    if (c.refusal.empty()) {
      EXPECT_EQ(t.ok("record_drawer_movement", args)["amount"], c.amount) << args;
      ++recorded;
    } else {
      EXPECT_EQ(t.fails("record_drawer_movement", args), c.refusal) << args;
    }
    // Counting after each case ties a stray row to the case that wrote it.
    EXPECT_EQ(q("SELECT COUNT(*) FROM cash_drawer_movements"), std::to_string(recorded)) << args;
  }
  EXPECT_EQ(t.ok("get_shift_summary")["expected_cash_in_drawer"], 1e9);
}

// Only cash in and cash out move the drawer's figures, so no other kind is taken; one an
// older till stored is listed but not summed.
TEST_F(DrawerMovements, OnlyCashInAndOutAreRecorded) {
  json shift = open_shift(1000);
  // The type is matched exactly: capitals, a trailing space and empty text are all refused. The
  // message repeats the type as it was sent.
  for (const char* type : {"teleport", "", "<script>", "tip", "CASH_IN", "cash_in "}) {
    EXPECT_EQ(t.fails("record_drawer_movement",
                      json{{"movementType", type}, {"amount", 50}, {"reason", "b"}}.dump()),
              std::string("Ismeretlen készpénzmozgás-típus (") + type +
                  "): csak befizetés (cash_in) vagy kivét (cash_out) rögzíthető.");
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM cash_drawer_movements"), "0");
  t.ok("record_drawer_movement", R"({"movementType":"cash_in","amount":300,"reason":"a"})");
  // Stands in for the older till's row, since the command would refuse this type.
  t.sql("INSERT INTO cash_drawer_movements (pid, shift_id, movement_type, amount, reason, created_at) VALUES ('old', " +
        shift["id"].dump() + ", 'tip', 50, 'b', '2026-01-01T10:00:00+00:00')");
  t.ok("record_drawer_movement", R"({"movementType":"cash_out","amount":120,"reason":"c"})");
  json s = t.ok("get_shift_summary");
  EXPECT_EQ(s["cash_in_sum"], 300.0);
  EXPECT_EQ(s["cash_out_sum"], 120.0);
  // 1000 + 300 - 120 = 1180; counting the 50 of the 'tip' row would give 1230 or 1130.
  EXPECT_EQ(s["expected_cash_in_drawer"], 1180.0);
  // Stops the test before index 1 is read from a list that is too short. Movements are listed in
  // the order recorded, with the old row between the other two.
  ASSERT_EQ(s["movements"].size(), 3u);
  EXPECT_EQ(s["movements"][1]["movement_type"], "tip");
}

}  // namespace
}  // namespace pos::test
