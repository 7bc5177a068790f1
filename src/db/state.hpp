#pragma once
// DbState: the SQLite connection of the core that writes, behind the one shared lock, and the
// connections that only read, each behind a lock of its own.
// Not re-entrant: a holder that asks again (directly, or through the token provider or the
// outbox push, which lock for themselves) waits for ever. A holder of lock() that also reads
// through read() sees what is committed, not its own open transaction.
#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace pos {

class DbState {
 public:
  explicit DbState(sqlite3* conn) : conn_(conn) {}
  DbState(const DbState&) = delete;
  DbState& operator=(const DbState&) = delete;
  // The connections live for the process; SQLite recovers the write-ahead log at the next open.
  ~DbState() = default;

  class Guard {
   public:
    explicit Guard(DbState& s) : lock_(s.mu_), conn_(s.conn_) {}
    sqlite3* conn() const { return conn_; }
    void unlock() { lock_.unlock(); }
    void relock() { lock_.lock(); }

   private:
    friend class DbState;
    Guard(std::unique_lock<std::mutex> lock, sqlite3* conn) : lock_(std::move(lock)), conn_(conn) {}
    std::unique_lock<std::mutex> lock_;
    sqlite3* conn_;
  };

  Guard lock() { return Guard(*this); }

  // A connection for commands that only read: with the write-ahead log a long read neither
  // waits for a write nor holds one up. Without readers it is the writer's lock.
  Guard read() {
    if (readers_.empty()) return lock();
    const size_t n = readers_.size();
    const size_t first = next_.fetch_add(1, std::memory_order_relaxed) % n;
    for (size_t k = 0; k < n; ++k) {
      Reader& r = *readers_[(first + k) % n];
      std::unique_lock<std::mutex> l(r.mu, std::try_to_lock);
      if (l.owns_lock()) return Guard(std::move(l), r.conn);
    }
    // Every reader is busy: wait for one, in turn.
    Reader& r = *readers_[first];
    return Guard(std::unique_lock<std::mutex>(r.mu), r.conn);
  }

  // Only before any command runs; the caller keeps owning the connection.
  void add_reader(sqlite3* conn) { readers_.push_back(std::make_unique<Reader>(conn)); }

 private:
  struct Reader {
    explicit Reader(sqlite3* c) : conn(c) {}
    std::mutex mu;
    sqlite3* conn;
  };
  std::mutex mu_;
  sqlite3* conn_;
  std::vector<std::unique_ptr<Reader>> readers_;
  std::atomic<size_t> next_{0};
};

}  // namespace pos
