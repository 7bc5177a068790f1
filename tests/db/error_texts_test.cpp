// The database failures a cashier can act on reach the pages in Hungarian, saying what to do;
// SQLite's own words go to the log. Any other failure keeps SQLite's text.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>

#include "db/sqlite.hpp"
#include "temp_dir.hpp"

namespace pos {
namespace {

// The expected texts are compared whole, so any change of wording in the core has to be repeated
// here.
const std::string kFull =
    "Az adatbázis nem menthető: megtelt a lemez. Szabadítson fel helyet a gépen (például törölje a felesleges "
    "fájlokat), majd próbálja újra.";
const std::string kReadOnly =
    "Az adatbázis nem írható: az adatmappa vagy a pos.db csak olvasható. Kérje meg a rendszergazdát, hogy adjon "
    "írási jogot a mappára, majd indítsa újra a programot.";
const std::string kBusy =
    "Az adatbázist most egy másik művelet vagy program használja. Várjon néhány másodpercet, majd próbálja újra.";

// No busy timeout is set, so a write that meets another connection's lock fails at once instead of
// waiting. Extended result codes make SQLite report finer variants of an error, which still carry
// the primary code in their low byte.
sqlite3* open(const std::filesystem::path& file, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr), SQLITE_OK);
  sqlite3_extended_result_codes(db, 1);
  return db;
}

// One WAL database with a table, a connection that writes it, and maybe a second one.
struct Till {
  // Declared before the connections, so the folder is there when db opens, and it is destroyed
  // only after the destructor has closed both.
  test::TempDir dir;
  sqlite3* db = open(dir.path() / "pos.db");
  sqlite3* other = nullptr;
  Till() { EXPECT_TRUE(db::exec_batch(db, "PRAGMA journal_mode=WAL; CREATE TABLE t (v); INSERT INTO t VALUES (1);").ok()); }
  ~Till() {
    if (other) db::close(other);
    db::close(db);
  }
};

class ErrorTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    // Registered under the name "app_lib" so that what the database code logs there lands in the
    // ring buffer, which keeps the last 16 messages.
    auto logger = std::make_shared<spdlog::logger>("app_lib", sink_);
    logger->set_pattern("%l %v");
    spdlog::register_logger(logger);
  }
  // spdlog refuses to register a name twice, so the next test's SetUp would throw without this
  // drop.
  void TearDown() override { spdlog::drop("app_lib"); }
  std::string logged() {
    std::string all;
    for (const auto& l : sink_->last_formatted()) all += l;
    return all;
  }
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

TEST_F(ErrorTexts, WhatTheCashierCanActOnIsSaidInHungarianWithTheOriginalInTheLog) {
  struct Case {
    const char* name;
    // Sets up the failure and returns the connection that will meet it. A connection opened here
    // goes into till.other, so that Till closes it.
    sqlite3* (*fault)(Till&);  // the connection that then writes
    std::string text;
    const char* original;
  } cases[] = {
      {"full", [](Till& till) {
         // A database that may not grow stands for a full disk.
         EXPECT_TRUE(db::exec_batch(till.db, "PRAGMA max_page_count = 2").ok());
         // The limit cannot fall below the file's present size; the schema page and the table's
         // page already fill two, so the next page needed fails.
         return till.db;
       }, kFull, "database or disk is full"},
      {"opened read-only", [](Till& till) {
         return till.other = open(till.dir.path() / "pos.db", SQLITE_OPEN_READONLY);
       }, kReadOnly, "attempt to write a readonly database"},
      {"written by another", [](Till& till) {
         till.other = open(till.dir.path() / "pos.db");
         // Takes the write lock without writing anything and keeps it until this connection is
         // closed at the end of the case.
         EXPECT_TRUE(db::exec_batch(till.other, "BEGIN IMMEDIATE").ok());
         return till.db;
       }, kBusy, "database is locked"},
  };
  // A row of 100000 bytes cannot fit in the pages already there, so the "full" case has to grow
  // the file.
  const char* big = "INSERT INTO t VALUES (zeroblob(100000))";
  for (const auto& c : cases) {
    sink_->last_formatted();
    Till till;
    sqlite3* writer = c.fault(till);
    auto st = db::Stmt::prepare(writer, big);
    ASSERT_TRUE(st.ok()) << c.name << ": " << st.error();
    // Preparing succeeds in all three cases and the fault shows only on execution. The single
    // statement and the batch are separate routes and must give the same text.
    auto stepped = st->exec();
    ASSERT_FALSE(stepped.ok()) << c.name;
    EXPECT_EQ(stepped.error(), c.text) << c.name;
    auto batch = db::exec_batch(writer, big);
    ASSERT_FALSE(batch.ok()) << c.name;
    EXPECT_EQ(batch.error(), c.text) << c.name;
    EXPECT_NE(logged().find(c.original), std::string::npos) << c.name << ": " << logged();
  }
}

TEST_F(ErrorTexts, OtherFailuresKeepTheirText) {
  Till till;
  // The text reads like a disk failure, but RAISE(ABORT) fails with a constraint code, so it must
  // come through unchanged.
  ASSERT_TRUE(db::exec_batch(till.db, "CREATE TRIGGER refuse BEFORE INSERT ON t BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END").ok());
  auto st = db::Stmt::prepare(till.db, "INSERT INTO t VALUES (2)");
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(st->exec().error(), "disk I/O error");
  // With the trigger above and the prepare below, this covers errors from executing, from a batch
  // and from preparing.
  EXPECT_EQ(db::exec_batch(till.db, "INSERT INTO t (nope) VALUES (1)").error(), "table t has no column named nope");
  EXPECT_EQ(db::Stmt::prepare(till.db, "SELECT * FROM missing").error(), "no such table: missing");
  EXPECT_EQ(logged(), "");
}

}  // namespace
}  // namespace pos
