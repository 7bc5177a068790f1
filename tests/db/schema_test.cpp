// The numbered upgrades: each runs once, in order, in a transaction of its own.
#include "db/schema.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "db/sqlite.hpp"
#include "plain_connection.hpp"
#include "temp_dir.hpp"

namespace pos {
namespace {

using db::add_column;
using db::run_sql;
using db::SchemaUpgrade;

// Rows joined by ";", columns by "|".
std::string rows(sqlite3* db, const std::string& sql) {
  std::string out;
  auto st = db::Stmt::prepare(db, sql);
  EXPECT_TRUE(st.ok()) << sql << ": " << (st ? "" : st.error());
  if (!st) return out;
  while (*st->step()) {
    if (!out.empty()) out += ';';
    for (int i = 0; i < sqlite3_column_count(st->raw()); ++i) {
      const unsigned char* v = sqlite3_column_text(st->raw(), i);
      out += (i ? "|" : "") + std::string(v ? reinterpret_cast<const char*>(v) : "NULL");
    }
  }
  return out;
}

class Upgrades : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = test::open_plain(dir_.path() / "pos.db");
    ASSERT_TRUE(db::exec_batch(db_, "PRAGMA journal_mode=WAL; CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1);").ok());
  }
  void TearDown() override { db::close(db_); }
  std::string tables() { return rows(db_, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"); }
  std::string version() { return rows(db_, "PRAGMA user_version"); }

  test::TempDir dir_;
  sqlite3* db_ = nullptr;
  // Three upgrades; the third reads what the second added.
  const std::vector<SchemaUpgrade> three_ = {
      {run_sql("CREATE TABLE IF NOT EXISTS log (n INTEGER)"), add_column("t", "b", "TEXT DEFAULT 'x'")},
      {add_column("t", "c", "INTEGER")},
      {run_sql("INSERT INTO log SELECT a FROM t WHERE b = 'x' AND c IS NULL")},
  };
};

TEST_F(Upgrades, EachRunsOnceInOrderAndASecondOpenRunsNothing) {
  auto ran = db::upgrade_schema(db_, three_);
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(*ran, 3u);
  EXPECT_EQ(version(), "3");
  EXPECT_EQ(rows(db_, "SELECT a, b, c FROM t"), "1|x|NULL");
  EXPECT_EQ(rows(db_, "SELECT n FROM log"), "1");

  std::vector<std::string> statements;
  sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, [](unsigned, void* out, void* st, void*) {
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(st));
    static_cast<std::vector<std::string>*>(out)->push_back(sql ? sql : "");
    sqlite3_free(sql);
    return 0;
  }, &statements);
  ran = db::upgrade_schema(db_, three_);
  sqlite3_trace_v2(db_, 0, nullptr, nullptr);
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(*ran, 0u);
  // Only the version is read: no write lock, no statement of an upgrade.
  EXPECT_EQ(statements, (std::vector<std::string>{"PRAGMA user_version"}));
  EXPECT_EQ(rows(db_, "SELECT n FROM log"), "1");
}

TEST_F(Upgrades, ADatabaseRunsOnlyTheUpgradesAboveItsVersion) {
  struct Case {
    int version;
    size_t ran;
    std::string after;  // user_version
  } cases[] = {
      {0, 3, "3"},
      {2, 1, "3"},  // at 2 the log and both columns are there: only the third runs
      {3, 0, "3"},
      {7, 0, "7"},  // made by a later till: left as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const auto file = dir_.path() / ("v" + std::to_string(c.version) + ".db");
    sqlite3* db = test::open_plain(file);
    const std::string setup = "CREATE TABLE t (a INTEGER, b TEXT DEFAULT 'x', c INTEGER); CREATE TABLE log (n INTEGER);"
                              "INSERT INTO t (a) VALUES (5); PRAGMA user_version = " + std::to_string(c.version);
    ASSERT_TRUE(db::exec_batch(db, setup.c_str()).ok());
    auto ran = db::upgrade_schema(db, three_);
    ASSERT_TRUE(ran.ok()) << ran.error();
    EXPECT_EQ(*ran, c.ran);
    EXPECT_EQ(rows(db, "PRAGMA user_version"), c.after);
    EXPECT_EQ(rows(db, "SELECT count(*) FROM log"), c.ran == 0 ? "0" : "1");
    db::close(db);
  }
}

// A column that a database has already, however its name is written, is not added again.
TEST_F(Upgrades, AColumnAlreadyThereIsKept) {
  ASSERT_TRUE(db::exec_batch(db_, "ALTER TABLE t ADD COLUMN B TEXT DEFAULT 'kept'").ok());
  ASSERT_TRUE(db::upgrade_schema(db_, three_).ok());
  EXPECT_EQ(rows(db_, "SELECT name FROM pragma_table_info('t')"), "a;B;c");
  EXPECT_EQ(rows(db_, "SELECT b FROM t"), "kept");
}

// The upgrade that fails is taken back whole and stops the rest; those before it stay.
TEST_F(Upgrades, AFailingUpgradeIsTakenBackAndStopsTheRest) {
  struct Case {
    const char* name;
    db::SchemaStep failing;
    std::string text;
  } cases[] = {
      {"a column of a missing table", add_column("nowhere", "x", "INTEGER"),
       "Az adatbázis 2. frissítése nem sikerült (új oszlop: nowhere.x): no such table: nowhere."},
      {"statements that cannot run", run_sql("CREATE TABLE t (z)"),
       "Az adatbázis 2. frissítése nem sikerült (új táblák): table t already exists."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db::close(db_);
    db_ = test::open_plain(dir_.path() / (std::string(c.name) + ".db"));
    ASSERT_TRUE(db::exec_batch(db_, "CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1);").ok());
    const std::vector<SchemaUpgrade> upgrades = {
        three_[0],
        {add_column("t", "c", "INTEGER"), run_sql("CREATE TABLE half (n)"), c.failing},
        three_[2],
    };
    auto ran = db::upgrade_schema(db_, upgrades);
    ASSERT_FALSE(ran.ok());
    EXPECT_EQ(ran.error(), c.text + " A pos.db a frissítés előtti állapotában maradt, a kassza nem indul el; "
                                    "értesítse a rendszergazdát.");
    EXPECT_EQ(version(), "1");
    EXPECT_EQ(tables(), "log;t");
    EXPECT_EQ(rows(db_, "SELECT group_concat(name) FROM pragma_table_info('t')"), "a,b");
    EXPECT_EQ(rows(db_, "SELECT count(*) FROM log"), "0");
    EXPECT_TRUE(sqlite3_get_autocommit(db_));
  }
}

// Two processes starting on one database at once (the till and posctl): each upgrade runs once.
TEST_F(Upgrades, TwoProcessesStartingAtOnceRunEachUpgradeOnce) {
  db::close(db_);
  db_ = nullptr;
  // The first makes a log; each later one writes its own number into it.
  std::vector<std::string> texts;
  for (int i = 2; i <= 40; ++i) texts.push_back("INSERT INTO log VALUES (" + std::to_string(i) + ")");
  std::vector<SchemaUpgrade> many = {{run_sql("CREATE TABLE log (n INTEGER)")}};
  for (const auto& text : texts) many.push_back({run_sql(text.c_str())});

  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int k = 0; k < 2; ++k) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(go[1]);
      char c;
      (void)!::read(go[0], &c, 1);
      sqlite3* db = test::open_plain(dir_.path() / "pos.db");
      auto ran = db::upgrade_schema(db, many);
      db::close(db);
      ::_exit(ran.ok() ? 0 : 1);
    }
    children.push_back(child);
  }
  ::close(go[0]);
  ::close(go[1]);  // both start at once
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  db_ = test::open_plain(dir_.path() / "pos.db");
  EXPECT_EQ(version(), "40");
  EXPECT_EQ(rows(db_, "SELECT count(*) || '|' || count(DISTINCT n) || '|' || min(n) || '|' || max(n) FROM log"), "39|39|2|40");
}

}  // namespace
}  // namespace pos
