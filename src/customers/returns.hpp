#pragma once
// Returns against past sales: recording a pending return, completing its refund (restock,
// order status, point deduction), the return list, and an order's returnable lines with the
// import of an order only the backend knows.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"
#include "json/json_out.hpp"
#include "json/records_customers.hpp"

namespace pos::customers {

// The refund's order status is "refunded" once the completed refunds come this close to the total.
inline constexpr double kRefundTolerance = 0.01;

// The "return" outbox item's data, keys in byte order. Only the item written when the
// return is recorded carries `reason` and `refund_method`.
struct ReturnSyncPayload {
  struct Recorded {
    std::string reason;
    std::string refund_method;
  };
  std::optional<std::string> order_pid;
  std::string pid;
  std::optional<std::string> product_name;
  int64_t quantity = 0;
  double refund_amount = 0;
  std::string status;
  std::optional<Recorded> recorded;
};
void write(json::Out& o, const ReturnSyncPayload& p);

// None when no order has that pid or number, or the order has no lines.
Result<std::optional<std::vector<ReturnableItem>>> load_returnable_order_items(sqlite3* db, const std::string& key);

Result<ReturnRecord> create_return(CommandContext& ctx, std::string order_pid, int64_t order_item_id,
                                   int64_t quantity, std::string reason, std::string refund_method);
Result<void> process_refund(CommandContext& ctx, std::string return_pid);
Result<json::Raw> get_returns(CommandContext& ctx);
Result<std::vector<ReturnableItem>> get_order_items(CommandContext& ctx, std::string order_pid);

}  // namespace pos::customers
