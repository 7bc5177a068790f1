/*
 * Keeps customers' loyalty balances and the ledger of point movements in step as sales earn
 * points, redemptions spend them and refunds move them back. Earning and redeeming resolve the
 * customer, begin a transaction, find or create the account, update it, add a ledger row, queue
 * the customer's outbox item and commit, in that order. The ledger's order id ties the parts
 * together: it stops a second credit for a sale and tells settle_refund_points what the sale
 * moved. That function works on its caller's connection, and leaves the transaction and the outbox
 * item to the caller.
 */
#include "customers/loyalty.hpp"

#include <algorithm>

#include "base/money.hpp"
#include "base/saturating.hpp"
#include "customers/customers.hpp"
#include "customers/loyalty_config.hpp"
#include "customers/loyalty_number.hpp"
#include "db/helpers.hpp"
#include "db/record_rows.hpp"
#include "db/schema.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"
#include "json/rows.hpp"
#include "sales/paid_shares.hpp"

namespace pos::customers {

using db::Stmt;

namespace {

constexpr const char* kCustomerNotFound = "Vevő nem található";
constexpr const char* kAtLeastOnePoint = "Legalább 1 pontot adjon meg";
constexpr const char* kEarnAmountOutOfBounds =
    "A pontjóváírás nem rögzíthető: a vásárlás összege 0 és 10 000 000 000 Ft között lehet.";
constexpr const char* kTooManyPoints = "Egyszerre legfeljebb 1 000 000 000 000 pont váltható be";

// A pid with no customer is an error here, not an empty answer, and each caller turns it into its
// own result: earning passes it on, redeeming replaces it with its own text, and
// get_loyalty_account answers none.
Result<int64_t> customer_id_by_pid(sqlite3* db, const std::string& pid) {
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, "SELECT id FROM customers WHERE pid = ?1"));
  st.bind(1, pid);
  POS_TRY(st.expect_row());
  return st.i64(0);
}

// The accounts' SELECT, `rest` from its FROM on.
std::string select_accounts(const char* rest) { return "SELECT " + db::columns<LoyaltyAccount>() + " FROM " + rest; }

// The customer's first account, or none.
Result<std::optional<LoyaltyAccount>> find_account(sqlite3* db, int64_t customer_id) {
  // There is no ORDER BY, so with several accounts for one customer the first is the row SQLite
  // happens to yield first.
  static const std::string sql = select_accounts("loyalty_accounts la WHERE la.customer_id = ?1");
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, sql));
  st.bind(1, customer_id);
  POS_TRY_ASSIGN(bool row, st.step());
  if (!row) return std::optional<LoyaltyAccount>{};
  POS_TRY_ASSIGN(LoyaltyAccount a, db::read_record<LoyaltyAccount>(st));
  return std::optional<LoyaltyAccount>(std::move(a));
}

// The answer of a credit or a redemption carries the call's time in both timestamps.
LoyaltyAccount stamped(LoyaltyAccount a, const std::string& now) {
  // Changes the returned copy alone: the updates in this file write updated_at and leave the
  // stored created_at as it was.
  a.created_at = now;
  a.updated_at = now;
  return a;
}

// points carries its sign into the ledger: a credit is written positive, a redemption negative.
// settle_refund_points relies on those signs when it sums an order's rows.
Result<void> insert_ledger_row(sqlite3* db, int64_t account_id, std::optional<int64_t> order_id,
                               const char* type, int64_t points, const char* description,
                               const std::optional<std::string>& created_at) {
  // Without a time of its own the row takes the column default.
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, created_at
      ? "INSERT INTO loyalty_transactions (pid, loyalty_account_id, order_id, type, points, description, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"
      : "INSERT INTO loyalty_transactions (pid, loyalty_account_id, order_id, type, points, description) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  st.bind(1, db::new_pid()).bind(2, account_id).bind(3, order_id).bind(4, type).bind(5, points).bind(6, description);
  // The shorter statement has no ?7, so the time is bound under the same condition that chose the
  // longer one.
  if (created_at) st.bind(7, *created_at);
  POS_TRY(st.exec());
  return {};
}

// A line of the refunded order: its weight in the sale and its units back so far.
struct LineBack {
  int64_t sold = 0;
  double total = 0;
  int64_t back = 0;
};

// The part of `points` (moved for the whole order) that the units back so far carry: shared
// over the lines as the sale's money is, and within a line as its money comes back, so that
// the units bringing a line back whole take what is left of its part.
int64_t carried_points(const std::vector<LineBack>& lines, int64_t points) {
  if (points <= 0) return 0;
  std::vector<double> weights;
  for (const LineBack& l : lines) weights.push_back(l.total);
  const std::vector<double> parts = sales::apportion(static_cast<double>(points), weights);
  double carried = 0;
  for (size_t i = 0; i < lines.size(); ++i) carried += sales::share_of_units(parts[i], lines[i].sold, 0, lines[i].back);
  // The clamp keeps the result between 0 and what the order moved, whatever the floating-point sum
  // comes to.
  return std::clamp(static_cast<int64_t>(carried), int64_t{0}, points);
}

}  // namespace

// Does not look for an existing account, so callers do that first. The record it answers is built
// from the values bound here and not read back, so a column changed in the insert has to be
// changed in the record too.
Result<LoyaltyAccount> create_loyalty_account(sqlite3* db, int64_t customer_id, const std::string& now) {
  LoyaltyAccount a;
  a.pid = db::new_pid();
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
      "INSERT INTO loyalty_accounts (pid, customer_id, points_balance, total_points_earned, total_points_redeemed, "
      "tier, created_at, updated_at) VALUES (?1, ?2, 0, 0, 0, " POS_ENTRY_TIER_SQL ", ?3, ?3)"));
  st.bind(1, a.pid).bind(2, customer_id).bind(3, now);
  POS_TRY(st.exec());
  // Has to follow the insert directly: another insert on this connection would change the id.
  a.id = sqlite3_last_insert_rowid(db);
  a.customer_id = customer_id;
  a.tier = kEntryTier;
  a.created_at = now;
  a.updated_at = now;
  return a;
}

// Not a plain read: a customer without an account gets one here, which is why it takes lock()
// where get_loyalty_transactions takes read().
Result<std::optional<LoyaltyAccount>> get_loyalty_account(CommandContext& ctx, std::string customer_pid) {
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  {
    static const std::string sql =
        select_accounts("loyalty_accounts la JOIN customers c ON la.customer_id = c.id WHERE c.pid = ?1");
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, sql));
    st.bind(1, customer_pid);
    POS_TRY_ASSIGN(bool row, st.step());
    if (row) {
      POS_TRY_ASSIGN(LoyaltyAccount a, db::read_record<LoyaltyAccount>(st));
      return std::optional<LoyaltyAccount>(std::move(a));
    }
  }
  auto customer_id = customer_id_by_pid(db, customer_pid);
  // An unknown pid and a failed look-up both answer none, and no account is made.
  if (!customer_id) return std::optional<LoyaltyAccount>{};
  POS_TRY_ASSIGN(LoyaltyAccount a, create_loyalty_account(db, *customer_id, db::now_rfc3339()));
  return std::optional<LoyaltyAccount>(std::move(a));
}

Result<LoyaltyAccount> earn_loyalty_points(CommandContext& ctx, int64_t order_id, std::string customer_pid,
                                           double total) {
  // Tested before the lock is taken, so a refused amount reads and writes nothing.
  if (!amount_in_bounds(total)) return err(kEarnAmountOutOfBounds);
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  // One time for the whole call: a new account, the update, the ledger row and the answer all
  // carry it.
  const std::string now = db::now_rfc3339();
  POS_TRY_ASSIGN(int64_t customer_id, customer_id_by_pid(db, customer_pid));
  // The credit, its ledger row and the customer's outbox item stand or fall together, and the
  // order's earlier credit is looked for inside: another call for it may run in another process.
  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));
  struct Sale {
    double total = 0;
    bool credited = false;
  };
  // EXISTS gives 0 or 1 on the order's single row, so an order with no ledger rows still yields a
  // row and a missing order yields none.
  auto sale = db::single_row(db,
      "SELECT o.total, EXISTS (SELECT 1 FROM loyalty_transactions WHERE order_id = o.id AND type = 'earn') "
      "FROM orders o WHERE o.id = ?1",
      [](const Stmt& st) -> Result<Sale> {
        Sale s;
        // A total that cannot be read earns nothing.
        if (auto t = st.opt_f64(0); t && *t) s.total = **t;
        POS_TRY_ASSIGN(int64_t credited, st.i64(1));
        s.credited = credited != 0;
        return s;
      }, order_id);
  // A missing order gets a text of its own; other failures of the query are passed on as they are.
  if (!sale) {
    if (sale.error() != db::kNoRows) return std::move(sale).take_error();
    return err("A pontjóváírás nem rögzíthető: a rendelés nem található (" + std::to_string(order_id) + ").");
  }
  POS_TRY_ASSIGN(std::optional<LoyaltyAccount> found, find_account(db, customer_id));
  LoyaltyAccount account;
  if (found) {
    account = std::move(*found);
  } else {
    POS_TRY_ASSIGN(account, create_loyalty_account(db, customer_id, now));
  }
  // A repeat credits nothing: the account as it stands.
  if (sale->credited) {
    // Committed although nothing is credited, because the account may have been created just
    // above. The answer skips stamped and so keeps the account's own times.
    POS_TRY(tx.commit());
    return account;
  }
  // No more than the sale charged earns points.
  const double paid = std::min(total, sale->total);
  const LoyaltyConfig config = load_loyalty_config(db);
  int64_t points = 0;
  // A sale of exactly the minimum earns: with a minimum of 1000, 1000 goes on to the points and
  // 999 stays at 0.
  if (config.enabled && !(paid < config.min_order_amount)) {
    points = points_for_amount(paid, config.currency_per_point);
  }
  // With 0 points there is no update, no ledger row and no outbox item. No 'earn' row then marks
  // the order as credited, so a later call for it is worked out anew.
  if (points > 0) {
    account.points_balance = saturating_add(account.points_balance, points);
    account.total_points_earned = saturating_add(account.total_points_earned, points);
    // The tier follows the points earned over the account's life, not the balance, so spending
    // points does not lower it. The total has to be raised first, or the tier would lag one sale
    // behind.
    account.tier = loyalty_tier_for_points(config.tiers, account.total_points_earned);
    {
      POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
          "UPDATE loyalty_accounts SET points_balance = ?1, total_points_earned = ?2, tier = ?3, updated_at = ?4 "
          "WHERE id = ?5"));
      st.bind(1, account.points_balance).bind(2, account.total_points_earned).bind(3, account.tier).bind(4, now)
          .bind(5, account.id);
      POS_TRY(st.exec());
    }
    POS_TRY(insert_ledger_row(db, account.id, order_id, "earn", points, kEarnDescription, now));
    // The outbox item is a snapshot read back from the tables, so it has to be queued after the
    // account's update.
    POS_TRY(queue_customer_sync(db, customer_id));
  }
  POS_TRY(tx.commit());
  return stamped(std::move(account), now);
}

// Creates no account: an unknown customer, a missing account and an unreadable balance all answer
// 0.
Result<int64_t> get_loyalty_balance(CommandContext& ctx, std::string customer_pid) {
  auto g = ctx.db.lock();
  auto st = db::first_row(g.conn(),
      "SELECT la.points_balance FROM loyalty_accounts la JOIN customers c ON la.customer_id = c.id WHERE c.pid = ?1",
      customer_pid);
  if (!st) return int64_t{0};
  auto balance = st->i64(0);
  return balance ? *balance : 0;
}

Result<LoyaltyAccount> redeem_loyalty_points(CommandContext& ctx, std::string customer_pid, int64_t points,
                                             std::optional<int64_t> order_id) {
  // The upper bound is tested before anything is read; the lower one waits until the account
  // exists, since a redemption refused for it still leaves the customer with an account.
  if (points > kMaxPoints) return err(kTooManyPoints);
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  const std::string now = db::now_rfc3339();
  auto customer_id = customer_id_by_pid(db, customer_pid);
  if (!customer_id) return err(kCustomerNotFound);
  // The balance is read inside the write that lowers it: another process may spend the same
  // points meanwhile.
  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));
  // The sale the points paid for, so that its refund can give them back.
  if (order_id) {
    // Comes before the account is looked for, so an unknown order is refused without creating one.
    POS_TRY_ASSIGN(bool sold, db::has_row(db, "SELECT 1 FROM orders WHERE id = ?1", *order_id));
    if (!sold) return err("A pontbeváltás nem rögzíthető: a rendelés nem található (" + std::to_string(*order_id) + ").");
  }
  POS_TRY_ASSIGN(std::optional<LoyaltyAccount> found, find_account(db, *customer_id));
  LoyaltyAccount account;
  bool created = false;
  if (found) {
    account = std::move(*found);
  } else {
    // Made even when the redemption is then refused; it stays.
    account.pid = db::new_pid();
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "INSERT INTO loyalty_accounts (pid, customer_id, points_balance, total_points_earned, total_points_redeemed, "
        "tier) VALUES (?1, ?2, 0, 0, 0, " POS_ENTRY_TIER_SQL ")"));
    st.bind(1, account.pid).bind(2, *customer_id);
    POS_TRY(st.exec());
    account.id = sqlite3_last_insert_rowid(db);
    account.customer_id = *customer_id;
    account.tier = kEntryTier;
    created = true;
  }
  // Ends a refused redemption. It commits only when this call inserted the account, which would
  // otherwise be lost with the transaction; if that commit fails, its error is answered in place
  // of the refusal.
  const auto refuse = [&](std::string text) -> Result<LoyaltyAccount> {
    if (created) POS_TRY(tx.commit());
    return err(std::move(text));
  };
  // Has to come before the balance test, which a negative count would pass: with a balance of 10
  // and -5 points, 10 < -5 is false and the subtraction would raise the balance to 15.
  if (points < 1) return refuse(kAtLeastOnePoint);
  if (account.points_balance < points) {
    return refuse("Nincs elegendő pont (egyenleg: " + std::to_string(account.points_balance) + ")");
  }
  // Cannot go below 0, since points is at least 1 and at most the balance here; redeeming the
  // whole balance leaves exactly 0.
  account.points_balance -= points;
  account.total_points_redeemed = saturating_add(account.total_points_redeemed, points);
  // The debit, its ledger row and the customer's outbox item stand or fall together.
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "UPDATE loyalty_accounts SET points_balance = ?1, total_points_redeemed = ?2, updated_at = ?3 WHERE id = ?4"));
    st.bind(1, account.points_balance).bind(2, account.total_points_redeemed).bind(3, now).bind(4, account.id);
    POS_TRY(st.exec());
  }
  // The debit is stored negative, and its time is left to the column default, while the account's
  // updated_at takes now.
  POS_TRY(insert_ledger_row(db, account.id, order_id, "redeem", -points, kRedeemDescription, std::nullopt));
  POS_TRY(queue_customer_sync(db, *customer_id));
  POS_TRY(tx.commit());
  return stamped(std::move(account), now);
}

Result<std::vector<LoyaltyTransaction>> get_loyalty_transactions(CommandContext& ctx, std::string customer_pid) {
  auto g = ctx.db.read();
  sqlite3* db = g.conn();
  std::vector<LoyaltyTransaction> out;
  int64_t account_id = 0;
  {
    auto st = db::first_row(db,
        "SELECT la.id FROM loyalty_accounts la JOIN customers c ON la.customer_id = c.id WHERE c.pid = ?1",
        customer_pid);
    // An unknown customer or one without an account has an empty history, not an error, and no
    // account is made for it.
    if (!st) return out;
    auto id = st->i64(0);
    if (!id) return out;
    account_id = *id;
  }
  // The newest 200 rows at most; the id decides between rows written at the same time, the later
  // one first.
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, "SELECT " + db::columns<LoyaltyTransaction>() +
                                                " FROM loyalty_transactions WHERE loyalty_account_id = ?1 "
                                                "ORDER BY created_at DESC, id DESC LIMIT 200"));
  st.bind(1, account_id);
  return json::collect_rows<LoyaltyTransaction>(st, db::read_fields<LoyaltyTransaction>);
}

// A phone already on file answers the stored customer unchanged: the name and e-mail given are
// then not used. The phone is matched as a number by find_customer_by_phone, so another way of
// writing it finds the same customer.
Result<LoyaltyRegistration> register_loyalty_customer(CommandContext& ctx, std::string name, std::string phone,
                                                      std::string email) {
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  const std::string now = db::now_rfc3339();
  LoyaltyRegistration out;
  // A new customer, its account and its outbox item stand or fall together; the phone is looked
  // up inside, so that another writer cannot register it in between.
  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));
  POS_TRY_ASSIGN(std::optional<Customer> found, find_customer_by_phone(db, phone));
  if (found) {
    out.customer = std::move(*found);
  } else {
    Customer& c = out.customer;
    c.pid = db::new_pid();
    POS_TRY_ASSIGN(c.loyalty_number, generate_loyalty_number(db));
    POS_TRY_ASSIGN(c.id, insert_customer(db, c.pid, name, email, phone, "", c.loyalty_number));
    // The strings are moved out only after the insert has used them.
    c.name = std::move(name);
    c.email = std::move(email);
    c.phone = std::move(phone);
    c.points_balance = 0;
    c.tier = kEntryTier;
  }
  {
    // Looked for in both cases, because a customer already on file may have no account yet.
    POS_TRY_ASSIGN(std::optional<LoyaltyAccount> found_account, find_account(db, out.customer.id));
    if (found_account) {
      out.account = std::move(*found_account);
    } else {
      POS_TRY_ASSIGN(out.account, create_loyalty_account(db, out.customer.id, now));
    }
  }
  // Runs for a known customer as well; queue_customer_sync adds nothing when the newest waiting
  // item already holds the same state.
  POS_TRY(queue_customer_sync(db, out.customer.id));
  POS_TRY(tx.commit());
  return out;
}

// Works from running totals: what the units back so far should have moved, less what earlier
// refunds of the order did move. If 100 points were earned, the units back carry 40 and 25 were
// taken before, this call takes 15, and a repeat takes 0. The return being settled has to be in
// the returns table as 'completed' before the call, or its units are not counted.
Result<void> settle_refund_points(sqlite3* db, int64_t order_id, std::optional<int64_t> customer,
                                  const std::string& now) {
  if (!customer) return {};
  struct Moved {
    int64_t earned = 0, redeemed = 0, taken = 0, given = 0;
  };
  // Redemptions and deductions are stored negative and are negated here, so ledger rows of 100,
  // -30, -40 and 30 (earn, redeem, refund, refund) read as 100 earned, 30 redeemed, 40 taken and
  // 30 given. A SUM without a matching row is NULL, which COALESCE turns into 0.
  POS_TRY_ASSIGN(Moved moved, db::single_row(db,
      "SELECT COALESCE(SUM(CASE WHEN type = 'earn' THEN points END), 0), "
      "COALESCE(-SUM(CASE WHEN type = 'redeem' THEN points END), 0), "
      "COALESCE(-SUM(CASE WHEN type = 'refund' AND points < 0 THEN points END), 0), "
      "COALESCE(SUM(CASE WHEN type = 'refund' AND points > 0 THEN points END), 0) "
      "FROM loyalty_transactions WHERE order_id = ?1",
      [](const Stmt& st) -> Result<Moved> {
        Moved m;
        POS_TRY_ASSIGN(m.earned, st.i64(0));
        POS_TRY_ASSIGN(m.redeemed, st.i64(1));
        POS_TRY_ASSIGN(m.taken, st.i64(2));
        POS_TRY_ASSIGN(m.given, st.i64(3));
        return m;
      }, order_id));
  if (moved.earned <= 0 && moved.redeemed <= 0) return {};
  // Lines with nothing back must stay in the list, as their totals weigh in the sharing; without
  // them the returned lines would carry all the points. That is why the status test stands in the
  // join and not in the WHERE. Several returns of one line are summed into one row.
  POS_TRY_ASSIGN(Stmt lines_st, db::prepare_bound(db,
      "SELECT oi.quantity, COALESCE(oi.total_price, oi.unit_price * oi.quantity, 0.0), COALESCE(SUM(r.quantity), 0) "
      "FROM order_items oi LEFT JOIN returns r ON r.order_item_id = oi.id AND r.status = 'completed' "
      "WHERE oi.order_id = ?1 GROUP BY oi.id ORDER BY oi.id", order_id));
  POS_TRY_ASSIGN(std::vector<LineBack> lines, json::collect_rows<LineBack>(lines_st,
      [](const Stmt& row, LineBack& l) -> Result<void> {
        POS_TRY_ASSIGN(l.sold, row.i64(0));
        POS_TRY_ASSIGN(l.total, row.f64(1));
        POS_TRY_ASSIGN(l.back, row.i64(2));
        return {};
      }));
  // Never negative: when earlier refunds moved as much as is due, or more, nothing moves the other
  // way.
  const int64_t take = std::max<int64_t>(saturating_sub(carried_points(lines, moved.earned), moved.taken), 0);
  const int64_t give = std::max<int64_t>(saturating_sub(carried_points(lines, moved.redeemed), moved.given), 0);
  if (take == 0 && give == 0) return {};

  // The customer's account; its pid is read only to be checked.
  struct Account {
    int64_t id = 0;
    std::string pid;
    int64_t points_balance = 0;

    // Also the loyalty_accounts columns, by the same names.
    static constexpr auto fields() {
      return std::tuple{Field{"id", &Account::id}, Field{"pid", &Account::pid},
                        Field{"points_balance", &Account::points_balance}};
    }
  };
  static const std::string account_sql =
      "SELECT " + db::columns<Account>() + " FROM loyalty_accounts WHERE customer_id = ?1";
  auto account = db::single_row(db, account_sql, db::read_record<Account>, *customer);
  // Without an account that can be read there is nothing to settle, and the refund goes on without
  // an error.
  if (!account) return {};
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, "UPDATE loyalty_accounts SET points_balance = ?1, updated_at = ?2 WHERE id = ?3"));
    // Points given back are added before the deduction, so they can cover it: a balance of 10 with
    // 30 given and 50 taken comes to -10 and is stored as 0. The total earned and the tier are not
    // touched.
    const int64_t balance = saturating_sub(saturating_add(account->points_balance, give), take);
    st.bind(1, std::max<int64_t>(balance, 0)).bind(2, now).bind(3, account->id);
    POS_TRY(st.exec());
  }
  const auto ledger = [&](int64_t points, const char* description) -> Result<void> {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "INSERT INTO loyalty_transactions (pid, loyalty_account_id, order_id, type, points, description) "
        "VALUES (?1, ?2, ?3, 'refund', ?4, ?5)"));
    st.bind(1, db::new_pid()).bind(2, account->id).bind(3, order_id).bind(4, points).bind(5, description);
    POS_TRY(st.exec());
    return {};
  };
  // Two rows and not one net figure, because the sums above tell the directions apart by sign. The
  // deduction is logged in full even when the balance stopped at 0, so a later refund does not
  // take the shortfall again.
  if (take > 0) POS_TRY(ledger(-take, kRefundDeduction));
  if (give > 0) POS_TRY(ledger(give, kRefundGiveBack));
  return {};
}

}  // namespace pos::customers
