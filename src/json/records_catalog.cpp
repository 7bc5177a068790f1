/*
 * Serialises catalog and stock records by appending one JSON object per call to the caller's
 * json::Out. Each writer opens the object, passes members to json::field in a fixed order and
 * closes it, so the field calls must stay between begin_object and end_object. The keys are
 * literals that the header's fields() lists repeat, so a rename has to be made in both places.
 */
#include "json/records_catalog.hpp"

namespace pos {

using json::field;

// A category_id of 0 can mean no category, since the select in Product::fields() turns a NULL
// column into 0.
void write(json::Out& o, const Product& r) {
  o.begin_object();
  field(o, "id", r.id);
  field(o, "pid", r.pid);
  field(o, "name", r.name);
  field(o, "slug", r.slug);
  field(o, "sku", r.sku);
  field(o, "price", r.price);
  field(o, "category_id", r.category_id);
  field(o, "image_url", r.image_url);
  field(o, "is_active", r.is_active);
  field(o, "barcode", r.barcode);
  field(o, "updated_at", r.updated_at);
  o.end_object();
}

// When read through fields(), stock_quantity prefers the stock level: a level of 3 beside a
// variant's own 10 gives 3, a level of 0 gives 0, and a missing level gives 10.
void write(json::Out& o, const ProductVariant& r) {
  o.begin_object();
  field(o, "id", r.id);
  field(o, "pid", r.pid);
  field(o, "product_id", r.product_id);
  field(o, "sku", r.sku);
  field(o, "name", r.name);
  field(o, "price", r.price);
  field(o, "stock_quantity", r.stock_quantity);
  field(o, "is_active", r.is_active);
  field(o, "barcode", r.barcode);
  o.end_object();
}

void write(json::Out& o, const Category& r) {
  o.begin_object();
  field(o, "id", r.id);
  field(o, "pid", r.pid);
  field(o, "name", r.name);
  field(o, "slug", r.slug);
  field(o, "parent_id", r.parent_id);
  o.end_object();
}

void write(json::Out& o, const StockLevel& r) {
  o.begin_object();
  field(o, "id", r.id);
  field(o, "variant_id", r.variant_id);
  field(o, "quantity", r.quantity);
  field(o, "reserved", r.reserved);
  o.end_object();
}

void write(json::Out& o, const InventoryItem& r) {
  o.begin_object();
  field(o, "product_id", r.product_id);
  field(o, "product_pid", r.product_pid);
  field(o, "product_name", r.product_name);
  field(o, "sku", r.sku);
  field(o, "price", r.price);
  field(o, "category_id", r.category_id);
  field(o, "quantity", r.quantity);
  field(o, "variant_id", r.variant_id);
  o.end_object();
}

// product_name is selected from the joined product, not from the movement row.
void write(json::Out& o, const StockMovement& r) {
  o.begin_object();
  field(o, "id", r.id);
  field(o, "pid", r.pid);
  field(o, "product_id", r.product_id);
  field(o, "product_name", r.product_name);
  field(o, "movement_type", r.movement_type);
  field(o, "quantity_change", r.quantity_change);
  field(o, "reason", r.reason);
  field(o, "created_at", r.created_at);
  o.end_object();
}

void write(json::Out& o, const StockAudit& r) {
  o.begin_object();
  field(o, "id", r.id);
  field(o, "pid", r.pid);
  field(o, "status", r.status);
  field(o, "started_at", r.started_at);
  field(o, "finished_at", r.finished_at);
  field(o, "total_items", r.total_items);
  field(o, "discrepancy_items", r.discrepancy_items);
  field(o, "notes", r.notes);
  o.end_object();
}

// counted_quantity is optional so that a line not yet counted stays distinct from one counted as
// 0.
void write(json::Out& o, const StockAuditItem& r) {
  o.begin_object();
  field(o, "id", r.id);
  field(o, "pid", r.pid);
  field(o, "audit_id", r.audit_id);
  field(o, "product_id", r.product_id);
  field(o, "product_name", r.product_name);
  field(o, "expected_quantity", r.expected_quantity);
  field(o, "counted_quantity", r.counted_quantity);
  field(o, "difference", r.difference);
  field(o, "note", r.note);
  field(o, "variant_id", r.variant_id);
  o.end_object();
}

// Nests the audit under its own key, so its id and pid cannot collide with those of the items.
void write(json::Out& o, const StockAuditDetail& r) {
  o.begin_object();
  field(o, "audit", r.audit);
  field(o, "items", r.items);
  o.end_object();
}

}  // namespace pos
