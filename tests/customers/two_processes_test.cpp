// Returns and point credits sent at the same moment by separate posctl processes on one pos.db:
// each process has its own connection, so only what the database itself holds keeps them apart.

#include <algorithm>
#include <chrono>
#include <memory>

#include "customers_fixture.hpp"
#include "posctl_process.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The shift is opened through the fixture before any race starts, so the processes compete only
// over the call under test.
class TwoProcesses : public TillBesidePosctl {
 protected:
  void SetUp() override {
    TillBesidePosctl::SetUp();
    ok("open_shift", {{"openingCash", 10000}, {"cashierName", "K"}});
  }

  json sale(int64_t units, double total, json customer_id = nullptr) {
    return ok("create_order", {{"order", sale_order(units, total, "card", customer_id)}});
  }
  // Expects an order with a single line, since std::stoll takes only the first number of the
  // query's text and throws when there is none.
  int64_t line_of(const json& order) {
    return std::stoll(q("SELECT id FROM order_items WHERE order_id = " + order["id"].dump()));
  }
};

constexpr int kRounds = 20;

TEST_F(TwoProcesses, TheLastUnitOfALineIsReturnedOnce) {
  auto tools = started(2);
  int doubled = 0;
  for (int round = 0; round < kRounds; ++round) {
    json order = sale(1, 1000);
    json args{{"orderPid", order["pid"]}, {"orderItemId", line_of(order)}, {"quantity", 1}, {"reason", "hibás"},
              {"refundMethod", "card"}};
    // Either process may win, so the checks below need the successful answer to stand first,
    // whoever gave it.
    std::vector<json> answers = all_at_once(tools, "create_return", args);
    ASSERT_TRUE(answers[0].contains("ok")) << answers[0];
    // A second success is counted rather than failed on the spot, so the remaining rounds still
    // run and the final message tells how often the race was lost.
    if (answers[1].contains("ok")) {
      ++doubled;
      continue;
    }
    // One unit sold less one already returned leaves 0. Matching the whole text also tells this
    // refusal from a mere lock error.
    EXPECT_EQ(answers[1], (json{{"err", "Túl sok darab visszaküldése (max: 0)"}})) << "round " << round;
  }
  EXPECT_EQ(doubled, 0) << "two returns of the one unit in " << doubled << " of " << kRounds << " rounds";
  // Columns come back joined by "|", so 20 rounds give "20|20"; equal numbers mean that no order
  // line has two returns.
  EXPECT_EQ(q("SELECT COUNT(*), COUNT(DISTINCT order_item_id) FROM returns"), std::to_string(kRounds) + "|" +
                                                                                    std::to_string(kRounds));
  EXPECT_EQ(q("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'return'"), std::to_string(kRounds));
}

TEST_F(TwoProcesses, APendingReturnIsCompletedOnce) {
  constexpr int kRefunds = 30;
  // One line of 30 units gives 30 returns of one unit each, which together use up the line
  // exactly.
  json order = sale(kRefunds, 30000);
  std::vector<std::string> pending;
  for (int i = 0; i < kRefunds; ++i) {
    pending.push_back(ok("create_return", {{"orderPid", order["pid"]}, {"orderItemId", line_of(order)}, {"quantity", 1},
                                           {"reason", "hibás"}, {"refundMethod", "card"}})["pid"]);
  }
  // Creating a return queues a 'return' entry too, as the test above counts, so those must go
  // before the entries made by process_refund can be counted alone.
  sql("DELETE FROM sync_queue");
  auto tools = started(2);
  int doubled = 0;
  for (const std::string& pid : pending) {
    std::vector<json> answers = all_at_once(tools, "process_refund", {{"returnPid", pid}});
    ASSERT_EQ(answers[0], (json{{"ok", nullptr}})) << pid;
    if (answers[1].contains("ok")) {
      ++doubled;
      continue;
    }
    EXPECT_EQ(answers[1], (json{{"err", "A visszatérítés már feldolgozásra került"}})) << pid;
  }
  EXPECT_EQ(doubled, 0) << "one return completed twice in " << doubled << " of " << kRefunds << " rounds";
  // Each unit back on the shelf once, and each refund queued once.
  EXPECT_EQ(q("SELECT quantity FROM stock_levels WHERE variant_id = 10"), "100");
  // Thirty movements adding up to 30 means one unit each; a return completed twice would raise
  // both numbers.
  EXPECT_EQ(q("SELECT COUNT(*), SUM(quantity_change) FROM stock_movements WHERE movement_type = 'return'"), "30|30");
  EXPECT_EQ(q("SELECT COUNT(*), COUNT(DISTINCT entity_id) FROM sync_queue WHERE entity_type = 'return'"), "30|30");
  EXPECT_EQ(q("SELECT status, COUNT(*) FROM returns GROUP BY status"), "completed|30");
  // The status covers the whole order: all 30 units have been refunded by now.
  EXPECT_EQ(q("SELECT status FROM orders"), "refunded");
}

TEST_F(TwoProcesses, AnOrderEarnsOnceWhoeverAsks) {
  json customer = ok("create_customer", {{"customer", {{"name", "Kiss Anna"}, {"email", ""}, {"phone", "+3611"},
                                                       {"address", ""}}}});
  auto tools = started(6);
  for (int round = 0; round < kRounds / 2; ++round) {
    json order = sale(1, 1000, customer["id"]);
    std::vector<json> answers =
        all_at_once(tools, "earn_loyalty_points", {{"orderId", order["id"]}, {"customerPid", customer["pid"]}, {"total", 1000}});
    // Unlike a second return, a repeated request to earn is no error: all six callers get "ok",
    // and only the rows show whether points were given twice.
    for (const json& a : answers) EXPECT_TRUE(a.contains("ok")) << a;
    EXPECT_EQ(q("SELECT COUNT(*), SUM(points) FROM loyalty_transactions WHERE order_id = " + order["id"].dump()), "1|100")
        << "round " << round;
  }
  // Ten rounds of 100 points make 1000, so the account's running totals must agree with the
  // transactions checked above.
  EXPECT_EQ(q("SELECT points_balance, total_points_earned FROM loyalty_accounts"), "1000|1000");
}

}  // namespace
}  // namespace pos::test
