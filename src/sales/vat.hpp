#pragma once
// The VAT rates a sale can carry: the standard rate, the reduced rate of restaurant meals, and
// none (a tax-exempt shop, AAM). Each is written here once, in each form the till stores or reads.
#include <string_view>

namespace pos::sales {

struct VatRate {
  double fraction;      // the rate stored as a fraction: 0.05
  double percent;       // the rate stored as a percent: 5
  double gross_factor;  // gross over net: 1.05
  const char* setting;  // the percent as the `tax_rate` setting holds it
};

inline constexpr VatRate kStandardVat{0.27, 27, 1.27, "27"};
inline constexpr VatRate kReducedVat{0.05, 5, 1.05, "5"};

enum class VatClass { Vat5, Vat27, Exempt };

// The class of a stored sale from its rate (a fraction or a percent), its stored VAT and its total.
VatClass classify_vat(double rate, double tax, double total, std::string_view order_type);

// The rate of a taxed class.
constexpr const VatRate& rate_of(VatClass c) { return c == VatClass::Vat5 ? kReducedVat : kStandardVat; }

}  // namespace pos::sales
