#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>

#include "base/result.hpp"

namespace pos::db {

// The count of orders rows, kept without a write per sale: built whole at start-up like the
// search index, and none while it does not stand whole.
void ensure_order_count(sqlite3* db);
std::optional<int64_t> kept_order_count(sqlite3* db);
// The number of orders rows: the kept count when it stands (moving its mark up now and then),
// else all of them counted, and kept again from there when its triggers stand. Run inside the
// transaction that adds the next order.
Result<int64_t> count_orders(sqlite3* db);

}  // namespace pos::db
