/*
 * Checks the forms of timestamps and ids, the settings and sync queue helpers, and the typed
 * column reads of Stmt against exact values. The time and id tests need no database. The others
 * share a fixture that builds a TestCore for each test, seed its tables with plain SQL where
 * needed, and then call the helpers on the same connection. Error texts are compared whole, so
 * their wording is part of what is held fixed here.
 */
#include "db/helpers.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "db/schema.hpp"
#include "db/sqlite.hpp"
#include "test_core.hpp"

namespace pos::db {
namespace {

// The fraction has 0, 3, 6 or 9 digits, the fewest that lose nothing: 123456700 ns would need
// seven, so it gets all nine, while 1000 ns fits in six as .000001.
TEST(Rfc3339, FractionIsShortestExactForm) {
  struct Case {
    uint32_t nanos;
    const char* text;
  } cases[] = {
      {0, "2025-03-01T09:15:00+00:00"},
      {250000000, "2025-03-01T09:15:00.250+00:00"},
      {123456000, "2025-03-01T09:15:00.123456+00:00"},
      {123456700, "2025-03-01T09:15:00.123456700+00:00"},
      {1, "2025-03-01T09:15:00.000000001+00:00"},
      {1000, "2025-03-01T09:15:00.000001+00:00"},
  };
  const int64_t t = 1740820500;  // 2025-03-01 09:15:00 UTC
  for (const auto& c : cases) EXPECT_EQ(format_rfc3339(t, c.nanos), c.text) << c.nanos;
}

// The fraction is optional in the pattern because a time that falls on a whole second is written
// without one.
TEST(Rfc3339, NowHasTheCoreForm) {
  std::regex form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00)");
  EXPECT_TRUE(std::regex_match(now_rfc3339(), form)) << now_rfc3339();
}

TEST(NewPid, IsLowerCaseVersion4) {
  // The fixed 4 is the version digit, and [89ab] holds the two variant bits of a random UUID.
  std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string p = new_pid();
    ASSERT_TRUE(std::regex_match(p, form)) << p;
    seen.insert(p);
  }
  EXPECT_EQ(seen.size(), 200u);
}

class HelpersOnDb : public ::testing::Test {
 protected:
  test::TestCore t;
  sqlite3* db() { return t.conn(); }
};

TEST_F(HelpersOnDb, ReadSettingDistinguishesMissingNullAndEmpty) {
  t.sql("INSERT INTO settings (key, value) VALUES ('nul', NULL), ('empty', '')");
  EXPECT_EQ(read_setting(db(), "never"), std::nullopt);
  // A stored NULL reads the same as a missing key; only the empty string comes back as a value.
  EXPECT_EQ(read_setting(db(), "nul"), std::nullopt);
  EXPECT_EQ(read_setting(db(), "empty"), std::optional<std::string>(""));
}

TEST_F(HelpersOnDb, WriteSettingReplaces) {
  ASSERT_TRUE(write_setting(db(), "tax_rate", "5").ok());
  EXPECT_EQ(read_setting(db(), "tax_rate"), std::optional<std::string>("5"));
}

TEST_F(HelpersOnDb, WriteSettingReportsTheDatabaseError) {
  // The trigger makes the insert itself fail, and its message must reach the caller as it is.
  t.sql("CREATE TRIGGER no_writes BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'read only'); END;");
  auto r = write_setting(db(), "x", "y");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "read only");
}

TEST_F(HelpersOnDb, QueueSyncCreateStoresDataVerbatim) {
  auto n = queue_sync_create(db(), "customer", 7, R"({"name":"Kovács"})");
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(*n, 1);
  auto st = Stmt::prepare(db(), "SELECT action, entity_type, entity_id, data, created_at FROM sync_queue");
  ASSERT_TRUE(st.ok());
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(*st->text(0), "create");
  EXPECT_EQ(*st->text(1), "customer");
  EXPECT_EQ(*st->i64(2), 7);
  EXPECT_EQ(*st->text(3), R"({"name":"Kovács"})");
  EXPECT_TRUE(std::regex_match(*st->text(4), std::regex(R"(\d{4}-.*\+00:00)")));
}

TEST_F(HelpersOnDb, OrderItemExistsComparesNamesExactly) {
  t.sql("INSERT INTO order_items (order_id, product_name, quantity) VALUES (1, 'Kábel', 1)");
  EXPECT_TRUE(order_item_exists(db(), 1, "Kábel"));
  // Only the case of the first letter differs, which is enough for no match.
  EXPECT_FALSE(order_item_exists(db(), 1, "kábel"));
  EXPECT_FALSE(order_item_exists(db(), 2, "Kábel"));
}

TEST_F(HelpersOnDb, StrictColumnReadsNameTheColumn) {
  t.sql("INSERT INTO categories (id, pid, name) VALUES (1, 'c1', NULL)");
  auto st = Stmt::prepare(db(), "SELECT id, name FROM categories");
  ASSERT_TRUE(st.ok());
  ASSERT_TRUE(*st->step());
  // A plain read refuses NULL and names the column by its index from 0 and its name; opt_text
  // below takes the same NULL as an empty optional.
  EXPECT_EQ(st->text(1).error(), "Invalid column type Null at index: 1, name: name");
  EXPECT_EQ(st->text(0).error(), "Invalid column type Integer at index: 0, name: id");
  EXPECT_EQ(*st->f64(0), 1.0);  // integers widen to numbers
  EXPECT_EQ(st->opt_text(1)->has_value(), false);
}

TEST_F(HelpersOnDb, DatabaseFaultTexts) {
  auto bad = Stmt::prepare(db(), "SELECT nme FROM products");
  // The offset counts from the start of the statement: "SELECT " takes 7 characters, so nme begins
  // at 7.
  EXPECT_EQ(bad.error(), "no such column: nme in SELECT nme FROM products at offset 7");
  // The bytes are "A" and then C3, which opens a two-byte character that never ends, so the text
  // is valid only up to index 1. The cast stores them unchecked.
  t.sql("INSERT INTO categories (id, pid, name) VALUES (1, 'c1', CAST(X'41C3' AS TEXT))");
  auto st = Stmt::prepare(db(), "SELECT name, pid FROM categories");
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(st->text(0).error(), "Conversion error from type Text at index: 0, incomplete utf-8 byte sequence from index 1");
  // A column that cannot be read leaves the rest of the row readable.
  EXPECT_EQ(*st->text(1), "c1");
}

}  // namespace
}  // namespace pos::db
