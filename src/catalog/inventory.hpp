#pragma once
// The inventory list of the countable catalog, manual stock adjustment of a product, and the
// stock movement journal.
#include <cstdint>
#include <optional>
#include <string>

#include "json/json_out.hpp"
#include "base/context.hpp"
#include "base/result.hpp"

namespace pos::catalog {

Result<json::Raw> get_inventory(CommandContext& ctx);
// Answers the new stock of the variant named, or of the product's first variant when none is
// named; refuses to go below zero and to touch a product, or a variant of it, that does not
// exist. The stock and its movement (on the product) are written together or not at all.
Result<int64_t> adjust_inventory(CommandContext& ctx, int64_t product_id, int64_t quantity_change,
                                 std::optional<std::string> reason, std::optional<int64_t> variant_id = std::nullopt);
// Newest first; 100 when no limit is given, every movement for a negative one.
Result<json::Raw> list_stock_movements(CommandContext& ctx, std::optional<int64_t> product_id,
                                       std::optional<int64_t> limit);

}  // namespace pos::catalog
