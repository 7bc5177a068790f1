#pragma once
// Loyalty accounts and the points ledger: accounts, earning, redeeming, settling points when a
// sale is refunded, the ledger list, and registration into the programme.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"
#include "json/json_out.hpp"
#include "json/records_customers.hpp"

namespace pos::customers {

inline constexpr const char* kEarnDescription = "Vásárlás után jóváírás";
inline constexpr const char* kRedeemDescription = "Pontok beváltása kedvezményre";
inline constexpr const char* kRefundDeduction = "Visszaküldés miatti pontlevonás";
inline constexpr const char* kRefundGiveBack = "Beváltott pontok visszaírása visszaküldés miatt";

// A bronze account with zero points, both timestamps `now`; no outbox item.
Result<LoyaltyAccount> create_loyalty_account(sqlite3* db, int64_t customer_id, const std::string& now);

Result<std::optional<LoyaltyAccount>> get_loyalty_account(CommandContext& ctx, std::string customer_pid);
// Credits an order once, for no more than its stored total; a repeat answers the account.
Result<LoyaltyAccount> earn_loyalty_points(CommandContext& ctx, int64_t order_id, std::string customer_pid,
                                           double total);
Result<int64_t> get_loyalty_balance(CommandContext& ctx, std::string customer_pid);
// `order_id`: the sale the points paid for, whose refund gives them back.
Result<LoyaltyAccount> redeem_loyalty_points(CommandContext& ctx, std::string customer_pid, int64_t points,
                                             std::optional<int64_t> order_id);
// Settles the customer's points with what is back of the order after a refund: takes back the
// points it earned and gives back those it redeemed, each as far as the completed returns
// carry them, less what earlier refunds of the order already moved. No customer or no account
// means nothing to settle. Writes no outbox item.
Result<void> settle_refund_points(sqlite3* db, int64_t order_id, std::optional<int64_t> customer,
                                  const std::string& now);
Result<std::vector<LoyaltyTransaction>> get_loyalty_transactions(CommandContext& ctx, std::string customer_pid);
Result<LoyaltyRegistration> register_loyalty_customer(CommandContext& ctx, std::string name, std::string phone,
                                                      std::string email);

}  // namespace pos::customers
