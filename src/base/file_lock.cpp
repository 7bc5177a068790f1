#include "base/file_lock.hpp"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace pos {

FileLock& FileLock::operator=(FileLock&& o) noexcept {
  if (this != &o) {
    release();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

FileLock::Try FileLock::try_lock() {
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return Try::Held;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? Try::Busy : Try::Failed;
  }
}

void FileLock::release() {
  if (fd_ < 0) return;
  // Let go before the close: a program started meanwhile may still share the descriptor.
  (void)::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace pos
