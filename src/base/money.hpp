#pragma once
// Forint amounts as the till charges, stores and pays them back: whole forints, halves up;
// cash to the nearest 5 forints, halves up.
#include <cmath>

namespace pos {

inline double whole_forints(double amount) {
  if (!std::isfinite(amount)) return amount;
  const double down = std::floor(amount);
  // Compared, not added: floor(x + 0.5) takes 0.49999999999999994 up to 1.
  return amount - down >= 0.5 ? down + 1 : down;
}

inline double cash_forints(double amount) { return whole_forints(amount / 5) * 5; }

// The most any amount of the till may be, in forints: ten billion, above any sum a drawer
// holds or a phone shop rings up, and far inside what a double holds to the forint and what
// a shift's sums can add without losing one. A figure beyond it is a slip of the keys.
inline constexpr double kMaxAmount = 1e10;

// Whether the amount is one the till may record: from 0 to kMaxAmount (NaN is not).
inline bool amount_in_bounds(double amount) { return amount >= 0 && amount <= kMaxAmount; }

}  // namespace pos
