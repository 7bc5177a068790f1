// The core's connections to one WAL database: the writer, its readers, and another process's
// writer (posctl beside the till).
#include "db/state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "db/sqlite.hpp"
#include "plain_connection.hpp"
#include "temp_dir.hpp"

namespace pos {
namespace {

using namespace std::chrono_literals;

int64_t count(sqlite3* db) {
  auto st = db::Stmt::prepare(db, "SELECT COUNT(*) FROM t");
  EXPECT_TRUE(st.ok());
  EXPECT_TRUE(*st->step());
  return *st->i64(0);
}

// A writer and one reader on one WAL database, as the core has them.
class Readers : public ::testing::Test {
 protected:
  void SetUp() override {
    writer_ = test::open_plain(dir_.path() / "pos.db");
    ASSERT_TRUE(db::exec_batch(writer_, "PRAGMA journal_mode=WAL; CREATE TABLE t (v); INSERT INTO t VALUES (1);").ok());
    reader_ = test::open_plain(dir_.path() / "pos.db");
    state_ = std::make_unique<DbState>(writer_);
    state_->add_reader(reader_);
  }
  void TearDown() override {
    db::close(reader_);
    db::close(writer_);
  }
  test::TempDir dir_;
  sqlite3* writer_ = nullptr;
  sqlite3* reader_ = nullptr;
  std::unique_ptr<DbState> state_;
};

TEST_F(Readers, ReadRunsWhileTheWriterHoldsItsLockAndSeesWhatIsCommitted) {
  DbState& state = *state_;
  auto w = state.lock();
  ASSERT_TRUE(db::exec_batch(w.conn(), "BEGIN; INSERT INTO t VALUES (2);").ok());
  auto seen = std::async(std::launch::async, [&] {
    auto r = state.read();
    EXPECT_NE(r.conn(), writer_);
    return count(r.conn());
  });
  ASSERT_EQ(seen.wait_for(5s), std::future_status::ready) << "the read waited for the writer's lock";
  EXPECT_EQ(seen.get(), 1);
  ASSERT_TRUE(db::exec_batch(w.conn(), "COMMIT;").ok());
  w.unlock();
  EXPECT_EQ(count(state.read().conn()), 2);
}

TEST_F(Readers, ABusyReaderIsNeverHandedOutTwice) {
  auto first = state_->read();
  auto second = std::async(std::launch::async, [&] { return state_->read().conn(); });
  EXPECT_EQ(second.wait_for(200ms), std::future_status::timeout) << "two holders shared one reader";
  first.unlock();
  ASSERT_EQ(second.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(second.get(), reader_);
}

TEST_F(Readers, AWaitingReadTakesWhicheverReaderIsFreedFirst) {
  sqlite3* second_reader = test::open_plain(dir_.path() / "pos.db");
  state_->add_reader(second_reader);
  auto a = state_->read();
  auto b = state_->read();
  EXPECT_NE(a.conn(), b.conn());
  auto waiting = std::async(std::launch::async, [&] { return state_->read().conn(); });
  EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
  sqlite3* freed = b.conn();
  b.unlock();  // the second of the two, while the first stays busy
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready) << "the read waited for a reader still in use";
  EXPECT_EQ(waiting.get(), freed);
  a.unlock();
  db::close(second_reader);
}

TEST(NoReaders, ReadIsTheWritersLock) {
  test::TempDir dir;
  sqlite3* writer = test::open_plain(dir.path() / "pos.db");
  DbState state(writer);
  {
    auto w = state.lock();
    auto r = std::async(std::launch::async, [&] { return state.read().conn(); });
    EXPECT_EQ(r.wait_for(200ms), std::future_status::timeout);
    w.unlock();
    ASSERT_EQ(r.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(r.get(), writer);
  }
  db::close(writer);
}

// A transaction reads, another process writes meanwhile, then the transaction writes what it
// read: it must neither fail nor write on a stale read.
TEST(Transaction, WhatItReadStaysTrueWhileAnotherConnectionWrites) {
  test::TempDir dir;
  sqlite3* till = test::open_plain(dir.path() / "pos.db");
  sqlite3* script = test::open_plain(dir.path() / "pos.db");
  ASSERT_TRUE(db::exec_batch(till, "PRAGMA journal_mode=WAL; CREATE TABLE t (n INTEGER UNIQUE); INSERT INTO t VALUES (1);").ok());
  {
    auto tx = db::Transaction::begin(till);
    ASSERT_TRUE(tx.ok()) << tx.error();
    const int64_t next = count(till) + 1;
    auto other = std::async(std::launch::async, [&] { return db::exec(script, "INSERT INTO t VALUES (2)"); });
    // A write let through here would take the number the transaction is about to use.
    other.wait_for(300ms);
    auto st = db::Stmt::prepare(till, "INSERT INTO t VALUES (?1)");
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
  db::close(script);
  db::close(till);
}

}  // namespace
}  // namespace pos
