/*
 * Wakes at a fixed interval and pushes queued rows only when some are waiting. A failed push is
 * logged and leaves the loop running, so a later pass can try again.
 */
#include "sync/background.hpp"

#include "base/log.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"
#include "json/json_out.hpp"
#include "sync/push.hpp"

namespace pos::sync {

namespace {

int64_t pending_count(DbState& state) {
  // The lock lasts only for the count and is free again before the push; a failed query counts as
  // nothing pending.
  auto g = state.lock();
  auto st = db::first_row(g.conn(), "SELECT COUNT(*) FROM sync_queue");
  if (!st) return 0;
  auto n = st->i64(0);
  return n ? *n : 0;
}

}  // namespace

void run_background_pass(DbState& state, const std::function<bool()>& keep_going) {
  int64_t count = pending_count(state);
  if (count <= 0) return;
  app_log().info("Background sync: {} items pending, starting sync...", count);
  auto result = process_sync_queue(state, keep_going);
  if (result) {
    app_log().info("Background sync finished: {}", json::to_text(*result));
  } else {
    app_log().warn("Background sync error: {}", result.error());
  }
}

void run_background_sync(DbState& state, const Sleeper& sleep, const std::function<bool()>& keep_going) {
  while (sleep(kBackgroundPeriod)) run_background_pass(state, keep_going);
}

}  // namespace pos::sync
