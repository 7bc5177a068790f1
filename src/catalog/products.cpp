/*
 * Writes product rows by pid and takes them out again on the caller's connection. Neither function
 * opens a transaction, so a caller that needs several steps to hold together must have one open.
 * The upsert hands back its failure; the removal reports nothing.
 */
#include "catalog/products.hpp"

#include <string>

#include "db/sqlite.hpp"

namespace pos::catalog {

Result<int64_t> upsert_product(sqlite3* db, const ProductRow& row) {
  // The pid doubles as the slug on insert, and an update leaves the slug alone. RETURNING gives
  // the id on both paths; the last insert rowid would be stale after an update.
  POS_TRY_ASSIGN(db::Stmt st, db::prepare_bound(db,
      "INSERT INTO products (pid, name, slug, sku, price, category_id, image_url, is_active, barcode, is_dropship, updated_at) "
      "VALUES (?1, ?2, ?1, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9) ON CONFLICT(pid) DO UPDATE SET name = excluded.name, "
      "sku = excluded.sku, price = excluded.price, "
      "category_id = CASE WHEN ?10 THEN excluded.category_id ELSE products.category_id END, "
      "image_url = CASE WHEN ?10 THEN excluded.image_url ELSE products.image_url END, "
      "is_active = excluded.is_active, is_dropship = CASE WHEN ?10 THEN 0 ELSE products.is_dropship END, "
      "updated_at = excluded.updated_at, "
      "barcode = CASE WHEN excluded.barcode <> '' THEN excluded.barcode ELSE products.barcode END RETURNING id",
      row.pid, row.name, row.sku, row.price, row.category_id, row.image_url, row.active, row.barcode, row.updated_at,
      row.listed));
  return db::returned_id(st);
}

void remove_products(sqlite3* db, std::string_view which) {
  // Each statement runs this subselect anew, so rows go from the bottom up: with the products
  // deleted first, their variants and stock rows would no longer be found.
  const std::string products = "(SELECT id FROM products WHERE " + std::string(which) + ")";
  (void)db::exec(db, "DELETE FROM stock_levels WHERE variant_id IN (SELECT id FROM product_variants WHERE product_id IN " +
                         products + ")");
  (void)db::exec(db, "DELETE FROM product_variants WHERE product_id IN " + products);
  // No index serves a look-up per product: the order lines' products are listed once.
  (void)db::exec(db, "DELETE FROM products WHERE (" + std::string(which) +
                         ") AND id NOT IN (SELECT product_id FROM order_items WHERE product_id IS NOT NULL)");
  (void)db::exec(db, "UPDATE products SET is_active = 0 WHERE " + std::string(which));
}

}  // namespace pos::catalog
