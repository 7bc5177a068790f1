#pragma once
// Cash-register shifts: the stored record, the open-shift lookups and the shift commands.
// The helpers run on the connection of a held DbState lock.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_out.hpp"
#include "json/records_sales.hpp"
#include "db/sqlite.hpp"
#include "base/context.hpp"
#include "base/result.hpp"

namespace pos::sales {

// The refusal of a drawer figure below 0 or above kMaxAmount, or none; `what` is the
// sentence's subject ("A nyitó készpénz").
std::optional<std::string> cash_figure_problem(double amount, std::string_view what);

// "12 345 Ft": whole forints, thousands apart.
std::string forint_text(double amount);

// "Műszak nem található: " followed by the database's text on any failure.
Result<CashRegisterShift> load_shift(sqlite3* db, std::string_view pid);

// The open shift is the "open" row with the highest id; any failure reads as none.
std::optional<std::string> open_shift_pid(sqlite3* db);
std::optional<int64_t> open_shift_id(sqlite3* db);

Result<std::optional<CashRegisterShift>> get_active_shift(CommandContext& ctx);
Result<CashRegisterShift> open_shift(CommandContext& ctx, double opening_cash, std::string cashier_name,
                                     std::optional<std::string> notes);
Result<CashRegisterShift> get_shift_by_pid(CommandContext& ctx, std::string shift_pid);
Result<json::Raw> get_shift_history(CommandContext& ctx, std::optional<int64_t> limit,
                                    std::optional<int64_t> offset);

// The most one drawer movement may be: a billion forints, past any cash a shop moves at once.
inline constexpr double kMaxDrawerMovement = 1e9;

Result<CashDrawerMovement> record_drawer_movement(CommandContext& ctx, std::string movement_type,
                                                  double amount, std::string reason,
                                                  std::optional<std::string> performed_by);

}  // namespace pos::sales
