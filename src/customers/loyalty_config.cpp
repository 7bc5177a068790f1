/*
 * Loads the loyalty rules from stored text settings, refreshes them from the backend and turns
 * amounts and points into whole points and tiers. A load substitutes a default for a setting that
 * is missing or does not parse, so callers get a usable configuration. A sync fetches settings and
 * tiers without holding the database lock, writes what arrived into those same settings, then
 * builds its answer through the ordinary load. The two requests share one deadline and one record
 * of a missing answer.
 */
#include "customers/loyalty_config.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "backend/backend.hpp"
#include "backend/http.hpp"
#include "base/ascii.hpp"
#include "db/helpers.hpp"
#include "db/state.hpp"
#include "json/json_out.hpp"
#include "json/parsers.hpp"

namespace pos::customers {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal exponent of the leading significant digit, to tell an overflow from an underflow.
int64_t magnitude(std::string_view s) {
  size_t i = 0;
  int64_t lead = 0;
  bool seen = false;
  while (i < s.size() && is_digit(s[i])) {
    // Leading zeros are skipped, so "0012" counts 2 and "1234" counts 4. After a zero integer
    // part, each zero behind the point lowers the count instead: "0.05" ends at -1.
    if (seen || s[i] != '0') { seen = true; ++lead; }
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (!seen && i < s.size() && s[i] == '0') { --lead; ++i; }
    while (i < s.size() && is_digit(s[i])) ++i;
  }
  int64_t exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    // The cap keeps a very long exponent from overflowing the integer. Characters are taken as
    // digits unchecked, so the text must already have passed the syntax scan in
    // parse_decimal_double.
    for (; i < s.size(); ++i) exp = std::min<int64_t>(exp * 10 + (s[i] - '0'), 1'000'000);
    if (neg) exp = -exp;
  }
  return lead + exp;
}

const char* const kSettingsPath = "/api/loyalty/settings";
const char* const kTiersPath = "/api/loyalty/tiers";

// The backend's settings keys, each stored under the same name with the loyalty_ prefix.
const char* const kSyncedKeys[] = {"enabled", "currency_per_point", "min_order_amount",
                                   "point_redemption_value", "max_redemption_percent",
                                   "min_redemption_points"};

// The two requests of one sync, within one limit together: the page's every load waits on it.
struct LoyaltyFetch {
  // The deadline is an absolute moment fixed when the object is built, so time spent on the first
  // request is gone for the second.
  backend::HttpClient client{{.deadline = std::chrono::steady_clock::now() + backend::read_timeout()}};
  // Why a request got no answer in time; none while every one was answered or refused.
  std::optional<std::string> no_answer;
};

std::optional<nlohmann::json> fetch(LoyaltyFetch& f, const std::string& url) {
  // The limit is the sync's: once a request went unanswered it is spent, though the clock may
  // still show a millisecond of it, enough to send the next request into the silence.
  if (f.no_answer) return std::nullopt;
  backend::HttpRequest req;
  req.method = "GET";
  req.url = url;
  auto sent = f.client.send(req);
  // Recorded before the success check, so a timeout stays distinguishable from a refusal: both
  // yield no body, but only this one makes the sync fail.
  f.no_answer = backend::no_answer_in_time(sent);
  if (!sent || !backend::is_success(*sent)) return std::nullopt;
  auto body = backend::parse_json_body(*sent);
  if (!body) return std::nullopt;
  return std::move(*body);
}

// Takes a leading '+' or '-' off `s`; answers whether it was '-'.
bool take_sign(std::string_view& s) {
  if (s.empty() || (s[0] != '+' && s[0] != '-')) return false;
  const bool negative = s[0] == '-';
  s.remove_prefix(1);
  return negative;
}

}  // namespace

std::vector<LoyaltyTierDto> default_loyalty_tiers() {
  return {{kEntryTier, "Bronz", 0, 0},
          {"silver", "Ezüst", 2000, 5},
          {"gold", "Arany", 5000, 10},
          {"platinum", "Platina", 10000, 15}};
}

std::optional<double> parse_decimal_double(std::string_view text) {
  std::string_view s = text;
  // The sign comes off first because std::from_chars rejects a leading '+'. A second sign, as in
  // "+-5", then fails the digit scan.
  const bool negative = take_sign(s);
  const double sign = negative ? -1.0 : 1.0;
  if (ascii_iequals(s, "inf") || ascii_iequals(s, "infinity")) return sign * std::numeric_limits<double>::infinity();
  if (ascii_iequals(s, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // digits [. digits] [e [sign] digits], at least one digit before the exponent
  size_t i = 0, mantissa_digits = 0;
  while (i < s.size() && is_digit(s[i])) { ++i; ++mantissa_digits; }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) { ++i; ++mantissa_digits; }
  }
  // Counts digits on both sides of the point, so "5." and ".5" pass while "." and "e5" do not.
  if (mantissa_digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) { ++i; ++exp_digits; }
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports overflow and underflow with the same error and leaves the value unset.
    // "1e400" has magnitude 401 and becomes infinity; "1e-400" has -399 and becomes 0.
    v = magnitude(s) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != s.data() + s.size()) {
    return std::nullopt;
  }
  return sign * v;
}

std::optional<int64_t> parse_decimal_integer(std::string_view text) {
  std::string_view s = text;
  const bool negative = take_sign(s);
  if (s.empty() || !std::all_of(s.begin(), s.end(), is_digit)) return std::nullopt;
  // Accumulated negatively so that the smallest value fits.
  int64_t v = 0;
  for (char c : s) {
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_sub_overflow(v, c - '0', &v)) return std::nullopt;
  }
  if (!negative) {
    // "9223372036854775808" accumulates to the minimum without overflow, but its positive
    // counterpart does not fit; only the negative spelling is accepted.
    if (v == std::numeric_limits<int64_t>::min()) return std::nullopt;
    v = -v;
  }
  return v;
}

LoyaltyConfig load_loyalty_config(sqlite3* db) {
  auto number = [&](const char* key, double fallback) {
    auto text = db::read_setting(db, key);
    if (!text) return fallback;
    return parse_decimal_double(*text).value_or(fallback);
  };
  LoyaltyConfig c;
  auto enabled = db::read_setting(db, "loyalty_enabled");
  // A missing setting means enabled; stored text other than exactly "1" or "true" means disabled.
  c.enabled = !enabled || *enabled == "1" || *enabled == "true";
  c.currency_per_point = number("loyalty_currency_per_point", 10);
  // A rate of zero or below would credit without bound.
  if (std::isnan(c.currency_per_point) || c.currency_per_point < 0.01) c.currency_per_point = 0.01;
  c.min_order_amount = number("loyalty_min_order_amount", 0);
  c.point_redemption_value = number("loyalty_point_redemption_value", 1);
  c.max_redemption_percent = number("loyalty_max_redemption_percent", 50);
  c.min_redemption_points = 100;
  if (auto text = db::read_setting(db, "loyalty_min_redemption_points")) {
    // Whole numbers only: "250" is taken, while "250.5" falls back to 100.
    c.min_redemption_points = parse_decimal_integer(*text).value_or(100);
  }
  auto tiers = db::read_setting(db, "loyalty_tiers_json");
  auto parsed = tiers ? read_loyalty_tiers(*tiers) : Result<std::vector<LoyaltyTierDto>>(err(""));
  // A missing list and one that cannot be read both end in the default tiers.
  c.tiers = parsed ? std::move(*parsed) : default_loyalty_tiers();
  return c;
}

std::vector<LoyaltyTierDto> parse_loyalty_tiers(const std::vector<nlohmann::json>& elements) {
  std::vector<LoyaltyTierDto> out;
  out.reserve(elements.size());
  for (const auto& e : elements) {
    // Fields the element lacks keep these values, so an empty object becomes an entry tier with
    // threshold 0 and no discount.
    LoyaltyTierDto t{kEntryTier, "", 0, 0};
    if (auto name = json::text_member(e, "name")) t.name = *name;
    if (auto shown = json::text_member(e, "display_name")) t.display_name = *shown;
    if (const json::Value* m = json::member(e, "min_points")) {
      if (auto v = json::read_integer(*m)) t.min_points = *v;
    }
    if (const json::Value* m = json::member(e, "discount_percent")) {
      // The discount may arrive as a number or as decimal text; unparsable text counts as 0.
      if (m->is_number()) t.discount_percent = m->get<double>();
      else if (m->is_string()) t.discount_percent = parse_decimal_double(m->get_ref<const std::string&>()).value_or(0);
    }
    out.push_back(std::move(t));
  }
  return out;
}

std::string loyalty_tier_for_points(const std::vector<LoyaltyTierDto>& tiers, int64_t points) {
  std::vector<const LoyaltyTierDto*> order;
  order.reserve(tiers.size());
  for (const auto& t : tiers) order.push_back(&t);
  // Sorts pointers, so the caller's list keeps its order. With the highest threshold first, the
  // first one reached wins: 6000 points pass over 10000 and stop at 5000, "gold" in the defaults.
  // Among equal thresholds the stable sort lets the earlier entry win.
  std::stable_sort(order.begin(), order.end(),
                   [](const LoyaltyTierDto* a, const LoyaltyTierDto* b) { return a->min_points > b->min_points; });
  for (const auto* t : order) {
    if (t->min_points <= points) return t->name;
  }
  return kEntryTier;
}

int64_t points_for_amount(double amount, double currency_per_point) {
  double p = std::floor(amount / currency_per_point);
  if (std::isnan(p)) return 0;
  // The bound is 2^63, which a double holds exactly, unlike the largest int64_t. Casting a value
  // outside the range would be undefined behaviour, so both ends are handled before the cast.
  if (p >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (p <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(p);
}

Result<LoyaltyConfig> get_loyalty_config(CommandContext& ctx) {
  auto g = ctx.db.lock();
  return load_loyalty_config(g.conn());
}

Result<LoyaltyConfig> sync_loyalty_config(CommandContext& ctx) {
  std::string base;
  {
    // The guard's scope ends before the requests, so other database work does not wait on the
    // network.
    auto g = ctx.db.lock();
    base = backend::backend_base_url(g.conn());
  }
  // Both requests go out whatever became of the other, and neither under the lock.
  LoyaltyFetch f;
  std::optional<nlohmann::json> settings = fetch(f, base + kSettingsPath);
  std::optional<nlohmann::json> tiers = fetch(f, base + kTiersPath);
  // An answer of another shape is dropped here, which leaves the stored tiers untouched.
  if (tiers && !tiers->is_array()) tiers.reset();

  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  if (settings) {
    for (const char* key : kSyncedKeys) {
      // A key absent from the answer keeps its stored value.
      if (const json::Value* v = json::member(*settings, key)) {
        (void)db::write_setting(db, std::string("loyalty_") + key, json::to_text(*v));
      }
    }
  }
  if (tiers) {
    std::vector<nlohmann::json> elements(tiers->begin(), tiers->end());
    std::vector<LoyaltyTierDto> parsed = parse_loyalty_tiers(elements);
    // An empty list does not replace the stored tiers.
    if (!parsed.empty()) (void)db::write_setting(db, "loyalty_tiers_json", json::to_text(parsed));
  }
  // What did arrive is kept; the page keeps the configuration it has.
  if (f.no_answer) return err("A háttérszerver nem válaszolt időben a hűségprogram beállításainak lekérésére: " + *f.no_answer);
  // Read back from the settings rather than built from the answers, so the defaults and the lower
  // limit on the rate apply to synced values too.
  return load_loyalty_config(db);
}

}  // namespace pos::customers
