// Sales made while the backend is away: refused connections, a backend that takes the request
// and never answers, one that answers 500. Nothing may leave the outbox on any of these, and
// the backend that comes back on the same address must get every item exactly once.
#include <map>
#include <memory>
#include <set>

#include "sync/background.hpp"
#include "sync/push.hpp"
#include "sync_fixture.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class BackendAway : public ::testing::Test {
 protected:
  void SetUp() override { sync::set_push_timeout(300ms); }
  void TearDown() override { sync::set_push_timeout(10s); }

  void set(TestCore& t, const std::string& key, const std::string& value) {
    auto g = t.core().db().lock();
    ASSERT_TRUE(db::write_setting(g.conn(), key, value).ok());
  }

  // A signed-in till with an open register and something to sell.
  void ready(TestCore& t, const std::string& url) {
    set(t, "pos_api_url", url);
    set(t, "backend_token", "cashier-t");
    set(t, "backend_token_expires", std::to_string(db::unix_now() + 82'800));
    t.sql("INSERT INTO products (id, pid, name, price) VALUES (1, 'p1', 'Tok', 2990);"
          "INSERT INTO product_variants (id, pid, product_id, name, price) VALUES (10, 'v10', 1, 'Fekete', 2990);"
          "INSERT INTO stock_levels (variant_id, quantity) VALUES (10, 50);");
    t.ok("open_shift", R"({"openingCash":20000,"cashierName":"Kasszás"})");
  }

  static void sell(TestCore& t, int quantity) {
    json line{{"product_id", 1}, {"variant_id", 10}, {"product_name", "Tok"}, {"quantity", quantity},
              {"unit_price", 2990.0}, {"total_price", 2990.0 * quantity}};
    json order{{"customer_id", nullptr}, {"subtotal", 2990.0 * quantity}, {"tax_amount", 0}, {"total", 2990.0 * quantity},
               {"payment_method", "cash"}, {"items", json::array({line})}};
    t.ok("create_order", json{{"order", order}}.dump());
  }

  static std::string outbox(TestCore& t) {
    return t.rows("SELECT id, entity_type, entity_id, data FROM sync_queue ORDER BY id");
  }
};

TEST_F(BackendAway, NothingLeavesTheOutboxWithoutA2xxAndTheReturningBackendGetsEachItemOnce) {
  struct Mode {
    const char* name;
    // Sets up what answers on the port while the backend is away (nothing, for a refusal).
    std::function<std::unique_ptr<FakeBackend>(int port)> away;
    // No answer at all ends a push at its first item; an answer, even a 500, lets it go on.
    bool answers;
  } modes[] = {
      {"connection refused", [](int) { return std::unique_ptr<FakeBackend>(); }, false},
      {"held until the time-out",
       [](int port) {
         auto b = std::make_unique<FakeBackend>(port);
         b->on_prefix("POST", "/api/", FakeResponse::hang());
         return b;
       },
       false},
      {"500 on every route",
       [](int port) {
         auto b = std::make_unique<FakeBackend>(port);
         b->on_prefix("POST", "/api/", FakeResponse::text(500, "down"));
         return b;
       },
       true},
  };

  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.name);
    TestCore t;
    int port = 0;
    std::string url;
    {
      FakeBackend probe;  // a free port, closed again
      port = probe.port();
      url = probe.url();
    }
    ready(t, url);

    auto away = mode.away(port);
    sell(t, 1);
    t.ok("create_customer", R"({"customer":{"name":"Kis Anna","phone":"+36301112233","email":"","address":""}})");
    const std::string before = outbox(t);
    ASSERT_EQ(t.rows("SELECT COUNT(*) FROM sync_queue"), "2");

    // A page's push and a background pass, both against the absent backend.
    const std::string failed_of_two = mode.answers ? R"({"failed":2,"synced":0})" : R"({"failed":1,"synced":0})";
    EXPECT_EQ(t.call("sync_with_server").text, failed_of_two);
    sync::run_background_pass(t.core().db());
    EXPECT_EQ(outbox(t), before);
    // A sale made while the backend is away joins the waiting items.
    sell(t, 2);
    EXPECT_EQ(t.call("sync_with_server").text, mode.answers ? R"({"failed":3,"synced":0})" : R"({"failed":1,"synced":0})");
    EXPECT_EQ(t.rows("SELECT COUNT(*) FROM sync_queue"), "3");
    EXPECT_EQ(t.rows("SELECT COUNT(*) FROM orders WHERE synced = 0"), "2");
    if (away) {
      // The backend saw the items but said no 2xx to any: a 500 to every item of each push,
      // a hold to the first item only.
      EXPECT_EQ(away->requests().size(), mode.answers ? 2u + 2u + 3u : 3u);
    }
    // What each item holds, by entity, for comparing with what arrives.
    std::map<std::string, json> waiting;
    {
      auto g = t.core().db().lock();
      auto st = db::Stmt::prepare(g.conn(), "SELECT entity_type || '/' || entity_id, data FROM sync_queue");
      ASSERT_TRUE(st.ok());
      while (*st->step()) waiting[*st->text(0)] = json::parse(*st->text(1));
    }
    std::vector<std::string> away_keys;
    if (away) {
      for (const auto& r : away->requests()) away_keys.push_back(r.header("Idempotency-Key").value_or(""));
    }
    away.reset();

    FakeBackend back(port);
    back.set_shop(json::object());
    EXPECT_EQ(t.call("sync_with_server").text, R"({"failed":0,"synced":3})");
    EXPECT_EQ(t.rows("SELECT COUNT(*) FROM sync_queue"), "0");
    EXPECT_EQ(t.rows("SELECT COUNT(*) FROM orders WHERE synced = 1"), "2");
    // Later pushes, from a page or the background, send nothing more.
    EXPECT_EQ(t.call("sync_with_server").text, R"({"failed":0,"synced":0})");
    sync::run_background_pass(t.core().db());

    json synced = back.shop_synced();
    ASSERT_EQ(synced.size(), 3u) << synced.dump();
    std::map<std::string, int> seen;
    for (const auto& item : synced) {
      const std::string key = item["entity_type"].get<std::string>() + "/" + item["entity_id"].get<std::string>();
      ++seen[key];
      EXPECT_EQ(item["authorization"], "Bearer cashier-t");
      // What arrived is what waited, the pid filled in where the item had none.
      ASSERT_TRUE(waiting.count(key)) << key;
      json sent = item["body"], kept = waiting[key];
      EXPECT_TRUE(sent["pid"].is_string()) << key;
      sent.erase("pid");
      kept.erase("pid");
      EXPECT_EQ(sent, kept) << key;
    }
    for (const auto& [key, count] : seen) EXPECT_EQ(count, 1) << key;
    // Every item went under one key, the same on each of its attempts.
    std::set<std::string> keys;
    for (const auto& item : synced) keys.insert(item["idempotency_key"].get<std::string>());
    EXPECT_EQ(keys.size(), 3u);
    for (const auto& k : away_keys) EXPECT_TRUE(keys.count(k)) << k;
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(back.requests().size(), 3u);
  }
}

}  // namespace
}  // namespace pos::test
