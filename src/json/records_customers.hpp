#pragma once
// Customer, loyalty and return records sent to the pages.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json_out.hpp"

namespace pos {

struct Customer {
  int64_t id = 0;
  std::string pid;
  std::string name;
  std::string email;
  std::string phone;
  std::string address;
  std::string loyalty_number;
  int64_t points_balance = 0;
  std::string tier;
};

struct LoyaltyAccount {
  int64_t id = 0;
  std::string pid;
  std::optional<int64_t> customer_id;
  int64_t points_balance = 0;
  int64_t total_points_earned = 0;
  int64_t total_points_redeemed = 0;
  std::string tier;
  std::string created_at;
  std::string updated_at;
};

struct LoyaltyTransaction {
  int64_t id = 0;
  std::string pid;
  int64_t loyalty_account_id = 0;
  std::optional<int64_t> order_id;
  std::string type;
  int64_t points = 0;
  std::optional<std::string> description;
  std::string created_at;
};

struct LoyaltyTierDto {
  std::string name;
  std::string display_name;
  int64_t min_points = 0;
  double discount_percent = 0;
};

struct LoyaltyConfig {
  bool enabled = false;
  double currency_per_point = 0;
  double min_order_amount = 0;
  double point_redemption_value = 0;
  double max_redemption_percent = 0;
  int64_t min_redemption_points = 0;
  std::vector<LoyaltyTierDto> tiers;
};

struct LoyaltyRegistration {
  Customer customer;
  LoyaltyAccount account;
};

struct ReturnableItem {
  int64_t order_item_id = 0;
  std::string product_name;
  int64_t purchased_quantity = 0;
  int64_t already_returned = 0;
  int64_t returnable_quantity = 0;
  double unit_price = 0;
  // What the line paid of what the sale charged (its share of the sale's discounts taken off).
  double paid_total = 0;
  // What the line's returns so far (pending or completed) pay back of it.
  double paid_back = 0;
};

struct ReturnRecord {
  int64_t id = 0;
  std::string pid;
  int64_t order_id = 0;
  std::optional<int64_t> order_item_id;
  int64_t quantity = 0;
  std::string reason;
  std::string type;
  std::string status;
  double refund_amount = 0;
  std::optional<std::string> refund_method;
  std::optional<std::string> notes;
  std::optional<std::string> order_number;
  std::optional<std::string> product_name;
  std::optional<std::string> customer_name;
  std::string created_at;
  std::string updated_at;
};

// The Customer form of any record with Customer's fields; long lists write it straight from
// the row, with views for the texts.
template <class C>
void write_customer(json::Out& o, const C& r) {
  o.begin_object();
  json::field(o, "id", r.id);
  json::field(o, "pid", r.pid);
  json::field(o, "name", r.name);
  json::field(o, "email", r.email);
  json::field(o, "phone", r.phone);
  json::field(o, "address", r.address);
  json::field(o, "loyalty_number", r.loyalty_number);
  json::field(o, "points_balance", r.points_balance);
  json::field(o, "tier", r.tier);
  o.end_object();
}
inline void write(json::Out& o, const Customer& r) { write_customer(o, r); }
void write(json::Out& o, const LoyaltyAccount& r);
void write(json::Out& o, const LoyaltyTransaction& r);
void write(json::Out& o, const LoyaltyTierDto& r);
void write(json::Out& o, const LoyaltyConfig& r);
void write(json::Out& o, const LoyaltyRegistration& r);
void write(json::Out& o, const ReturnableItem& r);
void write(json::Out& o, const ReturnRecord& r);

}  // namespace pos
