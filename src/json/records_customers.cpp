/*
 * Writes return records as JSON objects, taking amounts and quantities as already worked out by
 * whoever filled the record.
 */
#include "json/records_customers.hpp"

namespace pos {

using json::field;

// paid_total can be below unit_price times purchased_quantity: 2 at 10.00 with a 2.00 discount
// share gives 18.00.
void write(json::Out& o, const ReturnableItem& r) {
  o.begin_object();
  field(o, "order_item_id", r.order_item_id);
  field(o, "product_name", r.product_name);
  field(o, "purchased_quantity", r.purchased_quantity);
  field(o, "already_returned", r.already_returned);
  field(o, "returnable_quantity", r.returnable_quantity);
  field(o, "unit_price", r.unit_price);
  field(o, "paid_total", r.paid_total);
  field(o, "paid_back", r.paid_back);
  o.end_object();
}

// The order number, product name and customer name come from joined rows, hence optional;
// order_item_id may also be empty.
void write(json::Out& o, const ReturnRecord& r) {
  o.begin_object();
  field(o, "id", r.id);
  field(o, "pid", r.pid);
  field(o, "order_id", r.order_id);
  field(o, "order_item_id", r.order_item_id);
  field(o, "quantity", r.quantity);
  field(o, "reason", r.reason);
  field(o, "type", r.type);
  field(o, "status", r.status);
  field(o, "refund_amount", r.refund_amount);
  field(o, "refund_method", r.refund_method);
  field(o, "notes", r.notes);
  field(o, "order_number", r.order_number);
  field(o, "product_name", r.product_name);
  field(o, "customer_name", r.customer_name);
  field(o, "created_at", r.created_at);
  field(o, "updated_at", r.updated_at);
  o.end_object();
}

}  // namespace pos
