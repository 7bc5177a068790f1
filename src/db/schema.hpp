#pragma once
// The tables and indexes of pos.db and the steps that create and upgrade them. The schema
// only grows: tables are created if missing, later columns are added by alter statements
// whose failure on an existing column is ignored, nothing is ever dropped.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The index of the order search, brought up to date before each search: trigram indexes of
// the lines' and customers' texts, and the suffixes of each order's number, invoice number (kind 0) and
// total's text (kind 1), folded as LIKE folds, in search_suffixes; an order whose texts LIKE
// may read otherwise than their bytes has one row of kind 2 instead, a candidate of every
// search. Built whole in one transaction or not at all; an index that is not complete is
// dropped and built again, one that stands is merged when it has grown into many pieces.
void ensure_search_index(sqlite3* db);
// The suffixes [from, to) that begin with the text, so that their texts are those that
// LIKE '%text%' matches; none for a text that LIKE may read otherwise than its bytes.
struct SuffixRange {
  std::string from, to;
};
std::optional<SuffixRange> suffix_range(std::string_view text);
// Whether every part of that index stands, so that it can be trusted.
bool search_index_ready(sqlite3* db);
// Indexes the rows written since the index was last brought up to date (those above each
// table's mark, and the changes noted below it); false when that failed or a mark is
// missing, and the index then answers nothing.
bool catch_up_search_index(sqlite3* db);

// The count of orders rows, kept without a write per sale: built whole at start-up like the
// search index, and none while it does not stand whole.
void ensure_order_count(sqlite3* db);
std::optional<int64_t> kept_order_count(sqlite3* db);
// The number of orders rows: the kept count when it stands (moving its mark up now and then),
// else all of them counted, and kept again from there when its triggers stand. Run inside the
// transaction that adds the next order.
Result<int64_t> count_orders(sqlite3* db);

void ensure_returns_table(sqlite3* db);
void ensure_shift_tables(sqlite3* db);

// Eight digits that no customer's loyalty number holds yet.
Result<std::string> generate_loyalty_number(sqlite3* db);

// Customers planted by demonstration data; the start-up and the catalog pull remove them.
extern const char* const kDemoCustomerCondition;

// Removes the demonstration customers with their loyalty accounts; their orders stay, without
// a customer. Each step's failure is ignored.
void purge_demo_customers(sqlite3* db);

}  // namespace pos::db
