#pragma once
// What each line of a sale paid of what the sale charged: the sale's discounts (tier, points,
// cash rounding) shared out over its lines in whole forints. Refunds pay these shares back.
#include <sqlite3.h>

#include <cstdint>
#include <vector>

#include "base/result.hpp"

namespace pos::sales {

// `whole` (a whole number) in whole parts in proportion to the weights, adding up to it: each
// its whole part, the units left over to the largest fractions. Weights that sum to nothing or
// less share it equally.
std::vector<double> apportion(double whole, const std::vector<double>& weights);

// Whole forints in proportion to the line totals, adding up to the charged total; never above
// the lines' own sum (an order whose total holds more than its lines, such as shipping). Lines
// that sum to nothing or less keep their own totals.
std::vector<double> paid_shares(double charged_total, const std::vector<double>& line_totals);

// The part of a line's share that `units` more units carry, `returned` being back already:
// the units returned so far always carry the same whole-forint part of the share, so every
// unit of the line back pays the whole share, however it came back.
double share_of_units(double share, int64_t sold, int64_t returned, int64_t units);

struct PaidLine {
  int64_t id = 0;
  int64_t quantity = 0;
  double share = 0;
  // Units of the line in pending or completed returns, and what those returns pay back.
  int64_t returned = 0;
  double paid_back = 0;
};

// The order's lines in id order with their shares.
Result<std::vector<PaidLine>> paid_lines(sqlite3* db, int64_t order_id);

// What returning `units` of line `line_id` pays back: its share of what was charged, and for
// cash the step of the order's refunds to the next 5 forints. The units that bring the line
// back whole take what is left of its share, whatever the methods of its earlier refunds, so
// a line comes back at what it paid (in cash within the 5 forints of that last step). Never
// more than the order has left to pay back (`paid_back`: the refunds of the order's returns so
// far; in cash to the 5 forints below), by card never more than the line has left, never
// below 0.
double refund_for(const std::vector<PaidLine>& lines, int64_t line_id, int64_t units, bool cash, double paid_back);

}  // namespace pos::sales
