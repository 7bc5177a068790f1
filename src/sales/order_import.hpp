#pragma once
// Copies an order that only the backend knows into the local tables, as a synced "web" sale
// without customer, product or variant. Runs on the caller's locked connection; never fails.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pos::sales {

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
ImportedOrder import_backend_order(sqlite3* db, const nlohmann::json& order, std::string_view fallback_key);

}  // namespace pos::sales
