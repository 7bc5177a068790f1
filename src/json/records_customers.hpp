#pragma once
// Customer, loyalty and return records sent to the pages.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/fields.hpp"
#include "base/result.hpp"
#include "json/json_out.hpp"

namespace pos {

// The tier every account starts in, and the one a customer without an account shows. The
// macro is its SQL literal, for statements that fall back to it.
#define POS_ENTRY_TIER_SQL "'bronze'"
inline constexpr const char* kEntryTier = "bronze";

// A customer row's account figures: one that cannot be read as its kind (an account row
// written outside the till) shows as a customer without an account would.
inline constexpr auto kPointsOrNone = [](const auto& st, int col) {
  auto v = st.i64(col);
  return Result<int64_t>(v ? *v : int64_t{0});
};
template <class Text>
inline constexpr auto kTierOrEntry = [](const auto& st, int col) {
  auto v = st.text_view(col);
  return Result<Text>(v ? Text(*v) : Text(kEntryTier));
};

// A customer's loyalty number and its account's points and tier as the customer reads select
// them (customers c, loyalty_accounts la): a customer without an account has none of its own.
#define POS_CUSTOMER_LOYALTY_NUMBER_SQL "COALESCE(c.loyalty_number, '')"
#define POS_CUSTOMER_POINTS_SQL "COALESCE(la.points_balance, 0)"
#define POS_CUSTOMER_TIER_SQL "COALESCE(la.tier, " POS_ENTRY_TIER_SQL ")"

// The Customer form, of Customer and of the row views that long lists write it from, read
// from the customer with its account joined (customers c, loyalty_accounts la).
template <class C>
constexpr auto customer_fields() {
  using Text = std::remove_cvref_t<decltype(std::declval<C&>().tier)>;
  return std::tuple{Field{"id", &C::id, "c.id"},
                    Field{"pid", &C::pid, "c.pid"},
                    Field{"name", &C::name, "c.name"},
                    Field{"email", &C::email, "c.email"},
                    Field{"phone", &C::phone, "c.phone"},
                    Field{"address", &C::address, "c.address"},
                    Field{"loyalty_number", &C::loyalty_number, POS_CUSTOMER_LOYALTY_NUMBER_SQL},
                    Field{"points_balance", &C::points_balance, POS_CUSTOMER_POINTS_SQL, kPointsOrNone},
                    Field{"tier", &C::tier, POS_CUSTOMER_TIER_SQL, kTierOrEntry<Text>}};
}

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

  static constexpr auto fields() { return customer_fields<Customer>(); }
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

  // Read from loyalty_accounts as `la`.
  static constexpr auto fields() {
    using A = LoyaltyAccount;
    return std::tuple{Field{"id", &A::id, "la.id"},
                      Field{"pid", &A::pid, "la.pid"},
                      Field{"customer_id", &A::customer_id, "la.customer_id"},
                      Field{"points_balance", &A::points_balance, "la.points_balance"},
                      Field{"total_points_earned", &A::total_points_earned, "la.total_points_earned"},
                      Field{"total_points_redeemed", &A::total_points_redeemed, "la.total_points_redeemed"},
                      Field{"tier", &A::tier, "la.tier"},
                      Field{"created_at", &A::created_at, "la.created_at"},
                      Field{"updated_at", &A::updated_at, "la.updated_at"}};
  }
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

  // Also the columns of loyalty_transactions, by the same names.
  static constexpr auto fields() {
    using T = LoyaltyTransaction;
    return std::tuple{Field{"id", &T::id},
                      Field{"pid", &T::pid},
                      Field{"loyalty_account_id", &T::loyalty_account_id},
                      Field{"order_id", &T::order_id},
                      Field{"type", &T::type},
                      Field{"points", &T::points},
                      Field{"description", &T::description},
                      Field{"created_at", &T::created_at}};
  }
};

struct LoyaltyTierDto {
  std::string name;
  std::string display_name;
  int64_t min_points = 0;
  double discount_percent = 0;

  static constexpr std::string_view kName = "LoyaltyTierDto";
  static constexpr auto fields() {
    using T = LoyaltyTierDto;
    return std::tuple{Field{"name", &T::name}, Field{"display_name", &T::display_name},
                      Field{"min_points", &T::min_points}, Field{"discount_percent", &T::discount_percent}};
  }
};

struct LoyaltyConfig {
  bool enabled = false;
  double currency_per_point = 0;
  double min_order_amount = 0;
  double point_redemption_value = 0;
  double max_redemption_percent = 0;
  int64_t min_redemption_points = 0;
  std::vector<LoyaltyTierDto> tiers;

  static constexpr auto fields() {
    using C = LoyaltyConfig;
    return std::tuple{Field{"enabled", &C::enabled},
                      Field{"currency_per_point", &C::currency_per_point},
                      Field{"min_order_amount", &C::min_order_amount},
                      Field{"point_redemption_value", &C::point_redemption_value},
                      Field{"max_redemption_percent", &C::max_redemption_percent},
                      Field{"min_redemption_points", &C::min_redemption_points},
                      Field{"tiers", &C::tiers}};
  }
};

struct LoyaltyRegistration {
  Customer customer;
  LoyaltyAccount account;

  static constexpr auto fields() {
    return std::tuple{Field{"customer", &LoyaltyRegistration::customer},
                      Field{"account", &LoyaltyRegistration::account}};
  }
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

  static constexpr auto fields() {
    using I = ReturnableItem;
    return std::tuple{
        Field{"order_item_id", &I::order_item_id},
        Field{"product_name", &I::product_name},
        Field{"purchased_quantity", &I::purchased_quantity},
        Field{"already_returned", &I::already_returned},
        Field{"returnable_quantity", &I::returnable_quantity},
        Field{"unit_price", &I::unit_price},
        Field{"paid_total", &I::paid_total},
        Field{"paid_back", &I::paid_back},
    };
  }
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

  // Read from the returns row `r`, its order `o`, its line `oi` and the order's customer `c`.
  static constexpr auto fields() {
    using R = ReturnRecord;
    return std::tuple{
        Field{"id", &R::id, "r.id"},
        Field{"pid", &R::pid, "r.pid"},
        Field{"order_id", &R::order_id, "r.order_id"},
        Field{"order_item_id", &R::order_item_id, "r.order_item_id"},
        Field{"quantity", &R::quantity, "r.quantity"},
        Field{"reason", &R::reason, "r.reason"},
        Field{"type", &R::type, "r.type"},
        Field{"status", &R::status, "r.status"},
        Field{"refund_amount", &R::refund_amount, "r.refund_amount"},
        Field{"refund_method", &R::refund_method, "r.refund_method"},
        Field{"notes", &R::notes, "r.notes"},
        Field{"order_number", &R::order_number, "o.order_number"},
        Field{"product_name", &R::product_name, "oi.product_name"},
        Field{"customer_name", &R::customer_name, "c.name"},
        Field{"created_at", &R::created_at, "r.created_at"},
        Field{"updated_at", &R::updated_at, "r.updated_at"},
    };
  }
};

}  // namespace pos
