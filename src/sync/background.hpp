#pragma once
// The background sync task: every 30 seconds, when the outbox holds anything, one push.
#include <chrono>
#include <functional>

namespace pos {

class DbState;

namespace sync {

inline constexpr std::chrono::seconds kBackgroundPeriod{30};

// Waits the given time; false when the process is ending and the task should stop.
using Sleeper = std::function<bool(std::chrono::milliseconds)>;

// One pass: count the outbox rows and, when there are any, push and log the outcome.
void run_background_pass(DbState& state, const std::function<bool()>& keep_going = {});

// Sleep, pass, sleep, pass, ... until `sleep` says stop. The first pass comes after the first
// sleep, never at once.
void run_background_sync(DbState& state, const Sleeper& sleep, const std::function<bool()>& keep_going = {});

}  // namespace sync
}  // namespace pos
