#pragma once
// One statement prepared, stepped and finalised straight on SQLite's C interface: the bare
// side that each command is measured against.
#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>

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

}  // namespace bench
