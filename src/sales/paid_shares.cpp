#include "sales/paid_shares.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/money.hpp"
#include "db/sqlite.hpp"
#include "json/rows.hpp"

namespace pos::sales {

using db::Stmt;

std::vector<double> apportion(double whole, const std::vector<double>& weights) {
  double sum = std::accumulate(weights.begin(), weights.end(), 0.0);
  const bool even = !(sum > 0);
  if (even) sum = static_cast<double>(weights.size());
  std::vector<double> parts;
  parts.reserve(weights.size());
  // Largest remainder: each its whole part, the units left over to the largest fractions.
  std::vector<double> fraction;
  double given = 0;
  for (double w : weights) {
    const double raw = whole * (even ? 1.0 : w) / sum;
    const double base = std::floor(raw);
    parts.push_back(base);
    fraction.push_back(raw - base);
    given += base;
  }
  std::vector<size_t> order(parts.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return fraction[a] > fraction[b]; });
  auto left = static_cast<int64_t>(whole - given);
  for (size_t i = 0; i < order.size() && left > 0; ++i, --left) parts[order[i]] += 1;
  return parts;
}

std::vector<double> paid_shares(double charged_total, const std::vector<double>& line_totals) {
  const double sum = std::accumulate(line_totals.begin(), line_totals.end(), 0.0);
  if (!(sum > 0) || !std::isfinite(charged_total)) {
    std::vector<double> shares;
    shares.reserve(line_totals.size());
    for (double t : line_totals) shares.push_back(whole_forints(t));
    return shares;
  }
  return apportion(whole_forints(std::min(charged_total, sum)), line_totals);
}

namespace {

double carried(double share, int64_t sold, int64_t units) {
  if (sold <= 0) return 0;
  if (units >= sold) return share;
  return whole_forints(share * static_cast<double>(units) / static_cast<double>(sold));
}

}  // namespace

double share_of_units(double share, int64_t sold, int64_t returned, int64_t units) {
  return carried(share, sold, returned + units) - carried(share, sold, returned);
}

Result<std::vector<PaidLine>> paid_lines(sqlite3* db, int64_t order_id) {
  double total = 0;
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, "SELECT total FROM orders WHERE id = ?1"));
    st.bind(1, order_id);
    POS_TRY(st.expect_row());
    POS_TRY_ASSIGN(total, st.f64(0));
  }
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
      "SELECT oi.id, oi.quantity, COALESCE(oi.total_price, oi.unit_price * oi.quantity, 0.0), "
      "COALESCE(SUM(r.quantity), 0), COALESCE(SUM(r.refund_amount), 0.0) "
      "FROM order_items oi LEFT JOIN returns r ON r.order_item_id = oi.id AND r.status IN ('pending','completed') "
      "WHERE oi.order_id = ?1 GROUP BY oi.id ORDER BY oi.id"));
  st.bind(1, order_id);
  std::vector<double> totals;
  POS_TRY_ASSIGN(std::vector<PaidLine> lines, json::collect_rows<PaidLine>(st,
      [&](const Stmt& row, PaidLine& l) -> Result<void> {
        POS_TRY_ASSIGN(l.id, row.i64(0));
        POS_TRY_ASSIGN(l.quantity, row.i64(1));
        POS_TRY_ASSIGN(double line_total, row.f64(2));
        POS_TRY_ASSIGN(l.returned, row.i64(3));
        POS_TRY_ASSIGN(l.paid_back, row.f64(4));
        totals.push_back(line_total);
        return {};
      }));
  const std::vector<double> shares = paid_shares(total, totals);
  for (size_t i = 0; i < lines.size(); ++i) lines[i].share = shares[i];
  return lines;
}

double refund_for(const std::vector<PaidLine>& lines, int64_t line_id, int64_t units, bool cash, double paid_back) {
  double exact = 0;
  double position = 0;  // the share already taken back over the whole order
  double all = 0;
  const PaidLine* line = nullptr;
  for (const PaidLine& l : lines) {
    all += l.share;
    position += share_of_units(l.share, l.quantity, 0, l.returned);
    if (l.id == line_id) {
      line = &l;
      exact = share_of_units(l.share, l.quantity, l.returned, units);
    }
  }
  double refund = cash ? cash_forints(position + exact) - cash_forints(position) : exact;
  double left = std::max(0.0, whole_forints(all - paid_back));
  if (line) {
    // Earlier refunds of the line in the other method were rounded otherwise: the last units
    // make up for them.
    const double line_left = std::max(0.0, whole_forints(line->share - line->paid_back));
    // In cash the last units step the order's refunds to the next 5 Ft like any others, so a
    // cash sale taken back line by line gives the drawer back what it took; only the order as a
    // whole bounds them.
    if (line->returned + units >= line->quantity)
      refund = cash ? cash_forints(position + line_left) - cash_forints(position) : line_left;
    if (!cash) left = std::min(left, line_left);
  }
  if (cash) left = std::floor(left / 5) * 5;  // what coins can pay of it
  return std::clamp(refund, 0.0, left);
}

}  // namespace pos::sales
