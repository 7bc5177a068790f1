#pragma once
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

namespace pos::db {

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

}  // namespace pos::db
