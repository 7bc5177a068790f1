/*
 * Exercises earning, redeeming and reading loyalty points through the commands. A credit or a
 * redemption touches three places together: the account row, a ledger row in loyalty_transactions
 * and an outbox item in sync_queue. The tests therefore compare all three after a success, after a
 * refusal and after a forced insert failure. The balance goes up and down, while the tier follows
 * the lifetime total of earned points and is worked out only when points are credited.
 */
#include <limits>

#include "customers_fixture.hpp"

namespace pos::test {
namespace {

using nlohmann::json;

class Loyalty : public CustomersTest {
 protected:
  json customer;
  // The commands take the pid, while the tables refer to the numeric id, kept as text for pasting
  // into SQL.
  std::string pid, id;
  void SetUp() override {
    customer = create_customer("Kiss Anna", "+3611", "anna@x.hu");
    pid = customer["pid"];
    id = std::to_string(customer["id"].get<int64_t>());
    // Creating the customer may queue items of its own. Clearing them lets counts() show only what
    // the loyalty commands add.
    t.sql("DELETE FROM sync_queue");
  }
  // Updates and never inserts, so it has no effect once a test has deleted the account. The
  // figures need not agree with one another or with the ledger.
  void set_account(int64_t balance, int64_t earned, const std::string& tier = "bronze", int64_t redeemed = 0) {
    t.sql("UPDATE loyalty_accounts SET points_balance = " + std::to_string(balance) + ", total_points_earned = " +
          std::to_string(earned) + ", total_points_redeemed = " + std::to_string(redeemed) + ", tier = '" + tier +
          "' WHERE customer_id = " + id);
  }
  // Gives balance|earned|redeemed|tier, for example 100|100|0|bronze.
  std::string account() {
    return q("SELECT points_balance, total_points_earned, total_points_redeemed, tier FROM loyalty_accounts WHERE customer_id = " + id);
  }
  // Ledger rows, then outbox items. A completed credit or redemption adds one to each, so 1/0
  // would mean half a write.
  std::string counts() {
    return q("SELECT COUNT(*) FROM loyalty_transactions") + "/" + q("SELECT COUNT(*) FROM sync_queue");
  }
  // Builds the arguments only, without an orderId, which a test adds when it needs one.
  json redeem(const std::string& customer_pid, int64_t points) {
    return json{{"customerPid", customer_pid}, {"points", points}};
  }
};

// Points are the total divided by the rate, with the fraction dropped: 1234.5 / 10 gives 123. The
// minimum order is inclusive, so 1000 qualifies and 999.99 does not. A stored rate of 0 acts as
// 0.01, which makes 1.5 worth 150 points.
TEST_F(Loyalty, EarningFollowsTheConfiguration) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> settings;
    double total;
    int64_t points;
  } cases[] = {
      {"default rate", {}, 1234.5, 123},
      {"below one point", {}, 9.99, 0},
      {"zero total", {}, 0, 0},
      {"minimum reached exactly", {{"loyalty_min_order_amount", "1000"}}, 1000, 100},
      {"just under the minimum", {{"loyalty_min_order_amount", "1000"}}, 999.99, 0},
      {"own rate", {{"loyalty_currency_per_point", "25"}}, 100, 4},
      {"rate raised to 0.01", {{"loyalty_currency_per_point", "0"}}, 1.5, 150},
      {"switched off", {{"loyalty_enabled", "false"}}, 5000, 0},
      {"unusable switch text", {{"loyalty_enabled", "TRUE"}}, 5000, 0},
      {"the largest sale at the finest rate", {{"loyalty_currency_per_point", "0.01"}}, 1e10, 1'000'000'000'000},
  };
  for (const auto& c : cases) {
    // The cases share one customer, so settings, ledger and outbox are emptied here and the
    // account is set back to zero before each credit.
    t.sql("DELETE FROM settings WHERE key LIKE 'loyalty_%'; DELETE FROM loyalty_transactions; DELETE FROM sync_queue");
    for (const auto& [k, v] : c.settings) set_setting(k, v);
    set_account(0, 0);
    json a = earn(pid, c.total);
    EXPECT_EQ(a["points_balance"], c.points) << c.name;
    EXPECT_EQ(account(), std::to_string(c.points) + "|" + std::to_string(c.points) + "|0|" +
                             (c.points >= 10000 ? "platinum" : "bronze")) << c.name;
    // A sale worth no points leaves neither a ledger row nor an outbox item.
    EXPECT_EQ(counts(), c.points > 0 ? "1/1" : "0/0") << c.name;
  }
}

// Points that no sale can earn or spend are refused before anything is written, an account
// for the customer included.
TEST_F(Loyalty, RefusesPointsBeyondWhatASaleCanMove) {
  // With no account to begin with, the 0/0/0 below also proves that a refused call did not create
  // one.
  t.sql("DELETE FROM loyalty_accounts");
  // At this rate the largest total, 1e10, is worth 1e12 points, exactly the most that one
  // redemption may take. That lets the last two calls meet both bounds at once.
  set_setting("loyalty_currency_per_point", "0.01");
  const std::string earn_refused =
      "A pontjóváírás nem rögzíthető: a vásárlás összege 0 és 10 000 000 000 Ft között lehet.";
  const std::string redeem_refused = "Egyszerre legfeljebb 1 000 000 000 000 pont váltható be";
  struct Case {
    const char* cmd;
    json args;
    std::string error;
  } cases[] = {
      {"earn_loyalty_points", {{"orderId", 1}, {"customerPid", pid}, {"total", -500}}, earn_refused},
      {"earn_loyalty_points", {{"orderId", 1}, {"customerPid", pid}, {"total", 1e10 + 1}}, earn_refused},
      {"earn_loyalty_points", {{"orderId", 1}, {"customerPid", pid}, {"total", 9.2e18}}, earn_refused},
      {"earn_loyalty_points", {{"orderId", 1}, {"customerPid", pid}, {"total", 1e300}}, earn_refused},
      {"redeem_loyalty_points", redeem(pid, 1'000'000'000'001), redeem_refused},
      {"redeem_loyalty_points", redeem(pid, std::numeric_limits<int64_t>::max()), redeem_refused},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(t.fails(c.cmd, c.args.dump()), c.error) << c.args;
    EXPECT_EQ(q("SELECT COUNT(*) FROM loyalty_accounts") + "/" + counts(), "0/0/0") << c.args;
  }
  // The bound itself is taken either way.
  earn(pid, 1e10);
  // Redeeming exactly what was just credited brings the balance to 0.
  EXPECT_EQ(t.ok("redeem_loyalty_points", redeem(pid, 1'000'000'000'000).dump())["points_balance"], 0);
}

TEST_F(Loyalty, TierFollowsLifetimePointsAfterTheCredit) {
  set_account(300, 1950);
  json a = earn(pid, 1234.5, 57);
  // 1234.5 is worth 123 points, so the balance is 300 + 123 = 423 and the lifetime total 1950 +
  // 123 = 2073. The total passes 2000 and gives silver, though the balance is far below it.
  EXPECT_EQ(a["points_balance"], 423);
  EXPECT_EQ(a["total_points_earned"], 2073);
  EXPECT_EQ(a["tier"], "silver");
  EXPECT_EQ(a["created_at"], a["updated_at"]);
  // The time is compared inside the query, so the closing 1 means that the ledger row and the
  // answer carry the same time.
  EXPECT_EQ(q("SELECT order_id, type, points, description, created_at = '" + a["created_at"].get<std::string>() +
              "' FROM loyalty_transactions"), "57|earn|123|Vásárlás után jóváírás|1");
  EXPECT_EQ(q("SELECT tier, updated_at = '" + a["updated_at"].get<std::string>() + "' FROM loyalty_accounts"), "silver|1");

  // A customer who spent most points keeps the tier of the lifetime total.
  set_account(10, 4990, "silver", 4980);
  // 100 is worth 10 points, which takes the lifetime total from 4990 to exactly 5000, the gold
  // threshold. The balance is only 20.
  EXPECT_EQ(earn(pid, 100)["tier"], "gold");

  // No credit, no new tier, even when the configured tiers have changed.
  set_setting("loyalty_tiers_json", R"([{"name":"vip","display_name":"VIP","min_points":0,"discount_percent":1}])");
  // 9.99 earns nothing, so the stored gold stays although the new list has no such tier. The next
  // sale earns one point, and the tier is then taken from the new list.
  EXPECT_EQ(earn(pid, 9.99)["tier"], "gold");
  EXPECT_EQ(earn(pid, 10)["tier"], "vip");
}

// The item holds the state after the credit: 500 is worth 50 points, so 100 becomes 150 in both
// figures. It is filed under the customer's numeric id, with the pid inside the data.
TEST_F(Loyalty, EarningOutboxItemCarriesTheNewState) {
  set_account(100, 100);
  earn(pid, 500, 3);
  EXPECT_EQ(q("SELECT order_id FROM loyalty_transactions"), "3");
  EXPECT_EQ(q("SELECT action, entity_type, entity_id, data FROM sync_queue"),
            "create|customer|" + id + R"(|{"email":"anna@x.hu","loyalty_number":")" +
                customer["loyalty_number"].get<std::string>() +
                R"(","loyalty_points":150,"loyalty_tier":"bronze","loyalty_total_earned":150,"name":"Kiss Anna","phone":"+3611","pid":")" +
                pid + R"("})");
}

TEST_F(Loyalty, EarningMakesAMissingAccountEvenWithNothingToCredit) {
  t.sql("DELETE FROM loyalty_accounts");
  set_setting("loyalty_enabled", "false");
  json a = earn(pid, 5000);
  EXPECT_EQ(a["points_balance"], 0);
  EXPECT_EQ(a["tier"], "bronze");
  EXPECT_EQ(a["customer_id"], customer["id"]);
  // MIN over the comparison is 1 only if the two times agree in each row.
  EXPECT_EQ(q("SELECT COUNT(*), MIN(created_at = updated_at) FROM loyalty_accounts"), "1|1");
  EXPECT_EQ(counts(), "0/0");
  // An unknown customer is an error here and gets no account.
  EXPECT_EQ(t.fails("earn_loyalty_points", R"({"orderId":1,"customerPid":"nincs","total":100})"), "Query returned no rows");
}

// Refusing the insert into one table at a time stops the credit at different steps. In both cases
// the new account, and any ledger row already written, must be gone again.
TEST_F(Loyalty, AFailedCreditLeavesNothing) {
  t.sql("DELETE FROM loyalty_accounts");
  // One order serves the failed attempts and the final credit. Since an order earns only once, the
  // last call also proves that a failed attempt does not use it up.
  const int64_t order = sold(1000);
  for (const char* table : {"loyalty_transactions", "sync_queue"}) {
    refuse_inserts(table);
    EXPECT_EQ(t.fails("earn_loyalty_points", json{{"orderId", order}, {"customerPid", pid}, {"total", 1000}}.dump()),
              std::string("refused: ") + table);
    allow_inserts(table);
    EXPECT_EQ(q("SELECT COUNT(*) FROM loyalty_accounts") + "/" + counts(), "0/0/0") << table;
  }
  earn(pid, 1000, order);
  EXPECT_EQ(account() + "/" + counts(), "100|100|0|bronze/1/1");
}

// An order earns once, for no more than it charged; an order that does not exist earns nothing.
TEST_F(Loyalty, AnOrderEarnsOnceForWhatItCharged) {
  // Worth 2495 points at the default rate of 10.
  const int64_t sale = sold(24950);
  const std::string missing = "A pontjóváírás nem rögzíthető: a rendelés nem található";
  // The cases run in order on one account, and each balance builds on the one before. The first
  // three share a sale and stop at 2495. The last uses a second sale with a total of 1000, so it
  // adds 100 and ends at 2595.
  struct Case {
    const char* name;
    json order;
    double total;
    std::string error;    // empty: answers the account
    int64_t balance;      // after the call
    const char* counts;   // ledger rows / outbox items after the call
  } cases[] = {
      {"a total above the stored one earns the stored one", sale, 1e10, "", 2495, "1/1"},
      {"a repeat answers the account as it stands", sale, 24950, "", 2495, "1/1"},
      {"a repeat with another total, too", sale, 100, "", 2495, "1/1"},
      {"an order that does not exist", 999999, 24950, missing + " (999999).", 2495, "1/1"},
      {"nor does order 0", 0, 24950, missing + " (0).", 2495, "1/1"},
      {"nor a negative one", -3, 24950, missing + " (-3).", 2495, "1/1"},
      {"a total below the stored one earns its own", sold(24950), 1000, "", 2595, "2/2"},
  };
  for (const auto& c : cases) {
    // A repeated order is a success and not an error: it answers with the account and writes
    // nothing, so a caller may send the same credit again.
    Outcome o = t.call("earn_loyalty_points", json{{"orderId", c.order}, {"customerPid", pid}, {"total", c.total}}.dump());
    EXPECT_EQ(o.ok, c.error.empty()) << c.name << ": " << o.text;
    if (o.ok) {
      EXPECT_EQ(json::parse(o.text)["points_balance"], c.balance) << c.name;
    } else {
      EXPECT_EQ(o.text, c.error) << c.name;
    }
    // No points are spent here, so balance and lifetime total stay equal, and silver begins at
    // 2000.
    EXPECT_EQ(account(), std::to_string(c.balance) + "|" + std::to_string(c.balance) + "|0|" +
                             (c.balance >= 2000 ? "silver" : "bronze")) << c.name;
    EXPECT_EQ(counts(), c.counts) << c.name;
  }
  // A missing order is refused before a missing account is made.
  t.sql("DELETE FROM loyalty_accounts");
  EXPECT_EQ(t.fails("earn_loyalty_points", json{{"orderId", 999999}, {"customerPid", pid}, {"total", 1}}.dump()),
            missing + " (999999).");
  EXPECT_EQ(q("SELECT COUNT(*) FROM loyalty_accounts"), "0");
}

// The sale the points paid for is noted with them, so that its refund can give them back.
TEST_F(Loyalty, RedemptionNamesItsSale) {
  set_account(1000, 1000);
  const int64_t order = sold(5000);
  // In the last case the redemption is refused, so the newest ledger row is still the one the
  // second case wrote.
  struct Case {
    json order;
    std::string error;   // empty: redeemed
    std::string ledger;  // the newest ledger row: points and order
  } cases[] = {
      {order, "", "-100|" + std::to_string(order)},
      {nullptr, "", "-100|NULL"},
      {999999, "A pontbeváltás nem rögzíthető: a rendelés nem található (999999).", "-100|NULL"},
  };
  int64_t balance = 1000;
  for (const auto& c : cases) {
    json args = redeem(pid, 100);
    // A null case leaves the argument out altogether, which is how a redemption without a sale is
    // sent.
    if (!c.order.is_null()) args["orderId"] = c.order;
    Outcome o = t.call("redeem_loyalty_points", args.dump());
    EXPECT_EQ(o.ok, c.error.empty()) << c.order << ": " << o.text;
    if (o.ok) balance -= 100;
    else EXPECT_EQ(o.text, c.error);
    // Spending moves points from balance to redeemed. The lifetime total stays at 1000, and with
    // it the tier.
    EXPECT_EQ(account(), std::to_string(balance) + "|1000|" + std::to_string(1000 - balance) + "|bronze") << c.order;
    EXPECT_EQ(q("SELECT points, order_id FROM loyalty_transactions ORDER BY id DESC LIMIT 1"), c.ledger) << c.order;
  }
}

// Each case breaks the rule it names, and some break two, which fixes the order: customer first,
// then at least 1 point, then the balance. The unknown customer with 0 points hears about the
// customer. The balance carries over between cases: 150 - 5 - 145 = 0, so the final request for 1
// point is refused.
TEST_F(Loyalty, RedemptionChecksInOrder) {
  json other = create_customer("Fiók nélkül");
  t.sql("DELETE FROM loyalty_accounts WHERE customer_id = " + other["id"].dump() + "; DELETE FROM sync_queue");
  set_account(150, 150);
  struct Case {
    std::string customer;
    int64_t points;
    std::string error;  // empty: succeeds
  } cases[] = {
      {"nincs", 0, "Vevő nem található"},
      {"nincs", 5, "Vevő nem található"},
      {pid, 0, "Legalább 1 pontot adjon meg"},
      {pid, -5, "Legalább 1 pontot adjon meg"},
      {pid, 151, "Nincs elegendő pont (egyenleg: 150)"},
      // A customer without an account gets one, then the check refuses.
      {other["pid"], 0, "Legalább 1 pontot adjon meg"},
      {other["pid"], 5, "Nincs elegendő pont (egyenleg: 0)"},
      // Neither the switch nor the minimum of 100 applies here.
      {pid, 5, ""},
      {pid, 145, ""},
      {pid, 1, "Nincs elegendő pont (egyenleg: 0)"},
  };
  // Switching the programme off stops earning but not spending, so points already collected can
  // still be used.
  set_setting("loyalty_enabled", "false");
  for (const auto& c : cases) {
    Outcome o = t.call("redeem_loyalty_points", redeem(c.customer, c.points).dump());
    EXPECT_EQ(o.ok, c.error.empty()) << c.customer << " " << c.points << ": " << o.text;
    if (!c.error.empty()) {
      EXPECT_EQ(o.text, c.error);
    }
  }
  EXPECT_EQ(account(), "0|150|150|bronze");
  EXPECT_EQ(q("SELECT COUNT(*) FROM loyalty_accounts WHERE customer_id = " + other["id"].dump()), "1");
  // Only the two successes reach the ledger, as negative amounts. Each underscore in the pattern
  // stands for one character, so it checks the shape of the time and not its value.
  EXPECT_EQ(q("SELECT type, points, order_id, description, created_at LIKE '____-__-__ __:__:__' FROM loyalty_transactions ORDER BY id"),
            "redeem|-5|NULL|Pontok beváltása kedvezményre|1;redeem|-145|NULL|Pontok beváltása kedvezményre|1");
  EXPECT_EQ(q("SELECT COUNT(*) FROM sync_queue"), "2");
}

TEST_F(Loyalty, RedemptionAnswerAndOutboxItem) {
  set_account(300, 2500, "silver", 10);
  // An old creation time makes the answer's created_at tell: it equals updated_at and is not the
  // stored one.
  t.sql("UPDATE loyalty_accounts SET created_at = '2020-01-01 00:00:00'");
  json a = t.ok("redeem_loyalty_points", redeem(pid, 120).dump());
  // 300 - 120 leaves 180, and 10 + 120 makes 130 redeemed. The lifetime total does not move, so
  // silver stays although 180 is below its threshold.
  EXPECT_EQ(a["points_balance"], 180);
  EXPECT_EQ(a["total_points_earned"], 2500);
  EXPECT_EQ(a["total_points_redeemed"], 130);
  EXPECT_EQ(a["tier"], "silver");
  EXPECT_EQ(a["created_at"], a["updated_at"]);
  EXPECT_NE(a["created_at"], "2020-01-01 00:00:00");
  EXPECT_EQ(q("SELECT data FROM sync_queue"),
            R"({"email":"anna@x.hu","loyalty_number":")" + customer["loyalty_number"].get<std::string>() +
                R"(","loyalty_points":180,"loyalty_tier":"silver","loyalty_total_earned":2500,"name":"Kiss Anna","phone":"+3611","pid":")" +
                pid + R"("})");
}

// A redemption is all or nothing too: when the ledger or the outbox refuses its row, the deduction
// is undone.
TEST_F(Loyalty, AFailedRedemptionLeavesThePoints) {
  set_account(200, 200);
  for (const char* table : {"loyalty_transactions", "sync_queue"}) {
    refuse_inserts(table);
    EXPECT_EQ(t.fails("redeem_loyalty_points", redeem(pid, 50).dump()), std::string("refused: ") + table);
    allow_inserts(table);
    EXPECT_EQ(account() + "/" + counts(), "200|200|0|bronze/0/0") << table;
  }
}

// The two reads differ. Reading the account creates a missing one for a known customer and gives
// null for an unknown one. Reading the balance answers 0 in both cases and writes nothing.
TEST_F(Loyalty, AccountAndBalanceReads) {
  t.sql("DELETE FROM loyalty_accounts");
  EXPECT_TRUE(t.ok("get_loyalty_account", R"({"customerPid":"nincs"})").is_null());
  EXPECT_EQ(t.ok("get_loyalty_balance", R"({"customerPid":"nincs"})"), 0);
  EXPECT_EQ(t.ok("get_loyalty_balance", json{{"customerPid", pid}}.dump()), 0);
  EXPECT_EQ(q("SELECT COUNT(*) FROM loyalty_accounts"), "0");  // the balance creates nothing

  json first = t.ok("get_loyalty_account", json{{"customerPid", pid}}.dump());
  EXPECT_EQ(first["tier"], "bronze");
  EXPECT_EQ(first["created_at"], first["updated_at"]);
  // The second read finds the row the first one made, so even the times are the same. Opening an
  // account this way adds no ledger row and no outbox item.
  json second = t.ok("get_loyalty_account", json{{"customerPid", pid}}.dump());
  EXPECT_EQ(second, first);
  EXPECT_EQ(q("SELECT COUNT(*) FROM loyalty_accounts") + "/" + counts(), "1/0/0");

  set_account(77, 90);
  EXPECT_EQ(t.ok("get_loyalty_balance", json{{"customerPid", pid}}.dump()), 77);
  // A NULL balance counts as 0 for the balance command, while the account command needs a number
  // and fails.
  t.sql("UPDATE loyalty_accounts SET points_balance = NULL");
  EXPECT_EQ(t.ok("get_loyalty_balance", json{{"customerPid", pid}}.dump()), 0);
  EXPECT_EQ(t.fails("get_loyalty_account", json{{"customerPid", pid}}.dump()),
            "Invalid column type Null at index: 3, name: points_balance");
}

// An unknown customer and one without an account both give an empty list, not an error.
TEST_F(Loyalty, TransactionsNewestFirstAsText) {
  EXPECT_EQ(t.ok("get_loyalty_transactions", R"({"customerPid":"nincs"})"), json::array());
  json bare = create_customer("Fiók nélkül");
  t.sql("DELETE FROM loyalty_accounts WHERE customer_id = " + bare["id"].dump());
  EXPECT_EQ(t.ok("get_loyalty_transactions", json{{"customerPid", bare["pid"]}}.dump()), json::array());

  t.sql(R"SQL(
    INSERT INTO loyalty_transactions (pid, loyalty_account_id, order_id, type, points, description, created_at) VALUES
      ('t1', 1, 5, 'earn', 10, 'Vásárlás után jóváírás', '2026-03-01T09:00:00+00:00'),
      ('t2', 1, NULL, 'redeem', -5, 'Pontok beváltása kedvezményre', '2026-03-01 18:00:00'),
      ('t3', 1, NULL, 'refund', -1, NULL, '2026-03-01 18:00:00'),
      ('t4', 1, 6, 'earn', 3, 'x', '2026-02-28T23:00:00+00:00');
  )SQL");
  Outcome o = t.call("get_loyalty_transactions", json{{"customerPid", pid}}.dump());
  ASSERT_TRUE(o.ok);
  json list = json::parse(o.text);
  std::string order;
  for (const auto& r : list) order += r["pid"].get<std::string>() + " ";
  // On one date the earning written at 09:00 lists before the redemption at 18:00.
  EXPECT_EQ(order, "t1 t3 t2 t4 ");
  EXPECT_TRUE(o.text.starts_with(R"([{"id":1,"pid":"t1","loyalty_account_id":1,"order_id":5,"type":"earn","points":10,)"
                                 R"("description":"Vásárlás után jóváírás","created_at":"2026-03-01T09:00:00+00:00"})"));
  EXPECT_TRUE(list[1]["description"].is_null());

  // One unreadable row fails the whole list; it is not skipped.
  t.sql("UPDATE loyalty_transactions SET type = x'00' WHERE pid = 't4'");
  EXPECT_EQ(t.fails("get_loyalty_transactions", json{{"customerPid", pid}}.dump()),
            "Invalid column type Blob at index: 4, name: type");
  // Adds 250 rows to the four already there, more than the 200 an answer holds. t4 still has its
  // blob, so the success below also shows that this row was not among those read.
  t.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
        "INSERT INTO loyalty_transactions (pid, loyalty_account_id, type, points) SELECT 'm' || i, 1, 'earn', 1 FROM n");
  EXPECT_EQ(t.ok("get_loyalty_transactions", json{{"customerPid", pid}}.dump()).size(), 200u);
}

}  // namespace
}  // namespace pos::test
