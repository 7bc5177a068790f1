#include "sales/shift_summary.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>
#include <optional>

#include "base/money.hpp"
#include "db/helpers.hpp"
#include "db/record_rows.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"
#include "json/rows.hpp"
#include "sales/paid_shares.hpp"
#include "sales/shifts.hpp"

namespace pos::sales {

using db::Stmt;

namespace {

// A row is in the window by its shift or by its time. The two halves each run on an index and
// the union hands the rows on in ascending id, the order a full scan gave them: sums of doubles
// depend on it. The open-ended form is chosen when ?3 is NULL, the bounded one otherwise.
#define POS_WINDOW(table, upper) \
  "id IN (SELECT id FROM " table " WHERE shift_id = ?1 UNION SELECT id FROM " table " WHERE created_at >= ?2 AND " upper ")"
#define POS_WINDOWS(head, table, tail) \
  Windowed { head POS_WINDOW(table, "?3 IS NULL") tail, head POS_WINDOW(table, "created_at <= ?3") tail }

struct Windowed {
  const char* open_ended;
  const char* bounded;
  const char* operator()(const CashRegisterShift& s) const { return s.closed_at ? bounded : open_ended; }
};

constexpr Windowed kCashSales = POS_WINDOWS("SELECT COALESCE(SUM(total), 0.0), COUNT(id) FROM orders WHERE ", "orders",
                                            " AND status != 'cancelled' AND payment_method = 'cash'");
constexpr Windowed kCardSales = POS_WINDOWS("SELECT COALESCE(SUM(total), 0.0), COUNT(id) FROM orders WHERE ", "orders",
                                            " AND status != 'cancelled' AND payment_method = 'card'");
constexpr Windowed kSzepSales = POS_WINDOWS("SELECT COALESCE(SUM(total), 0.0), COUNT(id) FROM orders WHERE ", "orders",
                                            " AND status != 'cancelled' AND payment_method IN ('szep_card', 'szep')");
constexpr Windowed kInternalSales =
    POS_WINDOWS("SELECT COALESCE(SUM(total), 0.0), COUNT(id) FROM orders WHERE ", "orders",
                " AND status != 'cancelled' AND payment_method IN ('internal_account', 'internal')");
constexpr Windowed kOtherSales = POS_WINDOWS(
    "SELECT COALESCE(SUM(total), 0.0), COUNT(id) FROM orders WHERE ", "orders",
    " AND status != 'cancelled' AND payment_method NOT IN ('cash', 'card', 'szep_card', 'szep', 'internal_account', 'internal')");
constexpr Windowed kCashRefunds =
    POS_WINDOWS("SELECT COALESCE(SUM(refund_amount), 0.0), COUNT(id) FROM returns WHERE ", "returns",
                " AND status IN ('pending', 'completed') AND refund_method = 'cash'");
constexpr Windowed kCardRefunds =
    POS_WINDOWS("SELECT COALESCE(SUM(refund_amount), 0.0), COUNT(id) FROM returns WHERE ", "returns",
                " AND status IN ('pending', 'completed') AND refund_method = 'card'");
constexpr const char* kCashIn =
    "SELECT COALESCE(SUM(amount), 0.0) FROM cash_drawer_movements WHERE shift_id = ?1 AND movement_type = 'cash_in'";
constexpr const char* kCashOut =
    "SELECT COALESCE(SUM(amount), 0.0) FROM cash_drawer_movements WHERE shift_id = ?1 AND movement_type = 'cash_out'";
// The cash and card refunds of the window, whose money the refund totals count.
#define POS_REFUNDS_TAIL " AND status IN ('pending', 'completed') AND refund_method IN ('cash', 'card')"
constexpr Windowed kWindowRefunds = POS_WINDOWS("SELECT id FROM returns WHERE ", "returns", POS_REFUNDS_TAIL);
// Every refund so far of the orders those refunds took back, order by order in the order they
// came: each one's VAT follows from the order's refunds before it. One pass over the returns.
constexpr Windowed kRefundsOfTheirOrders = POS_WINDOWS(
    "SELECT id, order_id, order_item_id, quantity, COALESCE(refund_amount, 0.0) FROM returns "
    "WHERE status IN ('pending', 'completed') AND order_id IN (SELECT order_id FROM returns WHERE ",
    "returns", POS_REFUNDS_TAIL ") ORDER BY order_id, id");
#undef POS_REFUNDS_TAIL
constexpr Windowed kVatRows = POS_WINDOWS(
    "SELECT COALESCE(tax_rate, 0.0), COALESCE(subtotal, 0.0), COALESCE(tax_amount, 0.0), COALESCE(total, 0.0), "
    "order_type FROM orders WHERE ", "orders", " AND status != 'cancelled' ORDER BY id");

#undef POS_WINDOWS
#undef POS_WINDOW

void bind_window(Stmt& st, const CashRegisterShift& shift) {
  st.bind(1, shift.id).bind(2, shift.opened_at).bind(3, shift.closed_at);
}

struct SumCount {
  double sum = 0;
  int64_t count = 0;
};

// A figure that cannot be computed fails the summary: a zero standing in for it would reach
// the Z report and the stored totals.
Result<SumCount> sum_count(sqlite3* db, const Windowed& sql, const CashRegisterShift& shift) {
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, sql(shift)));
  bind_window(st, shift);
  POS_TRY(st.expect_row());
  SumCount r;
  POS_TRY_ASSIGN(r.sum, st.f64(0));
  POS_TRY_ASSIGN(r.count, st.i64(1));
  return r;
}

Result<double> movement_sum(sqlite3* db, const char* sql, int64_t shift_id) {
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, sql));
  st.bind(1, shift_id);
  POS_TRY(st.expect_row());
  return st.f64(0);
}

// The sales and refunds by payment method, the drawer movements' sums, and what follows from them.
Result<void> add_payment_totals(sqlite3* db, const CashRegisterShift& shift, ShiftSummary& s) {
  POS_TRY_ASSIGN(SumCount cash, sum_count(db, kCashSales, shift));
  POS_TRY_ASSIGN(SumCount card, sum_count(db, kCardSales, shift));
  POS_TRY_ASSIGN(SumCount szep, sum_count(db, kSzepSales, shift));
  POS_TRY_ASSIGN(SumCount internal, sum_count(db, kInternalSales, shift));
  POS_TRY_ASSIGN(SumCount other, sum_count(db, kOtherSales, shift));
  POS_TRY_ASSIGN(SumCount cash_refunds, sum_count(db, kCashRefunds, shift));
  POS_TRY_ASSIGN(SumCount card_refunds, sum_count(db, kCardRefunds, shift));
  POS_TRY_ASSIGN(s.cash_in_sum, movement_sum(db, kCashIn, shift.id));
  POS_TRY_ASSIGN(s.cash_out_sum, movement_sum(db, kCashOut, shift.id));
  for (SumCount* c : {&cash, &card, &szep, &internal, &other, &cash_refunds, &card_refunds}) c->sum = whole_forints(c->sum);
  s.cash_in_sum = whole_forints(s.cash_in_sum);
  s.cash_out_sum = whole_forints(s.cash_out_sum);

  s.cash_sales_sum = cash.sum;
  s.cash_sales_count = cash.count;
  s.card_sales_sum = card.sum;
  s.card_sales_count = card.count;
  s.szep_sales_sum = szep.sum;
  s.szep_sales_count = szep.count;
  s.internal_account_sales_sum = internal.sum;
  s.internal_account_sales_count = internal.count;
  s.other_sales_sum = other.sum;
  s.other_sales_count = other.count;
  s.total_sales_sum = cash.sum + card.sum + szep.sum + internal.sum + other.sum;
  s.total_sales_count = cash.count + card.count + szep.count + internal.count + other.count;
  s.cash_refunds_sum = cash_refunds.sum;
  s.cash_refunds_count = cash_refunds.count;
  s.card_refunds_sum = card_refunds.sum;
  s.card_refunds_count = card_refunds.count;
  s.total_refunds_sum = cash_refunds.sum + card_refunds.sum;
  s.total_refunds_count = cash_refunds.count + card_refunds.count;
  s.net_sales_sum = s.total_sales_sum - s.total_refunds_sum;
  s.expected_cash_in_drawer = cash.sum + s.opening_cash - cash_refunds.sum + s.cash_in_sum - s.cash_out_sum;
  s.expected_card_total = card.sum - card_refunds.sum;
  if (s.expected_card_total < 0) s.expected_card_total = 0;
  return {};
}

struct OrderVat {
  VatClass vat_class;
  double vat;  // what the VAT classes count of the order
};

OrderVat order_vat(double rate, double tax, double total, std::string_view type) {
  const VatClass c = classify_vat(rate, tax, total, type);
  if (c == VatClass::Exempt) return {c, 0};
  return {c, tax > 0 ? tax : total - total / rate_of(c).gross_factor};
}

// The sales by VAT class, each one's gross and VAT.
Result<void> add_vat_totals(sqlite3* db, const CashRegisterShift& shift, ShiftSummary& s) {
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, kVatRows(shift)));
    bind_window(st, shift);
    for (;;) {
      auto row = st.step();
      if (!row || !*row) break;  // a failing step keeps what was classed so far
      auto rate = st.f64(0);
      auto subtotal = st.f64(1);
      auto tax = st.f64(2);
      auto total = st.f64(3);
      auto type = st.opt_text(4);
      if (!rate || !subtotal || !tax || !total || !type) continue;
      const OrderVat o = order_vat(*rate, *tax, *total, type->value_or("dine_in"));
      if (o.vat_class == VatClass::Exempt) {
        s.vat_aam_gross += *total;
      } else if (o.vat_class == VatClass::Vat5) {
        s.vat_5_tax += o.vat;
        s.vat_5_gross += *total;
      } else {
        s.vat_27_tax += o.vat;
        s.vat_27_gross += *total;
      }
    }
  }
  for (double* f : {&s.vat_5_tax, &s.vat_5_gross, &s.vat_27_tax, &s.vat_27_gross, &s.vat_aam_gross}) *f = whole_forints(*f);
  // The stored subtotal of a retail sale includes VAT, so net is always gross less VAT.
  s.vat_5_net = s.vat_5_gross - s.vat_5_tax;
  s.vat_27_net = s.vat_27_gross - s.vat_27_tax;
  return {};
}

struct LineVatPart {
  int64_t id = 0;
  int64_t quantity = 0;
  double vat = 0;  // the line's part of the order's VAT
  int64_t returned = 0;
  double vat_back = 0;
};

struct OrderVatParts {
  double total = 0;
  double vat = 0;
  std::vector<LineVatPart> lines;
};

// An order's VAT and its lines' parts of it, shared out as the lines' paid shares are.
Result<OrderVatParts> order_vat_parts(sqlite3* db, int64_t order_id) {
  OrderVatParts o;
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "SELECT COALESCE(tax_rate, 0.0), COALESCE(tax_amount, 0.0), COALESCE(total, 0.0), order_type "
        "FROM orders WHERE id = ?1"));
    st.bind(1, order_id);
    POS_TRY_ASSIGN(bool found, st.step());
    // A refund of an order the till does not hold gives back no VAT that can be told.
    if (!found) return o;
    POS_TRY_ASSIGN(double rate, st.f64(0));
    POS_TRY_ASSIGN(double tax, st.f64(1));
    POS_TRY_ASSIGN(o.total, st.f64(2));
    POS_TRY_ASSIGN(std::optional<std::string> type, st.opt_text(3));
    o.vat = std::max(0.0, whole_forints(order_vat(rate, tax, o.total, type.value_or("dine_in")).vat));
  }
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
      "SELECT id, quantity, COALESCE(total_price, unit_price * quantity, 0.0) FROM order_items WHERE order_id = ?1 "
      "ORDER BY id"));
  st.bind(1, order_id);
  std::vector<double> line_totals;
  POS_TRY_ASSIGN(o.lines, json::collect_rows<LineVatPart>(st, [&](const Stmt& row, LineVatPart& l) -> Result<void> {
    POS_TRY_ASSIGN(l.id, row.i64(0));
    POS_TRY_ASSIGN(l.quantity, row.i64(1));
    POS_TRY_ASSIGN(double line_total, row.f64(2));
    line_totals.push_back(line_total);
    return {};
  }));
  const std::vector<double> shares = paid_shares(o.total, line_totals);
  double shared = 0;
  for (double x : shares) shared += x;
  // The lines carry the VAT of what they paid of the order; shipping keeps the rest.
  const double lines_vat = o.total > 0 ? whole_forints(o.vat * std::min(1.0, shared / o.total)) : 0;
  const std::vector<double> parts = paid_shares(lines_vat, shares);
  for (size_t i = 0; i < o.lines.size(); ++i) o.lines[i].vat = parts[i];
  return o;
}

// The VAT the window's refunds give back. A refund gives back its share of its order's VAT as it
// pays back its share of the total; the units that bring a line back whole take what is left of
// the line's part, so a sale returned whole gives back all of its VAT.
Result<void> add_refund_vat(sqlite3* db, const CashRegisterShift& shift, ShiftSummary& s) {
  std::unordered_set<int64_t> in_window;
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, kWindowRefunds(shift)));
    bind_window(st, shift);
    for (;;) {
      POS_TRY_ASSIGN(bool row, st.step());
      if (!row) break;
      POS_TRY_ASSIGN(int64_t id, st.i64(0));
      in_window.insert(id);
    }
  }
  if (in_window.empty()) return {};
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, kRefundsOfTheirOrders(shift)));
  bind_window(st, shift);
  std::optional<int64_t> order_id;
  OrderVatParts order;
  double order_back = 0;  // what the order's refunds so far gave back of its VAT
  double back = 0;
  for (;;) {
    POS_TRY_ASSIGN(bool row, st.step());
    if (!row) break;
    POS_TRY_ASSIGN(int64_t id, st.i64(0));
    POS_TRY_ASSIGN(int64_t of_order, st.i64(1));
    POS_TRY_ASSIGN(std::optional<int64_t> item, st.opt_i64(2));
    POS_TRY_ASSIGN(int64_t units, st.i64(3));
    POS_TRY_ASSIGN(double amount, st.f64(4));
    if (order_id != of_order) {
      order_id = of_order;
      POS_TRY_ASSIGN(order, order_vat_parts(db, of_order));
      order_back = 0;
    }
    const double exact = order.total > 0 ? whole_forints(amount / order.total * order.vat) : 0;
    auto line = std::find_if(order.lines.begin(), order.lines.end(),
                             [&](const LineVatPart& l) { return item && l.id == *item; });
    double part = 0;
    if (line != order.lines.end()) {
      const double left = std::max(0.0, line->vat - line->vat_back);
      part = line->returned + units >= line->quantity ? left : std::clamp(exact, 0.0, left);
      line->returned += units;
      line->vat_back += part;
    } else {
      part = std::clamp(exact, 0.0, std::max(0.0, order.vat - order_back));
    }
    order_back += part;
    if (in_window.contains(id)) back += part;
  }
  s.vat_refunds_tax = back;
  return {};
}

Result<void> add_movements(sqlite3* db, const CashRegisterShift& shift, ShiftSummary& s) {
  static const std::string sql =
      "SELECT " + db::columns<CashDrawerMovement>() + " FROM cash_drawer_movements WHERE shift_id = ?1 ORDER BY id ASC";
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, sql));
  st.bind(1, shift.id);
  POS_TRY_ASSIGN(s.movements, json::collect_rows<CashDrawerMovement>(st, db::read_fields<CashDrawerMovement>));
  return {};
}

}  // namespace

Result<ShiftSummary> compute_shift_summary(sqlite3* db, const CashRegisterShift& shift) {
  ShiftSummary s;
  s.shift = shift;
  // Sales stored before amounts were kept whole carry fractions of a forint; the summary counts
  // in whole forints so that the close wizard, the terminal and the reports meet exactly.
  s.opening_cash = whole_forints(shift.opening_cash);
  POS_TRY(add_payment_totals(db, shift, s));
  POS_TRY(add_vat_totals(db, shift, s));
  POS_TRY(add_refund_vat(db, shift, s));
  POS_TRY(add_movements(db, shift, s));
  return s;
}

Result<ShiftSummary> get_shift_summary(CommandContext& ctx, std::optional<std::string> shift_pid) {
  auto g = ctx.db.read();
  sqlite3* db = g.conn();
  // The reader sees each commit as it comes: a sale recorded between two of the sums would
  // make figures that do not add up.
  POS_TRY_ASSIGN(db::ReadSnapshot snapshot, db::ReadSnapshot::begin(db));
  if (!shift_pid) {
    shift_pid = open_shift_pid(db);
    if (!shift_pid) return err("Nincs aktív nyitott kasszaműszak!");
  }
  POS_TRY_ASSIGN(CashRegisterShift shift, load_shift(db, *shift_pid));
  return compute_shift_summary(db, shift);
}

Result<CloseShiftResult> close_shift(CommandContext& ctx, std::string shift_pid, double closing_cash_counted,
                                     std::optional<double> card_terminal_total, std::optional<std::string> notes) {
  closing_cash_counted = whole_forints(closing_cash_counted);
  if (auto problem = cash_figure_problem(closing_cash_counted, "A megszámolt készpénz")) return err(*problem);
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  // The status check, the figures and the closing write in one write: a sale or a second
  // close from another process lands wholly before it (and is counted) or after it (and
  // finds the shift closed). The closing time is taken once that write is ours.
  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));
  const std::string now = db::now_rfc3339();
  POS_TRY_ASSIGN(CashRegisterShift shift, load_shift(db, shift_pid));
  if (shift.status != "open") return err("Ez a kasszaműszak már le van zárva");
  shift.closed_at = now;
  POS_TRY_ASSIGN(ShiftSummary summary, compute_shift_summary(db, shift));
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "UPDATE cash_register_shifts SET status = 'closed', closed_at = ?1, closing_cash_counted = ?2, "
        "closing_cash_expected = ?3, difference = ?4, cash_sales_total = ?5, card_sales_total = ?6, "
        "other_sales_total = ?7, total_sales = ?8, cash_refunds_total = ?9, card_refunds_total = ?10, "
        "total_refunds = ?11, cash_in_total = ?12, cash_out_total = ?13, card_terminal_total = ?14, "
        "transaction_count = ?15, notes = ?16, updated_at = ?1 WHERE pid = ?17"));
    if (card_terminal_total) card_terminal_total = whole_forints(*card_terminal_total);
    st.bind(1, now)
        .bind(2, closing_cash_counted)
        .bind(3, summary.expected_cash_in_drawer)
        .bind(4, closing_cash_counted - summary.expected_cash_in_drawer)
        .bind(5, summary.cash_sales_sum)
        .bind(6, summary.card_sales_sum)
        .bind(7, summary.other_sales_sum + summary.szep_sales_sum + summary.internal_account_sales_sum)
        .bind(8, summary.total_sales_sum)
        .bind(9, summary.cash_refunds_sum)
        .bind(10, summary.card_refunds_sum)
        .bind(11, summary.total_refunds_sum)
        .bind(12, summary.cash_in_sum)
        .bind(13, summary.cash_out_sum)
        .bind(14, card_terminal_total)
        .bind(15, summary.total_sales_count)
        .bind(16, notes)
        .bind(17, shift_pid);
    POS_TRY(st.exec());
  }
  // Sales and returns of the window that no shift has claimed yet; a failure leaves them so.
  for (const char* sql : {"UPDATE orders SET shift_id = ?1 WHERE shift_id IS NULL AND created_at >= ?2 AND created_at <= ?3",
                          "UPDATE returns SET shift_id = ?1 WHERE shift_id IS NULL AND created_at >= ?2 AND created_at <= ?3"}) {
    if (auto st = Stmt::prepare(db, sql)) {
      st->bind(1, shift.id).bind(2, shift.opened_at).bind(3, now);
      (void)st->exec();
    }
  }
  POS_TRY(tx.commit());
  POS_TRY_ASSIGN(CashRegisterShift closed, load_shift(db, shift_pid));
  POS_TRY_ASSIGN(ShiftSummary final_summary, compute_shift_summary(db, closed));
  return CloseShiftResult{std::move(closed), std::move(final_summary)};
}

}  // namespace pos::sales
