#pragma once
// Product rows as the backend hands them to the till: the one upsert of a product by its pid
// (the catalog pull, a product just created at the backend), and the one way products leave
// the local catalog (pruning, the demonstration and legacy drop-ship articles).
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace pos::catalog {

struct ProductRow {
  std::string_view pid, name, sku;
  double price = 0;
  std::optional<int64_t> category_id;
  std::string_view image_url;
  bool active = true;
  std::string_view barcode;  // empty: a product already here keeps the one scanned in
  std::string_view updated_at;
  // The backend's listing of the product carries its category and image; a product just
  // created there does not, and one already here keeps its own.
  bool listed = true;
};

// Inserts the product under its pid, or brings the one already here up to it (never a
// drop-ship article: those the till does not keep); answers its local id.
Result<int64_t> upsert_product(sqlite3* db, const ProductRow& row);

// The products for which the SQL condition `which` holds lose their variants and stock rows;
// those that no order line names are deleted, the others stay, inactive, so that the lines
// still name them. `which` is the caller's own text, never outside input. Each statement's
// failure is left as it is: the next one runs.
void remove_products(sqlite3* db, std::string_view which);

}  // namespace pos::catalog
