#pragma once
// The push's hold on its database against pushes from other processes (posctl beside the
// till): an advisory lock (base/file_lock.hpp) on a file beside pos.db for the whole push.
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <string>

#include "base/file_lock.hpp"

namespace pos::sync {

// The file that stands for pushes on this database; empty for one kept in memory.
std::string push_lock_path(sqlite3* db);

// How a push came out of waiting for its turn.
enum class PushTurnOutcome {
  // The lock is held: no other process pushes until it is let go.
  Held,
  // No lock could be had here (a database in memory, a folder that cannot be written or
  // locked): the push goes without it, the items' stored keys keeping repeats harmless.
  WithoutLock,
  // The caller said to stop while another process still pushed: nothing is to be sent.
  Stopped,
  // Another process pushed for longer than the patience allowed (kPushElsewhereText).
  BusyElsewhere,
};

struct PushTurnLock {
  PushTurnOutcome outcome = PushTurnOutcome::Stopped;
  // Holds the lock while outcome is Held; holds nothing otherwise.
  FileLock lock;
};

// Waits while another process pushes, asking `go_on` between tries.
PushTurnLock take_push_lock(const std::string& path, std::chrono::milliseconds patience,
                            const std::function<bool()>& go_on);

inline constexpr const char* kPushElsewhereText =
    "A várakozó tételeket most egy másik program küldi a szervernek; a következő küldés viszi a maradékot.";

}  // namespace pos::sync
