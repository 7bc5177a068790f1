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

}  // namespace pos
