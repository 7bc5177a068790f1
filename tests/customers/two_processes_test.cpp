// Returns and point credits sent at the same moment by separate posctl processes on one pos.db:
// each process has its own connection, so only what the database itself holds keeps them apart.

#include <algorithm>
#include <chrono>
#include <memory>

#include "app/paths.hpp"
#include "customers_fixture.hpp"
#include "db/sqlite.hpp"
#include "posctl_process.hpp"
#include "temp_dir.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A till core for the set-up and the checks, and posctl processes on the same pos.db.
class TwoProcesses : public ::testing::Test {
 protected:
  TempDir home;
  std::unique_ptr<Core> core;

  void SetUp() override {
    auto c = Core::start(CoreOptions{.data_dir = home.path() / kAppId, .workers = 2, .background_sync = false});
    ASSERT_TRUE(c.ok()) << c.error();
    core = std::move(*c);
    sql("INSERT INTO products (id, pid, name, sku, price) VALUES (1, 'p1', 'Tok', 'TOK', 1000);"
        "INSERT INTO product_variants (id, pid, product_id, name, price) VALUES (10, 'v10', 1, 'Fekete', 1000);"
        "INSERT INTO stock_levels (variant_id, quantity) VALUES (10, 100)");
    ok("open_shift", {{"openingCash", 10000}, {"cashierName", "K"}});
  }

  json ok(const std::string& cmd, const json& args) {
    Outcome o = core->dispatcher().dispatch(cmd, args);
    EXPECT_TRUE(o.ok) << cmd << ": " << o.text;
    return o.ok ? json::parse(o.text) : json();
  }
  void sql(const std::string& batch) {
    auto g = core->db().lock();
    auto r = db::exec_batch(g.conn(), batch.c_str());
    ASSERT_TRUE(r.ok()) << r.error();
  }
  std::string q(const std::string& query) {
    auto g = core->db().lock();
    return rows(g.conn(), query);
  }

  // `n` posctl processes, each with its database open and waiting for its next line.
  std::vector<std::unique_ptr<PosctlProcess>> started(int n) {
    std::vector<std::unique_ptr<PosctlProcess>> tools;
    for (int i = 0; i < n; ++i) {
      tools.push_back(std::make_unique<PosctlProcess>(home.path(), home.path() / ("posctl-" + std::to_string(i) + ".log")));
    }
    for (auto& p : tools) {
      p->send("get_setting", {{"key", "cashier_name"}});
      EXPECT_TRUE(p->answer().contains("ok"));
    }
    return tools;
  }
  // The same command to every process at once; their answers, successes first.
  static std::vector<json> all_at_once(std::vector<std::unique_ptr<PosctlProcess>>& tools, const std::string& cmd,
                                       const json& args) {
    for (auto& p : tools) p->send(cmd, args);
    std::vector<json> answers;
    for (auto& p : tools) answers.push_back(p->answer());
    std::stable_partition(answers.begin(), answers.end(), [](const json& a) { return a.contains("ok"); });
    return answers;
  }

  json sale(int64_t units, double total, json customer_id = nullptr) {
    json item{{"product_id", 1}, {"variant_id", 10}, {"product_name", "Tok"}, {"quantity", units},
              {"unit_price", total / static_cast<double>(units)}, {"total_price", total}};
    json order{{"customer_id", customer_id}, {"subtotal", total}, {"tax_amount", 0}, {"total", total},
               {"payment_method", "card"}, {"items", json::array({item})}};
    return ok("create_order", {{"order", order}});
  }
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
    std::vector<json> answers = all_at_once(tools, "create_return", args);
    ASSERT_TRUE(answers[0].contains("ok")) << answers[0];
    if (answers[1].contains("ok")) {
      ++doubled;
      continue;
    }
    EXPECT_EQ(answers[1], (json{{"err", "Túl sok darab visszaküldése (max: 0)"}})) << "round " << round;
  }
  EXPECT_EQ(doubled, 0) << "two returns of the one unit in " << doubled << " of " << kRounds << " rounds";
  EXPECT_EQ(q("SELECT COUNT(*), COUNT(DISTINCT order_item_id) FROM returns"), std::to_string(kRounds) + "|" +
                                                                                    std::to_string(kRounds));
  EXPECT_EQ(q("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'return'"), std::to_string(kRounds));
}

TEST_F(TwoProcesses, APendingReturnIsCompletedOnce) {
  constexpr int kRefunds = 30;
  json order = sale(kRefunds, 30000);
  std::vector<std::string> pending;
  for (int i = 0; i < kRefunds; ++i) {
    pending.push_back(ok("create_return", {{"orderPid", order["pid"]}, {"orderItemId", line_of(order)}, {"quantity", 1},
                                           {"reason", "hibás"}, {"refundMethod", "card"}})["pid"]);
  }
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
  EXPECT_EQ(q("SELECT COUNT(*), SUM(quantity_change) FROM stock_movements WHERE movement_type = 'return'"), "30|30");
  EXPECT_EQ(q("SELECT COUNT(*), COUNT(DISTINCT entity_id) FROM sync_queue WHERE entity_type = 'return'"), "30|30");
  EXPECT_EQ(q("SELECT status, COUNT(*) FROM returns GROUP BY status"), "completed|30");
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
    for (const json& a : answers) EXPECT_TRUE(a.contains("ok")) << a;
    EXPECT_EQ(q("SELECT COUNT(*), SUM(points) FROM loyalty_transactions WHERE order_id = " + order["id"].dump()), "1|100")
        << "round " << round;
  }
  EXPECT_EQ(q("SELECT points_balance, total_points_earned FROM loyalty_accounts"), "1000|1000");
}

}  // namespace
}  // namespace pos::test
