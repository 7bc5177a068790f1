// The command table: every command the pages can call, in declaration order. A command
// enters the table together with its body; names not listed answer "Command {} not found".
#include <array>

#include "lib/command.hpp"
#include "printing/printer_config.hpp"
#include "sales/backend_orders.hpp"
#include "sales/orders.hpp"
#include "sales/shift_summary.hpp"
#include "sales/shifts.hpp"
#include "sync/settings_commands.hpp"

namespace pos {

namespace {

constexpr auto T = Mode::Task;
constexpr auto D = Mode::Direct;

const auto kTable = std::to_array<CommandEntry>({
    command<"issue_pos_invoice", T, &sales::issue_pos_invoice, "params">(),
    command<"update_order_invoice_number", T, &sales::update_order_invoice_number, "orderPid", "invoiceNumber">(),
    command<"get_active_shift", T, &sales::get_active_shift>(),
    command<"open_shift", T, &sales::open_shift, "openingCash", "cashierName", "notes">(),
    command<"get_shift_summary", T, &sales::get_shift_summary, "shiftPid">(),
    command<"record_drawer_movement", T, &sales::record_drawer_movement, "movementType", "amount", "reason",
            "performedBy">(),
    command<"close_shift", T, &sales::close_shift, "shiftPid", "closingCashCounted", "cardTerminalTotal",
            "notes">(),
    command<"get_shift_history", T, &sales::get_shift_history, "limit", "offset">(),
    command<"get_shift_by_pid", T, &sales::get_shift_by_pid, "shiftPid">(),
    command<"create_order", T, &sales::create_order, "order">(),
    command<"get_orders", T, &sales::get_orders, "limit", "offset">(),
    command<"get_order", T, &sales::get_order, "pid">(),
    command<"search_orders", T, &sales::search_orders, "query">(),
    command<"get_settings", T, &sync::get_settings>(),
    command<"get_setting", T, &sync::get_setting, "key">(),
    command<"save_setting", T, &sync::save_setting, "key", "value">(),
    command<"get_pending_sync_count", T, &sync::get_pending_sync_count>(),
    command<"get_daily_sales", T, &sales::get_daily_sales, "date">(),
    command<"configure_printer_label_size", D, &printing::configure_printer_label_size,
            "printerName", "widthMm", "heightMm">(),
});

}  // namespace

std::span<const CommandEntry> command_table() { return kTable; }

}  // namespace pos
