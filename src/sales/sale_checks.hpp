#pragma once
// What no sale can be: the checks a sale passes before anything of it is written.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/money.hpp"
#include "base/result.hpp"
#include "json/parsers.hpp"

namespace pos::sales {

// The most units on one line: no counter sells a million of anything at once.
inline constexpr int64_t kMaxQuantity = 1'000'000;

// How far a line's total may stand from its units times their price: a page that works in
// fractions of a forint rounds each line on its own.
inline constexpr double kLineSlack = 1;
// How far the sale's figures may stand above its lines: cash is taken to 5 Ft, so a cash
// payable may be up to 2 Ft above the basket, and the whole-forint rounding adds its half.
inline constexpr double kCashSlack = 5;

// The payment methods the till takes: those of the checkout, and the short names of the
// restaurant's methods that the shift summary counts with them.
bool is_payment_method(std::string_view method);

// How a refusal reads for what is being recorded.
struct SaleWording {
  std::string_view refused;   // the sentence's start, "… nem rögzíthető: "
  std::string_view no_lines;  // the reason for a sale without lines
};
inline constexpr SaleWording kSaleWording{"A vásárlás nem rögzíthető: ", "a kosár üres."};

// Refuses, with the cashier's text, a sale without lines, a line of fewer than one or more
// than kMaxQuantity units, an amount below 0 or above kMaxAmount, a line's price or total
// that is not whole forints, or a payment method the till does not take.
Result<void> check_sale_bounds(const CreateOrderRequest& req, const SaleWording& wording = kSaleWording);

// Refuses a line whose total is not its units times their price (within kLineSlack).
Result<void> check_line_total(const CreateOrderItem& line, const SaleWording& wording = kSaleWording);

// check_sale_bounds, and figures that cannot come from the lines: a line's total that is
// not its units times their price, a subtotal or total above the lines' sum, VAT above the
// total. Discounts and points take the totals below the lines, never above.
Result<void> check_sale(const CreateOrderRequest& req);

// Refuses a product the till does not hold, named by the line `name`; lines are booked and
// restocked on their product, so a product of no row would take stock that is not there.
Result<void> check_product(sqlite3* db, int64_t product_id, std::string_view name, const SaleWording& wording);

// Refuses, on the caller's connection, what a sale names that the till does not hold: a
// customer, a line's product, or a line's variant that is not one of its product's (a line
// without a variant takes its product's first one).
Result<void> check_sale_names(sqlite3* db, const CreateOrderRequest& req);

// The VAT rate a sale states, in percent: the standard rate or none (a tax-exempt shop), and
// a tax-exempt sale carries no VAT. A sale that states no rate is not checked.
Result<void> check_tax_rate(const CreateOrderRequest& req, std::optional<double> tax_rate);

}  // namespace pos::sales
