/*
 * Decides whether a requested sale may be recorded, and words the refusal in Hungarian for the
 * cashier when it may not. The checks write nothing and share no state: each returns at the first
 * rule broken, so the cashier reads one reason at a time. check_sale works on the request's
 * figures alone, bounds first and then the arithmetic, while check_sale_names looks up products,
 * variants and customers on the caller's connection. Neither calls the other or check_tax_rate, so
 * a caller that wants every rule applied has to call all three.
 */
#include "sales/sale_checks.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "catalog/stock.hpp"
#include "db/sqlite.hpp"
#include "sales/shifts.hpp"
#include "sales/vat.hpp"

namespace pos::sales {

namespace {

Error refused(const SaleWording& wording, const std::string& why) { return err(std::string(wording.refused) + why); }

}  // namespace

// The match is exact, so "Cash" or an empty string is refused. The shift summary's queries name
// these same six methods; one added only here would be summed there under other sales.
bool is_payment_method(std::string_view method) {
  for (std::string_view known : {"cash", "card", "szep_card", "internal_account", "szep", "internal"}) {
    if (method == known) return true;
  }
  return false;
}

Result<void> check_sale_bounds(const CreateOrderRequest& req, const SaleWording& wording) {
  if (req.items.empty()) return refused(wording, std::string(wording.no_lines));
  // The limits are written out in the text, here and for the quantity below, so a change to
  // kMaxQuantity or to the amount bound must be carried into these sentences too.
  const std::string bounds = " 0 és 10 000 000 000 Ft között lehet.";
  for (const auto& [amount, name] : {std::pair{req.subtotal, "a részösszeg"}, std::pair{req.tax_amount, "az áfa"},
                                     std::pair{req.total, "a végösszeg"}}) {
    if (!amount_in_bounds(amount)) return refused(wording, std::string(name) + bounds);
  }
  for (const auto& line : req.items) {
    const std::string which = " (" + line.product_name + ")";
    if (line.quantity < 1 || line.quantity > kMaxQuantity) {
      return refused(wording, "a tétel mennyisége" + which + " 1 és 1 000 000 darab között lehet.");
    }
    for (const auto& [amount, name] : {std::pair{line.unit_price, "a tétel egységára"},
                                       std::pair{line.total_price, "a tétel sorösszege"}}) {
      if (!amount_in_bounds(amount)) return refused(wording, name + which + bounds);
      // Prices are whole forints: a fraction stored on a line would stand apart from what
      // was charged in every report and refund that reads it.
      if (whole_forints(amount) != amount) return refused(wording, name + which + " csak egész forint lehet.");
    }
  }
  if (!is_payment_method(req.payment_method)) {
    return refused(wording, "ismeretlen fizetési mód (" + req.payment_method + ").");
  }
  return {};
}

// The slack is inclusive: 3 units at 333 make 999, so a line total of 1000 passes and 1001 is
// refused.
Result<void> check_line_total(const CreateOrderItem& line, const SaleWording& wording) {
  const double expected = static_cast<double>(line.quantity) * line.unit_price;
  if (std::fabs(line.total_price - expected) > kLineSlack) {
    return refused(wording, "a tétel sorösszege (" + line.product_name + ") " + forint_text(line.total_price) + ", de " +
                                std::to_string(line.quantity) + " × " + forint_text(line.unit_price) + " = " +
                                forint_text(expected) + ".");
  }
  return {};
}

Result<void> check_sale(const CreateOrderRequest& req) {
  POS_TRY(check_sale_bounds(req));
  double lines = 0;
  for (const auto& line : req.items) {
    POS_TRY(check_line_total(line));
    lines += line.total_price;
  }
  for (const auto& [amount, name] : {std::pair{req.subtotal, "a részösszeg"}, std::pair{req.total, "a végösszeg"}}) {
    // Only the upper side is tested. With lines of 1998 a cash total of 2000 passes, as does 2003,
    // while 2004 is refused.
    if (amount > lines + kCashSlack) {
      return refused(kSaleWording, std::string(name) + " (" + forint_text(amount) + ") több a tételek összegénél (" +
                                       forint_text(lines) + ").");
    }
  }
  // VAT is a share of what was paid.
  if (req.tax_amount > req.total) {
    return refused(kSaleWording, "az áfa (" + forint_text(req.tax_amount) + ") több a végösszegnél (" +
                                     forint_text(req.total) + ").");
  }
  return {};
}

Result<void> check_product(sqlite3* db, int64_t product_id, std::string_view name, const SaleWording& wording) {
  POS_TRY_ASSIGN(bool known, db::has_row(db, "SELECT 1 FROM products WHERE id = ?1", product_id));
  if (!known) return refused(wording, "a tétel terméke (" + std::string(name) + ") nem található.");
  return {};
}

Result<void> check_sale_names(sqlite3* db, const CreateOrderRequest& req) {
  if (req.customer_id) {
    POS_TRY_ASSIGN(bool known, db::has_row(db, "SELECT 1 FROM customers WHERE id = ?1", *req.customer_id));
    if (!known) return refused(kSaleWording, "a vevő (" + std::to_string(*req.customer_id) + ") nem található.");
  }
  for (const auto& line : req.items) {
    POS_TRY(check_product(db, line.product_id, line.product_name, kSaleWording));
    // A missing variant and an id of zero or less both count as no variant; the product has been
    // checked by then.
    if (!line.variant_id || *line.variant_id <= 0) continue;
    POS_TRY_ASSIGN(bool of_product, catalog::is_variant_of(db, *line.variant_id, line.product_id));
    if (of_product) continue;
    // The sale is refused either way from here; this lookup only picks the wording, telling
    // another product's variant from one that does not exist.
    POS_TRY_ASSIGN(bool elsewhere, db::has_row(db, "SELECT 1 FROM product_variants WHERE id = ?1", *line.variant_id));
    return refused(kSaleWording, "a tétel változata (" + line.product_name + ") " +
                                     (elsewhere ? "egy másik termékhez tartozik." : "nem található."));
  }
  return {};
}

Result<void> check_tax_rate(const CreateOrderRequest& req, std::optional<double> tax_rate) {
  if (!tax_rate) return {};
  const double rate = *tax_rate;
  // Compared without slack, so a rate even slightly off the standard one is refused.
  if (rate != 0 && rate != kStandardVat.percent) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", rate);
    return refused(kSaleWording, std::string("ismeretlen áfakulcs (") + shown + "%).");
  }
  if (rate == 0 && req.tax_amount > 0) {
    return refused(kSaleWording, "adómentes eladás nem tartalmazhat áfát (" + forint_text(req.tax_amount) + ").");
  }
  return {};
}

}  // namespace pos::sales
