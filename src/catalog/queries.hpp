#pragma once
// Read-only commands over the local catalog: products, variants with their stock, search
// and categories.
#include <cstdint>
#include <string>

#include "json/json_out.hpp"
#include "json/records_catalog.hpp"
#include "base/context.hpp"
#include "base/result.hpp"

namespace pos::catalog {

Result<json::Raw> get_products(CommandContext& ctx);
Result<json::Raw> get_product_variants(CommandContext& ctx, int64_t product_id);
// The products whose texts hold the query as typed ("%" and "_" mean themselves); a query
// past db::kMaxSearchChars is refused.
Result<json::Raw> search_products(CommandContext& ctx, std::string query);
Result<json::Raw> get_categories(CommandContext& ctx);
Result<Product> get_product(CommandContext& ctx, std::string pid);

}  // namespace pos::catalog
