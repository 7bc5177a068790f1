// The shift commands sent at the same moment by separate processes on one pos.db (posctl beside
// the till): each has its own connection, so only what the database itself holds keeps them apart.
#include <algorithm>
#include <thread>

#include "posctl_process.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr int kRounds = 10;

// Adds shift helpers to the till-and-posctl setup. ok() runs a command on the till, while the
// tools returned by started() are the separate processes that compete with it or with each other.
class ShiftsFromProcesses : public TillBesidePosctl {
 protected:
  std::string open_shift() { return ok("open_shift", {{"openingCash", 10000}, {"cashierName", "K"}})["pid"]; }
  // Every shift left open, closed by the till, so the next round starts with none.
  void close_all_open() {
    // q() joins rows with ';'. With no open shift the text is empty and the loop does not run.
    const std::string pids = q("SELECT pid FROM cash_register_shifts WHERE status = 'open'");
    for (size_t at = 0; at < pids.size();) {
      // The last pid has no ';' after it, so find gives npos and min cuts it to the end of the
      // text; `at` then passes the size and ends the loop.
      const size_t end = std::min(pids.find(';', at), pids.size());
      ok("close_shift", {{"shiftPid", pids.substr(at, end - at)}, {"closingCashCounted", 0}});
      at = end + 1;
    }
  }
};

TEST_F(ShiftsFromProcesses, ThreeOpensAtOnceOpenOneShift) {
  // The processes are started once and reused over the rounds, so a round measures the commands
  // meeting rather than program start-up.
  auto tools = started(3);
  int doubled = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<json> answers = all_at_once(tools, "open_shift", {{"openingCash", 10000}, {"cashierName", "K"}});
    // Counted before the assertions below, from the table itself, so a second open shift shows
    // even if the answers look right.
    if (q("SELECT COUNT(*) FROM cash_register_shifts WHERE status = 'open'") != "1") ++doubled;
    ASSERT_TRUE(answers[0].contains("ok")) << answers[0];
    // The refusal names the pid of the shift that won, so a loser must have seen the winner's
    // stored row. The checks need the success at answers[0] and the refusals after it.
    const std::string refused = "Már van egy aktív nyitott kasszaműszak (" + answers[0]["ok"]["pid"].get<std::string>() +
                                "). Kérjük, először zárja le a jelenlegi műszakot!";
    for (size_t i = 1; i < answers.size(); ++i) EXPECT_EQ(answers[i], (json{{"err", refused}})) << "round " << round;
    close_all_open();
  }
  EXPECT_EQ(doubled, 0) << "more than one open shift in " << doubled << " of " << kRounds << " rounds";
  // One row per round: a refused open leaves no shift behind, open or closed.
  EXPECT_EQ(q("SELECT COUNT(*) FROM cash_register_shifts"), std::to_string(kRounds));
}

TEST_F(ShiftsFromProcesses, TwoClosesAtOnceCloseOnce) {
  auto tools = started(2);
  int doubled = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::string pid = open_shift();
    // One cash sale of 1000 on an opening 10000 makes 11000 expected, the amount both closes
    // count, so the difference is 0.
    ok("create_order", {{"order", sale_order(1, 1000, "cash")}});
    std::vector<json> answers = all_at_once(tools, "close_shift", {{"shiftPid", pid}, {"closingCashCounted", 11000}});
    ASSERT_TRUE(answers[0].contains("ok")) << answers[0];
    if (answers[1].contains("ok")) {
      // Two successes are tallied and the round left, since there is no refusal text to compare.
      ++doubled;
      continue;
    }
    EXPECT_EQ(answers[1], (json{{"err", "Ez a kasszaműszak már le van zárva"}})) << "round " << round;
  }
  EXPECT_EQ(doubled, 0) << "two closes of one shift in " << doubled << " of " << kRounds << " rounds";
  // Ten rounds of one 1000 sale give 10 closed shifts, sales of 10000.0 and a difference of 0.0.
  EXPECT_EQ(q("SELECT COUNT(*), SUM(total_sales), SUM(difference) FROM cash_register_shifts WHERE status = 'closed'"),
            std::to_string(kRounds) + "|" + std::to_string(kRounds * 1000) + ".0|0.0");
}

// The till closes while posctl is recording sales: each sale is in the stored figures of the
// shift it carries, or is refused because the shift has closed.
TEST_F(ShiftsFromProcesses, ACloseBesideAStreamOfSalesStoresWhatTheShiftHolds) {
  constexpr int kSales = 2000;
  auto tools = started(1);
  PosctlProcess& seller = *tools[0];
  int missed = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::string pid = open_shift();
    // Sending runs on its own thread so that sales keep arriving while this thread reads answers
    // and closes the shift. Totals vary from 1000 to 1006, so a wrong set of sales is likely to
    // show in the sum as well as in the count.
    std::thread writer([&] {
      for (int i = 0; i < kSales; ++i) {
        seller.send("create_order", {{"order", sale_order(1, 1000 + i % 7, i % 2 ? "card" : "cash")}});
      }
    });
    int recorded = 0, refused = 0;
    json closed;
    for (int i = 0; i < kSales; ++i) {
      json a = seller.answer();
      ASSERT_FALSE(a.is_null()) << "no answer to sale " << i;
      if (a.contains("ok")) {
        ++recorded;
      } else {
        EXPECT_EQ(a.value("code", ""), "register_closed") << a;
        ++refused;
      }
      // Mid-stream, staggered from round to round.
      if (i == kSales / 4 + round * 50) closed = ok("close_shift", {{"shiftPid", pid}, {"closingCashCounted", 0}});
    }
    writer.join();
    // Without a refused sale the close did not overlap the stream and the round would prove
    // nothing.
    EXPECT_GT(refused, 0) << "round " << round << ": the close came after the stream";
    const json& s = closed["shift"];
    const std::string sid = std::to_string(s["id"].get<int64_t>());
    // The dumped total carries one decimal, as 1000.0, and printf('%.1f') below writes the same
    // form, so the two texts can be compared directly.
    const std::string stored = json(s["transaction_count"]).dump() + "|" + json(s["total_sales"]).dump();
    const std::string held = q("SELECT COUNT(*) || '|' || printf('%.1f', COALESCE(SUM(total), 0)) FROM orders WHERE shift_id = " + sid);
    const std::string late = q("SELECT COUNT(*) FROM orders WHERE shift_id = " + sid + " AND created_at > '" +
                               s["closed_at"].get<std::string>() + "'");
    if (stored != held || late != "0") ++missed;
    EXPECT_EQ(stored, held) << "round " << round;
    EXPECT_EQ(late, "0") << "round " << round << ": sales of the shift timed after its close";
    // Ties the answers to the table: a sale answered "ok" has a row in this shift, and a refused
    // one left none.
    EXPECT_EQ(q("SELECT COUNT(*) FROM orders WHERE shift_id = " + sid), std::to_string(recorded)) << "round " << round;
  }
  EXPECT_EQ(missed, 0) << "stored figures that miss the shift's sales in " << missed << " of " << kRounds << " rounds";
}

}  // namespace
}  // namespace pos::test
