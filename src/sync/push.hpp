#pragma once
// The outbox push: sends the items of sync_queue to the backend, one request each, and
// removes every item the backend accepted.
#include <chrono>
#include <cstdint>
#include <functional>

#include "base/context.hpp"
#include "base/result.hpp"
#include "json/json_out.hpp"

namespace pos {

class DbState;

namespace sync {

struct SyncPushResult {
  int64_t synced = 0;
  int64_t failed = 0;
};

// Free-form object: keys in byte order.
void write(json::Out& o, const SyncPushResult& r);

// The oldest items, at most this many per push.
inline constexpr int kPushBatch = 50;

// One push of up to kPushBatch items. Takes the DbState lock itself (callers must not hold
// it). Pushes run one at a time: one that starts while another runs waits for it, so no item
// goes out twice at once. `keep_going`, when given, is asked before each item; once it says
// no, the items left are not tried and count nowhere.
Result<SyncPushResult> process_sync_queue(DbState& state, const std::function<bool()>& keep_going = {});

// Each item's request waits at most this long (10 s unless a test shortened it).
void set_push_timeout(std::chrono::milliseconds timeout);

// Command: one push.
Result<SyncPushResult> sync_with_server(CommandContext& ctx);

}  // namespace sync
}  // namespace pos
