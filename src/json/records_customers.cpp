#include "json/records_customers.hpp"

namespace pos {

using json::field;

void write(json::Out& o, const LoyaltyAccount& r) {
  o.begin_object();
  field(o, "id", r.id);
  field(o, "pid", r.pid);
  field(o, "customer_id", r.customer_id);
  field(o, "points_balance", r.points_balance);
  field(o, "total_points_earned", r.total_points_earned);
  field(o, "total_points_redeemed", r.total_points_redeemed);
  field(o, "tier", r.tier);
  field(o, "created_at", r.created_at);
  field(o, "updated_at", r.updated_at);
  o.end_object();
}

void write(json::Out& o, const LoyaltyTransaction& r) {
  o.begin_object();
  field(o, "id", r.id);
  field(o, "pid", r.pid);
  field(o, "loyalty_account_id", r.loyalty_account_id);
  field(o, "order_id", r.order_id);
  field(o, "type", r.type);
  field(o, "points", r.points);
  field(o, "description", r.description);
  field(o, "created_at", r.created_at);
  o.end_object();
}

void write(json::Out& o, const LoyaltyTierDto& r) {
  o.begin_object();
  field(o, "name", r.name);
  field(o, "display_name", r.display_name);
  field(o, "min_points", r.min_points);
  field(o, "discount_percent", r.discount_percent);
  o.end_object();
}

void write(json::Out& o, const LoyaltyConfig& r) {
  o.begin_object();
  field(o, "enabled", r.enabled);
  field(o, "currency_per_point", r.currency_per_point);
  field(o, "min_order_amount", r.min_order_amount);
  field(o, "point_redemption_value", r.point_redemption_value);
  field(o, "max_redemption_percent", r.max_redemption_percent);
  field(o, "min_redemption_points", r.min_redemption_points);
  field(o, "tiers", r.tiers);
  o.end_object();
}

void write(json::Out& o, const LoyaltyRegistration& r) {
  o.begin_object();
  field(o, "customer", r.customer);
  field(o, "account", r.account);
  o.end_object();
}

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
