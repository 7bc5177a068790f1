#pragma once
// The figures of one shift, computed afresh from the rows, and the commands that answer and
// store them.
#include <sqlite3.h>

#include <optional>
#include <string>

#include "json/records_sales.hpp"
#include "base/context.hpp"
#include "base/result.hpp"
#include "sales/vat.hpp"

namespace pos::sales {

// The caller holds the DbState lock. The window ends at the shift's closed_at when set.
Result<ShiftSummary> compute_shift_summary(sqlite3* db, const CashRegisterShift& shift);

Result<ShiftSummary> get_shift_summary(CommandContext& ctx, std::optional<std::string> shift_pid);
Result<CloseShiftResult> close_shift(CommandContext& ctx, std::string shift_pid, double closing_cash_counted,
                                     std::optional<double> card_terminal_total, std::optional<std::string> notes);

}  // namespace pos::sales
