#pragma once
// The push's hold on its database against pushes from other processes (posctl beside the
// till): an advisory lock (base/file_lock.hpp) on a file beside pos.db for the whole push.
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/file_lock.hpp"
#include "base/result.hpp"

namespace pos::sync {

// Holds nothing for a database no other process can open, or one pushed without the lock.
using PushLock = FileLock;

// The file that stands for pushes on this database; empty for one kept in memory.
std::string push_lock_path(sqlite3* db);

// Waits while another process pushes, asking `go_on` between tries; none once it says no.
// A push held longer than `patience` fails with kPushElsewhereText. Where the file cannot be
// made, opened or locked, the push goes without it (logged).
Result<std::optional<PushLock>> take_push_lock(const std::string& path, std::chrono::milliseconds patience,
                                               const std::function<bool()>& go_on);

inline constexpr const char* kPushElsewhereText =
    "A várakozó tételeket most egy másik program küldi a szervernek; a következő küldés viszi a maradékot.";

}  // namespace pos::sync
