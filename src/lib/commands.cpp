// The command table: every command the pages can call, in declaration order. A command
// enters the table together with its body; names not listed answer "Command {} not found".
#include <array>

#include "lib/command.hpp"
#include "printing/printer_config.hpp"
#include "sync/settings_commands.hpp"

namespace pos {

namespace {

constexpr auto T = Mode::Task;
constexpr auto D = Mode::Direct;

const auto kTable = std::to_array<CommandEntry>({
    command<"get_settings", T, &sync::get_settings>(),
    command<"get_setting", T, &sync::get_setting, "key">(),
    command<"save_setting", T, &sync::save_setting, "key", "value">(),
    command<"get_pending_sync_count", T, &sync::get_pending_sync_count>(),
    command<"configure_printer_label_size", D, &printing::configure_printer_label_size,
            "printerName", "widthMm", "heightMm">(),
});

}  // namespace

std::span<const CommandEntry> command_table() { return kTable; }

}  // namespace pos
