#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/core.hpp"
#include "backend/backend.hpp"
#include "sync_fixture.hpp"
#include "temp_dir.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Time that moves only when the test says so. A sleeper wakes once the clock has passed its
// wake-up time, or with false once the clock stops.
class TestClock {
 public:
  bool sleep(std::chrono::milliseconds d) {
    std::unique_lock lk(mu_);
    const auto wake = now_ + d;
    asked_.push_back(d.count());
    cv_.notify_all();
    cv_.wait(lk, [&] { return stopped_ || now_ >= wake; });
    return !stopped_;
  }
  void advance(std::chrono::milliseconds d) {
    std::lock_guard lk(mu_);
    now_ += d;
    cv_.notify_all();
  }
  // Until the task has gone to sleep `n` times in all (so the passes before are done).
  bool wait_asleep(size_t n) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, 10s, [&] { return asked_.size() >= n; });
  }
  std::vector<int64_t> asked() {
    std::lock_guard lk(mu_);
    return asked_;
  }
  void stop() {
    std::lock_guard lk(mu_);
    stopped_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::chrono::milliseconds now_{0};
  std::vector<int64_t> asked_;
  bool stopped_ = false;
};

class BackgroundSync : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = Core::start({.data_dir = dir.path(),
                          .workers = 2,
                          .background_sync = true,
                          .sync_clock = [this](std::chrono::milliseconds d) { return clock.sleep(d); }});
    ASSERT_TRUE(c.ok()) << c.error();
    core = std::move(*c);
    sql("INSERT OR REPLACE INTO settings (key, value) VALUES ('pos_api_url', '" + fake.url() + "')");
  }
  void TearDown() override {
    clock.stop();
    core.reset();
  }
  void sql(const std::string& batch) {
    auto g = core->db().lock();
    ASSERT_TRUE(db::exec_batch(g.conn(), batch.c_str()).ok()) << batch;
  }
  void sign_in() {
    sql("INSERT OR REPLACE INTO settings (key, value) VALUES ('backend_token', 'bg-token'), "
        "('backend_token_expires', '" + std::to_string(db::unix_now() + 82'800) + "')");
  }
  void items(int n) {
    for (int i = 1; i <= n; ++i) {
      sql("INSERT INTO sync_queue (action, entity_type, entity_id, data, created_at) VALUES ('create', 'stock_audit', " +
          std::to_string(i) + ", '{}', '2026-03-01T10:00:00+00:00')");
    }
  }
  int64_t outbox() {
    auto g = core->db().lock();
    return std::stoll(rows(g.conn(), "SELECT COUNT(*) FROM sync_queue"));
  }

  FakeBackend fake;
  LogCapture log;
  TempDir dir;
  TestClock clock;
  std::unique_ptr<Core> core;
};

TEST_F(BackgroundSync, TheSetupStepStartsItAndTheFirstPushComesAfterThirtySeconds) {
  sign_in();
  fake.on_prefix("POST", "/api/sync/", FakeResponse::json(200, json::object()));
  items(3);
  ASSERT_TRUE(clock.wait_asleep(1));
  clock.advance(29s);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_EQ(outbox(), 3);

  clock.advance(1s);
  ASSERT_TRUE(clock.wait_asleep(2));
  EXPECT_EQ(fake.requests().size(), 3u);
  EXPECT_EQ(fake.requests()[0].header("Authorization"), "Bearer bg-token");
  EXPECT_EQ(outbox(), 0);
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 5u) << log.joined();
  EXPECT_EQ(lines.front(), "info Background sync: 3 items pending, starting sync...");
  EXPECT_EQ(lines.back(), R"(info Background sync finished: {"failed":0,"synced":3})");
}

TEST_F(BackgroundSync, AnEmptyOutboxOnlySleepsAndCountsEveryThirtySeconds) {
  // A saved interval is the settings page's own; the task keeps its period.
  sql("UPDATE settings SET value = '5' WHERE key = 'sync_interval'");
  for (size_t pass = 1; pass <= 3; ++pass) {
    ASSERT_TRUE(clock.wait_asleep(pass));
    clock.advance(30s);
  }
  ASSERT_TRUE(clock.wait_asleep(4));
  EXPECT_EQ(clock.asked(), (std::vector<int64_t>{30000, 30000, 30000, 30000}));
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_TRUE(log.lines().empty()) << log.joined();
}

TEST_F(BackgroundSync, APushFailureIsLoggedAndTheItemsWaitForTheNextPass) {
  items(2);
  ASSERT_TRUE(clock.wait_asleep(1));
  clock.advance(30s);
  ASSERT_TRUE(clock.wait_asleep(2));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "info Background sync: 2 items pending, starting sync...",
                             std::string("warning Background sync error: ") + backend::kNoDeviceSession,
                         }));
  EXPECT_EQ(outbox(), 2);

  // Items the backend refuses are counted in the logged result and stay.
  sign_in();
  fake.on_prefix("POST", "/api/sync/", FakeResponse::text(500, "down"));
  clock.advance(30s);
  ASSERT_TRUE(clock.wait_asleep(3));
  EXPECT_EQ(log.lines().back(), R"(info Background sync finished: {"failed":2,"synced":0})");
  EXPECT_EQ(outbox(), 2);
}

TEST_F(BackgroundSync, AfterAnOutageOnePassDrainsTheOutboxAndAFailingBatchWaitsForTheNextPeriod) {
  sign_in();
  fake.on_prefix("POST", "/api/sync/", FakeResponse::json(200, json::object()));
  // Item 130 (the third batch) is refused once the backend is back.
  fake.on("POST", "/api/sync/stock_audit/create/130", FakeResponse::text(503, "busy"));
  sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 520) "
      "INSERT INTO sync_queue (action, entity_type, entity_id, data, created_at) "
      "SELECT 'create', 'stock_audit', i, '{}', printf('2026-03-01T10:%02d:%02d+00:00', i / 60, i % 60) FROM n");
  ASSERT_TRUE(clock.wait_asleep(1));
  clock.advance(30s);
  ASSERT_TRUE(clock.wait_asleep(2));
  // Three batches went, the third whole though one of its items failed; then the period.
  EXPECT_EQ(fake.requests().size(), 150u);
  EXPECT_EQ(outbox(), 371);
  EXPECT_EQ(log.lines().back(), R"(info Background sync finished: {"failed":1,"synced":149})");

  fake.on("POST", "/api/sync/stock_audit/create/130", FakeResponse::json(200, json::object()));
  clock.advance(30s);
  ASSERT_TRUE(clock.wait_asleep(3));
  // Every item left went in the one pass, no sleep between its batches.
  EXPECT_EQ(outbox(), 0);
  EXPECT_EQ(fake.requests().size(), 150u + 371u);
  EXPECT_EQ(clock.asked(), (std::vector<int64_t>{30000, 30000, 30000}));
  EXPECT_EQ(log.lines().back(), R"(info Background sync finished: {"failed":0,"synced":371})");
}

TEST(BackgroundSyncLifetime, TheRealClockEndsWithTheCore) {
  TempDir dir;
  auto c = Core::start({.data_dir = dir.path(), .workers = 1});
  ASSERT_TRUE(c.ok()) << c.error();
  // The task holds the one fixed worker; commands still run beside it.
  EXPECT_TRUE((*c)->dispatcher().dispatch("get_pending_sync_count", json::object()).ok);
  auto started = std::chrono::steady_clock::now();
  c->reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

}  // namespace
}  // namespace pos::test
