#pragma once
// The catalog pull: categories, products with their variants and stock rows, and customers
// from the backend into pos.db. Fetching holds no lock; applying holds the DbState lock and
// one transaction from start to end.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "base/context.hpp"
#include "base/result.hpp"
#include "json/records.hpp"

namespace pos {

class DbState;

namespace sync {

inline constexpr int64_t kProductPageSize = 1000;
// A backend that ignores the offset would otherwise page for ever.
inline constexpr int kMaxProductPages = 1000;

// What the fetching phase hands over (JSON arrays; elements as the backend sent them).
struct FetchedCatalog {
  nlohmann::json categories = nlohmann::json::array();
  nlohmann::json products = nlohmann::json::array();  // only those the page filter kept
  // The last page was short: the backend has listed every product. Only then is anything pruned.
  bool products_complete = false;
  nlohmann::json customers = nlohmann::json::array();
};

// Never fails: a list that cannot be had is empty (products: incomplete), with a log line.
FetchedCatalog fetch_catalog(DbState& state);

// Database errors end the pull with nothing of it written.
Result<CatalogPullResult> apply_catalog(DbState& state, const FetchedCatalog& fetched);

Result<CatalogPullResult> pull_catalog_from_backend(DbState& state);

// Command.
Result<CatalogPullResult> pull_catalog(CommandContext& ctx);

// The page filter: drop-ship or legacy-prefix products without stock are left out.
bool page_filter_drops(const nlohmann::json& product);

}  // namespace sync
}  // namespace pos
