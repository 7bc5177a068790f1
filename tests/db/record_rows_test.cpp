/*
 * Checks how one static list of fields drives a record's SQL: column names, numbered parameters,
 * binding and reading all follow the tuple that fields() returns. The fixture opens a new
 * in-memory database for each test. Records go in through placeholders and bind_fields and come
 * back through columns and read_fields, then are compared as JSON. The last two tests leave the
 * record aside and run returned_id and single_row, which both give kNoRows when a statement yields
 * no row.
 */
#include "db/record_rows.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "db/sqlite.hpp"
#include "json/json_out.hpp"
#include "json/rows.hpp"

namespace pos::db {
namespace {

// NULL becomes an empty optional before text() is asked. A failure of text() is passed on, which
// is how the Blob case below gets its message.
Result<std::optional<std::string>> upper_or_none(const Stmt& st, int col) {
  if (st.is_null(col)) return std::optional<std::string>{};
  POS_TRY_ASSIGN(std::string t, st.text(col));
  // toupper is undefined for negative values, and the bytes of a non-ASCII letter are negative
  // where char is signed, so each goes through unsigned char first.
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::optional<std::string>(std::move(t));
}

// One field of every kind a row reads, one with a column of another name and one with a read
// of its own.
struct Sample {
  int64_t id = 0;
  std::string name;
  double price = 0;
  bool active = false;
  std::optional<int64_t> parent;
  std::optional<double> discount;
  std::optional<std::string> note;
  std::optional<std::string> code;

  // The order here sets the order of the columns, of ?1 to ?8 and of the JSON keys. A third item
  // changes only the SQL side: name is selected as s.title. For code it is left empty, so the
  // column keeps its name while a reader can follow.
  static constexpr auto fields() {
    using S = Sample;
    return std::tuple{Field{"id", &S::id},
                      Field{"name", &S::name, "s.title"},
                      Field{"price", &S::price},
                      Field{"active", &S::active},
                      Field{"parent", &S::parent},
                      Field{"discount", &S::discount},
                      Field{"note", &S::note},
                      Field{"code", &S::code, {}, upper_or_none}};
  }
};

class RecordRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_TRUE(exec_batch(db_,
                           "CREATE TABLE samples (id INTEGER, title TEXT, price REAL, active INTEGER, parent INTEGER, "
                           "discount REAL, note TEXT, code TEXT)"));
  }
  void TearDown() override { close(db_); }

  Result<std::vector<Sample>> read_all() {
    // The alias s has to stay, since the list selects s.title.
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db_, "SELECT " + columns<Sample>() + " FROM samples s ORDER BY id"));
    return json::collect_rows<Sample>(st, read_fields<Sample>);
  }

  sqlite3* db_ = nullptr;
};

TEST_F(RecordRows, ColumnsAndParametersFollowTheList) {
  EXPECT_EQ(columns<Sample>(), "id, s.title, price, active, parent, discount, note, code");
  EXPECT_EQ(placeholders<Sample>(), "?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8");
}

TEST_F(RecordRows, BoundRecordReadsBackAndWritesInListOrder) {
  const Sample full{7, "Tok", 1990.5, true, 3, 0.25, "kék", "ab1"};
  const Sample empty{8, "Kábel", 500, false, {}, {}, {}, {}};
  for (const Sample& s : {full, empty}) {
    // The columns are written out because columns<Sample>() would give s.title, which an INSERT
    // column list does not accept. They must keep the order of the field list, which numbers the
    // parameters.
    auto st = Stmt::prepare(db_, "INSERT INTO samples (id, title, price, active, parent, discount, note, code) VALUES (" +
                                     placeholders<Sample>() + ")");
    ASSERT_TRUE(st) << st.error();
    bind_fields(*st, s);
    ASSERT_TRUE(st->exec()) << st.error();
  }
  auto rows = read_all();
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  // The code bound as ab1 comes back as AB1 because its reader runs on the way out.
  EXPECT_EQ(json::to_text(*rows),
            R"([{"id":7,"name":"Tok","price":1990.5,"active":true,"parent":3,"discount":0.25,"note":"kék","code":"AB1"},)"
            R"({"id":8,"name":"Kábel","price":500.0,"active":false,"parent":null,"discount":null,"note":null,"code":null}])");
}

TEST_F(RecordRows, FirstUnreadableColumnFailsTheRow) {
  // SQLite converts a value to the column's type where it can, so the bad values are ones it keeps
  // as given: 'x' stays text in a REAL column and 2.5 stays real in an INTEGER one. The index
  // counts from 0.
  struct Case {
    const char* row;
    const char* failure;
  } cases[] = {
      {"1, NULL, 1.0, 1, NULL, NULL, NULL, NULL", "Invalid column type Null at index: 1, name: title"},
      {"1, 'a', 'x', 1, NULL, NULL, NULL, NULL", "Invalid column type Text at index: 2, name: price"},
      {"1, 'a', 1.0, 1, 2.5, NULL, 5, NULL", "Invalid column type Real at index: 4, name: parent"},
      {"1, 'a', 1.0, 1, NULL, NULL, NULL, x'41'", "Invalid column type Blob at index: 7, name: code"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(exec(db_, "DELETE FROM samples"));
    ASSERT_TRUE(exec(db_, std::string("INSERT INTO samples VALUES (") + c.row + ")"));
    auto rows = read_all();
    ASSERT_FALSE(rows) << c.row;
    EXPECT_EQ(rows.error(), c.failure) << c.row;
  }
}

TEST_F(RecordRows, ReturnedIdRunsAgainAndNamesAMissingRow) {
  ASSERT_TRUE(exec(db_, "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT UNIQUE)"));
  auto st = Stmt::prepare(db_, "INSERT INTO items (name) VALUES (?1) ON CONFLICT(name) DO NOTHING RETURNING id");
  ASSERT_TRUE(st) << st.error();
  for (const char* name : {"a", "b"}) {
    // One statement serves all the runs with no reset here, so returned_id must leave it ready for
    // the next bind.
    st->bind(1, name);
    auto id = returned_id(*st);
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(*id, name[0] == 'a' ? 1 : 2);
  }
  // The name is taken, so DO NOTHING inserts nothing and RETURNING yields no row.
  st->bind(1, "a");
  auto again = returned_id(*st);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), kNoRows);
}

TEST_F(RecordRows, SingleRowReadsTheFirstRowOrFails) {
  ASSERT_TRUE(exec(db_, "INSERT INTO samples (id, title) VALUES (1, 'a'), (2, 'b')"));
  auto title = [](const Stmt& st) { return st.text(0); };
  // The value after the reader is bound to ?1: 2 finds b, and 3 below finds nothing.
  auto found = single_row(db_, "SELECT title FROM samples WHERE id = ?1", title, int64_t{2});
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, "b");
  auto none = single_row(db_, "SELECT title FROM samples WHERE id = ?1", title, int64_t{3});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), kNoRows);
}

}  // namespace
}  // namespace pos::db
