// A till asked to stop while its calls wait on a backend that took them and never answers:
// `dorvo-pos --serve` as users start it, stopped by SIGTERM and by Ctrl+C.
#include <signal.h>
#include <sqlite3.h>

#include <future>
#include <iostream>
#include <map>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/paths.hpp"
#include "support/shell_process.hpp"
#include "support/silent_listener.hpp"
#include "support/temp_dir.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

struct Host {
  int port = 0;
  std::string token;

  HttpResponse call(const std::string& cmd, const json& args) const {
    const std::string body = json{{"cmd", cmd}, {"args", args}}.dump();
    return http_exchange("127.0.0.1", port,
                         "POST /__dorvo__/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                             "\r\nX-Dorvo-Token: " + token + "\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  }
};

std::optional<Host> listening(ShellProcess& p) {
  auto line = p.read_line(30s);
  static const std::regex re(R"(^LISTENING http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64})$)");
  std::smatch m;
  if (!line || !std::regex_match(*line, m, re)) return std::nullopt;
  return Host{std::stoi(m[1]), m[2]};
}

std::string outbox_count(const std::filesystem::path& db_file) {
  sqlite3* db = nullptr;
  std::string out = "unreadable";
  if (sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sync_queue", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      out = std::to_string(sqlite3_column_int64(st, 0));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

TEST(TillStop, EndsWithinThreeSecondsWhileItsCallsWaitOnABackendThatNeverAnswers) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    SilentListener backend;
    TempDir root;
    // The background push comes soon after the start instead of after 30 s.
    ShellProcess till(DORVO_POS_PATH, {"--serve"},
                      {{"XDG_DATA_HOME", (root.path() / "data").string()},
                       {"XDG_CONFIG_HOME", (root.path() / "config").string()},
                       {"XDG_STATE_HOME", (root.path() / "state").string()},
                       {"XDG_CACHE_HOME", (root.path() / "cache").string()},
                       {"DORVO_TEST_SYNC_PERIOD_MS", "200"}},
                      root.path() / "stderr.txt");
    auto host = listening(till);
    ASSERT_TRUE(host) << slurp(root.path() / "stderr.txt");
    for (const auto& [key, value] : std::map<std::string, std::string>{
             {"pos_api_url", backend.url()}, {"backend_token", "kassza-token"}, {"backend_token_expires", "99999999999"}}) {
      ASSERT_EQ(host->call("save_setting", {{"key", key}, {"value", value}}).body, R"({"ok":null})");
    }
    // A new customer leaves an outbox item, which the background task then tries to push.
    const std::string created = host->call("create_customer", {{"customer", {{"name", "Kis Anna"}, {"phone", "+36301112233"}, {"email", ""}, {"address", ""}}}}).body;
    ASSERT_TRUE(created.starts_with(R"({"ok":)")) << created;

    // The pages' calls that wait on the backend: the loyalty settings at each page load and a
    // sale of another till on the refunds page.
    auto loyalty = std::async(std::launch::async, [&] { return host->call("sync_loyalty_config", json::object()); });
    auto order = std::async(std::launch::async, [&] { return host->call("get_order_items", {{"orderPid", "W-1"}}); });
    ASSERT_TRUE(backend.wait_for_requests(3, 10s)) << testing::PrintToString(backend.request_lines());
    std::multiset<std::string> seen;
    for (const auto& line : backend.request_lines()) seen.insert(line.substr(0, line.find(' ', line.find(' ') + 1)));
    EXPECT_EQ(seen, (std::multiset<std::string>{"GET /api/loyalty/settings", "GET /api/orders/W-1",
                                                "POST /api/sync/customer/create/1"}))
        << testing::PrintToString(backend.request_lines());

    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(till.pid(), signal), 0);
    const auto status = till.wait_exit(20s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    std::cout << "stopped by " << (signal == SIGTERM ? "SIGTERM" : "SIGINT") << " in " << took.count() << " ms\n";
    EXPECT_EQ(status, 0) << slurp(root.path() / "stderr.txt");
    EXPECT_LT(took, 3s);
    // Every call answered: the host did not end on its last resort.
    EXPECT_EQ(slurp(root.path() / "stderr.txt").find("commands still running"), std::string::npos);
    loyalty.wait();
    order.wait();
    // What was not delivered waits for the next start.
    EXPECT_EQ(outbox_count(root.path() / "data" / kAppId / "pos.db"), "1");
  }
}

}  // namespace
}  // namespace pos::test
