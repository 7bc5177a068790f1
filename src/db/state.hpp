#pragma once
// DbState: the SQLite connection of the core that writes, behind the one shared lock, and the
// connections that only read, each behind a lock of its own.
// Not re-entrant: a holder that asks again (directly, or through the token provider or the
// outbox push, which lock for themselves) waits for ever. A holder of lock() that also reads
// through read() sees what is committed, not its own open transaction.
#include <sqlite3.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <utility>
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
    Guard(Guard&&) = default;
    ~Guard() {
      if (lock_.owns_lock()) unlock();
    }
    sqlite3* conn() const { return conn_; }
    void unlock() {
      lock_.unlock();
      if (pool_) pool_->released();
    }

   private:
    friend class DbState;
    Guard(std::unique_lock<std::mutex> lock, sqlite3* conn, DbState* pool)
        : lock_(std::move(lock)), conn_(conn), pool_(pool) {}
    std::unique_lock<std::mutex> lock_;
    sqlite3* conn_;
    DbState* pool_ = nullptr;  // a reader's: its release wakes a waiting read()
  };

  Guard lock() { return Guard(*this); }

  // A connection for commands that only read: with the write-ahead log a long read neither
  // waits for a write nor holds one up. Without readers it is the writer's lock.
  Guard read() {
    if (readers_.empty()) return lock();
    std::unique_lock<std::mutex> pool(pool_mu_);
    for (;;) {
      // Whichever reader is free first, so a short read does not queue behind a long one.
      for (auto& r : readers_) {
        std::unique_lock<std::mutex> l(r->mu, std::try_to_lock);
        if (l.owns_lock()) return Guard(std::move(l), r->conn, this);
      }
      free_cv_.wait(pool);
    }
  }

  // Only before any command runs; the caller keeps owning the connection.
  void add_reader(sqlite3* conn) { readers_.push_back(std::make_unique<Reader>(conn)); }

  // State that a layer above derives from the database and keeps for these connections (an
  // in-memory index, say): one of each type, made on first use, gone with the connections.
  template <class T>
  T& derived() {
    std::lock_guard<std::mutex> l(derived_mu_);
    for (const auto& [type, value] : derived_) {
      if (*type == typeid(T)) return *static_cast<T*>(value.get());
    }
    auto made = std::make_shared<T>();
    derived_.emplace_back(&typeid(T), made);
    return *made;
  }

  // The writer, then the readers: for setting something on every connection while no command runs.
  std::vector<sqlite3*> connections() const {
    std::vector<sqlite3*> all{conn_};
    for (const auto& r : readers_) all.push_back(r->conn);
    return all;
  }

 private:
  struct Reader {
    explicit Reader(sqlite3* c) : conn(c) {}
    std::mutex mu;
    sqlite3* conn;
  };
  std::mutex mu_;
  sqlite3* conn_;
  void released() {
    // Taken so that a read() between its last try and its wait cannot miss this.
    { std::lock_guard<std::mutex> l(pool_mu_); }
    free_cv_.notify_one();
  }
  std::vector<std::unique_ptr<Reader>> readers_;
  std::mutex derived_mu_;
  std::vector<std::pair<const std::type_info*, std::shared_ptr<void>>> derived_;
  std::mutex pool_mu_;
  std::condition_variable free_cv_;
};

}  // namespace pos
