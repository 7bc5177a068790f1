// What the backend says reaches the pages and the log only through the core's texts: every
// command that calls it is found from the command table and sent against a backend that
// quotes back whatever it holds.
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/dispatcher.hpp"
#include "fake_backend.hpp"
#include "sync/fetch.hpp"
#include "test_core.hpp"

namespace pos::test {
namespace {

using nlohmann::json;

// Every token the till keeps for its backend, each one in its own setting.
const std::vector<std::string> kTokens = {"device-token-1", "device-refresh-1", "cashier-token-1",
                                          "cashier-refresh-1"};

// Arguments for the commands that need some to reach the backend; the others take none.
std::map<std::string, json> arguments(const std::string& order_pid) {
  return {
      {"issue_pos_invoice", {{"params", {{"order_pid", order_pid}}}}},
      {"mark_notification_read", {{"pid", "n1"}}},
      {"pos_companion_events", {{"sessionId", "s1"}}},
      {"lookup_catalog_barcode", {{"barcode", "5991234"}}},
      {"quick_create_product", {{"payload", {{"name", "Tok"}}}}},
      {"update_web_order_status", {{"orderPid", "o1"}, {"status", "processing"}}},
      {"create_repair", {{"payload", {{"customer_name", "Kiss Éva"}}}}},
      {"lookup_imei", {{"imei", "356938035643809"}}},
      {"fetch_repair_history", {{"repairPid", "r1"}}},
      {"foxpost_create_parcel", {{"orderPid", "o1"}}},
      {"foxpost_download_label", {{"orderPid", "o1"}}},
      {"process_web_return", {{"returnPid", "r1"}, {"action", "approve"}}},
      {"search_orders", {{"query", "R-404"}}},
      {"pin_login", {{"userPid", "u1"}, {"pin", "1234"}}},
      {"set_cashier_pin", {{"pin", "1234"}}},
  };
}

class BackendAnswers : public ::testing::Test {
 protected:
  FakeBackend fake;
  TestCore t;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096);
  std::string order_pid;

  void store_tokens() {
    t.sql("INSERT OR REPLACE INTO settings (key, value) VALUES ('pos_api_url', '" + fake.url() +
          "'), ('pos_token', 'device-token-1'), ('pos_refresh_token', 'device-refresh-1'), "
          "('pos_token_expires', '99999999999'), ('backend_token', 'cashier-token-1'), "
          "('backend_refresh_token', 'cashier-refresh-1'), ('backend_token_expires', '99999999999')");
  }

  void SetUp() override {
    store_tokens();
    sync::set_retry_pause([](std::chrono::milliseconds) {});
    t.ok("open_shift", R"({"openingCash":0,"cashierName":"Kasszás"})");
    t.sql("INSERT INTO products (id, pid, name, price) VALUES (1, 'p1', 'Tok', 1000)");
    json line{{"product_id", 1}, {"variant_id", nullptr}, {"product_name", "Tok"}, {"quantity", 1},
              {"unit_price", 1000}, {"total_price", 1000}};
    json order{{"customer_id", nullptr}, {"subtotal", 1000}, {"tax_amount", 0}, {"total", 1000},
               {"payment_method", "cash"}, {"items", json::array({line})}};
    order_pid = t.ok("create_order", json{{"order", order}}.dump())["pid"];
    auto logger = std::make_shared<spdlog::logger>("app_lib", sink);
    logger->set_pattern("%l %v");
    spdlog::register_logger(logger);
  }
  void TearDown() override {
    spdlog::drop("app_lib");
    sync::set_retry_pause(nullptr);
  }

  struct Answered {
    std::string command;
    Outcome outcome;
  };

  // Every task command of the table with its arguments; those that reached the backend, with
  // what they answered. Window commands (printing, opening files) never call it.
  std::vector<Answered> call_every_backend_command() {
    auto args = arguments(order_pid);
    std::vector<Answered> out;
    for (const CommandEntry& c : command_table()) {
      if (c.mode != Mode::Task) continue;
      const std::string name(c.name);
      // A sign-out or a sign-in among them must not leave the next command other tokens.
      store_tokens();
      fake.clear_requests();
      auto a = args.find(name);
      Outcome o = t.call(name, a == args.end() ? "{}" : a->second.dump());
      if (!fake.requests().empty()) out.push_back({name, o});
    }
    return out;
  }

  static std::set<std::string> names(const std::vector<Answered>& answered) {
    std::set<std::string> out;
    for (const auto& a : answered) out.insert(a.command);
    return out;
  }
};

// The commands the issue named, and the sign-in and sync ones beside them.
const std::vector<std::string> kMustCall = {
    "create_repair",      "lookup_imei",         "fetch_notifications", "issue_pos_invoice", "lookup_catalog_barcode",
    "pull_catalog",       "quick_create_product", "pos_companion_session", "fetch_repairs", "fetch_web_orders",
    "fetch_staff",        "pin_login",           "set_cashier_pin",     "sync_with_server"};

TEST_F(BackendAnswers, NoTokenReachesAnAnswerOrTheLog) {
  std::string quoted;
  for (const auto& token : kTokens) quoted += "token " + token + " / Bearer " + token + "\n";
  struct Refusal {
    const char* what;
    FakeResponse response;
  } refusals[] = {
      {"text quoting the request", FakeResponse::text(401, quoted, "text/plain").echoing()},
      {"JSON", FakeResponse::json(403, {{"error", quoted}, {"detail", kTokens}})},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.what);
    fake.set_default(r.response);
    auto answered = call_every_backend_command();
    auto reached = names(answered);
    for (const auto& c : kMustCall) EXPECT_TRUE(reached.count(c)) << c << " did not reach the backend";
    for (const auto& a : answered) {
      for (const auto& token : kTokens) {
        EXPECT_EQ(a.outcome.text.find(token), std::string::npos) << a.command << ": " << a.outcome.text;
      }
    }
  }
  for (const auto& line : sink->last_formatted()) {
    for (const auto& token : kTokens) EXPECT_EQ(line.find(token), std::string::npos) << line;
  }
}

// A refusal is an error whatever its body, and an answer that cannot be read says so in
// Hungarian with its status and content type, never the parser's English.
TEST_F(BackendAnswers, RefusalsAreErrorsInHungarian) {
  struct Case {
    const char* what;
    FakeResponse response;
  } cases[] = {
      {"403 with JSON", FakeResponse::json(403, {{"error", "token **** expired"}})},
      {"401 page", FakeResponse::text(401, "<html>Belépés</html>", "text/html")},
      {"200 portal page", FakeResponse::text(200, "<html>Wi-Fi belépés</html>", "text/html")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.set_default(c.response);
    for (const auto& a : call_every_backend_command()) {
      SCOPED_TRACE(a.command);
      EXPECT_EQ(a.outcome.text.find("decod"), std::string::npos) << a.outcome.text;
    }
  }
  fake.set_default(FakeResponse::json(403, {{"error", "token **** expired"}}));
  for (const char* name : {"fetch_repairs", "fetch_web_orders", "fetch_web_returns", "fetch_repair_history"}) {
    SCOPED_TRACE(name);
    auto args = arguments(order_pid);
    auto a = args.find(name);
    EXPECT_EQ(t.fails(name, a == args.end() ? "{}" : a->second.dump()),
              R"(A háttérszerver elutasította a kérést (403 Forbidden): {"error":"token **** expired"})");
  }
  fake.set_default(FakeResponse::text(401, "<html>Belépés</html>", "text/html"));
  EXPECT_EQ(t.fails("fetch_repairs"), "A háttérszerver válasza nem olvasható (401 Unauthorized, text/html)");
  EXPECT_EQ(t.fails("fetch_web_orders"), "A háttérszerver válasza nem olvasható (401 Unauthorized, text/html)");
  fake.on("POST", "/api/auth/pin-login", FakeResponse::text(200, "<html>Wi-Fi</html>", "text/html; charset=utf-8"));
  EXPECT_EQ(t.fails("pin_login", R"({"userPid":"u1","pin":"1234"})"),
            "A háttérszerver válasza nem olvasható (200 OK, text/html; charset=utf-8)");
  fake.on("GET", "/api/repair-notes", FakeResponse::text(401, ""));
  EXPECT_EQ(t.fails("fetch_repairs"), "A háttérszerver válasza nem olvasható (401 Unauthorized, text/plain)");
}

}  // namespace
}  // namespace pos::test
