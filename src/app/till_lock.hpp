#pragma once
// One till per data folder. The window and the loopback host each hold an exclusive lock on
// the folder for as long as they run, taken before pos.db is opened, so that a second start
// on the same folder (a launcher clicked twice, an autostart beside a manual start) stops
// before it writes anything there. posctl works beside a till and takes none.
#include <filesystem>
#include <optional>

#include "base/file_lock.hpp"
#include "base/result.hpp"

namespace pos {

class TillLock {
 public:
  // Locks `data_dir` (the per-user data directory when none is given), made when missing as
  // the setup step makes it. A folder another till holds is refused with the Hungarian text
  // the host shows; a folder that cannot be locked at all is left to the setup step, which
  // says what is wrong with it.
  static Result<TillLock> take(std::optional<std::filesystem::path> data_dir = std::nullopt);

  TillLock(TillLock&&) noexcept = default;
  TillLock& operator=(TillLock&&) = delete;

  const std::filesystem::path& data_dir() const { return dir_; }

 private:
  TillLock(std::filesystem::path dir, FileLock lock) : dir_(std::move(dir)), lock_(std::move(lock)) {}
  std::filesystem::path dir_;
  FileLock lock_;
};

}  // namespace pos
