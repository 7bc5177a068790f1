#pragma once
// The loyalty programme's rules: read from the loyalty_ settings with a default for every
// key, refreshed from the backend on request, and the tier that lifetime points reach.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.hpp"
#include "base/result.hpp"
#include "json/records_customers.hpp"

namespace pos::customers {

std::vector<LoyaltyTierDto> default_loyalty_tiers();

// kEntryTier, the tier every account starts in and the one below every threshold, is the
// first of the defaults (json/records_customers.hpp, which a customer without an account shows).

// Decimal floating-point text as the settings hold it: optional sign, digits with an optional
// fraction and exponent, or inf / infinity / nan in any case. No blanks around it.
std::optional<double> parse_decimal_double(std::string_view text);
// Optional sign and digits only, within the signed 64-bit range.
std::optional<int64_t> parse_decimal_integer(std::string_view text);

// Never fails; runs on the caller's locked connection.
LoyaltyConfig load_loyalty_config(sqlite3* db);

// One tier per element, whatever the element holds.
std::vector<LoyaltyTierDto> parse_loyalty_tiers(const std::vector<nlohmann::json>& elements);
std::string loyalty_tier_for_points(const std::vector<LoyaltyTierDto>& tiers, int64_t points);

// The most points one credit or redemption may move: what the largest sale the till records
// earns at the finest rate (0.01 Ft a point).
inline constexpr int64_t kMaxPoints = 1'000'000'000'000;

// floor(amount / currency_per_point) as a whole number: NaN gives 0, the ends saturate.
int64_t points_for_amount(double amount, double currency_per_point);

Result<LoyaltyConfig> get_loyalty_config(CommandContext& ctx);
// Stores what the backend answers and answers the configuration then stored; refused or
// unreadable answers are skipped. Fails only when the backend took a request and did not
// answer within backend::read_timeout() (what arrived before is kept).
Result<LoyaltyConfig> sync_loyalty_config(CommandContext& ctx);

}  // namespace pos::customers
