/*
 * Reads that stream SQLite rows straight into JSON text, and one write that moves a stock figure
 * together with its journal row. The list runs on a read connection, the adjustment and the
 * journal on the locked one. The adjustment checks its ids and works out the new figure before its
 * transaction opens, and keeps the lock from the first read to the commit, so no other holder of
 * that lock can change the stock in between.
 */
#include "catalog/inventory.hpp"

#include "catalog/countable.hpp"
#include "catalog/rows.hpp"
#include "catalog/stock.hpp"
#include "catalog/texts.hpp"
#include "db/record_rows.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"

namespace pos::catalog {

using db::Stmt;

Result<json::Raw> get_inventory(CommandContext& ctx) {
  static SizeHint hint;
  auto turn = whole_catalog_turn(ctx.db);
  auto g = ctx.db.read();
  // A variant without a price above zero shows the product's: 0 under a product at 4990 lists
  // 4990.
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(),
      "SELECT p.id, COALESCE(pv.pid, p.pid), " POS_COUNTABLE_LINE_NAME ", "
      "COALESCE(NULLIF(pv.sku, ''), p.sku, ''), "
      "CASE WHEN pv.price IS NOT NULL AND pv.price > 0.0 THEN pv.price ELSE p.price END, "
      "COALESCE(p.category_id, 0), COALESCE(sl.quantity, pv.stock_quantity, 0), pv.id\n"
      POS_COUNTABLE_LINES
      "ORDER BY p.name, pv.name"));
  return stream_json(st, put_inventory_item, &hint);
}

Result<int64_t> adjust_inventory(CommandContext& ctx, int64_t product_id, int64_t quantity_change,
                                 std::optional<std::string> reason, std::optional<int64_t> variant_id) {
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  // The stock helpers would make a variant and a stock row for any id; an unknown product
  // is refused before anything is written.
  POS_TRY_ASSIGN(bool known, db::has_row(db, "SELECT id FROM products WHERE id = ?1", product_id));
  if (!known) return err(kNoSuchProduct);
  if (variant_id) {
    // Otherwise another product's variant would have its stock changed while the movement is
    // booked on product_id.
    POS_TRY_ASSIGN(bool of_product, is_variant_of(db, *variant_id, product_id));
    if (!of_product) return err(kNoSuchVariant);
  }
  const int64_t current =
      variant_id ? variant_stock_quantity(db, *variant_id) : product_stock_quantity(db, product_id);
  POS_TRY_ASSIGN(const int64_t next, stock_after(current, quantity_change, kNotEnoughStock));
  // The stock, a default variant made on the way and the movement stand or fall together:
  // a refused adjustment must not have moved the stock.
  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));
  // The setters take the resulting figure, the journal the change: 5 in stock and a change of -2
  // store 3 and -2.
  POS_TRY(variant_id ? set_variant_stock(db, *variant_id, next) : set_product_stock(db, product_id, next));
  POS_TRY(record_stock_movement(db, product_id, kMovementAdjustment, quantity_change, reason));
  POS_TRY(tx.commit());
  return next;
}

Result<json::Raw> list_stock_movements(CommandContext& ctx, std::optional<int64_t> product_id,
                                       std::optional<int64_t> limit) {
  static SizeHint hint;
  auto g = ctx.db.lock();
  // Goes to LIMIT unclamped: 0 gives an empty list.
  const int64_t n = limit.value_or(100);
  const std::string select =
      "SELECT " + db::columns<StockMovement>() + " FROM stock_movements m JOIN products p ON p.id = m.product_id ";
  // The limit is ?2 with a product and ?1 without, so the binds below must branch the same way.
  Result<Stmt> st = product_id
      ? Stmt::prepare(g.conn(), select + "WHERE m.product_id = ?1 ORDER BY m.created_at DESC, m.id DESC LIMIT ?2")
      : Stmt::prepare(g.conn(), select + "ORDER BY m.created_at DESC, m.id DESC LIMIT ?1");
  if (!st) return std::move(st).take_error();
  if (product_id) st->bind(1, *product_id).bind(2, n);
  else st->bind(1, n);
  return stream_rows<StockMovement>(*st, db::read_fields<StockMovement>, &hint);
}

}  // namespace pos::catalog
