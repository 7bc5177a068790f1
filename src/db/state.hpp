#pragma once
// DbState: the one SQLite connection of the core behind the one shared lock.
// Not re-entrant: a holder that asks again (directly, or through the token provider or the
// outbox push, which lock for themselves) waits for ever.
#include <sqlite3.h>

#include <mutex>

namespace pos {

class DbState {
 public:
  explicit DbState(sqlite3* conn) : conn_(conn) {}
  DbState(const DbState&) = delete;
  DbState& operator=(const DbState&) = delete;
  // The connection lives for the process; SQLite recovers the write-ahead log at the next open.
  ~DbState() = default;

  class Guard {
   public:
    explicit Guard(DbState& s) : lock_(s.mu_), conn_(s.conn_) {}
    sqlite3* conn() const { return conn_; }
    void unlock() { lock_.unlock(); }
    void relock() { lock_.lock(); }

   private:
    std::unique_lock<std::mutex> lock_;
    sqlite3* conn_;
  };

  Guard lock() { return Guard(*this); }

 private:
  std::mutex mu_;
  sqlite3* conn_;
};

}  // namespace pos
