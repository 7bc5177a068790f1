#include "sales/vat.hpp"

#include <cmath>

namespace pos::sales {

namespace {

// A sale's rate is stored as a double, as a fraction (0.05) or as a percent (5), and may have
// come through arithmetic or a rounded figure: within these bounds it is that rate. A fraction
// that rounds to the rate at two places (0.27) lies within half a hundredth of it, and a
// percent that rounds to it at one place (27.0) within a twentieth, which a tenth takes in
// with room for the arithmetic's error. Both are far narrower than the gaps between the rates
// the till knows (0, 5 and 27 in either form), so no stored rate is near two of them.
constexpr double kFractionTolerance = 0.005;
constexpr double kPercentTolerance = 0.1;
// VAT is stored in whole forints, so a sale at the reduced rate stored without its rate holds
// the exact share of its total to within one forint.
constexpr double kStoredTaxTolerance = 1.0;

bool near(double stored, double rate, double tolerance) { return std::fabs(stored - rate) < tolerance; }

}  // namespace

VatClass classify_vat(double rate, double tax, double total, std::string_view order_type) {
  if (near(rate, kReducedVat.fraction, kFractionTolerance)) return VatClass::Vat5;
  if (near(rate, kReducedVat.percent, kPercentTolerance)) return VatClass::Vat5;
  // Restaurant sales once stored no rate: one whose VAT is the reduced share of its total was at that rate.
  if (rate == 0 && tax > 0 && order_type == "dine_in" &&
      near(tax, total - total / kReducedVat.gross_factor, kStoredTaxTolerance)) {
    return VatClass::Vat5;
  }
  if (near(rate, kStandardVat.fraction, kFractionTolerance)) return VatClass::Vat27;
  if (tax > 0) return VatClass::Vat27;
  if (near(rate, kStandardVat.percent, kPercentTolerance)) return VatClass::Vat27;
  return VatClass::Exempt;
}

}  // namespace pos::sales
