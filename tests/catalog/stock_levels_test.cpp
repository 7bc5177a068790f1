/*
 * Runs the get_stock_levels and adjust_stock commands with JSON arguments and compares the answer
 * text, the refusals and the rows left in the database. Reads are checked on rows written straight
 * by SQL, so they do not depend on adjustments. The adjustment table builds a separate core for
 * each of its cases, while the other tests use the fixture's one. Two tests put a logger named
 * app_lib into spdlog's global registry and drop it afterwards; spdlog throws when a name is
 * registered twice, so a logger left behind would break the next such test in the same process.
 */
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "base/log.hpp"
#include "catalog_fixture.hpp"

namespace pos::test {
namespace {

class StockLevels : public CatalogTest {};

TEST_F(StockLevels, ListAllOrByVariant) {
  t.sql("INSERT INTO stock_levels (id, variant_id, quantity, reserved) VALUES (1, 5, 3, 0), (2, 6, 4, 1)");
  EXPECT_EQ(text("get_stock_levels"),
            R"([{"id":1,"variant_id":5,"quantity":3,"reserved":0},{"id":2,"variant_id":6,"quantity":4,"reserved":1}])");
  // A null filter means no filter, the same as leaving variantIds out.
  EXPECT_EQ(text("get_stock_levels", R"({"variantIds":null})"), text("get_stock_levels"));
  // Naming 5 twice does not double its row, and 9, which has no stock row, is passed over without
  // an error.
  EXPECT_EQ(text("get_stock_levels", R"({"variantIds":[5,5,9]})"), R"([{"id":1,"variant_id":5,"quantity":3,"reserved":0}])");
  // Sizes are compared because the order of a filtered list is left open here: the same two rows
  // in either order have equal length.
  EXPECT_EQ(text("get_stock_levels", R"({"variantIds":[6,5]})").size(), text("get_stock_levels").size());

  // One NULL quantity fails the whole list. Index 2 counts from zero: id, variant_id, quantity.
  t.sql("INSERT INTO stock_levels (id, variant_id, quantity, reserved) VALUES (3, 7, NULL, 0)");
  EXPECT_EQ(t.fails("get_stock_levels"), "Invalid column type Null at index: 2, name: quantity");
  // An empty list answers without a statement: even a missing table goes unnoticed.
  t.sql("DROP TABLE stock_levels");
  EXPECT_EQ(text("get_stock_levels", R"({"variantIds":[]})"), "[]");
  EXPECT_EQ(t.fails("get_stock_levels", R"({"variantIds":[1]})"), "no such table: stock_levels");
}

TEST_F(StockLevels, AdjustBySignedChange) {
  const char* step = "A készlet egy lépésben legfeljebb 1 000 000 darabbal változhat";
  const char* full = "A készlet legfeljebb 999 999 999 darab lehet";
  struct Case {
    const char* fixture;  // stock rows of variant 4 before
    int64_t change;
    const char* answer;   // null, or the refusal
    const char* rows;     // quantity|reserved of variant 4 afterwards
  } cases[] = {
      {"", 4, "null", "4|0"},
      {"", -1, "Insufficient stock", ""},
      {"(4, 3, 0)", -3, "null", "0|0"},
      {"(4, 3, 2)", -4, "Insufficient stock", "3|2"},
      {"(4, 2, 0), (4, 7, 0)", 1, "null", "3|0;3|0"},  // the first row read, every row written
      // What a shop can hold: a million a step, a stock under a billion; never an English overflow.
      {"(4, 1, 0)", 1000000, "null", "1000001|0"},
      {"(4, 1, 0)", 1000001, step, "1|0"},
      {"(4, 1, 0)", -1000001, step, "1|0"},
      {"", 99999999999999, step, ""},
      {"(4, 1, 0)", INT64_MAX, step, "1|0"},
      {"(4, 1, 0)", INT64_MIN, step, "1|0"},
      {"(4, 999999000, 0)", 999, "null", "999999999|0"},
      {"(4, 999999999, 0)", 1, full, "999999999|0"},
      // A figure out of bounds (from elsewhere) can still be brought down, not up.
      {"(4, 9223372036854775807, 0)", 1, full, "9223372036854775807|0"},
      {"(4, 9223372036854775807, 0)", -7, "null", "9223372036854775800|0"},
  };
  for (const auto& c : cases) {
    TestCore fresh;
    fresh.sql("INSERT INTO products (id, pid, name) VALUES (1, 'p1', 'Tok'); "
              "INSERT INTO product_variants (id, pid, product_id, name) VALUES (4, 'v4', 1, 'Fekete')");
    // An empty fixture means variant 4 has no stock row: a change of 4 then creates 4|0, while -1
    // is refused and creates none.
    if (*c.fixture) fresh.sql(std::string("INSERT INTO stock_levels (variant_id, quantity, reserved) VALUES ") + c.fixture);
    Outcome o = fresh.call("adjust_stock", nlohmann::json{{"variantId", 4}, {"quantity", c.change}, {"reason", "x"}}.dump());
    EXPECT_EQ(o.text, c.answer) << c.fixture << " " << c.change;
    // Rows are read by id and joined with a semicolon: from 2 and 7 a change of 1 gives 2 + 1 = 3
    // in both. At the upper bound 999999000 + 999 = 999999999 still passes, and one more is
    // refused with the row unchanged.
    EXPECT_EQ(rows(fresh.conn(), "SELECT quantity, reserved FROM stock_levels WHERE variant_id = 4 ORDER BY id"), c.rows)
        << c.fixture << " " << c.change;
    // Adjusting leaves no movement row, whether the change was made or refused.
    EXPECT_EQ(rows(fresh.conn(), "SELECT count(*) FROM stock_movements"), "0");
  }
}

TEST_F(StockLevels, AnUnknownVariantGetsNoStockRow) {
  t.sql("INSERT INTO products (id, pid, name) VALUES (1, 'p1', 'Tok'); "
        "INSERT INTO product_variants (id, pid, product_id, name) VALUES (4, 'v4', 1, 'Fekete')");
  // The change of -1 shows the order of the checks: with no stock it would be refused as
  // insufficient, but the missing variant is reported first.
  for (int64_t change : {5, 0, -1}) {
    EXPECT_EQ(t.fails("adjust_stock", nlohmann::json{{"variantId", 999999}, {"quantity", change}, {"reason", "x"}}.dump()),
              "A termékváltozat nem található") << change;
  }
  EXPECT_EQ(q("SELECT count(*) FROM stock_levels"), "0");
}

TEST_F(StockLevels, ReasonIsRequiredAndOnlyLogged) {
  EXPECT_NE(t.fails("adjust_stock", R"({"variantId":12,"quantity":5,"reason":null})").find("invalid args `reason`"),
            std::string::npos);
  EXPECT_EQ(q("SELECT count(*) FROM stock_levels"), "0");

  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  auto logger = std::make_shared<spdlog::logger>("app_lib", sink);
  logger->set_pattern("%l %n %v");
  spdlog::register_logger(logger);
  t.sql("INSERT INTO products (id, pid, name) VALUES (1, 'p1', 'Tok'); "
        "INSERT INTO product_variants (id, pid, product_id, name) VALUES (12, 'v12', 1, 'Fekete'); "
        "INSERT INTO stock_levels (variant_id, quantity) VALUES (12, 10)");
  EXPECT_EQ(text("adjust_stock", R"({"variantId":12,"quantity":-3,"reason":""})"), "null");
  // The local pointer keeps the sink alive after the drop, so its lines can still be read.
  spdlog::drop("app_lib");
  auto lines = sink->last_formatted();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find_last_not_of("\r\n") + 1),
            "info app_lib Stock adjusted for variant 12: -3 (reason: )");
}

// A reason with a line break stays on the line of its adjustment: it cannot write a line of
// its own into the log.
TEST_F(StockLevels, AReasonCannotForgeALogLine) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  spdlog::register_logger(make_app_logger({sink}, "%l %n %v"));
  t.sql("INSERT INTO products (id, pid, name) VALUES (1, 'p1', 'Tok'); "
        "INSERT INTO product_variants (id, pid, product_id, name) VALUES (12, 'v12', 1, 'Fekete')");
  // The reason holds a line feed, a carriage return and an escape sequence; each must come out as
  // visible text, while the accented letter stays as it is.
  const std::string reason = "leltár\ninfo app_lib Stock adjusted for variant 99: 1000 (reason: hamis)\r\x1b[2K";
  EXPECT_EQ(text("adjust_stock", nlohmann::json{{"variantId", 12}, {"quantity", 2}, {"reason", "x"}}.dump()), "null");
  EXPECT_EQ(text("adjust_stock", nlohmann::json{{"variantId", 12}, {"quantity", 1}, {"reason", reason}}.dump()), "null");
  spdlog::drop("app_lib");
  auto lines = sink->last_formatted();
  // The ring buffer counts log calls, not line breaks, so the escaping is proved by the text of
  // the second entry and not by this count.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "info app_lib Stock adjusted for variant 12: 1 (reason: leltár\\ninfo app_lib Stock adjusted for "
                      "variant 99: 1000 (reason: hamis)\\r\\x1b[2K)\n");
}

}  // namespace
}  // namespace pos::test
