#include "sync/push_lock.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/log.hpp"

namespace pos::sync {

using namespace std::chrono_literals;

std::string push_lock_path(sqlite3* db) {
  const char* file = sqlite3_db_filename(db, "main");
  if (!file || !*file) return {};
  return std::string(file) + "-push";
}

PushTurnLock take_push_lock(const std::string& path, std::chrono::milliseconds patience,
                            const std::function<bool()>& go_on) {
  if (path.empty()) return {PushTurnOutcome::WithoutLock, FileLock()};
  // A folder that cannot be written (the start-up warning says so) still delivers: the items'
  // stored keys keep a repeat from another process's push one item to the backend.
  auto without = [&](const char* step) {
    app_log().warn("Push lock {} cannot be {} ({}): pushing without it", path, step, std::strerror(errno));
    return PushTurnLock{PushTurnOutcome::WithoutLock, FileLock()};
  };
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // A lock file left by an earlier run serves even where it cannot be written.
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return without("opened");
  FileLock held(fd);
  const auto until = std::chrono::steady_clock::now() + patience;
  for (;;) {
    const FileLock::Try got = held.try_lock();
    if (got == FileLock::Try::Held) return {PushTurnOutcome::Held, std::move(held)};
    if (got == FileLock::Try::Failed) return without("locked");
    if (go_on && !go_on()) return {PushTurnOutcome::Stopped, FileLock()};
    if (std::chrono::steady_clock::now() >= until) return {PushTurnOutcome::BusyElsewhere, FileLock()};
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace pos::sync
