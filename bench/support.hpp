#pragma once
// What the benchmark cases share: a till in a temporary data directory, and one statement
// prepared, stepped and finalised straight on SQLite's C interface, the bare side that each
// command is measured against.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core.hpp"
#include "db/state.hpp"

namespace bench {

struct Bare {
  sqlite3* db;
  sqlite3_stmt* st = nullptr;
  Bare(sqlite3* d, const std::string& sql) : db(d) {
    if (sqlite3_prepare_v2(d, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(d));
  }
  ~Bare() { sqlite3_finalize(st); }
  Bare(const Bare&) = delete;
  Bare& operator=(const Bare&) = delete;
  Bare& i(int k, int64_t v) { sqlite3_bind_int64(st, k, v); return *this; }
  Bare& d(int k, double v) { sqlite3_bind_double(st, k, v); return *this; }
  Bare& t(int k, const std::string& v) { sqlite3_bind_text(st, k, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); return *this; }
  Bare& null(int k) { sqlite3_bind_null(st, k); return *this; }
  bool row() {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    return false;
  }
  // To the end, then ready to run again.
  void run() {
    while (row()) {}
    sqlite3_reset(st);
  }
  // The first column of the first row, then ready to run again.
  int64_t id() {
    row();
    int64_t v = sqlite3_column_int64(st, 0);
    sqlite3_reset(st);
    return v;
  }
};

inline void exec(sqlite3* db, const std::string& sql) { Bare(db, sql).run(); }

// A core on a fresh data directory, without the background sync task; removed afterwards.
class Till {
 public:
  Till() {
    char tmpl[] = "/tmp/pos-bench-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    start();
  }
  // A core on the caller's data directory, which stays when the till goes.
  explicit Till(std::filesystem::path dir) : dir_(std::move(dir)), keep_(true) { start(); }
  ~Till() {
    core_.reset();
    if (keep_) return;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  Till(const Till&) = delete;
  Till& operator=(const Till&) = delete;
  // Closed and started again on the same data, as a till is every day.
  void restart() {
    core_.reset();
    auto c = pos::Core::start(pos::CoreOptions{.data_dir = dir_, .workers = 2, .background_sync = false});
    if (!c) throw std::runtime_error(c.error());
    core_ = std::move(*c);
  }
  pos::Outcome call(const char* name, const nlohmann::json& args) {
    pos::Outcome o = core_->dispatcher().dispatch(name, args);
    if (!o.ok) throw std::runtime_error(std::string(name) + ": " + o.text);
    return o;
  }
  void sql(const std::string& batch) {
    auto g = core_->db().lock();
    char* msg = nullptr;
    if (sqlite3_exec(g.conn(), batch.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
      std::string m = msg ? msg : "?";
      sqlite3_free(msg);
      throw std::runtime_error(m);
    }
  }
  pos::DbState& db() { return core_->db(); }

 private:
  void start() {
    auto c = pos::Core::start(pos::CoreOptions{.data_dir = dir_, .workers = 2, .background_sync = false});
    if (!c) throw std::runtime_error(c.error());
    core_ = std::move(*c);
  }
  std::filesystem::path dir_;
  bool keep_ = false;
  std::unique_ptr<pos::Core> core_;
};

}  // namespace bench
