/*
 * Copies the backend's answer for a new product into the local tables in one transaction. The
 * product goes first because the variant needs its id, and the variant's id in turn keys the stock
 * row. A failing step returns before the commit.
 */
#include "online/quick_product.hpp"

#include <cstdint>
#include <string>

#include "json/json_read.hpp"
#include "catalog/products.hpp"
#include "catalog/stock.hpp"
#include "db/helpers.hpp"
#include "db/sqlite.hpp"

namespace pos::online {

using db::Stmt;

namespace {

using json::member;

double price_of(const json::Value& v) {
  for (const char* key : {"store_price", "price"}) {
    const json::Value* m = member(v, key);
    // A price that is null or text is passed over: store_price null with price 990 gives 990, and
    // no number under either key gives 0.
    if (m && m->is_number()) return m->get<double>();
  }
  return 0;
}

// Only a number written as an integer in the signed 64-bit range; anything else is 1.
int64_t stock_of(const json::Value& v) { return json::integer_member(v, "stock_quantity").value_or(1); }

}  // namespace

Result<void> store_quick_product(sqlite3* db, const json::Value& created) {
  const std::string pid = json::text_or_empty(created, "pid");
  if (pid.empty()) return {};
  const std::string name = json::text_or_empty(created, "name");
  const std::string sku = json::text_or_empty(created, "sku");
  const double price = price_of(created);
  const int64_t stock = stock_of(created);
  const std::string updated_at = db::now_rfc3339();

  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));
  POS_TRY_ASSIGN(int64_t product_id, catalog::upsert_product(db, {.pid = pid, .name = name, .sku = sku, .price = price,
                                                                  .category_id = std::nullopt, .image_url = "",
                                                                  .active = true, .barcode = "",
                                                                  .updated_at = updated_at, .listed = false}));
  // If the pid is already there, only its stock and active flag change; name, sku, price and
  // product stay. RETURNING gives the row's id in both cases, which the stock step needs.
  POS_TRY_ASSIGN(Stmt variant, db::prepare_bound(db,
      "INSERT INTO product_variants (pid, product_id, sku, name, price, stock_quantity, is_active)\n"
      "                 VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1)\n"
      "                 ON CONFLICT(pid) DO UPDATE SET stock_quantity = excluded.stock_quantity, is_active = 1\n"
      "                 RETURNING id",
      pid, product_id, sku, name, price, stock));
  POS_TRY_ASSIGN(int64_t variant_id, db::returned_id(variant));
  // The same count goes to the variant row and here, so both agree.
  POS_TRY(catalog::set_variant_stock(db, variant_id, stock));
  return tx.commit();
}

}  // namespace pos::online
