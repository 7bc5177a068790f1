#pragma once
// The tables and indexes of pos.db and the numbered upgrades that bring an older one to them.
// The schema only grows: tables are created if missing, later columns come through an upgrade,
// nothing is ever dropped. `PRAGMA user_version` counts the upgrades a database has had.
#include <sqlite3.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace pos::db {

extern const char* const kBaseSchema;  // the 16 base tables, one batch
extern const char* const kIndexes;     // the 8 secondary indexes, one batch
// Indexes that keep the reads of the sales history flat as it grows, each one that a read
// uses (every sale writes to most of them); one batch after kIndexes, which also drops those
// no read uses any more.
extern const char* const kHistoryIndexes;

// Drop-ship articles of the earlier catalog carry these SKU prefixes. Their supplier holds and
// sends them, so the till keeps, counts and offers none of them: start-up removes them, the
// catalog pull skips them, and stock-taking and the restaurant's menu leave them out. Each
// prefix is written once, here: X(col, prefix) for each.
#define POS_EACH_LEGACY_SKU_PREFIX(X, col) X(col, "FD-") X(col, "PT-") X(col, "TT-")
#define POS_LEGACY_SKU_LIKE_OR(col, prefix) col " LIKE '" prefix "%' OR "
#define POS_LEGACY_SKU_ITEM(col, prefix) std::string_view{prefix},
// SQL: whether the text expression `col` starts with a legacy prefix (LIKE: ASCII case
// ignored; NULL stays NULL, so a nullable column is wrapped in COALESCE where NOT is taken).
#define POS_LEGACY_SKU(col) "(" POS_EACH_LEGACY_SKU_PREFIX(POS_LEGACY_SKU_LIKE_OR, col) "0)"
inline constexpr std::string_view kLegacySkuPrefixes[] = {POS_EACH_LEGACY_SKU_PREFIX(POS_LEGACY_SKU_ITEM, )};

// A legacy drop-ship product, evaluated by SQLite.
inline constexpr const char* kLegacyProductRule = "is_dropship = 1 OR " POS_LEGACY_SKU("sku");

// One step of an upgrade: a column added to a table that lacks it (a database may have it
// already, from a till before the upgrades were numbered), or statements run as they stand.
struct SchemaStep {
  const char* table;   // null: `sql` is a batch of statements
  const char* column;
  const char* sql;     // the column's declaration, or the batch
};
constexpr SchemaStep add_column(const char* table, const char* column, const char* declaration) {
  return {table, column, declaration};
}
constexpr SchemaStep run_sql(const char* statements) { return {nullptr, nullptr, statements}; }

using SchemaUpgrade = std::vector<SchemaStep>;

// The till's upgrades in order: the Nth brings a database from user_version N-1 to N.
const std::vector<SchemaUpgrade>& schema_upgrades();

// Runs the upgrades above the database's user_version, each once, in order, each in a
// transaction of its own that also sets the new user_version. The first that fails is rolled
// back and stops the rest: its text (Hungarian) names it and why; those before it stay. Answers
// how many ran; none, and no write, when the database is up to date or newer.
Result<size_t> upgrade_schema(sqlite3* db, const std::vector<SchemaUpgrade>& upgrades = schema_upgrades());

}  // namespace pos::db
