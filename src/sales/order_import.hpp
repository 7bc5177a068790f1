#pragma once
// An order that only the backend knows: fetched by its key, then copied into the local
// tables as a synced "web" sale without customer, product or variant. The order search and
// the returnable lines both go through these two.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace pos {
class DbState;
}

namespace pos::sales {

// GET /api/orders/{key} with the cashier's token (refreshed when due), the whole of it within
// backend::read_timeout(). None when there is nothing to import: no token, no connection, an
// answer outside 2xx or one that is not JSON. Fails when the backend took the request and did
// not answer in time, or the till is stopping. Takes no lock; the caller must hold none.
Result<std::optional<nlohmann::json>> fetch_backend_order(DbState& state, std::string_view key);

struct ImportedOrderLine {
  std::string product_name;
  int64_t quantity = 1;
  double unit_price = 0;
  double total_price = 0;
};

struct ImportedOrder {
  // Local id of the order created, or of the local order with the same pid; 0 otherwise.
  int64_t order_id = 0;
  std::string pid;
  std::string order_number;
  std::string status;
  double subtotal = 0;
  double tax_amount = 0;
  double total = 0;
  std::string created_at;
  // Every line of the backend order, stored or not.
  std::vector<ImportedOrderLine> lines;
};

// `fallback_key` is the key the order was fetched by; it stands in for a missing pid or number.
// Runs on the caller's locked connection; never fails.
ImportedOrder import_backend_order(sqlite3* db, const nlohmann::json& order, std::string_view fallback_key);

}  // namespace pos::sales
