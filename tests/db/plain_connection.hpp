#pragma once
// A connection of the tests' own to a database file, opened as another process of the till's
// would open it: read-write, created when missing, waiting up to 5 s for another writer.
#include <sqlite3.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace pos::test {

inline sqlite3* open_plain(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr),
            SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  return db;
}

}  // namespace pos::test
