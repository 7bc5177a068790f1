#include "app/till_lock.hpp"

#include <fcntl.h>

#include <cerrno>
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
  if (fd < 0) return TillLock(std::move(dir), FileLock());
  FileLock lock(fd);
  const FileLock::Try got = lock.try_lock();
  if (got == FileLock::Try::Held) return TillLock(std::move(dir), std::move(lock));
  const int e = errno;
  if (got == FileLock::Try::Busy) {
    return err("A kassza már fut ezzel az adatmappával (" + dir.string() +
               "): egy adatmappán egyszerre csak egy kassza futhat. Használja a már megnyitott kasszát, vagy "
               "zárja be, és indítsa újra.");
  }
  app_log().warn("The data folder {} cannot be locked: {}", dir.string(), std::strerror(e));
  return TillLock(std::move(dir), FileLock());
}

}  // namespace pos
