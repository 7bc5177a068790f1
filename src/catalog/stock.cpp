/*
 * Works out, reads and stores stock figures on a connection the caller passes in, and writes the
 * movement rows that log changes. stock_after does arithmetic alone and touches no table, so a
 * caller reads the current figure, passes it through stock_after and hands the result to a setter,
 * which checks no bounds itself. The product functions find the product's first variant and then
 * go through the variant functions. Nothing here takes a lock or begins a transaction, so the
 * caller's lock has to cover the whole read, check and write.
 */
#include "catalog/stock.hpp"

#include <string>

#include "catalog/rows.hpp"
#include "catalog/texts.hpp"
#include "db/helpers.hpp"
#include "db/sqlite.hpp"

namespace pos::catalog {

using db::Stmt;

// From 5, a change of -7 makes -2 and gives not_enough; from 999 999 990, +10 makes 1 000 000 000
// and gives kStockTooLarge, while +9 passes. A stored figure below 0 is refused until a rise
// brings it to 0 or more: -5 with +3 is still not_enough.
Result<int64_t> stock_after(int64_t current, int64_t change, const char* not_enough) {
  if (change > kMaxStockStep || change < -kMaxStockStep) return err(kStockStepTooLarge);
  int64_t next = 0;
  // With the step bounded, only a stored figure near the ends of 64 bits can overflow.
  if (__builtin_add_overflow(current, change, &next)) return err(change < 0 ? not_enough : kStockTooLarge);
  if (next < 0) return err(not_enough);
  if (change > 0 && next >= kStockLimit) return err(kStockTooLarge);
  return next;
}

Result<void> record_stock_movement(sqlite3* db, int64_t product_id, std::string_view movement_type,
                                   int64_t quantity_change, std::optional<std::string_view> reason) {
  POS_TRY_ASSIGN(Stmt st, db::prepare_bound(db,
      "INSERT INTO stock_movements (pid, product_id, movement_type, quantity_change, reason) "
      "VALUES (?1, ?2, ?3, ?4, ?5)", db::new_pid(), product_id, movement_type, quantity_change, reason));
  POS_TRY(st.exec());
  return {};
}

Result<std::optional<int64_t>> first_variant_id(sqlite3* db, int64_t product_id) {
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, "SELECT id FROM product_variants WHERE product_id = ?1 ORDER BY id LIMIT 1"));
  st.bind(1, product_id);
  POS_TRY_ASSIGN(bool row, st.step());
  if (!row) return std::optional<int64_t>{};
  POS_TRY_ASSIGN(int64_t id, st.i64(0));
  return std::optional<int64_t>(id);
}

Result<bool> is_variant_of(sqlite3* db, int64_t variant_id, int64_t product_id) {
  return db::has_row(db, "SELECT 1 FROM product_variants WHERE id = ?1 AND product_id = ?2", variant_id, product_id);
}

Result<int64_t> ensure_default_variant(sqlite3* db, int64_t product_id) {
  POS_TRY_ASSIGN(auto first, first_variant_id(db, product_id));
  if (first) return *first;
  std::string pid = db::new_pid();
  // Each column of the product's row on its own, or nothing when absent, NULL or unreadable.
  std::optional<std::string> name;
  std::optional<std::string> sku;
  std::optional<double> price;
  if (auto row = db::first_row(db, "SELECT name, sku, price FROM products WHERE id = ?1", product_id)) {
    if (auto v = row->text(0)) name = std::move(*v);
    if (auto v = row->text(1)) sku = std::move(*v);
    if (auto v = row->f64(2)) price = *v;
  }
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "INSERT INTO product_variants (pid, product_id, sku, name, price, stock_quantity, is_active) "
        "VALUES (?1, ?2, ?3, ?4, ?5, 0, 1)"));
    // A product without a readable row still gets a variant, with an empty name and a price of 0;
    // a missing sku is bound as an empty optional, not as an empty text.
    st.bind(1, pid).bind(2, product_id).bind(3, sku).bind(4, name.value_or("")).bind(5, price.value_or(0.0));
    POS_TRY(st.exec());
  }
  // Taken before the next insert, which would replace the connection's last row id with that of
  // the stock row.
  int64_t variant_id = sqlite3_last_insert_rowid(db);
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, "INSERT INTO stock_levels (variant_id, quantity, reserved) VALUES (?1, 0, 0)"));
  st.bind(1, variant_id);
  POS_TRY(st.exec());
  return variant_id;
}

int64_t variant_stock_quantity(sqlite3* db, int64_t variant_id) {
  auto st = db::first_row(db, "SELECT quantity FROM stock_levels WHERE variant_id = ?1", variant_id);
  if (!st) return 0;
  auto q = st->i64(0);
  return q ? *q : 0;
}

int64_t product_stock_quantity(sqlite3* db, int64_t product_id) {
  auto first = first_variant_id(db, product_id);
  // The first test catches a failed look-up, the second a product with no variant; both count as
  // 0.
  if (!first || !*first) return 0;
  return variant_stock_quantity(db, **first);
}

Result<void> set_variant_stock(sqlite3* db, int64_t variant_id, int64_t quantity) {
  POS_TRY_ASSIGN(bool has_row, db::has_row(db, "SELECT 1 FROM stock_levels WHERE variant_id = ?1", variant_id));
  if (has_row) {
    // The update leaves reserved as it is; a new row starts it at 0.
    POS_TRY_ASSIGN(Stmt up, Stmt::prepare(db, "UPDATE stock_levels SET quantity = ?1 WHERE variant_id = ?2"));
    up.bind(1, quantity).bind(2, variant_id);
    POS_TRY(up.exec());
  } else {
    POS_TRY_ASSIGN(Stmt ins, Stmt::prepare(db, "INSERT INTO stock_levels (variant_id, quantity, reserved) VALUES (?1, ?2, 0)"));
    ins.bind(1, variant_id).bind(2, quantity);
    POS_TRY(ins.exec());
  }
  return {};
}

Result<void> set_product_stock(sqlite3* db, int64_t product_id, int64_t quantity) {
  POS_TRY_ASSIGN(int64_t variant_id, ensure_default_variant(db, product_id));
  return set_variant_stock(db, variant_id, quantity);
}

}  // namespace pos::catalog
