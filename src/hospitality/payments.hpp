#pragma once
// Restaurant payments that the backend has already accepted, kept as completed local sales so
// they count in the order lists, the daily sales and the open shift. No outbox item, no stock,
// no loyalty.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "base/context.hpp"
#include "base/fields.hpp"
#include "base/result.hpp"
#include "json/json_out.hpp"
#include "json/parsers.hpp"

namespace pos::hospitality {

struct HospitalityPaymentResult {
  bool success = true;
  int64_t order_id = 0;
  std::string order_number;
  std::optional<int64_t> shift_id;

  static constexpr auto fields() {
    using R = HospitalityPaymentResult;
    return std::tuple{Field{"success", &R::success}, Field{"order_id", &R::order_id},
                      Field{"order_number", &R::order_number}, Field{"shift_id", &R::shift_id}};
  }
};

// The order and all its lines, or nothing. A part of a table order whose number is already
// stored gets the first free "-2", "-3", ... after it.
Result<HospitalityPaymentResult> record_hospitality_payment(CommandContext& ctx,
                                                            RecordHospitalityPaymentPayload payload);

}  // namespace pos::hospitality
