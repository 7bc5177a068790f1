#pragma once
// The pieces shared by the derived state that start-up builds whole (the order search index,
// the order count): whether its objects all stand, and building them in one transaction.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "db/sqlite.hpp"

namespace pos::db {

// Whether every one of the named schema objects stands.
template <size_t A, size_t B>
bool all_present(sqlite3* db, const char* const (&tables)[A], const char* const (&triggers)[B]) {
  std::string sql = "SELECT COUNT(*) FROM sqlite_master WHERE name IN (''";
  for (const char* name : tables) sql += std::string(", '") + name + "'";
  for (const char* name : triggers) sql += std::string(", '") + name + "'";
  sql += ")";
  auto st = first_row(db, sql);
  if (!st) return false;
  auto n = st->i64(0);
  return n && *n == static_cast<int64_t>(A + B);
}

// Builds the objects whole in one transaction, first removing whatever stands of them.
template <size_t A, size_t B, class Fill>
void build_whole(sqlite3* db, const char* const (&tables)[A], const char* const (&triggers)[B], const char* sql,
                 Fill fill) {
  auto tx = Transaction::begin(db);
  if (!tx) return;
  for (const char* name : triggers) {
    if (!exec(db, std::string("DROP TRIGGER IF EXISTS ") + name)) return;
  }
  for (const char* name : tables) {
    if (!exec(db, std::string("DROP TABLE IF EXISTS ") + name)) return;
  }
  if (!exec_batch(db, sql)) return;
  if (!fill()) return;
  (void)tx->commit();
}

}  // namespace pos::db
