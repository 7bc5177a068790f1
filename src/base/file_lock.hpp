#pragma once
// An exclusive advisory lock (flock) on a descriptor the holder owns. The kernel lets go of it
// when its process ends however it ends, so a till or a push killed midway holds up no later
// one. flock, not fcntl: an fcntl lock belongs to the whole process, so two holders in one
// process would not exclude each other.
namespace pos {

class FileLock {
 public:
  enum class Try { Held, Busy, Failed };

  FileLock() = default;  // holds nothing
  explicit FileLock(int fd) : fd_(fd) {}  // owns `fd` from here on; locked by try_lock
  FileLock(FileLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  FileLock& operator=(FileLock&& o) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { release(); }

  // Locks without waiting: Busy while another holder has it; Failed (errno says why) where
  // the descriptor cannot be locked at all.
  Try try_lock();

 private:
  void release();
  int fd_ = -1;
};

}  // namespace pos
