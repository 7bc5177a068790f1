// Statements kept per connection: a caller sees a fresh statement each time.
#include <gtest/gtest.h>

#include "db/sqlite.hpp"

namespace pos::db {
namespace {

class KeptStatements : public ::testing::Test {
 protected:
  sqlite3* db = nullptr;
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_TRUE(exec_batch(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT); INSERT INTO t (v) VALUES ('a'), ('b');").ok());
  }
  void TearDown() override { close(db); }
};

TEST_F(KeptStatements, ATextPreparedAgainIsResetWithNoBindings) {
  sqlite3_stmt* first = nullptr;
  {
    // The block ends this handle before the text is prepared again. While it was held, the second
    // prepare would get a statement of its own.
    auto st = Stmt::prepare(db, "SELECT ?1, (SELECT COUNT(*) FROM t)");
    ASSERT_TRUE(st.ok());
    st->bind(1, int64_t{5});
    ASSERT_TRUE(*st->step());  // left mid-way: the next use starts from the first row
    first = st->raw();
  }
  auto st = Stmt::prepare(db, "SELECT ?1, (SELECT COUNT(*) FROM t)");
  ASSERT_TRUE(st.ok());
  // The same pointer shows the statement was reused, and the NULL below shows that the 5 bound
  // earlier is gone.
  EXPECT_EQ(st->raw(), first);
  ASSERT_TRUE(*st->step());
  EXPECT_TRUE(st->is_null(0));
  EXPECT_EQ(*st->i64(1), 2);
}

// The outer query yields a, then b. The inner one starts at id 2 and yields b each time, giving
// ab; and bb;. On a shared statement the inner bind and steps would upset the outer loop.
TEST_F(KeptStatements, TheSameTextOpenTwiceAtOnceRunsAsTwoStatements) {
  const char* sql = "SELECT v FROM t WHERE id >= ?1 ORDER BY id";
  auto outer = Stmt::prepare(db, sql);
  ASSERT_TRUE(outer.ok());
  outer->bind(1, int64_t{1});
  std::string seen;
  while (*outer->step()) {
    auto inner = Stmt::prepare(db, sql);
    ASSERT_TRUE(inner.ok());
    EXPECT_NE(inner->raw(), outer->raw());
    inner->bind(1, int64_t{2});
    while (*inner->step()) seen += *outer->text(0) + *inner->text(0) + ";";
  }
  EXPECT_EQ(seen, "ab;bb;");
}

TEST_F(KeptStatements, AKeptStatementWhoseTableIsGoneFailsWithThePrepareText) {
  // Prepared and dropped at once, only so that the connection has it to keep.
  const char* sql = "SELECT v FROM t";
  { ASSERT_TRUE(Stmt::prepare(db, sql).ok()); }
  ASSERT_TRUE(exec_batch(db, "DROP TABLE t").ok());
  // A connection that never had the table supplies the expected text, so SQLite's wording is not
  // copied here.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &other), SQLITE_OK);
  auto fresh = Stmt::prepare(other, sql);
  ASSERT_FALSE(fresh.ok());
  close(other);

  auto kept = Stmt::prepare(db, sql);
  // The failure may show at prepare or only at the first step, when SQLite compiles the statement
  // again after the schema change. Either will do if the text is the same.
  std::string text = kept ? kept->step().error() : kept.error();
  EXPECT_EQ(text, fresh.error());
}

TEST_F(KeptStatements, ConstraintFailuresKeepTheirOwnText) {
  ASSERT_TRUE(exec_batch(db, "CREATE TABLE u (k TEXT UNIQUE)").ok());
  // Both passes use the same text and value, so the second insert breaks the UNIQUE rule.
  for (int i = 0; i < 2; ++i) {
    auto st = Stmt::prepare(db, "INSERT INTO u (k) VALUES (?1)");
    ASSERT_TRUE(st.ok());
    st->bind(1, "x");
    auto r = st->exec();
    if (i == 0) EXPECT_TRUE(r.ok());
    else EXPECT_EQ(r.error(), "UNIQUE constraint failed: u.k");
  }
}

TEST_F(KeptStatements, ManyTextsAndACloseWithAStatementStillOut) {
  for (int i = 0; i < 600; ++i) {
    auto st = Stmt::prepare(db, "SELECT " + std::to_string(i));
    ASSERT_TRUE(st.ok());
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(*st->i64(0), i);
  }
  auto out = Stmt::prepare(db, "SELECT v FROM t");
  ASSERT_TRUE(out.ok());
  close(db);
  // TearDown closes db again, so it must not still point at the closed connection.
  db = nullptr;
  // The statement still out lets its connection go when it ends.
}

}  // namespace
}  // namespace pos::db
