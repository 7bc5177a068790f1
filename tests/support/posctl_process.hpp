#pragma once
// posctl on one data folder as a process of its own, a second writer on the till's pos.db as
// a script beside the till is: command lines written to its input, its answers read back.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/paths.hpp"
#include "db/sqlite.hpp"
#include "shell_process.hpp"
#include "temp_dir.hpp"
#include "test_core.hpp"

namespace pos::test {

class PosctlProcess {
 public:
  // The data folder is the one under `xdg_data_home`; its standard error goes to `stderr_file`.
  PosctlProcess(const std::filesystem::path& xdg_data_home, const std::filesystem::path& stderr_file)
      : proc_(POSCTL_PATH, {}, {{"XDG_DATA_HOME", xdg_data_home.string()}}, stderr_file, true) {}

  void send(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object()) {
    ASSERT_TRUE(proc_.write_input(nlohmann::json{{"cmd", cmd}, {"args", args}}.dump() + "\n"));
  }
  // The next answer, or null when none comes in time.
  nlohmann::json answer(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto line = proc_.read_line(limit);
    return line ? nlohmann::json::parse(*line) : nlohmann::json();
  }
  // As the kernel ends it on kill -9: nothing of its own runs after.
  void kill_hard() {
    ::kill(proc_.pid(), SIGKILL);
    ASSERT_TRUE(proc_.wait_exit(std::chrono::seconds(10)).has_value());
  }

 private:
  ShellProcess proc_;
};

// `n` posctl processes on the data folder under `xdg_data_home`, each with its database open
// and waiting for its next line; their standard error in posctl-N.log beside it.
inline std::vector<std::unique_ptr<PosctlProcess>> started_posctls(const std::filesystem::path& xdg_data_home, int n) {
  std::vector<std::unique_ptr<PosctlProcess>> tools;
  for (int i = 0; i < n; ++i) {
    tools.push_back(std::make_unique<PosctlProcess>(xdg_data_home, xdg_data_home / ("posctl-" + std::to_string(i) + ".log")));
  }
  for (auto& p : tools) {
    p->send("get_setting", {{"key", "cashier_name"}});
    EXPECT_TRUE(p->answer().contains("ok"));
  }
  return tools;
}

// The same command to every process at once; their answers, successes first.
inline std::vector<nlohmann::json> all_at_once(std::vector<std::unique_ptr<PosctlProcess>>& tools, const std::string& cmd,
                                               const nlohmann::json& args) {
  for (auto& p : tools) p->send(cmd, args);
  std::vector<nlohmann::json> answers;
  for (auto& p : tools) answers.push_back(p->answer());
  std::stable_partition(answers.begin(), answers.end(), [](const nlohmann::json& a) { return a.contains("ok"); });
  return answers;
}

// A till core for the set-up and the checks, with one product (1, its variant 10, 100 in
// stock) to sell, and posctl processes on the same pos.db beside it.
class TillBesidePosctl : public ::testing::Test {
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
  }

  Outcome till(const std::string& cmd, const nlohmann::json& args) { return core->dispatcher().dispatch(cmd, args); }
  nlohmann::json ok(const std::string& cmd, const nlohmann::json& args) {
    Outcome o = till(cmd, args);
    EXPECT_TRUE(o.ok) << cmd << ": " << o.text;
    return o.ok ? nlohmann::json::parse(o.text) : nlohmann::json();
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
  std::vector<std::unique_ptr<PosctlProcess>> started(int n) { return started_posctls(home.path(), n); }
  // A sale of `units` of product 1 for `total`.
  static nlohmann::json sale_order(int64_t units, double total, const std::string& method = "card",
                                   nlohmann::json customer_id = nullptr) {
    nlohmann::json item{{"product_id", 1}, {"variant_id", 10}, {"product_name", "Tok"}, {"quantity", units},
                        {"unit_price", total / static_cast<double>(units)}, {"total_price", total}};
    return {{"customer_id", customer_id}, {"subtotal", total}, {"tax_amount", 0}, {"total", total},
            {"payment_method", method}, {"items", nlohmann::json::array({item})}};
  }
};

}  // namespace pos::test
