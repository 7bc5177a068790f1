#pragma once
// The stock rules every writer of stock follows: one stock_levels row per variant (created
// by a count test and an insert, never a conflict clause: variant_id has no unique key), a
// product's stock held on its first variant (lowest id, active or not), and one
// stock_movements row per change. All run on the caller's locked connection.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "lib/result.hpp"

namespace pos::catalog {

inline constexpr std::string_view kMovementSale = "sale";
inline constexpr std::string_view kMovementReturn = "return";
inline constexpr std::string_view kMovementAdjustment = "adjustment";
inline constexpr std::string_view kMovementAudit = "audit";

Result<void> record_stock_movement(sqlite3* db, int64_t product_id, std::string_view movement_type,
                                   int64_t quantity_change, std::optional<std::string_view> reason);

Result<std::optional<int64_t>> first_variant_id(sqlite3* db, int64_t product_id);

// The first variant, created with a stock row of 0 when the product has none.
Result<int64_t> ensure_default_variant(sqlite3* db, int64_t product_id);

// Never fails: anything unreadable counts as 0.
int64_t product_stock_quantity(sqlite3* db, int64_t product_id);

// Absolute quantity, stored as given (negative included).
Result<void> set_product_stock(sqlite3* db, int64_t product_id, int64_t quantity);

}  // namespace pos::catalog
