#include "app/till_lock.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "app/paths.hpp"
#include "app/setup.hpp"
#include "base/log.hpp"

namespace pos {

Result<TillLock> TillLock::take(std::optional<std::filesystem::path> data_dir) {
  std::filesystem::path dir;
  if (data_dir) {
    dir = std::move(*data_dir);
  } else {
    auto d = app_data_dir();
    if (!d) return err("Failed to get app data dir: " + d.error());
    dir = std::move(*d);
  }
  make_data_folder(dir);
  // The folder itself is locked, so that the lock puts no file of its own there. Not
  // inherited by the programs the till starts (a PDF viewer may outlive it).
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return TillLock(std::move(dir), -1);
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return TillLock(std::move(dir), fd);
  const int e = errno;
  ::close(fd);
  if (e == EWOULDBLOCK) {
    return err("A kassza már fut ezzel az adatmappával (" + dir.string() +
               "): egy adatmappán egyszerre csak egy kassza futhat. Használja a már megnyitott kasszát, vagy "
               "zárja be, és indítsa újra.");
  }
  app_log().warn("The data folder {} cannot be locked: {}", dir.string(), std::strerror(e));
  return TillLock(std::move(dir), -1);
}

TillLock::TillLock(TillLock&& other) noexcept : dir_(std::move(other.dir_)), fd_(other.fd_) { other.fd_ = -1; }

TillLock::~TillLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace pos
