#pragma once
// The catalog pull: categories, products with their variants and stock rows, and customers
// from the backend into pos.db. Fetching holds no lock; applying holds the DbState lock and
// one transaction from start to end.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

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

// The whole pull, a token refresh before it included, gives up after this.
inline constexpr std::chrono::milliseconds kPullDeadline{60'000};
// Tests shorten the pull's deadline; the production value is kPullDeadline.
void set_pull_deadline(std::chrono::milliseconds deadline);

// What the fetching phase hands over (JSON arrays; elements as the backend sent them).
struct FetchedCatalog {
  nlohmann::json categories = nlohmann::json::array();
  nlohmann::json products = nlohmann::json::array();  // only those the page filter kept
  // The last page was short: the backend has listed every product. Only then is anything pruned.
  bool products_complete = false;
  nlohmann::json customers = nlohmann::json::array();
  // Why the lists are not all there: the products could not be had, or the backend did not
  // answer at all. The pull answers it after applying what arrived.
  std::optional<std::string> failure;
  // The backend gave no answer (time-out, refused, reset) or the pull's time ran out: the
  // lists after it were not asked for.
  bool unreachable = false;
};

// A list that cannot be had is empty (products: incomplete), with a log line, and its failure
// noted in `failure`.
FetchedCatalog fetch_catalog(DbState& state);

// Database errors end the pull with nothing of it written. Pruning needs a complete product
// list that is not empty: an empty one while the till holds products prunes nothing.
Result<CatalogPullResult> apply_catalog(DbState& state, const FetchedCatalog& fetched);

// Fetches, applies, and answers the fetch's failure when there was one.
Result<CatalogPullResult> pull_catalog_from_backend(DbState& state);

// Command.
Result<CatalogPullResult> pull_catalog(CommandContext& ctx);

// The page filter: drop-ship or legacy-prefix products without stock are left out.
bool page_filter_drops(const nlohmann::json& product);

}  // namespace sync
}  // namespace pos
