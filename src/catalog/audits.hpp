#pragma once
// Stock audits (stock-taking): opening with a snapshot of the countable products, counting,
// listing, deleting an open audit, and finalisation into stock with its outbox item.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/fields.hpp"
#include "json/json_out.hpp"
#include "json/records_catalog.hpp"
#include "base/context.hpp"
#include "base/result.hpp"

namespace pos::catalog {

// Outbox data of a finalised audit (entity type "stock_audit"); keys in byte order.
struct StockAuditSyncItem {
  std::optional<int64_t> counted_quantity;
  std::optional<int64_t> difference;
  int64_t expected_quantity = 0;
  int64_t product_id = 0;
  std::string product_name;
  // The colour counted, so that the backend can tell a product's colours apart; null for an
  // item counted on the product as a whole (and the SKU also for a variant without one).
  std::optional<std::string> sku;
  std::optional<int64_t> variant_id;

  // Read from the audit's item `i` and its variant `v`.
  static constexpr auto fields() {
    using I = StockAuditSyncItem;
    return std::tuple{
        Field{"counted_quantity", &I::counted_quantity, "i.counted_quantity"},
        Field{"difference", &I::difference, "i.difference"},
        Field{"expected_quantity", &I::expected_quantity, "i.expected_quantity"},
        Field{"product_id", &I::product_id, "i.product_id"},
        Field{"product_name", &I::product_name, "i.product_name"},
        Field{"sku", &I::sku, "v.sku"},
        Field{"variant_id", &I::variant_id, "i.variant_id"},
    };
  }
};

struct StockAuditSyncData {
  int64_t discrepancy_items = 0;
  std::string finished_at;
  std::vector<StockAuditSyncItem> items;
  std::string pid;
  std::string status;

  static constexpr auto fields() {
    using D = StockAuditSyncData;
    return std::tuple{Field{"discrepancy_items", &D::discrepancy_items}, Field{"finished_at", &D::finished_at},
                      Field{"items", &D::items}, Field{"pid", &D::pid}, Field{"status", &D::status}};
  }
};

inline constexpr std::string_view kAuditEntityType = "stock_audit";

// The audit with that pid and its items by product name; "Query returned no rows" when there
// is none. Runs on the caller's locked connection.
Result<StockAuditDetail> load_stock_audit(sqlite3* db, std::string_view audit_pid);

// All or nothing: the audit row, its items (one per line of the inventory list: each active
// variant of a countable product) and their count.
Result<StockAuditDetail> create_stock_audit(CommandContext& ctx, std::optional<std::string> notes);
Result<json::Raw> list_stock_audits(CommandContext& ctx);
Result<StockAuditDetail> get_stock_audit(CommandContext& ctx, std::string audit_pid);
// A note replaces the stored one (an empty text too); no note leaves it as it was. The count
// is for the named variant's item, or the product's first item when no variant is named.
Result<StockAuditItem> set_audit_item_count(CommandContext& ctx, std::string audit_pid, int64_t product_id,
                                            int64_t counted, std::optional<std::string> note,
                                            std::optional<int64_t> variant_id = std::nullopt);
Result<void> delete_stock_audit(CommandContext& ctx, std::string audit_pid);
// All or nothing: counted stock, "audit" movements, the status and the outbox item.
Result<StockAuditDetail> finalize_stock_audit(CommandContext& ctx, std::string audit_pid);

}  // namespace pos::catalog
