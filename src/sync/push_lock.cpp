#include "sync/push_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/log.hpp"

namespace pos::sync {

using namespace std::chrono_literals;

PushLock& PushLock::operator=(PushLock&& o) noexcept {
  if (this != &o) {
    release();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

PushLock::~PushLock() { release(); }

void PushLock::release() {
  if (fd_ < 0) return;
  // Let go before the close: a program started meanwhile may still share the descriptor.
  (void)::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

std::string push_lock_path(sqlite3* db) {
  const char* file = sqlite3_db_filename(db, "main");
  if (!file || !*file) return {};
  return std::string(file) + "-push";
}

Result<std::optional<PushLock>> take_push_lock(const std::string& path, std::chrono::milliseconds patience,
                                               const std::function<bool()>& go_on) {
  if (path.empty()) return std::optional<PushLock>(PushLock());
  // A folder that cannot be written (the start-up warning says so) still delivers: the items'
  // stored keys keep a repeat from another process's push one item to the backend.
  auto without = [&](const char* step) {
    app_log().warn("Push lock {} cannot be {} ({}): pushing without it", path, step, std::strerror(errno));
    return std::optional<PushLock>(PushLock());
  };
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // A lock file left by an earlier run serves even where it cannot be written.
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return without("opened");
  PushLock held(fd);
  // flock, not fcntl: an fcntl lock belongs to the whole process, so two cores of one process
  // on one database would not exclude each other.
  const auto until = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::optional<PushLock>(std::move(held));
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return without("locked");
    if (go_on && !go_on()) return std::optional<PushLock>();
    if (std::chrono::steady_clock::now() >= until) return err(kPushElsewhereText);
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace pos::sync
