#pragma once
// The local rows of a product just created at the backend, so it can be sold and counted
// before the next catalog pull: one product, one variant under the product's own pid, and
// the variant's stock row.
#include <sqlite3.h>

#include "base/result.hpp"
#include "json/json_out.hpp"

namespace pos::online {

// Writes nothing when `created` has no non-empty text `pid`. All rows or none; runs on the
// caller's locked connection.
Result<void> store_quick_product(sqlite3* db, const json::Value& created);

}  // namespace pos::online
