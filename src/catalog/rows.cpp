#include "catalog/rows.hpp"

namespace pos::catalog {

using db::Stmt;

Result<void> text_into(const Stmt& st, int col, std::string& out) {
  POS_TRY_ASSIGN(std::string_view v, st.text_view(col));
  out.assign(v);
  return {};
}

Result<void> opt_text_into(const Stmt& st, int col, std::optional<std::string>& out) {
  if (st.is_null(col)) {
    out.reset();
    return {};
  }
  POS_TRY_ASSIGN(std::string_view v, st.text_view(col));
  if (out) out->assign(v);
  else out.emplace(v);
  return {};
}

Result<void> read_product(const Stmt& st, Product& r) {
  POS_TRY_ASSIGN(r.id, st.i64(0));
  POS_TRY(text_into(st, 1, r.pid));
  POS_TRY(text_into(st, 2, r.name));
  POS_TRY(text_into(st, 3, r.slug));
  POS_TRY(text_into(st, 4, r.sku));
  POS_TRY_ASSIGN(r.price, st.f64(5));
  POS_TRY_ASSIGN(r.category_id, st.i64(6));
  POS_TRY(text_into(st, 7, r.image_url));
  POS_TRY_ASSIGN(r.is_active, st.boolean(8));
  POS_TRY(text_into(st, 9, r.barcode));
  POS_TRY(text_into(st, 10, r.updated_at));
  return {};
}

Result<void> read_variant(const Stmt& st, ProductVariant& r) {
  POS_TRY_ASSIGN(r.id, st.i64(0));
  POS_TRY(text_into(st, 1, r.pid));
  POS_TRY_ASSIGN(r.product_id, st.i64(2));
  POS_TRY(text_into(st, 3, r.sku));
  POS_TRY(text_into(st, 4, r.name));
  POS_TRY_ASSIGN(r.price, st.f64(5));
  POS_TRY_ASSIGN(r.stock_quantity, st.i64(6));
  POS_TRY_ASSIGN(r.is_active, st.boolean(7));
  return {};
}

Result<void> read_category(const Stmt& st, Category& r) {
  POS_TRY_ASSIGN(r.id, st.i64(0));
  POS_TRY(text_into(st, 1, r.pid));
  POS_TRY(text_into(st, 2, r.name));
  POS_TRY(text_into(st, 3, r.slug));
  POS_TRY_ASSIGN(r.parent_id, st.opt_i64(4));
  return {};
}

Result<void> read_stock_level(const Stmt& st, StockLevel& r) {
  POS_TRY_ASSIGN(r.id, st.i64(0));
  POS_TRY_ASSIGN(r.variant_id, st.i64(1));
  POS_TRY_ASSIGN(r.quantity, st.i64(2));
  POS_TRY_ASSIGN(r.reserved, st.i64(3));
  return {};
}

Result<void> read_inventory_item(const Stmt& st, InventoryItem& r) {
  POS_TRY_ASSIGN(r.product_id, st.i64(0));
  POS_TRY(text_into(st, 1, r.product_pid));
  POS_TRY(text_into(st, 2, r.product_name));
  POS_TRY(text_into(st, 3, r.sku));
  POS_TRY_ASSIGN(r.price, st.f64(4));
  POS_TRY_ASSIGN(r.category_id, st.i64(5));
  POS_TRY_ASSIGN(r.quantity, st.i64(6));
  POS_TRY_ASSIGN(r.variant_id, st.opt_i64(7));
  return {};
}

Result<void> read_stock_audit(const Stmt& st, StockAudit& r) {
  POS_TRY_ASSIGN(r.id, st.i64(0));
  POS_TRY(text_into(st, 1, r.pid));
  POS_TRY(text_into(st, 2, r.status));
  POS_TRY(text_into(st, 3, r.started_at));
  POS_TRY(opt_text_into(st, 4, r.finished_at));
  POS_TRY_ASSIGN(r.total_items, st.i64(5));
  POS_TRY_ASSIGN(r.discrepancy_items, st.i64(6));
  POS_TRY(opt_text_into(st, 7, r.notes));
  return {};
}

Result<void> read_stock_audit_item(const Stmt& st, StockAuditItem& r) {
  POS_TRY_ASSIGN(r.id, st.i64(0));
  POS_TRY(text_into(st, 1, r.pid));
  POS_TRY_ASSIGN(r.audit_id, st.i64(2));
  POS_TRY_ASSIGN(r.product_id, st.i64(3));
  POS_TRY(text_into(st, 4, r.product_name));
  POS_TRY_ASSIGN(r.expected_quantity, st.i64(5));
  POS_TRY_ASSIGN(r.counted_quantity, st.opt_i64(6));
  POS_TRY_ASSIGN(r.difference, st.opt_i64(7));
  POS_TRY(opt_text_into(st, 8, r.note));
  POS_TRY_ASSIGN(r.variant_id, st.opt_i64(9));
  return {};
}

}  // namespace pos::catalog
