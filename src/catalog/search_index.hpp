#pragma once
// The product search's in-memory index: every active product's searched texts (name, SKU,
// barcode, its variants' SKUs, names and barcodes) as LIKE reads them, for each trigram the
// products whose texts hold it, which narrow the candidates, and its answer row as the strict
// reads write it, in the answer's order. Where a product's texts and the query are plain text
// a candidate is decided by the query's bytes, which is LIKE's own match there; any other by
// SQLite's own LIKE (sqlite3_strlike), as the full scan decides.
//
// The index stands for one state of the catalog: triggers count every change of a product or
// of a variant's searched texts in `catalog_version`, and a search whose count differs
// from the index's answers by the full scan; the next one on that state builds the index anew.
// A process that searches once (a posctl call) so never pays for building it.
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

#include "catalog/rows.hpp"
#include "db/state.hpp"
#include "json/json_out.hpp"

namespace pos::catalog {

// At start-up: the change count and its triggers, made afresh (with a new epoch, so no index
// built before stands for the new count) when any of them is missing.
void ensure_product_search(sqlite3* db);

// The answer of `search_products` for the LIKE pattern (db::contains_pattern) from the index kept
// for `state`, read through `reader`; none where the full scan must answer: the count or its
// triggers missing, the index behind the catalog, the pattern past LIKE's limit, or a
// matching product whose row the strict reads refuse (the full scan words the failure).
std::optional<json::Raw> search_indexed(DbState& state, sqlite3* reader, std::string_view query,
                                        const std::string& pattern, SizeHint* hint);

}  // namespace pos::catalog
