#pragma once
// What no sale can be: the checks a sale passes before anything of it is written.
#include <cstdint>
#include <string_view>

#include "base/money.hpp"
#include "base/result.hpp"
#include "json/readers.hpp"

namespace pos::sales {

// The most units on one line: no counter sells a million of anything at once.
inline constexpr int64_t kMaxQuantity = 1'000'000;

// The payment methods the till takes: those of the checkout, and the short names of the
// restaurant's methods that the shift summary counts with them.
bool is_payment_method(std::string_view method);

// Refuses, with the cashier's text, a sale without lines, a line of fewer than one or more
// than kMaxQuantity units, an amount below 0 or above kMaxAmount, or a payment method the
// till does not take.
Result<void> check_sale(const CreateOrderRequest& req);

}  // namespace pos::sales
