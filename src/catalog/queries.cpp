#include "catalog/queries.hpp"

#include "catalog/rows.hpp"
#include "catalog/search_index.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"

namespace pos::catalog {

using db::Stmt;

// The eleven columns read by read_product, shared by the three product statements.
#define POS_PRODUCT_SELECT                                                                         \
  "SELECT id, pid, name, slug, sku, price, COALESCE(category_id, 0) AS category_id, image_url, " \
  "is_active, barcode, updated_at FROM products "

Result<json::Raw> get_products(CommandContext& ctx) {
  static SizeHint hint;
  auto turn = whole_catalog_turn(ctx.db);
  auto g = ctx.db.read();
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), POS_PRODUCT_SELECT "WHERE is_active = 1 ORDER BY name"));
  return stream_json(st, put_product, &hint);
}

Result<json::Raw> get_product_variants(CommandContext& ctx, int64_t product_id) {
  auto g = ctx.db.lock();
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(),
      "SELECT pv.id, pv.pid, pv.product_id, pv.sku, pv.name, pv.price, "
      "COALESCE(sl.quantity, pv.stock_quantity), pv.is_active FROM product_variants pv "
      "LEFT JOIN stock_levels sl ON sl.variant_id = pv.id "
      "WHERE pv.product_id = ?1 AND pv.is_active = 1 ORDER BY pv.id"));
  st.bind(1, product_id);
  return stream_rows<ProductVariant>(st, read_variant);
}

Result<json::Raw> search_products(CommandContext& ctx, std::string query) {
  static SizeHint hint;
  // Bound, never spliced into the statement; no ESCAPE clause, so wildcards stay wildcards.
  const std::string pattern = "%" + query + "%";
  // On a reader, so that no sale waits for a scan of the whole catalog.
  auto g = ctx.db.read();
  if (auto indexed = search_indexed(ctx.db, g.conn(), query, pattern, &hint)) return std::move(*indexed);
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), POS_PRODUCT_SELECT
      "WHERE is_active = 1 AND (name LIKE ?1 OR sku LIKE ?1 OR barcode LIKE ?1 OR id IN "
      "(SELECT product_id FROM product_variants WHERE sku LIKE ?1 OR name LIKE ?1)) ORDER BY name"));
  st.bind(1, pattern);
  return stream_json(st, put_product, &hint);
}

Result<json::Raw> get_categories(CommandContext& ctx) {
  auto g = ctx.db.lock();
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), "SELECT id, pid, name, slug, parent_id FROM categories ORDER BY name"));
  return stream_rows<Category>(st, read_category);
}

Result<Product> get_product(CommandContext& ctx, std::string pid) {
  auto g = ctx.db.lock();
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), POS_PRODUCT_SELECT "WHERE pid = ?1"));
  st.bind(1, pid);
  POS_TRY_ASSIGN(bool row, st.step());
  if (!row) return err(db::kNoRows);
  Product p;
  POS_TRY(read_product(st, p));
  return p;
}

#undef POS_PRODUCT_SELECT

}  // namespace pos::catalog
