/*
 * Reads stock rows out as JSON and applies a relative change to one variant's stock, both under
 * the connection lock, which adjust_stock holds from reading the old figure to writing the new
 * one.
 */
#include "catalog/stock_levels.hpp"

#include "catalog/rows.hpp"
#include "catalog/stock.hpp"
#include "catalog/texts.hpp"
#include "db/record_rows.hpp"
#include "db/sqlite.hpp"
#include "base/log.hpp"
#include "db/state.hpp"

namespace pos::catalog {

using db::Stmt;

Result<json::Raw> get_stock_levels(CommandContext& ctx, std::optional<std::vector<int64_t>> variant_ids) {
  if (variant_ids && variant_ids->empty()) return json::Raw{"[]"};
  std::string sql = "SELECT " + db::columns<StockLevel>() + " FROM stock_levels";
  if (variant_ids) {
    sql += " WHERE variant_id IN (";
    // One placeholder for each id, so three ids give "?,?,?"; the values themselves are bound
    // below, numbered from 1.
    for (size_t i = 0; i < variant_ids->size(); ++i) sql += i ? ",?" : "?";
    sql += ")";
  }
  static SizeHint hint;
  auto g = ctx.db.lock();
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), sql));
  if (variant_ids) {
    for (size_t i = 0; i < variant_ids->size(); ++i) st.bind(static_cast<int>(i + 1), (*variant_ids)[i]);
  }
  return stream_rows<StockLevel>(st, db::read_fields<StockLevel>, &hint);
}

Result<void> adjust_stock(CommandContext& ctx, int64_t variant_id, int64_t quantity, std::string reason) {
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  // A stock row for an id no variant has would be stock nothing can sell or count.
  POS_TRY_ASSIGN(bool known, db::has_row(db, "SELECT 1 FROM product_variants WHERE id = ?1", variant_id));
  if (!known) return err(kNoSuchVariant);
  // quantity is a change, not a new level: 12 in stock and -5 store 7, while -13 is refused with
  // nothing written.
  POS_TRY_ASSIGN(const int64_t next, stock_after(variant_stock_quantity(db, variant_id), quantity, kInsufficientStock));

  POS_TRY(set_variant_stock(db, variant_id, next));
  app_log().info("Stock adjusted for variant {}: {} (reason: {})", variant_id, quantity, reason);
  return {};
}

}  // namespace pos::catalog
