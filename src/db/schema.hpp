#pragma once
// The tables and indexes of pos.db and the steps that create and upgrade them. The schema
// only grows: tables are created if missing, later columns are added by alter statements
// whose failure on an existing column is ignored, nothing is ever dropped.
#include <sqlite3.h>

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

void ensure_returns_table(sqlite3* db);
void ensure_shift_tables(sqlite3* db);

}  // namespace pos::db
