#include <future>
#include <thread>

#include "backend/backend.hpp"
#include "sync_fixture.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class Push : public SyncTest {
 protected:
  // One outbox row; created_at decides the push order.
  void item(int64_t id, const std::string& type, int64_t entity_id, const std::string& data,
            const std::string& created_at) {
    t.sql("INSERT INTO sync_queue (id, action, entity_type, entity_id, data, created_at) VALUES (" +
          std::to_string(id) + ", 'create', '" + type + "', " + std::to_string(entity_id) + ", '" + data + "', '" +
          created_at + "')");
  }
  std::string left() { return t.rows("SELECT id FROM sync_queue ORDER BY id"); }
};

TEST_F(Push, EmptyOutboxAnswersAtOnceWithoutAnyToken) {
  EXPECT_EQ(t.call("sync_with_server").text, R"({"failed":0,"synced":0})");
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(Push, SendsTheFiftyOldestInOrderWithBearerAndBodies) {
  cashier_token("cashier-t");
  set("pos_api_url", fake.url() + "//");
  fake.on_prefix("POST", "/api/sync/", FakeResponse::json(200, {{"ok", true}}));
  // Inserted newest first: ids and created_at run in opposite directions.
  for (int i = 1; i <= 51; ++i) {
    char at[40];
    std::snprintf(at, sizeof at, "2026-03-01T10:%02d:00+00:00", 60 - i);
    item(i, "stock_audit", 100 + i, R"({"audit":)" + std::to_string(i) + "}", at);
  }
  EXPECT_EQ(t.ok("sync_with_server"), json::parse(R"({"failed":0,"synced":50})"));

  auto sent = fake.requests();
  ASSERT_EQ(sent.size(), 50u);
  for (size_t k = 0; k < sent.size(); ++k) {
    int i = 51 - static_cast<int>(k);
    EXPECT_EQ(sent[k].method, "POST");
    EXPECT_EQ(sent[k].target, "/api/sync/stock_audit/create/" + std::to_string(100 + i));
    EXPECT_EQ(sent[k].header("Authorization"), "Bearer cashier-t");
    EXPECT_EQ(sent[k].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[k].body, R"({"audit":)" + std::to_string(i) + "}");
  }
  // The newest waits for the next push.
  EXPECT_EQ(left(), "1");
  EXPECT_EQ(t.ok("sync_with_server"), json::parse(R"({"failed":0,"synced":1})"));
  EXPECT_EQ(left(), "");
}

TEST_F(Push, PidIsFilledFromTheLocalRowForOrdersCustomersAndReturnsOnly) {
  cashier_token("t");
  fake.on_prefix("POST", "/api/sync/", FakeResponse::json(200, json::object()));
  t.sql("INSERT INTO customers (id, pid, name) VALUES (7, 'cust-7', 'Kis Anna');"
        "INSERT INTO orders (id, pid, order_number) VALUES (3, 'ord-3', 'ORD-000003');"
        "INSERT INTO returns (id, pid, order_id, reason) VALUES (4, 'ret-4', 3, 'hibás');");
  struct Case {
    std::string type;
    int64_t entity_id;
    std::string data, sent;
  } cases[] = {
      {"customer", 7, R"({"name":"Kis Anna"})", R"({"name":"Kis Anna","pid":"cust-7"})"},
      {"customer", 8, R"({"name":"Gone"})", R"({"name":"Gone"})"},
      {"order", 3, R"({"pid":17,"total":990.0})", R"({"pid":"ord-3","total":990.0})"},
      {"order", 3, R"({"pid":"kept"})", R"({"pid":"kept"})"},
      {"return", 4, R"({"quantity":1})", R"({"pid":"ret-4","quantity":1})"},
      {"return", 4, R"([1,2])", R"([1,2])"},
      {"stock_audit", 7, R"({"items":[]})", R"({"items":[]})"},
      {"Customer", 7, R"({})", R"({})"},
      {"order", 3, "not json", "null"},
  };
  int id = 0;
  for (const auto& c : cases) {
    ++id;
    item(id, c.type, c.entity_id, c.data, "2026-03-01T10:00:0" + std::to_string(id) + "+00:00");
  }
  EXPECT_EQ(t.call("sync_with_server").text, R"({"failed":0,"synced":9})");
  auto sent = fake.requests();
  ASSERT_EQ(sent.size(), std::size(cases));
  for (size_t k = 0; k < sent.size(); ++k) {
    EXPECT_EQ(sent[k].path, "/api/sync/" + cases[k].type + "/create/" + std::to_string(cases[k].entity_id));
    EXPECT_EQ(sent[k].body, cases[k].sent) << cases[k].type << " " << cases[k].data;
  }
}

TEST_F(Push, OnlyTwoHundredsRemoveItemsAndOnlyOrdersAreMarkedSynced) {
  cashier_token("secret-token");
  t.sql("INSERT INTO orders (id, pid, order_number, synced) VALUES (1, 'o1', 'ORD-1', 0), (2, 'o2', 'ORD-2', 0);"
        "INSERT INTO customers (id, pid, name) VALUES (1, 'c1', 'A');");
  struct Case {
    std::string type;
    int64_t entity_id;
    FakeResponse answer;
  } cases[] = {
      {"order", 1, FakeResponse::json(200, json::object())},
      {"customer", 1, FakeResponse::json(201, json::object())},
      {"stock_audit", 3, FakeResponse::text(204, "")},
      {"order", 2, FakeResponse::text(404, "no such order")},
      {"return", 5, FakeResponse::json(400, {{"error", "bad"}})},
      {"stock_audit", 6, FakeResponse::text(503, "echo Bearer secret-token")},
  };
  int id = 0;
  for (const auto& c : cases) {
    ++id;
    item(id, c.type, c.entity_id, "{}", "2026-03-01T10:00:0" + std::to_string(id) + "+00:00");
    fake.on("POST", "/api/sync/" + c.type + "/create/" + std::to_string(c.entity_id), c.answer);
  }
  LogCapture log;
  EXPECT_EQ(t.call("sync_with_server").text, R"({"failed":3,"synced":3})");
  EXPECT_EQ(left(), "4;5;6");
  EXPECT_EQ(t.rows("SELECT id, synced FROM orders ORDER BY id"), "1|1;2|0");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "info Synced queue item id 1 (order/create/1)",
                             "info Synced queue item id 2 (customer/create/1)",
                             "info Synced queue item id 3 (stock_audit/create/3)",
                             "warning Sync failed for queue item id 4 (order/create/2): HTTP 404 Not Found - no such order",
                             R"(warning Sync failed for queue item id 5 (return/create/5): HTTP 400 Bad Request - {"error":"bad"})",
                             "warning Sync failed for queue item id 6 (stock_audit/create/6): HTTP 503 Service Unavailable - "
                             "echo Bearer ****",
                         }));
  // Failed items are offered again, in the same order.
  fake.clear_requests();
  EXPECT_EQ(t.call("sync_with_server").text, R"({"failed":3,"synced":0})");
  ASSERT_EQ(fake.requests().size(), 3u);
  EXPECT_EQ(fake.requests()[0].path, "/api/sync/order/create/2");
}

TEST_F(Push, TokenFailureSendsNothingAndKeepsTheOutbox) {
  item(1, "order", 1, "{}", "2026-03-01T10:00:00+00:00");
  EXPECT_EQ(t.fails("sync_with_server"), backend::kNoDeviceSession);
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_EQ(left(), "1");
}

TEST_F(Push, UnreachableBackendTriesEveryItemOnceAndKeepsThem) {
  std::string closed;
  {
    FakeBackend gone;
    closed = gone.url();
  }
  set("pos_api_url", closed);
  cashier_token("t");
  for (int i = 1; i <= 3; ++i) item(i, "customer", i, "{}", "2026-03-01T10:00:0" + std::to_string(i) + "+00:00");
  LogCapture log;
  EXPECT_EQ(t.call("sync_with_server").text, R"({"failed":3,"synced":0})");
  EXPECT_EQ(left(), "1;2;3");
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].rfind("warning Sync network error for queue item id 3 (customer/create/3): ", 0), 0u) << lines[2];
}

TEST_F(Push, ASecondPushWaitsForTheFirstSoNoItemGoesOutTwice) {
  cashier_token("t");
  item(1, "stock_audit", 1, "{}", "2026-03-01T10:00:00+00:00");
  FakeResponse held = FakeResponse::json(200, json::object());
  held.wait_for_release = true;
  fake.on("POST", "/api/sync/stock_audit/create/1", held);

  auto first = std::async(std::launch::async, [&] { return t.call("sync_with_server"); });
  ASSERT_TRUE(fake.wait_for_requests(1, 5s));
  auto second = std::async(std::launch::async, [&] { return t.call("sync_with_server"); });
  EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);
  EXPECT_EQ(fake.requests().size(), 1u);
  fake.release();
  EXPECT_EQ(first.get().text, R"({"failed":0,"synced":1})");
  EXPECT_EQ(second.get().text, R"({"failed":0,"synced":0})");
  EXPECT_EQ(fake.requests().size(), 1u);
}

TEST_F(Push, PendingCountFollowsThePush) {
  cashier_token("t");
  fake.on_prefix("POST", "/api/sync/", FakeResponse::json(200, json::object()));
  EXPECT_EQ(t.ok("get_pending_sync_count"), 0);
  item(1, "stock_audit", 1, "{}", "2026-03-01T10:00:00+00:00");
  EXPECT_EQ(t.ok("get_pending_sync_count"), 1);
  t.ok("sync_with_server");
  EXPECT_EQ(t.ok("get_pending_sync_count"), 0);
}

TEST_F(Push, AnUnreadableBatchFailsWithTheDatabaseText) {
  cashier_token("t");
  t.sql("INSERT INTO sync_queue (id, action, entity_type, entity_id, data, created_at) VALUES (1, 'create', 'order', 1, NULL, '')");
  EXPECT_EQ(t.fails("sync_with_server"), "Invalid column type Null at index: 4, name: data");
  EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
}  // namespace pos::test
