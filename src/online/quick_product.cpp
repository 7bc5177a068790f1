#include "online/quick_product.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "json/json_read.hpp"
#include "catalog/stock.hpp"
#include "db/helpers.hpp"
#include "db/sqlite.hpp"

namespace pos::online {

using db::Stmt;

namespace {

using json::member;

std::string text_or_empty(const json::Value& v, const char* key) {
  return std::string(json::text_member(v, key).value_or(std::string_view()));
}

double price_of(const json::Value& v) {
  for (const char* key : {"store_price", "price"}) {
    const json::Value* m = member(v, key);
    if (m && m->is_number()) return m->get<double>();
  }
  return 0;
}

// Only a number written as an integer in the signed 64-bit range; anything else is 1.
int64_t stock_of(const json::Value& v) {
  const json::Value* m = member(v, "stock_quantity");
  if (!m) return 1;
  // Non-negative integers parse as unsigned, so the range test comes first.
  if (m->is_number_unsigned()) {
    auto u = m->get<uint64_t>();
    return u <= uint64_t(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(u) : 1;
  }
  if (m->is_number_integer()) return m->get<int64_t>();
  return 1;
}

Result<int64_t> returned_id(Stmt& st) {
  POS_TRY(st.expect_row());
  return st.i64(0);
}

}  // namespace

Result<void> store_quick_product(sqlite3* db, const json::Value& created) {
  const std::string pid = text_or_empty(created, "pid");
  if (pid.empty()) return {};
  const std::string name = text_or_empty(created, "name");
  const std::string sku = text_or_empty(created, "sku");
  const double price = price_of(created);
  const int64_t stock = stock_of(created);
  const std::string updated_at = db::now_rfc3339();

  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));
  int64_t product_id = 0;
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "INSERT INTO products (pid, name, slug, sku, price, category_id, image_url, is_active, barcode, is_dropship, updated_at)\n"
        "             VALUES (?1, ?2, ?3, ?4, ?5, NULL, '', 1, '', 0, ?6)\n"
        "             ON CONFLICT(pid) DO UPDATE SET name = excluded.name, sku = excluded.sku, price = excluded.price, is_active = 1, updated_at = excluded.updated_at\n"
        "             RETURNING id"));
    st.bind(1, pid).bind(2, name).bind(3, pid).bind(4, sku).bind(5, price).bind(6, updated_at);
    POS_TRY_ASSIGN(product_id, returned_id(st));
  }
  int64_t variant_id = 0;
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "INSERT INTO product_variants (pid, product_id, sku, name, price, stock_quantity, is_active)\n"
        "                 VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1)\n"
        "                 ON CONFLICT(pid) DO UPDATE SET stock_quantity = excluded.stock_quantity, is_active = 1\n"
        "                 RETURNING id"));
    st.bind(1, pid).bind(2, product_id).bind(3, sku).bind(4, name).bind(5, price).bind(6, stock);
    POS_TRY_ASSIGN(variant_id, returned_id(st));
  }
  POS_TRY(catalog::set_variant_stock(db, variant_id, stock));
  return tx.commit();
}

}  // namespace pos::online
