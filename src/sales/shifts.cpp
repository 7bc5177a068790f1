/*
 * Opens cash-register shifts, finds and lists them, and records cash put into or taken out of the
 * drawer. The commands take the DbState guard themselves and hand its connection to the helpers,
 * which take no lock of their own. Both writing commands begin their transaction before they look
 * for the open shift, and a refusal returns before the commit. The pid that lookup finds goes to
 * load_shift for the whole record, and a cash-out also asks compute_shift_summary what the drawer
 * should hold.
 */
#include "sales/shifts.hpp"

#include <cmath>
#include <cstdio>

#include "base/money.hpp"
#include "db/helpers.hpp"
#include "db/record_rows.hpp"
#include "db/state.hpp"
#include "json/rows.hpp"
#include "sales/shift_summary.hpp"

namespace pos::sales {

using db::Stmt;

std::string forint_text(double amount) {
  // Without an exponent the largest double takes 309 digits, so any finite amount fits.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", whole_forints(std::fabs(amount)));
  const std::string digits = buf;
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A space goes in wherever a multiple of three digits is left: 12345 has five, so at i = 2
    // three remain and the text is "12 345".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  // The digits come from the absolute value, so the sign is put back here, and only from -0.5
  // down: -0.4 reads "0 Ft", not "-0 Ft".
  return (amount <= -0.5 ? "-" : "") + out + " Ft";
}

std::optional<std::string> cash_figure_problem(double amount, std::string_view what) {
  if (amount < 0) return std::string(what) + " nem lehet negatív!";
  // Negated so that NaN, for which every comparison is false, is refused too; `amount >
  // kMaxAmount` would let it through.
  if (!(amount <= kMaxAmount)) return std::string(what) + " legfeljebb " + forint_text(kMaxAmount) + " lehet!";
  return std::nullopt;
}

namespace {

// The shifts' SELECT, `rest` from its FROM on.
std::string select_shifts(const char* rest) {
  // The column list comes from the same record type the rows are read into, so a query here has no
  // list of its own to keep in step.
  return "SELECT " + db::columns<CashRegisterShift>() + " FROM cash_register_shifts " + rest;
}

// A pid with no row is an error from expect_row, not an empty result; load_shift puts its own text
// before it.
Result<CashRegisterShift> read_shift(sqlite3* db, std::string_view pid) {
  static const std::string sql = select_shifts("WHERE pid = ?1");
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, sql));
  st.bind(1, pid);
  POS_TRY(st.expect_row());
  return db::read_record<CashRegisterShift>(st);
}

// Both open-shift lookups share this: `sql` picks the row and `read` takes its first column as T.
// No row and a failed read both come back as nullopt.
template <class T, class Read>
std::optional<T> open_shift_column(sqlite3* db, const char* sql, Read read) {
  auto st = db::first_row(db, sql);
  if (!st) return std::nullopt;
  auto v = read(*st);
  if (!v) return std::nullopt;
  return std::move(*v);
}

}  // namespace

Result<CashRegisterShift> load_shift(sqlite3* db, std::string_view pid) {
  auto r = read_shift(db, pid);
  if (!r) return err("Műszak nem található: " + r.error());
  return r;
}

std::optional<std::string> open_shift_pid(sqlite3* db) {
  return open_shift_column<std::string>(
      db, "SELECT pid FROM cash_register_shifts WHERE status = 'open' ORDER BY id DESC LIMIT 1",
      [](const Stmt& s) { return s.text(0); });
}

std::optional<int64_t> open_shift_id(sqlite3* db) {
  return open_shift_column<int64_t>(
      db, "SELECT id FROM cash_register_shifts WHERE status = 'open' ORDER BY id DESC LIMIT 1",
      [](const Stmt& s) { return s.i64(0); });
}

Result<std::optional<CashRegisterShift>> get_active_shift(CommandContext& ctx) {
  auto g = ctx.db.lock();
  auto pid = open_shift_pid(g.conn());
  // No open shift is a normal answer here, an empty optional and not an error.
  if (!pid) return std::optional<CashRegisterShift>{};
  POS_TRY_ASSIGN(CashRegisterShift s, load_shift(g.conn(), *pid));
  return std::optional<CashRegisterShift>(std::move(s));
}

Result<CashRegisterShift> open_shift(CommandContext& ctx, double opening_cash, std::string cashier_name,
                                     std::optional<std::string> notes) {
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  // The check and the insert in one write: a second process opening at the same moment
  // would otherwise find no open shift either and open another.
  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));
  if (auto open = open_shift_pid(db)) {
    return err("Már van egy aktív nyitott kasszaműszak (" + *open +
               "). Kérjük, először zárja le a jelenlegi műszakot!");
  }
  // Rounded before the check, so the limits are applied to the very figure that is stored.
  opening_cash = whole_forints(opening_cash);
  if (auto problem = cash_figure_problem(opening_cash, "A nyitó készpénz")) return err(*problem);
  std::string pid = db::new_pid();
  std::string now = db::now_rfc3339();
  {
    // ?2 is bound once and used three times, so opened_at, created_at and updated_at of a new
    // shift are equal.
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "INSERT INTO cash_register_shifts (pid, status, opened_at, cashier_name, opening_cash, notes, "
        "created_at, updated_at) VALUES (?1, 'open', ?2, ?3, ?4, ?5, ?2, ?2)"));
    st.bind(1, pid).bind(2, now).bind(3, cashier_name).bind(4, opening_cash).bind(5, notes);
    POS_TRY(st.exec());
  }
  POS_TRY(tx.commit());
  // The insert names no id, so the row is read back to give the caller the complete stored record.
  return load_shift(db, pid);
}

Result<CashRegisterShift> get_shift_by_pid(CommandContext& ctx, std::string shift_pid) {
  auto g = ctx.db.lock();
  return load_shift(g.conn(), shift_pid);
}

Result<json::Raw> get_shift_history(CommandContext& ctx, std::optional<int64_t> limit,
                                    std::optional<int64_t> offset) {
  auto g = ctx.db.read();
  // Newest first by id; without a limit and offset from the caller this is the first 20 shifts.
  static const std::string sql = select_shifts("ORDER BY id DESC LIMIT ?1 OFFSET ?2");
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), sql));
  st.bind(1, limit.value_or(20)).bind(2, offset.value_or(0));
  return json::stream_rows<CashRegisterShift>(st, db::read_fields<CashRegisterShift>);
}

Result<CashDrawerMovement> record_drawer_movement(CommandContext& ctx, std::string movement_type,
                                                  double amount, std::string reason,
                                                  std::optional<std::string> performed_by) {
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  // The open shift and what its drawer holds are read inside the write: a sale, a refund or
  // another cash-out by a second process must not come between them and the movement.
  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));
  auto shift_pid = open_shift_pid(db);
  if (!shift_pid) return err("Nincs aktív nyitott kasszaműszak készpénzmozgás rögzítéséhez!");
  POS_TRY_ASSIGN(CashRegisterShift shift, load_shift(db, *shift_pid));
  // The summary counts only these two; any other kind would be cash that no total shows.
  if (movement_type != "cash_in" && movement_type != "cash_out") {
    return err("Ismeretlen készpénzmozgás-típus (" + movement_type + "): csak befizetés (cash_in) vagy kivét (cash_out) rögzíthető.");
  }
  // Written as a negation so that NaN is refused along with zero and negative amounts; the
  // direction is carried by movement_type, never by a sign.
  if (!(amount > 0)) return err("Az összegnek pozitívnak kell lennie");
  // Cash is counted in whole forints; a fraction would be a sum no drawer holds.
  if (whole_forints(amount) != amount) return err("Az összeg csak egész forint lehet!");
  if (amount > kMaxDrawerMovement) return err("Az összeg legfeljebb " + forint_text(kMaxDrawerMovement) + " lehet!");
  // Only a cash-out can ask for more than the drawer holds, so a cash-in skips the summary. Taking
  // exactly the expected sum is allowed: with 50 000 expected, 50 000 passes and 50 001 is
  // refused.
  if (movement_type == "cash_out") {
    POS_TRY_ASSIGN(ShiftSummary summary, compute_shift_summary(db, shift));
    if (amount > summary.expected_cash_in_drawer) {
      return err("A kivét nem lehet több a kasszában várható készpénznél: kivét " + forint_text(amount) +
                 ", várható készpénz " + forint_text(summary.expected_cash_in_drawer) + ".");
    }
  }
  // The record is filled first and the insert bound from it, so what is returned matches the row
  // without reading it back.
  CashDrawerMovement m;
  m.pid = db::new_pid();
  m.created_at = db::now_rfc3339();
  m.shift_id = shift.id;
  m.movement_type = std::move(movement_type);
  m.amount = amount;
  m.reason = std::move(reason);
  m.performed_by = std::move(performed_by);
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
      "INSERT INTO cash_drawer_movements (pid, shift_id, movement_type, amount, reason, performed_by, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
  st.bind(1, m.pid).bind(2, m.shift_id).bind(3, m.movement_type).bind(4, m.amount).bind(5, m.reason)
      .bind(6, m.performed_by).bind(7, m.created_at);
  POS_TRY(st.exec());
  // SQLite keeps this rowid per connection, so it must be read before another insert runs on the
  // same one.
  m.id = sqlite3_last_insert_rowid(db);
  POS_TRY(tx.commit());
  return m;
}

}  // namespace pos::sales
