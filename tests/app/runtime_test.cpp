/*
 * Fills the task pool with work that cannot finish and checks that later work still gets through.
 * Two tests drive the pool directly with promises and sleeps, and the last goes through a whole
 * core while a fake backend withholds its answers. Blocked tasks occupy their workers until the
 * test releases them, so the release must come before the pool can shrink or the replies can be
 * collected.
 */
#include "app/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "fake_backend.hpp"
#include "test_core.hpp"

namespace pos {
namespace {

using namespace std::chrono_literals;

// The condition is tried before the clock, so it runs at least once. It then repeats about every 5
// ms until it holds or the limit has passed.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(Runtime, BusyWorkersDoNotHoldUpTheNextTask) {
  Runtime rt(2, 50ms);
  std::promise<void> release;
  // Five tasks wait on one promise, which needs a shared future; each task holds its own copy.
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<int> blocked{0};
  for (int i = 0; i < 5; ++i) {
    rt.spawn([&, gate] {
      ++blocked;
      gate.wait();
    });
  }
  ASSERT_TRUE(eventually([&] { return blocked == 5; })) << "every blocked task got a worker";
  std::promise<void> ran;
  rt.spawn([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(2s), std::future_status::ready);
  // Five workers are still blocked and the sixth task needed another one.
  EXPECT_GE(rt.worker_count(), 6u);

  release.set_value();
  // The extra workers leave once idle; the fixed ones stay.
  EXPECT_TRUE(eventually([&] { return rt.worker_count() == 2; })) << rt.worker_count();
  std::promise<void> later;
  rt.spawn([&] { later.set_value(); });
  EXPECT_EQ(later.get_future().wait_for(2s), std::future_status::ready);
}

TEST(Runtime, ShutdownWaitsForRunningTasksOnEveryWorker) {
  std::atomic<int> finished{0};
  {
    Runtime rt(1);
    for (int i = 0; i < 4; ++i) {
      rt.spawn([&] {
        std::this_thread::sleep_for(100ms);
        ++finished;
      });
    }
    // The pause lets work begin; a task takes 100 ms, so a count of 4 right after shutdown means
    // it waited.
    std::this_thread::sleep_for(20ms);
    rt.shutdown();
    EXPECT_EQ(finished.load(), 4);
  }
  EXPECT_EQ(finished.load(), 4);
}

// More backend calls in flight than there are fixed workers: the database stays reachable.
TEST(Runtime, SlowBackendCallsDoNotStopOtherCommands) {
  test::TestCore t;  // four fixed workers
  test::FakeBackend fake;
  test::FakeResponse held = test::FakeResponse::json(404, {{"error", "nincs"}});
  held.wait_for_release = true;
  fake.on_prefix("GET", "/api/orders/", held);
  t.sql("INSERT OR REPLACE INTO settings (key, value) VALUES ('pos_api_url', '" + fake.url() +
        "'), ('backend_token', 'kassza-token'), ('backend_token_expires', '99999999999')");

  const int searches = 8;
  std::vector<std::promise<Outcome>> replies(searches);
  for (int i = 0; i < searches; ++i) {
    auto args = nlohmann::json::parse(R"({"query":"ORD-)" + std::to_string(i) + "\"}");
    ASSERT_TRUE(t.core().dispatcher().invoke("search_orders", args,
                                             [&, i](Outcome o) { replies[i].set_value(std::move(o)); }));
  }
  // Eight requests at the backend mean eight searches blocked at once, twice the fixed workers.
  ASSERT_TRUE(eventually([&] { return fake.requests().size() == searches; }));

  std::promise<Outcome> setting;
  ASSERT_TRUE(t.core().dispatcher().invoke("get_setting", nlohmann::json::parse(R"({"key":"tax_rate"})"),
                                           [&](Outcome o) { setting.set_value(std::move(o)); }));
  auto answer = setting.get_future();
  ASSERT_EQ(answer.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(answer.get().text, "\"27\"");

  fake.release();
  for (auto& r : replies) {
    Outcome o = r.get_future().get();
    EXPECT_TRUE(o.ok) << o.text;
    EXPECT_EQ(o.text, "[]");
  }
}

}  // namespace
}  // namespace pos
