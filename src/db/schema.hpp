#pragma once
// The tables and indexes of pos.db and the numbered upgrades that bring an older one to them.
// The schema only grows: tables are created if missing, later columns come through an upgrade,
// nothing is ever dropped. `PRAGMA user_version` counts the upgrades a database has had.
#include <sqlite3.h>

#include <cstddef>
#include <vector>

#include "base/result.hpp"

namespace pos::db {

extern const char* const kBaseSchema;  // the 15 base tables, one batch
extern const char* const kIndexes;     // the 8 secondary indexes, one batch
// Indexes that keep the reads of the sales history flat as it grows, each one that a read
// uses (every sale writes to most of them); one batch after kIndexes, which also drops those
// no read uses any more.
extern const char* const kHistoryIndexes;

// The legacy drop-ship rule, evaluated by SQLite.
inline constexpr const char* kLegacyProductRule =
    "is_dropship = 1 OR sku LIKE 'FD-%' OR sku LIKE 'PT-%' OR sku LIKE 'TT-%'";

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
