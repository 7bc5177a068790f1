// Two processes pushing one pos.db, as two posctl beside each other (or beside the till) do:
// every item goes out once, under one key, and a pusher killed midway holds up no other.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <set>

#include "app/paths.hpp"
#include "sync/push.hpp"
#include "sync/push_lock.hpp"
#include "posctl_process.hpp"
#include "sync_fixture.hpp"
#include "temp_dir.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A till core in this process and posctl children share one database below tmp. Background sync is
// off, so the core pushes only when the test asks for it.
class PushFromTwoProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = Core::start(CoreOptions{.data_dir = tmp.path() / kAppId, .workers = 2, .background_sync = false});
    ASSERT_TRUE(c.ok()) << c.error();
    core = std::move(*c);
    // Written before any posctl starts, so the children find the address and a cashier token good
    // for 82,800 seconds, which is 23 hours.
    sql("INSERT OR REPLACE INTO settings (key, value) VALUES ('pos_api_url', '" + fake.url() + "'),"
        "('backend_token', 'cashier-t'), ('backend_token_expires', '" + std::to_string(db::unix_now() + 82'800) + "')");
  }

  void sql(const std::string& batch) {
    auto g = core->db().lock();
    auto r = db::exec_batch(g.conn(), batch.c_str());
    ASSERT_TRUE(r.ok()) << r.error();
  }
  std::string rows(const std::string& query) {
    auto g = core->db().lock();
    return test::rows(g.conn(), query);
  }
  // Sales `from`..`to`, each waiting in the outbox.
  void sales_waiting(int from, int to) {
    for (int i = from; i <= to; ++i) {
      const std::string n = std::to_string(i);
      sql("INSERT INTO orders (id, pid, order_number, synced) VALUES (" + n + ", 'o" + n + "', 'ORD-" + n + "', 0);"
          "INSERT INTO sync_queue (action, entity_type, entity_id, data, created_at) VALUES ('create', 'order', " +
          n + ", '{\"total\":" + n + "}', '2026-03-01T10:00:00." + n + "+00:00')");
    }
  }
  // A posctl that has finished its start.
  std::unique_ptr<PosctlProcess> ready_posctl(const std::string& name) {
    // An answer shows the process is up with its database open, so what the test times or kills
    // afterwards is the push and not the start.
    auto p = std::make_unique<PosctlProcess>(tmp.path(), tmp.path() / (name + ".err"));
    p->send("get_pending_sync_count");
    json a = p->answer(30s);
    EXPECT_TRUE(a.contains("ok")) << a;
    return p;
  }

  TempDir tmp;
  FakeBackend fake;
  std::unique_ptr<Core> core;
};

TEST_F(PushFromTwoProcesses, EachItemGoesOutOnceUnderOneKeyAndAKilledPusherHoldsUpNoOther) {
  // Slow enough that the second push asks while the first is still sending.
  FakeResponse slow = FakeResponse::json(200, json::object());
  // At 25 ms each, 40 items sent one after another take at least a second, which leaves room for
  // the other two pushes to arrive.
  slow.delay = 25ms;
  fake.on_prefix("POST", "/api/sync/", slow);
  sales_waiting(1, 40);
  auto a = ready_posctl("a");
  auto b = ready_posctl("b");
  // The till's own push, from the page, beside them.
  a->send("sync_with_server");
  b->send("sync_with_server");
  auto till = std::async(std::launch::async,
                         [&] { return core->dispatcher().dispatch("sync_with_server", json::object()); });
  json first = a->answer(60s), second = b->answer(60s);
  Outcome own = till.get();
  ASSERT_TRUE(first.contains("ok")) << first;
  ASSERT_TRUE(second.contains("ok")) << second;
  ASSERT_TRUE(own.ok) << own.text;
  const json third = json::parse(own.text);
  for (const json& r : {first["ok"], second["ok"], third}) EXPECT_EQ(r["failed"], 0) << r;
  // How the 40 are shared out among the three depends on timing, so only the sum is fixed.
  EXPECT_EQ(first["ok"]["synced"].get<int>() + second["ok"]["synced"].get<int>() + third["synced"].get<int>(), 40)
      << first << second << third;

  auto sent = fake.requests();
  std::set<std::string> keys, paths;
  for (const auto& r : sent) {
    keys.insert(r.header("Idempotency-Key").value_or(""));
    paths.insert(r.path);
  }
  // Equal counts of requests, keys and paths mean no repeats: an item sent twice would give more
  // requests than paths, and a shared key fewer keys than items.
  EXPECT_EQ(sent.size(), 40u);
  EXPECT_EQ(keys.size(), 40u);
  EXPECT_EQ(paths.size(), 40u);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sync_queue"), "0");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM orders WHERE synced = 1"), "40");

  // A pusher killed while its request waits on the backend: the next one, in another
  // process, goes at once and sends every item, the one in flight under the key it had.
  fake.clear_requests();
  fake.on_prefix("POST", "/api/sync/", FakeResponse::hang());
  sales_waiting(41, 45);
  a->send("sync_with_server");
  // The kill must wait for the request to arrive: only then is the item known to be in flight with
  // a key.
  ASSERT_TRUE(fake.wait_for_requests(1, 10s));
  a->kill_hard();
  const std::string in_flight = fake.requests()[0].header("Idempotency-Key").value_or("");
  fake.on_prefix("POST", "/api/sync/", FakeResponse::json(200, json::object()));
  b->send("sync_with_server");
  EXPECT_EQ(b->answer(20s), json::parse(R"({"ok":{"failed":0,"synced":5}})"));
  sent = fake.requests();
  // One request from the killed process and five from b. The killed item never left the queue, so
  // it is again the first one sent.
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[0].path, sent[1].path);
  EXPECT_EQ(sent[1].header("Idempotency-Key"), in_flight);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sync_queue"), "0");
}

// Plays the other process with a second descriptor on the lock file. A flock lock belongs to the
// open file, not the process, so it stands in the way of this process's own push as a foreign one
// would.
class PushBesideAnotherProcess : public SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    cashier_token("t");
    fake.on_prefix("POST", "/api/sync/", FakeResponse::json(200, json::object()));
    t.sql("INSERT INTO sync_queue (action, entity_type, entity_id, data, created_at) VALUES "
          "('create', 'stock_audit', 1, '{}', '2026-03-01T10:00:00+00:00')");
    // Another process's push on this database, as its lock shows it.
    std::string path = sync::push_lock_path(t.conn());
    other = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0) << path;
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  }
  void TearDown() override {
    // The time-out is set through a free function and outlives the test, so it is put back here
    // even after a failed assertion.
    sync::set_push_timeout(10s);
    // Closing the descriptor also gives up the lock.
    if (other >= 0) ::close(other);
  }
  int other = -1;
};

// The patience follows the request time-out, which is why a short one makes the first half quick
// and the long one set afterwards keeps the second push waiting.
TEST_F(PushBesideAnotherProcess, WaitsForItAndGivesUpOnOneThatNeverEnds) {
  // A whole batch's time-outs: 50 times 20 ms.
  sync::set_push_timeout(20ms);
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(t.fails("sync_with_server"), sync::kPushElsewhereText);
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 1s);
  EXPECT_TRUE(fake.requests().empty());
  // Once it has ended, the push goes.
  sync::set_push_timeout(10s);
  auto push = std::async(std::launch::async, [&] { return t.call("sync_with_server"); });
  // Still waiting after 300 ms, so the answer below comes from the unlock.
  EXPECT_EQ(push.wait_for(300ms), std::future_status::timeout);
  ::flock(other, LOCK_UN);
  EXPECT_EQ(push.get().text, R"({"failed":0,"synced":1})");
  EXPECT_EQ(fake.requests().size(), 1u);
}

// A stopped wait answers with zero counts and no error, and the item stays queued for a later
// push.
TEST_F(PushBesideAnotherProcess, AStopEndsTheWaitAndSendsNothing) {
  auto push = std::async(std::launch::async, [&] { return t.call("sync_with_server"); });
  EXPECT_EQ(push.wait_for(300ms), std::future_status::timeout);
  t.core().stop_sync();
  ASSERT_EQ(push.wait_for(5s), std::future_status::ready) << "the stop waited for the other process";
  EXPECT_EQ(push.get().text, R"({"failed":0,"synced":0})");
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_EQ(t.rows("SELECT COUNT(*) FROM sync_queue"), "1");
}

// The order of the cases matters: the first four need the lock still held through other, or no
// lock at all, and the last one lets it go for good.
TEST_F(PushBesideAnotherProcess, EachWayOfWaitingForTheTurnIsNamed) {
  using sync::PushTurnOutcome;
  const std::string path = sync::push_lock_path(t.conn());
  // A file cannot be created in a folder that does not exist.
  const std::string unwritable = (std::filesystem::path(path).parent_path() / "no-such-folder" / "pos.db-push").string();
  struct Case {
    const char* name;
    std::string path;
    bool other_lets_go;
    std::function<bool()> go_on;
    PushTurnOutcome outcome;
  } cases[] = {
      {"a database in memory", "", false, {}, PushTurnOutcome::WithoutLock},
      {"a lock file that cannot be made", unwritable, false, {}, PushTurnOutcome::WithoutLock},
      {"the other process keeps it past the patience", path, false, {}, PushTurnOutcome::BusyElsewhere},
      {"told to stop while the other pushes", path, false, [] { return false; }, PushTurnOutcome::Stopped},
      {"free once the other lets go", path, true, {}, PushTurnOutcome::Held},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.other_lets_go) ::flock(other, LOCK_UN);
    // turn is kept in scope so that the lock is still held when the check below asks for it.
    sync::PushTurnLock turn = sync::take_push_lock(c.path, 100ms, c.go_on);
    EXPECT_EQ(turn.outcome, c.outcome);
    if (c.outcome == PushTurnOutcome::Held) {
      // Held for this push: the other process now waits.
      EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    }
  }
}

}  // namespace
}  // namespace pos::test
