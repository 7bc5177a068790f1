#include "sales/sale_checks.hpp"

#include <string>

namespace pos::sales {

namespace {

constexpr const char* kRefused = "A vásárlás nem rögzíthető: ";

Error refused(const std::string& why) { return err(kRefused + why); }

}  // namespace

bool is_payment_method(std::string_view method) {
  for (std::string_view known : {"cash", "card", "szep_card", "internal_account", "szep", "internal"}) {
    if (method == known) return true;
  }
  return false;
}

Result<void> check_sale(const CreateOrderRequest& req) {
  if (req.items.empty()) return refused("a kosár üres.");
  const std::string bounds = " 0 és 10 000 000 000 Ft között lehet.";
  for (const auto& [amount, name] : {std::pair{req.subtotal, "a részösszeg"}, std::pair{req.tax_amount, "az áfa"},
                                     std::pair{req.total, "a végösszeg"}}) {
    if (!amount_in_bounds(amount)) return refused(std::string(name) + bounds);
  }
  for (const auto& line : req.items) {
    const std::string which = " (" + line.product_name + ")";
    if (line.quantity < 1 || line.quantity > kMaxQuantity) {
      return refused("a tétel mennyisége" + which + " 1 és 1 000 000 darab között lehet.");
    }
    if (!amount_in_bounds(line.unit_price)) return refused("a tétel egységára" + which + bounds);
    if (!amount_in_bounds(line.total_price)) return refused("a tétel sorösszege" + which + bounds);
  }
  if (!is_payment_method(req.payment_method)) {
    return refused("ismeretlen fizetési mód (" + req.payment_method + ").");
  }
  return {};
}

}  // namespace pos::sales
