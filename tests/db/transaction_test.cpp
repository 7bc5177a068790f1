// Two connections to one WAL database, as the till and a posctl beside it have.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "db/sqlite.hpp"
#include "temp_dir.hpp"

namespace pos::db {
namespace {

using namespace std::chrono_literals;

sqlite3* open(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr),
            SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  return db;
}

int64_t count(sqlite3* db) {
  auto st = Stmt::prepare(db, "SELECT COUNT(*) FROM t");
  EXPECT_TRUE(st.ok());
  EXPECT_TRUE(*st->step());
  return *st->i64(0);
}

// A transaction reads, another process writes meanwhile, then the transaction writes what it
// read: it must neither fail nor write on a stale read.
TEST(Transaction, WhatItReadStaysTrueWhileAnotherConnectionWrites) {
  test::TempDir dir;
  sqlite3* till = open(dir.path() / "pos.db");
  sqlite3* script = open(dir.path() / "pos.db");
  ASSERT_TRUE(exec_batch(till, "PRAGMA journal_mode=WAL; CREATE TABLE t (n INTEGER UNIQUE); INSERT INTO t VALUES (1);").ok());
  {
    auto tx = Transaction::begin(till);
    ASSERT_TRUE(tx.ok()) << tx.error();
    const int64_t next = count(till) + 1;
    auto other = std::async(std::launch::async, [&] { return exec(script, "INSERT INTO t VALUES (2)"); });
    // A write let through here would take the number the transaction is about to use.
    other.wait_for(300ms);
    auto st = Stmt::prepare(till, "INSERT INTO t VALUES (?1)");
    ASSERT_TRUE(st.ok());
    st->bind(1, next);
    auto wrote = st->exec();
    EXPECT_TRUE(wrote.ok()) << wrote.error();
    EXPECT_TRUE(tx->commit().ok());
    // The other connection waited for the commit, then found its number taken: its own refusal.
    auto theirs = other.get();
    EXPECT_FALSE(theirs.ok());
  }
  EXPECT_EQ(count(till), 2);
  close(script);
  close(till);
}

}  // namespace
}  // namespace pos::db
