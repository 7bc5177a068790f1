#pragma once
// Stock rows of variants, read and changed directly (no product, no movement).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json_out.hpp"
#include "base/context.hpp"
#include "base/result.hpp"

namespace pos::catalog {

// Every stock row, or those of the given variants; an empty list answers [] at once.
Result<json::Raw> get_stock_levels(CommandContext& ctx, std::optional<std::vector<int64_t>> variant_ids);
// Changes the variant's row by `quantity`, creating it for any id that has none.
Result<void> adjust_stock(CommandContext& ctx, int64_t variant_id, int64_t quantity, std::string reason);

}  // namespace pos::catalog
