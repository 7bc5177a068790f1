#pragma once
// The sales commands that call the backend: order search with the lookup of an order only the
// backend knows, and the invoice of a local sale. Neither holds the DbState lock across a
// request.
#include <string>
#include <vector>

#include "json/parsers.hpp"
#include "json/records_sales.hpp"
#include "base/context.hpp"
#include "base/result.hpp"

namespace pos::sales {

Result<std::vector<Order>> search_orders(CommandContext& ctx, std::string query);
Result<PosInvoiceResponse> issue_pos_invoice(CommandContext& ctx, IssuePosInvoiceParams params);

}  // namespace pos::sales
