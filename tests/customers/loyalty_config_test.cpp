/*
 * Pins down four things: how the loyalty rows of the settings table are read, how raw JSON becomes
 * tiers, how a points total picks a tier, and how sync_loyalty_config copies two backend answers
 * into that table. Reading falls back to defaults setting by setting, and the sync stores the JSON
 * text it got, so a value can be stored in one form and read back in another. The plain reading
 * tests call the loader on the test connection. The sync tests go through the command, with a fake
 * backend behind pos_api_url, and compare the loyalty rows before and after.
 */
#include "customers/loyalty_config.hpp"

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <sstream>

#include "customers_fixture.hpp"
#include "fake_backend.hpp"
#include "silent_listener.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using customers::load_loyalty_config;

constexpr double kInf = std::numeric_limits<double>::infinity();
// Both ends of the 64-bit range serve twice: as the last texts that still parse as a whole number,
// and as extreme point totals when a tier is picked.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Joins the names in list order, so the tests also see that the order is kept. An empty list gives
// an empty string, which differs from the four default names that stand for a rejected list.
std::string tier_names(const std::vector<LoyaltyTierDto>& tiers) {
  std::string out;
  for (const auto& t : tiers) out += (out.empty() ? "" : ",") + t.name;
  return out;
}

class LoyaltyConfigTest : public CustomersTest {
 protected:
  // Reads the table anew on each call, so a setting changed just before it shows at once, without
  // going through a command.
  LoyaltyConfig load() { return load_loyalty_config(t.conn()); }
  // Removes the row. Absent and empty are different cases: for loyalty_enabled an absent row means
  // true, while an empty text means false.
  void unset(const std::string& key) { t.sql("DELETE FROM settings WHERE key = '" + key + "'"); }
};

TEST_F(LoyaltyConfigTest, NothingStoredGivesTheDefaults) {
  t.sql("DELETE FROM settings WHERE key LIKE 'loyalty_%'");
  Outcome c = t.call("get_loyalty_config");
  // The whole text is compared, so key order and number form count too: amounts and percentages
  // are written as 10.0, point counts as 100.
  EXPECT_EQ(c.text,
            R"({"enabled":true,"currency_per_point":10.0,"min_order_amount":0.0,"point_redemption_value":1.0,)"
            R"("max_redemption_percent":50.0,"min_redemption_points":100,"tiers":[)"
            R"({"name":"bronze","display_name":"Bronz","min_points":0,"discount_percent":0.0},)"
            R"({"name":"silver","display_name":"Ezüst","min_points":2000,"discount_percent":5.0},)"
            R"({"name":"gold","display_name":"Arany","min_points":5000,"discount_percent":10.0},)"
            R"({"name":"platinum","display_name":"Platina","min_points":10000,"discount_percent":15.0}]})");
}

// Only an absent value takes the default of true. A text that is present but is neither 1 nor
// true, by exact spelling, switches the programme off, unlike the number settings, which return to
// their default on unusable text.
TEST_F(LoyaltyConfigTest, EnabledOnlyForOneOrTrue) {
  struct Case {
    std::optional<std::string> stored;
    bool enabled;
  } cases[] = {
      {std::nullopt, true}, {"1", true}, {"true", true}, {"0", false}, {"false", false}, {"TRUE", false},
      {"", false}, {" true", false}, {"\"true\"", false}, {"yes", false}, {"null", false},
  };
  for (const auto& c : cases) {
    if (c.stored) set_setting("loyalty_enabled", *c.stored);
    else unset("loyalty_enabled");
    EXPECT_EQ(load().enabled, c.enabled) << c.stored.value_or("(absent)");
  }
  // A value that is not text counts as absent.
  for (const char* value : {"NULL", "x'74727565'"}) {
    // Written by SQL because the row has to hold NULL or a blob. The result tells this from text:
    // an unknown text would read as false, these read as true.
    t.sql(std::string("INSERT OR REPLACE INTO settings (key, value) VALUES ('loyalty_enabled', ") + value + ")");
    EXPECT_TRUE(load().enabled) << value;
  }
}

TEST_F(LoyaltyConfigTest, NumberSettingsReadStrictly) {
  struct Case {
    const char* key;
    std::optional<std::string> stored;
    double expected;
  } cases[] = {
      {"loyalty_currency_per_point", std::nullopt, 10},
      {"loyalty_currency_per_point", "25", 25},
      {"loyalty_currency_per_point", "0", 0.01},
      {"loyalty_currency_per_point", "-5", 0.01},
      {"loyalty_currency_per_point", "0.005", 0.01},
      {"loyalty_currency_per_point", "0.01", 0.01},
      {"loyalty_currency_per_point", "NaN", 0.01},
      {"loyalty_currency_per_point", "abc", 10},
      {"loyalty_currency_per_point", "", 10},
      {"loyalty_currency_per_point", " 25", 10},
      {"loyalty_currency_per_point", "25 ", 10},
      {"loyalty_currency_per_point", "2.5e1", 25},
      {"loyalty_currency_per_point", "inf", kInf},
      {"loyalty_min_order_amount", "-5", -5},
      {"loyalty_min_order_amount", "1,5", 0},
      {"loyalty_point_redemption_value", "0", 0},
      {"loyalty_point_redemption_value", "-2", -2},
      {"loyalty_point_redemption_value", "\"3\"", 1},
      {"loyalty_max_redemption_percent", "12.5", 12.5},
      {"loyalty_max_redemption_percent", "null", 50},
  };
  for (const auto& c : cases) {
    if (c.stored) set_setting(c.key, *c.stored);
    else unset(c.key);
    LoyaltyConfig cfg = load();
    // A key that matches none of the first three compares against max_redemption_percent, so a
    // case for a new key needs its own branch here.
    double got = std::string(c.key) == "loyalty_currency_per_point" ? cfg.currency_per_point
                 : std::string(c.key) == "loyalty_min_order_amount" ? cfg.min_order_amount
                 : std::string(c.key) == "loyalty_point_redemption_value" ? cfg.point_redemption_value
                                                                         : cfg.max_redemption_percent;
    // Exact comparison works for infinity too. It would fail for a NaN, so the "NaN" case passes
    // only because the floor replaces the value.
    EXPECT_EQ(got, c.expected) << c.key << " = " << c.stored.value_or("(absent)");
    unset(c.key);
  }
}

// An optional sign followed by digits, and nothing else. A number outside the 64-bit range is not
// cut to the nearest end: 9223372036854775807 is kept, while one more gives the default of 100.
// "150.0" and "1e3" are whole in value but not in form, so they give 100 as well.
TEST_F(LoyaltyConfigTest, MinRedemptionPointsIsAWholeNumberText) {
  struct Case {
    std::string stored;
    int64_t expected;
  } cases[] = {
      {"150", 150}, {"+150", 150}, {"-20", -20}, {"150.0", 100}, {"-", 100}, {"+", 100}, {"", 100},
      {" 150", 100}, {"1e3", 100}, {"9223372036854775807", kMax}, {"-9223372036854775808", kMin},
      {"9223372036854775808", 100}, {"-9223372036854775809", 100},
  };
  for (const auto& c : cases) {
    set_setting("loyalty_min_redemption_points", c.stored);
    EXPECT_EQ(load().min_redemption_points, c.expected) << c.stored;
  }
}

// A stored list is taken whole or not at all. Any defect brings back the four defaults, but "[]"
// is a valid list and stays empty. White space around the list is allowed, other trailing text is
// not. min_points has to be a JSON integer, so 2000.0 fails, while discount_percent may be 10 or
// 2.5.
TEST_F(LoyaltyConfigTest, StoredTierLists) {
  // Valid by itself, as the second case shows, so when a list containing it is rejected the cause
  // lies in what was put next to it.
  const std::string gold = R"({"name":"gold","display_name":"Arany","min_points":5000,"discount_percent":10})";
  struct Case {
    std::string stored;
    std::string names;
  } cases[] = {
      {"[]", ""},
      {" \n[" + gold + "]\t", "gold"},
      {"[" + gold + R"(,{"name":"vip","display_name":"VIP","min_points":1,"discount_percent":2.5}])", "gold,vip"},
      // One bad element spoils the list.
      {"[" + gold + R"(,{"name":"vip","min_points":1,"discount_percent":2.5}])", "bronze,silver,gold,platinum"},
      {R"([{"name":"gold","display_name":"Arany","min_points":2000.0,"discount_percent":10}])", "bronze,silver,gold,platinum"},
      {R"([{"name":"gold","display_name":"Arany","min_points":"2000","discount_percent":10}])", "bronze,silver,gold,platinum"},
      {R"([{"name":"gold","display_name":"Arany","min_points":1,"discount_percent":null}])", "bronze,silver,gold,platinum"},
      {"[" + gold + "] x", "bronze,silver,gold,platinum"},
      {"{}", "bronze,silver,gold,platinum"},
      {"not json", "bronze,silver,gold,platinum"},
  };
  for (const auto& c : cases) {
    set_setting("loyalty_tiers_json", c.stored);
    EXPECT_EQ(tier_names(load().tiers), c.names) << c.stored;
  }
}

// No value means the text is not a number. A number too large or too small for a double still
// counts as one: 1e400 gives infinity and 1e-400 gives 0. A digit is needed on at least one side
// of the point and after an exponent mark, and the words for infinity match in any letter case but
// only in full.
TEST(DecimalText, FloatingPointForms) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"12.5", 12.5}, {"-12.5", -12.5}, {"+3", 3}, {".5", 0.5}, {"5.", 5}, {"1e3", 1000}, {"1E-2", 0.01},
      {"1e+2", 100}, {"Infinity", kInf}, {"-INF", -kInf}, {"+inf", kInf}, {"1e400", kInf}, {"-1e400", -kInf},
      {"1e-400", 0}, {"", std::nullopt}, {".", std::nullopt}, {"e5", std::nullopt}, {"1e", std::nullopt},
      {"+", std::nullopt}, {"0x10", std::nullopt}, {"1_000", std::nullopt}, {"infinit", std::nullopt},
      {" 1", std::nullopt}, {"1 ", std::nullopt}, {"--1", std::nullopt},
  };
  for (const auto& c : cases) {
    // Compares optionals, so a rejected text matches only an expected nullopt and never a parsed
    // 0.
    EXPECT_EQ(customers::parse_decimal_double(c.text), c.value) << c.text;
  }
  // NaN is unequal to itself and cannot go through the table, hence the separate check that a
  // value came back and that it is NaN.
  auto nan = customers::parse_decimal_double("nAn");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

// The lenient counterpart of the stored list: a bad field is replaced alone and the element is
// kept. A name that is missing or not a string becomes bronze, though an empty string stays empty.
// The display name falls back to empty and the two numbers to 0. Text is accepted for
// discount_percent ("7.5" gives 7.5) but not for min_points ("5000" gives 0).
TEST(ParseLoyaltyTiers, EveryElementGivesATier) {
  struct Case {
    std::string element;
    std::string tier;  // name|display_name|min_points|discount_percent
  } cases[] = {
      {R"({"name":"gold","display_name":"Arany","min_points":5000,"discount_percent":10})", "gold|Arany|5000|10"},
      {R"({"name":"gold","min_points":"5000"})", "gold||0|0"},
      {R"({"name":"","display_name":"x","min_points":-5,"discount_percent":"7.5"})", "|x|-5|7.5"},
      {R"({"name":5,"display_name":null,"min_points":2000.0,"discount_percent":"x"})", "bronze||0|0"},
      {R"({"min_points":2e3,"discount_percent":true})", "bronze||0|0"},
      {R"({"min_points":18446744073709551615})", "bronze||0|0"},
      {R"({"discount_percent":" 5"})", "bronze||0|0"},
      {"5", "bronze||0|0"},
      {"[\"gold\",\"Arany\",5000,10]", "bronze||0|0"},
      {"null", "bronze||0|0"},
  };
  for (const auto& c : cases) {
    // One element goes in, so exactly one tier has to come out, even when the element is 5 or
    // null.
    auto tiers = customers::parse_loyalty_tiers({json::parse(c.element)});
    ASSERT_EQ(tiers.size(), 1u);
    const auto& x = tiers[0];
    // A stream prints a double of 10 as 10, without a fraction, which is why the expected texts
    // differ from the JSON form 10.0.
    std::ostringstream got;
    got << x.name << "|" << x.display_name << "|" << x.min_points << "|" << x.discount_percent;
    EXPECT_EQ(got.str(), c.tier) << c.element;
  }
}

// A threshold counts as reached at equality: 1999 points are bronze, 2000 are silver. Totals below
// each threshold, negative ones included, give bronze.
TEST(LoyaltyTierForPoints, HighestThresholdReached) {
  auto defaults = customers::default_loyalty_tiers();
  struct Case {
    int64_t points;
    const char* tier;
  } cases[] = {{kMin, "bronze"}, {-1, "bronze"}, {0, "bronze"}, {1999, "bronze"}, {2000, "silver"},
               {4999, "silver"}, {5000, "gold"}, {10000, "platinum"}, {kMax, "platinum"}};
  for (const auto& c : cases) EXPECT_EQ(customers::loyalty_tier_for_points(defaults, c.points), c.tier) << c.points;

  // The name bronze is a fixed fallback and need not occur in the list.
  EXPECT_EQ(customers::loyalty_tier_for_points({}, 50000), "bronze");
  // Out of order, with two tiers sharing the threshold 10. The highest reached threshold wins
  // wherever it stands, and of equals the first in the list. With 0 points not even the threshold
  // of 1 is reached, so the answer is bronze, a name this list does not have.
  std::vector<LoyaltyTierDto> shuffled{{"vip", "", 100, 0}, {"first", "", 10, 0}, {"second", "", 10, 0}, {"base", "", 1, 0}};
  EXPECT_EQ(customers::loyalty_tier_for_points(shuffled, 0), "bronze");
  EXPECT_EQ(customers::loyalty_tier_for_points(shuffled, 5), "base");
  EXPECT_EQ(customers::loyalty_tier_for_points(shuffled, 10), "first");
  EXPECT_EQ(customers::loyalty_tier_for_points(shuffled, 100), "vip");
}

// Adds a backend that the test scripts path by path. Its URL has to be stored before a sync runs,
// because the command finds the backend through the settings table.
class SyncLoyaltyConfig : public LoyaltyConfigTest {
 protected:
  FakeBackend fake;
  void SetUp() override { set_setting("pos_api_url", fake.url()); }
  // A snapshot of the loyalty rows, with | between columns and ; between rows. Sorting by key
  // keeps two snapshots comparable whatever the order of writing.
  std::string stored() { return q("SELECT key, value FROM settings WHERE key LIKE 'loyalty_%' ORDER BY key"); }
};

// Storing does not validate: the string "true" keeps its quotes and 150.0 its fraction. The
// unknown key "other" is dropped. Tiers are the exception, as they pass through the lenient tier
// parser first and are stored in its form: the min_points text "2000" becomes 0 and the discount
// text "2.5" becomes 2.5.
TEST_F(SyncLoyaltyConfig, StoresEachValueAsItsJsonText) {
  // The scripted answer has no such key, so this 2 must survive the sync.
  set_setting("loyalty_point_redemption_value", "2");
  fake.on("GET", "/api/loyalty/settings", FakeResponse::json(200, json::parse(R"({
    "enabled":"true","currency_per_point":0,"min_order_amount":12.5,"min_redemption_points":150.0,
    "max_redemption_percent":-20,"other":1})")));
  fake.on("GET", "/api/loyalty/tiers", FakeResponse::json(200, json::parse(R"([
    {"name":"gold","display_name":"Arany","min_points":5000,"discount_percent":5},
    {"name":"silver","display_name":"Ezüst","min_points":"2000","discount_percent":"2.5"}])")));
  json c = t.ok("sync_loyalty_config");
  EXPECT_EQ(stored(),
            "loyalty_currency_per_point|0;loyalty_enabled|\"true\";loyalty_max_redemption_percent|-20;"
            "loyalty_min_order_amount|12.5;loyalty_min_redemption_points|150.0;loyalty_point_redemption_value|2;"
            R"(loyalty_tiers_json|[{"name":"gold","display_name":"Arany","min_points":5000,"discount_percent":5.0},)"
            R"({"name":"silver","display_name":"Ezüst","min_points":0,"discount_percent":2.5}])");
  // The answer is what the stored texts read back as.
  EXPECT_EQ(c["enabled"], false);
  // The stored text is still 0; the floor of 0.01 is applied on reading.
  EXPECT_EQ(c["currency_per_point"], 0.01);
  EXPECT_EQ(c["min_order_amount"], 12.5);
  EXPECT_EQ(c["point_redemption_value"], 2.0);
  EXPECT_EQ(c["max_redemption_percent"], -20.0);
  // The stored 150.0 is not whole-number text, so reading gives the default of 100.
  EXPECT_EQ(c["min_redemption_points"], 100);
  EXPECT_EQ(c["tiers"].size(), 2u);

  // One request for the settings and one for the tiers, both sent without credentials.
  ASSERT_EQ(fake.requests().size(), 2u);
  for (const auto& r : fake.requests()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_FALSE(r.header("Authorization")) << r.path;
  }
}

TEST_F(SyncLoyaltyConfig, WholeValuesAndFlags) {
  fake.on("GET", "/api/loyalty/settings", FakeResponse::json(200, json::parse(
      R"({"enabled":false,"currency_per_point":20,"min_redemption_points":-7,"max_redemption_percent":null,"min_order_amount":[1]})")));
  fake.on("GET", "/api/loyalty/tiers", FakeResponse::json(200, json::array()));
  set_setting("loyalty_tiers_json", "[]");
  json c = t.ok("sync_loyalty_config");
  // Rows come in key order: currency, enabled, maximum percent, minimum order, minimum points,
  // tiers. A JSON null is stored as the text null, which is no number, so the percent reads back
  // as its default of 50.
  EXPECT_EQ(q("SELECT value FROM settings WHERE key IN ('loyalty_enabled', 'loyalty_currency_per_point', "
              "'loyalty_min_redemption_points', 'loyalty_max_redemption_percent', 'loyalty_min_order_amount', "
              "'loyalty_tiers_json') ORDER BY key"),
            "20;false;null;[1];-7;[]");
  EXPECT_EQ(c["enabled"], false);
  EXPECT_EQ(c["currency_per_point"], 20.0);
  EXPECT_EQ(c["min_redemption_points"], -7);
  EXPECT_EQ(c["max_redemption_percent"], 50.0);
  EXPECT_EQ(c["tiers"], json::array());  // an empty answer leaves the stored list
}

// An answer that cannot be used is no error to the caller: the command succeeds and returns the
// stored configuration. The first case sends bodies of plausible shape with an error status, so
// the status alone must be enough to discard them.
TEST_F(SyncLoyaltyConfig, FailuresLeaveWhatIsStored) {
  // Differs from the default of 10, so an answer of 5 proves that the stored row was read.
  set_setting("loyalty_currency_per_point", "5");
  const std::string before = stored();
  struct Case {
    const char* name;
    FakeResponse settings, tiers;
  } cases[] = {
      {"refused", FakeResponse::json(500, {{"enabled", false}}), FakeResponse::json(404, json::array({{{"name", "x"}}}))},
      {"not JSON", FakeResponse::text(200, "<html>"), FakeResponse::text(200, "[")},
      {"wrong shapes", FakeResponse::json(200, json::array({1})), FakeResponse::json(200, {{"name", "x"}})},
      {"cut off", FakeResponse::json(200, {{"enabled", false}}).cut(),
       FakeResponse::json(200, json::array({{{"name", "x"}}})).cut()},
  };
  for (const auto& c : cases) {
    fake.on("GET", "/api/loyalty/settings", c.settings);
    fake.on("GET", "/api/loyalty/tiers", c.tiers);
    json cfg = t.ok("sync_loyalty_config");
    EXPECT_EQ(cfg["currency_per_point"], 5.0) << c.name;
    EXPECT_EQ(stored(), before) << c.name;
  }
  // With no backend to connect to, the sync still answers from the table. Only running out of time
  // is reported as a failure, as a later test shows.
  set_setting("pos_api_url", "http://127.0.0.1:1");
  EXPECT_EQ(t.ok("sync_loyalty_config")["currency_per_point"], 5.0);
  EXPECT_EQ(stored(), before);
}

TEST_F(SyncLoyaltyConfig, OneFailedRequestDoesNotStopTheOther) {
  fake.on("GET", "/api/loyalty/settings", FakeResponse::text(503, ""));
  fake.on("GET", "/api/loyalty/tiers", FakeResponse::json(200, json::parse(
      R"([{"name":"gold","display_name":"Arany","min_points":0,"discount_percent":1}])")));
  Outcome c = t.call("sync_loyalty_config");
  // Searched in the raw text, where the discount sent as 1 has to appear as 1.0.
  EXPECT_NE(c.text.find(R"("tiers":[{"name":"gold","display_name":"Arany","min_points":0,"discount_percent":1.0}])"),
            std::string::npos) << c.text;
  // Nothing in this test wrote this row, so it shows that the failed settings request left the
  // earlier value alone.
  EXPECT_EQ(q("SELECT value FROM settings WHERE key = 'loyalty_enabled'"), "true");
}

TEST_F(SyncLoyaltyConfig, ABackendThatNeverAnswersIsATimeOutWithinTheLimitAndWhatArrivedIsKept) {
  // Shortens the wait so that the timeout comes after a fraction of a second.
  ShortReadLimit limit(300ms);
  set_setting("loyalty_currency_per_point", "5");
  const std::string before = stored();
  {
    // Takes the request and never replies. The inner block ends its life before the second half
    // turns to the fake backend.
    SilentListener silent;
    set_setting("pos_api_url", silent.url());
    const auto asked = std::chrono::steady_clock::now();
    const std::string why = t.fails("sync_loyalty_config");
    // A loose bound: ten times the limit leaves room for a slow machine but still catches a sync
    // that ignores the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
    // Only the start is compared, so the details that follow the timeout text may vary.
    EXPECT_TRUE(why.starts_with("A háttérszerver nem válaszolt időben a hűségprogram beállításainak lekérésére: "
                                "Operation timed out")) << why;
    EXPECT_EQ(stored(), before);
    // The limit is the sync's, not each request's: the tiers are not asked for once it is up.
    EXPECT_EQ(silent.request_lines(), std::vector<std::string>{"GET /api/loyalty/settings HTTP/1.1"});
  }
  // Settings answered, tiers held: the settings are stored and the page is told.
  set_setting("pos_api_url", fake.url());
  fake.on("GET", "/api/loyalty/settings", FakeResponse::json(200, {{"currency_per_point", 4}}));
  fake.on("GET", "/api/loyalty/tiers", FakeResponse::hang());
  EXPECT_TRUE(t.fails("sync_loyalty_config").starts_with("A háttérszerver nem válaszolt időben"));
  // The settings were written before the tiers timed out, and the failure does not undo them. A
  // caller that gets the error may therefore still find new values in the table.
  EXPECT_EQ(q("SELECT value FROM settings WHERE key = 'loyalty_currency_per_point'"), "4");
  EXPECT_EQ(t.ok("get_loyalty_config")["currency_per_point"], 4.0);
}

// The sync runs on a second thread and is held inside its first request. If it kept the lock while
// waiting, the command on this thread could not finish, and the release further down would never
// be reached.
TEST_F(SyncLoyaltyConfig, TheLockIsFreeWhileTheBackendAnswers) {
  FakeResponse held = FakeResponse::json(200, {{"currency_per_point", 4}});
  held.wait_for_release = true;
  fake.on("GET", "/api/loyalty/settings", held);
  fake.on("GET", "/api/loyalty/tiers", FakeResponse::json(200, json::array()));
  auto sync = std::async(std::launch::async, [&] { return t.call("sync_loyalty_config"); });
  // Makes sure the sync is really waiting on the backend. Without this, the other command might
  // simply run before the sync has begun.
  ASSERT_TRUE(fake.wait_for_requests(1, 5s));
  // Another command runs to its end while the request is held.
  EXPECT_EQ(t.ok("get_loyalty_config")["currency_per_point"], 10.0);
  // Must come before get(), which waits for the sync to end.
  fake.release();
  Outcome o = sync.get();
  ASSERT_TRUE(o.ok) << o.text;
  EXPECT_EQ(json::parse(o.text)["currency_per_point"], 4.0);
}

}  // namespace
}  // namespace pos::test
