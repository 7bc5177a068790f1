#pragma once
// The outbox push: sends the items of sync_queue to the backend, one request each, and
// removes every item the backend accepted.
#include <chrono>
#include <cstdint>
#include <functional>
#include <tuple>

#include "base/context.hpp"
#include "base/result.hpp"
#include "json/json_out.hpp"
#include "sync/push_lock.hpp"

namespace pos {

class DbState;

namespace sync {

struct SyncPushResult {
  int64_t synced = 0;
  int64_t failed = 0;

  // Keys in byte order, as the free-form objects are written.
  static constexpr auto fields() {
    return std::tuple{Field{"failed", &SyncPushResult::failed}, Field{"synced", &SyncPushResult::synced}};
  }
};

// The oldest items are read and sent this many at a time.
inline constexpr int kPushBatch = 50;

// One push: batch after batch of the oldest items until the outbox is empty, a batch has an
// item that failed, or the push is stopped. Takes the DbState lock itself (callers must not hold
// it). Pushes run one at a time: one asked for while another runs waits for that one and
// answers its outcome, so no item goes out twice at once; one asked for while another process
// pushes on the same database waits for it (kPushElsewhereText after a whole batch's
// time-outs) and then pushes what is left. Each request carries the item's "Idempotency-Key",
// the same on every attempt, whichever process sends it. The first request that gets no
// answer (time-out, refused, reset) ends the push; a 2xx that is not the backend's (an HTML
// page, a body that is not JSON) counts as failed; a delivered item that cannot be removed
// fails the push.
// `keep_going`, when given, is asked before each item and while a request runs; once it says
// no, the request under way is dropped and the items left are not tried and count nowhere.
Result<SyncPushResult> process_sync_queue(DbState& state, const std::function<bool()>& keep_going = {});

// For a process that is stopping: ends the push and the catalog pull under way on this
// database without waiting for the backend, and refuses later pushes with kStoppedText; what
// was not delivered stays queued.
void stop_sync(DbState& state);
bool sync_stopped(DbState& state);
inline constexpr const char* kStoppedText = "A program leáll: a várakozó tételek a következő indítás után mennek el.";

// Each item's request waits at most this long (10 s unless a test shortened it).
void set_push_timeout(std::chrono::milliseconds timeout);

// Command: one push, which empties the outbox when the backend takes every item.
Result<SyncPushResult> sync_with_server(CommandContext& ctx);

}  // namespace sync
}  // namespace pos
