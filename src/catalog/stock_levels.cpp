#include "catalog/stock_levels.hpp"

#include "catalog/rows.hpp"
#include "catalog/stock.hpp"
#include "catalog/texts.hpp"
#include "db/sqlite.hpp"
#include "base/log.hpp"
#include "db/state.hpp"

namespace pos::catalog {

using db::Stmt;

Result<json::Raw> get_stock_levels(CommandContext& ctx, std::optional<std::vector<int64_t>> variant_ids) {
  if (variant_ids && variant_ids->empty()) return json::Raw{"[]"};
  std::string sql = "SELECT id, variant_id, quantity, reserved FROM stock_levels";
  if (variant_ids) {
    sql += " WHERE variant_id IN (";
    for (size_t i = 0; i < variant_ids->size(); ++i) sql += i ? ",?" : "?";
    sql += ")";
  }
  static SizeHint hint;
  auto g = ctx.db.lock();
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), sql));
  if (variant_ids) {
    for (size_t i = 0; i < variant_ids->size(); ++i) st.bind(static_cast<int>(i + 1), (*variant_ids)[i]);
  }
  return stream_rows<StockLevel>(st, read_stock_level, &hint);
}

Result<void> adjust_stock(CommandContext& ctx, int64_t variant_id, int64_t quantity, std::string reason) {
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  int64_t current = variant_stock_quantity(db, variant_id);
  int64_t next = 0;
  if (__builtin_add_overflow(current, quantity, &next)) {
    return err(quantity < 0 ? kInsufficientStock : kQuantityOverflow);
  }
  if (next < 0) return err(kInsufficientStock);

  POS_TRY(set_variant_stock(db, variant_id, next));
  app_log().info("Stock adjusted for variant {}: {} (reason: {})", variant_id, quantity, reason);
  return {};
}

}  // namespace pos::catalog
