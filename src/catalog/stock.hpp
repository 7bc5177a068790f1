#pragma once
// The stock rules every writer of stock follows: one stock_levels row per variant (created
// by a count test and an insert, never a conflict clause: variant_id has no unique key), a
// product's stock held on its first variant (lowest id, active or not), and one
// stock_movements row per change. All run on the caller's locked connection.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "json/records_catalog.hpp"
#include "db/sqlite.hpp"
#include "base/result.hpp"

namespace pos::catalog {

inline constexpr std::string_view kMovementSale = "sale";
inline constexpr std::string_view kMovementReturn = "return";
inline constexpr std::string_view kMovementAdjustment = "adjustment";
inline constexpr std::string_view kMovementAudit = "audit";

// What a shop can hold: a change of at most a million units a step, a stock under a billion.
inline constexpr int64_t kMaxStockStep = 1'000'000;
inline constexpr int64_t kStockLimit = 1'000'000'000;

// The stock that `change` leaves of `current`, or the refusal: a step beyond kMaxStockStep,
// a rise to kStockLimit or past it, or a stock below 0 (`not_enough`, the caller's own text).
// A fall is taken from any stock, so a figure out of bounds can still be brought down.
Result<int64_t> stock_after(int64_t current, int64_t change, const char* not_enough);

Result<void> record_stock_movement(sqlite3* db, int64_t product_id, std::string_view movement_type,
                                   int64_t quantity_change, std::optional<std::string_view> reason);

Result<std::optional<int64_t>> first_variant_id(sqlite3* db, int64_t product_id);
// Whether the variant exists and belongs to the product.
Result<bool> is_variant_of(sqlite3* db, int64_t variant_id, int64_t product_id);

// The first variant, created with a stock row of 0 when the product has none.
Result<int64_t> ensure_default_variant(sqlite3* db, int64_t product_id);

// Never fail: no row, a NULL or anything unreadable counts as 0. With duplicate rows the
// first one SQLite yields counts.
int64_t variant_stock_quantity(sqlite3* db, int64_t variant_id);
int64_t product_stock_quantity(sqlite3* db, int64_t product_id);

// Absolute quantity, stored as given (negative included): every row of the variant is
// updated, or one row inserted when it has none. A failing row test counts as "none".
Result<void> set_variant_stock(sqlite3* db, int64_t variant_id, int64_t quantity);
// The same on the product's first variant, made as the default variant when missing.
Result<void> set_product_stock(sqlite3* db, int64_t product_id, int64_t quantity);

}  // namespace pos::catalog
