/*
 * Runs sync_with_server against a fake backend in the same process and checks which queued rows go
 * out, in what order, with which body and key. A test fills sync_queue, sets how the fake answers,
 * starts the push, then compares its counts with the requests received, the rows left and often
 * the log. A push with items needs a token before it can send. Tests that act on a push in
 * mid-flight run it on another thread and first wait for its request to arrive. The push time-out
 * is shared, so tests that shorten it set it back.
 */
#include <future>
#include <set>
#include <thread>

#include "backend/backend.hpp"
#include "sync/push.hpp"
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
    // The values are pasted into the statement, so none may hold a single quote. idempotency_key
    // is left unset, so the push has to make one.
    t.sql("INSERT INTO sync_queue (id, action, entity_type, entity_id, data, created_at) VALUES (" +
          std::to_string(id) + ", 'create', '" + type + "', " + std::to_string(entity_id) + ", '" + data + "', '" +
          created_at + "')");
  }
  // Rows are joined with semicolons, as in "4;5;6", and an empty queue gives an empty string.
  std::string left() { return t.rows("SELECT id FROM sync_queue ORDER BY id"); }
  // One item whose request the backend holds until fake.release().
  void one_held_item() {
    cashier_token("t");
    item(1, "stock_audit", 1, "{}", "2026-03-01T10:00:00+00:00");
    FakeResponse held = FakeResponse::json(200, json::object());
    // The request arrives and is recorded, but its answer is kept back, so a test can act while
    // the push is in flight.
    held.wait_for_release = true;
    fake.on("POST", "/api/sync/stock_audit/create/1", held);
  }
};

// No token is set here: with nothing to send, the push must not fail for want of one, as it does
// in TokenFailureSendsNothingAndKeepsTheOutbox.
TEST_F(Push, EmptyOutboxAnswersAtOnceWithoutAnyToken) {
  EXPECT_EQ(t.call("sync_with_server").text, R"({"failed":0,"synced":0})");
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(Push, SendsEveryItemOldestFirstWithBearerAndBodies) {
  cashier_token("cashier-t");
  set("pos_api_url", fake.url() + "//");
  fake.on_prefix("POST", "/api/sync/", FakeResponse::json(200, {{"ok", true}}));
  // Inserted newest first: ids and created_at run in opposite directions. One more than a
  // batch: the newest goes out in a second batch of the same push.
  for (int i = 1; i <= sync::kPushBatch + 1; ++i) {
    char at[40];
    // Item 1 gets 10:59 and item 51 gets 10:09, so the highest id is the oldest. The minute stays
    // valid only while i is at most 60.
    std::snprintf(at, sizeof at, "2026-03-01T10:%02d:00+00:00", 60 - i);
    item(i, "stock_audit", 100 + i, R"({"audit":)" + std::to_string(i) + "}", at);
  }
  // 51 is kPushBatch + 1 written out, so a change of the batch size means changing the literals
  // here too.
  EXPECT_EQ(t.ok("sync_with_server"), json::parse(R"({"failed":0,"synced":51})"));

  auto sent = fake.requests();
  ASSERT_EQ(sent.size(), 51u);
  for (size_t k = 0; k < sent.size(); ++k) {
    // k = 0 is item 51 with entity 151, and k = 50 is item 1 with entity 101.
    int i = 51 - static_cast<int>(k);
    EXPECT_EQ(sent[k].method, "POST");
    // One slash after the host, although pos_api_url was saved with two at its end.
    EXPECT_EQ(sent[k].target, "/api/sync/stock_audit/create/" + std::to_string(100 + i));
    EXPECT_EQ(sent[k].header("Authorization"), "Bearer cashier-t");
    EXPECT_EQ(sent[k].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[k].body, R"({"audit":)" + std::to_string(i) + "}");
  }
  EXPECT_EQ(left(), "");
}

// A refusal does not cut its own batch short, but it keeps the push from going on to another. With
// item 60 refused, 100 requests go out, 99 items leave, and 60 plus 101 to 120 stay, which makes
// 21.
TEST_F(Push, OnePushSendsBatchAfterBatchUntilTheOutboxIsEmptyOrABatchHasAFailure) {
  struct Case {
    const char* name;
    int refused;  // the item the backend refuses, 0 for none
    const char* answer;
    size_t requests;
    int64_t left;
  } cases[] = {
      {"every item taken", 0, R"({"failed":0,"synced":120})", 120, 0},
      // The second batch (items 51 to 100) is sent whole, the third not at all.
      {"one refused in the second batch", 60, R"({"failed":1,"synced":99})", 100, 21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t.sql("DELETE FROM sync_queue");
    fake.clear_requests();
    cashier_token("t");
    fake.on_prefix("POST", "/api/sync/", FakeResponse::json(200, json::object()));
    if (c.refused) fake.on("POST", "/api/sync/stock_audit/create/" + std::to_string(c.refused), FakeResponse::text(503, "busy"));
    for (int i = 1; i <= 120; ++i) {
      char at[40];
      // Seconds carry into minutes, so item 61 gets 10:01:01 and the times rise with the ids.
      std::snprintf(at, sizeof at, "2026-03-01T10:%02d:%02d+00:00", i / 60, i % 60);
      item(i, "stock_audit", i, "{}", at);
    }
    EXPECT_EQ(t.call("sync_with_server").text, c.answer);
    auto sent = fake.requests();
    ASSERT_EQ(sent.size(), c.requests);
    std::set<std::string> keys;
    for (size_t k = 0; k < sent.size(); ++k) {
      EXPECT_EQ(sent[k].target, "/api/sync/stock_audit/create/" + std::to_string(k + 1));
      keys.insert(sent[k].header("Idempotency-Key").value_or(""));
    }
    EXPECT_EQ(keys.size(), sent.size()) << "one key an item";
    EXPECT_EQ(t.rows("SELECT COUNT(*) FROM sync_queue"), std::to_string(c.left));
    if (c.refused) {
      EXPECT_EQ(t.rows("SELECT MIN(id) FROM sync_queue"), std::to_string(c.refused));
    }
  }
}

// Item 70 is held in the second batch. The 69 before it are done, the cut request counts as one
// failure, and 70 to 120 stay queued, 51 in all.
TEST_F(Push, AStopInTheMiddleOfTheDrainLeavesTheRestForTheNextStart) {
  cashier_token("t");
  fake.on_prefix("POST", "/api/sync/", FakeResponse::json(200, json::object()));
  FakeResponse held = FakeResponse::json(200, json::object());
  held.wait_for_release = true;
  fake.on("POST", "/api/sync/stock_audit/create/70", held);
  for (int i = 1; i <= 120; ++i) {
    char at[40];
    std::snprintf(at, sizeof at, "2026-03-01T10:%02d:%02d+00:00", i / 60, i % 60);
    item(i, "stock_audit", i, "{}", at);
  }
  auto push = std::async(std::launch::async, [&] { return t.call("sync_with_server"); });
  ASSERT_TRUE(fake.wait_for_requests(70, 10s));
  t.core().stop_sync();
  ASSERT_EQ(push.wait_for(5s), std::future_status::ready) << "the stop waited for the backend";
  fake.release();
  EXPECT_EQ(push.get().text, R"({"failed":1,"synced":69})");
  EXPECT_EQ(t.rows("SELECT MIN(id), COUNT(*) FROM sync_queue"), "70|51");
}

// How pid gets in depends on the stored data: a missing one or one that is not a string is taken
// from the local row, a string is kept, and with no such row the body goes unchanged. An array has
// no place for a pid, a type matches by exact case, and text that is not JSON goes out as null.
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

// A refusal by status does not stop the rest of the batch: the 404 on item 4 is followed by
// requests for 5 and 6. Delivered customers and audits just leave the queue, while a delivered
// order also gets synced = 1 in its own row.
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
  // The whole log is compared, so each item must give exactly one line. The last answer echoes the
  // token, and the log has to show it masked.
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

// With a row waiting, the push needs a token, and failing to get one is an error for the caller
// and not a count of failed items.
TEST_F(Push, TokenFailureSendsNothingAndKeepsTheOutbox) {
  item(1, "order", 1, "{}", "2026-03-01T10:00:00+00:00");
  EXPECT_EQ(t.fails("sync_with_server"), backend::kNoDeviceSession);
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_EQ(left(), "1");
}

// Unlike a refusal by status, a failed connection ends the push at once, so three waiting items
// cost one attempt and one log line.
TEST_F(Push, UnreachableBackendEndsThePushAtTheFirstItemAndKeepsThemAll) {
  std::string closed;
  {
    // The server is gone once this block ends, so its address is well formed but nothing listens
    // there any more.
    FakeBackend gone;
    closed = gone.url();
  }
  set("pos_api_url", closed);
  cashier_token("t");
  for (int i = 1; i <= 3; ++i) item(i, "customer", i, "{}", "2026-03-01T10:00:0" + std::to_string(i) + "+00:00");
  LogCapture log;
  // The items after the first are not tried, so they count nowhere.
  EXPECT_EQ(t.call("sync_with_server").text, R"({"failed":1,"synced":0})");
  EXPECT_EQ(left(), "1;2;3");
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("warning Sync network error for queue item id 1 (customer/create/1): ", 0), 0u) << lines[0];
}

// A time-out ends the push like a failed connection. Without that, five hanging items would take 5
// times 500 ms. The second caller gets the first push's counts, and the single request shows it
// started nothing itself.
TEST_F(Push, AHangingBackendHoldsOnlyTheFirstItemAndAPushAskedMeanwhileSharesItsOutcome) {
  sync::set_push_timeout(500ms);
  cashier_token("t");
  fake.on_prefix("POST", "/api/sync/", FakeResponse::hang());
  for (int i = 1; i <= 5; ++i) item(i, "stock_audit", i, "{}", "2026-03-01T10:00:0" + std::to_string(i) + "+00:00");
  auto first = std::async(std::launch::async, [&] { return t.call("sync_with_server"); });
  // The second push is asked only once the first is known to be sending; asked earlier, it might
  // become the first.
  ASSERT_TRUE(fake.wait_for_requests(1, 5s));
  auto second = std::async(std::launch::async, [&] { return t.call("sync_with_server"); });
  EXPECT_EQ(first.get().text, R"({"failed":1,"synced":0})");
  EXPECT_EQ(second.get().text, R"({"failed":1,"synced":0})");
  sync::set_push_timeout(10s);
  EXPECT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(left(), "1;2;3;4;5");
}

TEST_F(Push, ASecondPushJoinsTheFirstSoNoItemGoesOutTwice) {
  one_held_item();

  auto first = std::async(std::launch::async, [&] { return t.call("sync_with_server"); });
  ASSERT_TRUE(fake.wait_for_requests(1, 5s));
  auto second = std::async(std::launch::async, [&] { return t.call("sync_with_server"); });
  EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);
  EXPECT_EQ(fake.requests().size(), 1u);
  fake.release();
  EXPECT_EQ(first.get().text, R"({"failed":0,"synced":1})");
  // The push it joined answers for it.
  EXPECT_EQ(second.get().text, R"({"failed":0,"synced":1})");
  EXPECT_EQ(fake.requests().size(), 1u);
  // A push asked for after that one ended is a push of its own.
  item(2, "stock_audit", 2, "{}", "2026-03-01T10:00:01+00:00");
  fake.on_prefix("POST", "/api/sync/", FakeResponse::json(200, json::object()));
  EXPECT_EQ(t.call("sync_with_server").text, R"({"failed":0,"synced":1})");
}

// A push in progress must not take up the threads that sales need. The sale is asked while the
// pushes wait, and the backend is released only after it was answered.
TEST_F(Push, SalesAreAnsweredWhileEveryWorkerWaitsOnAHeldPush) {
  one_held_item();
  t.sql("INSERT INTO products (id, pid, name, price) VALUES (1, 'p1', 'Tok', 2990);"
        "INSERT INTO product_variants (id, pid, product_id, name, price) VALUES (10, 'v10', 1, 'Fekete', 2990);"
        "INSERT INTO stock_levels (variant_id, quantity) VALUES (10, 5);");
  t.ok("open_shift", R"({"openingCash":0,"cashierName":"Kasszás"})");

  // More page pushes than the core has fixed workers, through the hosts' own entry.
  struct Waiter {
    // Each promise sits on the heap, so the pointer its callback holds stays good while the vector
    // grows.
    std::promise<Outcome> answer;
  };
  std::vector<std::unique_ptr<Waiter>> pushes;
  for (int i = 0; i < 6; ++i) {
    pushes.push_back(std::make_unique<Waiter>());
    Waiter* w = pushes.back().get();
    t.core().dispatcher().invoke("sync_with_server", json::object(), [w](Outcome o) { w->answer.set_value(std::move(o)); });
  }
  ASSERT_TRUE(fake.wait_for_requests(1, 5s));
  json line{{"product_id", 1}, {"variant_id", 10}, {"product_name", "Tok"}, {"quantity", 1},
            {"unit_price", 2990.0}, {"total_price", 2990.0}};
  json order{{"customer_id", nullptr}, {"subtotal", 2990.0}, {"tax_amount", 0}, {"total", 2990.0},
             {"payment_method", "cash"}, {"items", json::array({line})}};
  std::promise<Outcome> sale;
  t.core().dispatcher().invoke("create_order", json{{"order", order}}, [&](Outcome o) { sale.set_value(std::move(o)); });
  auto sold = sale.get_future();
  ASSERT_EQ(sold.wait_for(20s), std::future_status::ready) << "the sale waited on the push";
  EXPECT_TRUE(sold.get().ok);
  // Set before the release, because the push goes on to the new order once the held item is
  // answered.
  fake.on_prefix("POST", "/api/sync/order/", FakeResponse::json(200, json::object()));
  fake.release();
  // The sale made meanwhile leaves in the same push, after the item it waited behind.
  for (auto& w : pushes) EXPECT_EQ(w->answer.get_future().get().text, R"({"failed":0,"synced":2})");
  // Six pushes shared one run: the held item and the sale went out once each, and every caller got
  // the same count of two.
  ASSERT_EQ(fake.requests().size(), 2u);
  EXPECT_TRUE(fake.requests()[1].target.starts_with("/api/sync/order/create/")) << fake.requests()[1].target;
}

TEST_F(Push, AStopEndsAHeldPushAndKeepsWhatWasNotDelivered) {
  cashier_token("t");
  fake.on_prefix("POST", "/api/sync/", FakeResponse::hang());
  // Far above the 8 seconds allowed below, so the fake cannot end the request first and make the
  // stop look quick.
  fake.set_hold_limit(120s);
  for (int i = 1; i <= 3; ++i) item(i, "stock_audit", i, "{}", "2026-03-01T10:00:0" + std::to_string(i) + "+00:00");
  // The production time-out: without the stop the push would wait on it.
  auto push = std::async(std::launch::async, [&] { return t.call("sync_with_server"); });
  ASSERT_TRUE(fake.wait_for_requests(1, 5s));
  t.core().stop_sync();
  ASSERT_EQ(push.wait_for(8s), std::future_status::ready) << "the stop waited for the backend";
  EXPECT_EQ(push.get().text, R"({"failed":1,"synced":0})");
  EXPECT_EQ(left(), "1;2;3");
  // A stop is lasting: a push asked afterwards is refused with a text, where the one it cut still
  // answered with counts.
  EXPECT_EQ(t.fails("sync_with_server"), sync::kStoppedText);
  EXPECT_EQ(fake.requests().size(), 1u);
}

TEST_F(Push, EachItemKeepsOneIdempotencyKeyOverItsAttempts) {
  // 300 ms is shorter than the fake's 1500 ms, so the first attempt times out and ends the push
  // before item 2. The second push sends both, three requests in all.
  sync::set_push_timeout(300ms);
  cashier_token("t");
  // The first answer comes after the push gave up on it (the backend took the item all the
  // same); the second push sends it again under the same key.
  FakeResponse slow = FakeResponse::json(200, json::object());
  slow.delay = 1500ms;
  // Answers are used in turn: the slow one for the first request, the quick one for the repeat.
  fake.on("POST", "/api/sync/order/create/1", {slow, FakeResponse::json(200, json::object())});
  fake.on("POST", "/api/sync/order/create/2", FakeResponse::json(200, json::object()));
  item(1, "order", 1, R"({"total":1})", "2026-03-01T10:00:01+00:00");
  item(2, "order", 2, R"({"total":2})", "2026-03-01T10:00:02+00:00");
  EXPECT_EQ(t.call("sync_with_server").text, R"({"failed":1,"synced":0})");
  EXPECT_EQ(t.call("sync_with_server").text, R"({"failed":0,"synced":2})");
  sync::set_push_timeout(10s);
  auto sent = fake.requests();
  ASSERT_EQ(sent.size(), 3u);
  auto key = [&](size_t k) { return sent[k].header("Idempotency-Key").value_or(""); };
  // 36 characters is the length of a UUID in text form, 32 digits and 4 hyphens.
  EXPECT_EQ(key(0).size(), 36u) << key(0);
  EXPECT_EQ(key(0), key(1));
  EXPECT_NE(key(1), key(2));
  // The body keeps its form: the key travels only in the header.
  EXPECT_EQ(sent[0].body, R"({"total":1})");
  EXPECT_EQ(sent[0].body, sent[1].body);

  // A row id used again after its item left is a new item, with a key of its own.
  fake.clear_requests();
  // Same id, entity and data as the item delivered before, so a key derived from these would come
  // out the same and fail the check below.
  item(2, "order", 2, R"({"total":2})", "2026-03-01T10:00:03+00:00");
  EXPECT_EQ(t.call("sync_with_server").text, R"({"failed":0,"synced":1})");
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_NE(fake.requests()[0].header("Idempotency-Key"), key(2));
}

// The push has to use the key the row holds after the store, not the one it meant to write. A key
// stored by another process is sent in place of its own, and a row that has vanished is skipped
// without a request or a count.
TEST_F(Push, AnotherWritersStepBetweenTheBatchAndTheKeyDecidesWhatGoesOut) {
  cashier_token("t");
  fake.on_prefix("POST", "/api/sync/", FakeResponse::json(200, json::object()));
  // What another process does at the moment this push stores its key: the trigger does it,
  // then drops this push's own write.
  struct Case {
    const char* name;
    std::string meanwhile;
    std::vector<std::string> keys_sent;
  } cases[] = {
      {"a key stored first", "UPDATE sync_queue SET idempotency_key = 'their-key' WHERE id = NEW.id", {"their-key"}},
      {"the item taken out (an imported order)", "DELETE FROM sync_queue WHERE id = NEW.id", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clear_requests();
    item(1, "order", 1, R"({"total":1})", "2026-03-01T10:00:01+00:00");
    // The WHEN clause lets the trigger's own update to 'their-key' through. RAISE(IGNORE) then
    // drops the push's update without an error and without undoing what the trigger did before it.
    t.sql("CREATE TRIGGER meanwhile BEFORE UPDATE OF idempotency_key ON sync_queue "
          "WHEN NEW.idempotency_key IS NOT 'their-key' BEGIN " + c.meanwhile + "; SELECT RAISE(IGNORE); END");
    EXPECT_EQ(t.ok("sync_with_server")["synced"], c.keys_sent.size());
    t.sql("DROP TRIGGER meanwhile");
    std::vector<std::string> keys;
    for (const auto& r : fake.requests()) keys.push_back(r.header("Idempotency-Key").value_or(""));
    EXPECT_EQ(keys, c.keys_sent);
    EXPECT_EQ(left(), "");
  }
}

// Delivery may repeat, so the shop must tell items apart by key. Both pushes count the item as
// synced, but the shop's list holds one entry.
TEST_F(Push, TheShopKeepsARepeatedKeyOnce) {
  cashier_token("t");
  fake.set_shop(json::object());
  item(1, "order", 1, R"({"total":1})", "2026-03-01T10:00:01+00:00");
  EXPECT_EQ(t.call("sync_with_server").text, R"({"failed":0,"synced":1})");
  std::string key = fake.requests().back().header("Idempotency-Key").value_or("");
  // The same item once more, as after a kill between its answer and its delete.
  t.sql("INSERT INTO sync_queue (id, action, entity_type, entity_id, data, created_at, idempotency_key) VALUES "
        "(1, 'create', 'order', 1, '{\"total\":1}', '', '" + key + "')");
  EXPECT_EQ(t.call("sync_with_server").text, R"({"failed":0,"synced":1})");
  json synced = fake.shop_synced();
  ASSERT_EQ(synced.size(), 1u) << synced.dump();
  EXPECT_EQ(synced[0]["idempotency_key"], key);
}

// A status in the two hundreds is not enough: a body, if there is one, must be JSON, and an HTML
// type is refused even when empty. An empty body under another type counts as delivered, as item 6
// shows. The refused answers do not end the push.
TEST_F(Push, ATwoHundredThatIsNotTheBackendsAnswerLeavesTheItemQueued) {
  cashier_token("cashier-token");
  struct Case {
    FakeResponse answer;
    bool delivered;
    std::string why;  // in the warn line
  } cases[] = {
      {FakeResponse::text(200, "<html><body>Log in to the hotel Wi-Fi</body></html>", "text/html; charset=utf-8"), false,
       "HTTP 200 OK is not the backend's answer, an HTML page (text/html; charset=utf-8): <html><body>Log in"},
      {FakeResponse::text(200, "", "text/html"), false, "an HTML page (text/html)"},
      {FakeResponse::text(200, "OK", "text/plain"), false, "a body that is not JSON (text/plain): OK"},
      {FakeResponse::text(201, "{\"ok\":", "application/json"), false, "HTTP 201 Created is not the backend's answer"},
      {FakeResponse::json(200, {{"ok", true}}), true, ""},
      {FakeResponse::text(200, "", "text/plain"), true, ""},
      {FakeResponse::text(204, ""), true, ""},
  };
  int id = 0;
  for (const auto& c : cases) {
    ++id;
    item(id, "stock_audit", id, "{}", "2026-03-01T10:00:0" + std::to_string(id) + "+00:00");
    fake.on("POST", "/api/sync/stock_audit/create/" + std::to_string(id), c.answer);
  }
  LogCapture log;
  EXPECT_EQ(t.call("sync_with_server").text, R"({"failed":4,"synced":3})");
  EXPECT_EQ(left(), "1;2;3;4");
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    std::string head = (c.delivered ? "info Synced queue item id " : "warning Sync failed for queue item id ") +
                       std::to_string(k + 1) + " (stock_audit/create/" + std::to_string(k + 1) + ")";
    EXPECT_EQ(lines[k].rfind(head, 0), 0u) << lines[k];
    // An empty why is found in any line, so for delivered items only the head is checked.
    EXPECT_NE(lines[k].find(c.why), std::string::npos) << lines[k];
  }
}

// Removing the row and marking the sale go together: when either is refused, neither is kept. The
// push then ends with the database's error instead of counts, and item 2 is not tried.
TEST_F(Push, ADeliveredItemThatCannotBeRemovedFailsThePush) {
  cashier_token("t");
  fake.on_prefix("POST", "/api/sync/", FakeResponse::json(200, json::object()));
  struct Case {
    const char* name;
    std::string refuse;
  } cases[] = {
      {"delete refused", "CREATE TRIGGER refuse BEFORE DELETE ON sync_queue BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"},
      {"sale not marked", "CREATE TRIGGER refuse BEFORE UPDATE OF synced ON orders BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t.sql("DELETE FROM sync_queue; DELETE FROM orders;"
          "INSERT INTO orders (id, pid, order_number, synced) VALUES (1, 'o1', 'ORD-1', 0);");
    item(1, "order", 1, "{}", "2026-03-01T10:00:01+00:00");
    item(2, "stock_audit", 2, "{}", "2026-03-01T10:00:02+00:00");
    t.sql(c.refuse);
    fake.clear_requests();
    LogCapture log;
    EXPECT_EQ(t.fails("sync_with_server"), "database or disk is full");
    // Neither removed nor marked, and nothing more is sent on a database that cannot keep it.
    EXPECT_EQ(left(), "1;2");
    EXPECT_EQ(t.rows("SELECT synced FROM orders"), "0");
    EXPECT_EQ(fake.requests().size(), 1u);
    EXPECT_NE(log.joined().find("warning Sync of queue item id 1 (order/create/1) was accepted but stays queued: "
                                "database or disk is full"), std::string::npos) << log.joined();
    t.sql("DROP TRIGGER refuse");
    // Once the database takes writes again, the item goes out again under the same key.
    EXPECT_EQ(t.call("sync_with_server").text, R"({"failed":0,"synced":2})");
    auto sent = fake.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
  }
}

// The key is stored before the request goes out. Sending first could leave an accepted item
// without a record of its key, and a repeat could then carry another.
TEST_F(Push, KeysThatCannotBeStoredSendNothing) {
  cashier_token("t");
  item(1, "order", 1, "{}", "2026-03-01T10:00:01+00:00");
  t.sql("CREATE TRIGGER refuse BEFORE UPDATE OF idempotency_key ON sync_queue BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END;");
  EXPECT_EQ(t.fails("sync_with_server"), "attempt to write a readonly database");
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_EQ(left(), "1");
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

// NULL in data cannot be read as text, so the read of the batch fails and the push with it, before
// any request. The caller gets the database layer's message.
TEST_F(Push, AnUnreadableBatchFailsWithTheDatabaseText) {
  cashier_token("t");
  t.sql("INSERT INTO sync_queue (id, action, entity_type, entity_id, data, created_at) VALUES (1, 'create', 'order', 1, NULL, '')");
  EXPECT_EQ(t.fails("sync_with_server"), "Invalid column type Null at index: 4, name: data");
  EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
}  // namespace pos::test
