// The command table: every command the pages can call, in declaration order. A command
// enters the table together with its body; names not listed answer "Command {} not found".
#include <array>

#include "catalog/audits.hpp"
#include "catalog/inventory.hpp"
#include "catalog/queries.hpp"
#include "catalog/stock_levels.hpp"
#include "lib/command.hpp"
#include "printing/printer_config.hpp"
#include "sync/settings_commands.hpp"

namespace pos {

namespace {

// Rows with this mode run on the Runtime worker pool, away from the thread that took the call.
constexpr auto T = Mode::Task;
// In this table only the printer label size row uses this mode.
constexpr auto D = Mode::Direct;

// A row gives the name the pages call, the mode, the function and then the names of its arguments:
// adjust_stock takes "variantId", "quantity" and "reason". The names are plain strings, so a
// misspelt one still compiles; change them together with the pages that send them. to_array counts
// the rows itself, so adding a command needs no size to be updated.
const auto kTable = std::to_array<CommandEntry>({
    command<"get_products", T, &catalog::get_products>(),
    command<"get_product_variants", T, &catalog::get_product_variants, "productId">(),
    command<"finalize_stock_audit", T, &catalog::finalize_stock_audit, "auditPid">(),
    command<"delete_stock_audit", T, &catalog::delete_stock_audit, "auditPid">(),
    command<"search_products", T, &catalog::search_products, "query">(),
    command<"get_categories", T, &catalog::get_categories>(),
    command<"create_stock_audit", T, &catalog::create_stock_audit, "notes">(),
    command<"list_stock_audits", T, &catalog::list_stock_audits>(),
    command<"get_stock_audit", T, &catalog::get_stock_audit, "auditPid">(),
    command<"set_audit_item_count", T, &catalog::set_audit_item_count, "auditPid", "productId", "counted", "note">(),
    command<"get_product", T, &catalog::get_product, "pid">(),
    command<"get_stock_levels", T, &catalog::get_stock_levels, "variantIds">(),
    command<"adjust_stock", T, &catalog::adjust_stock, "variantId", "quantity", "reason">(),
    command<"get_settings", T, &sync::get_settings>(),
    command<"get_setting", T, &sync::get_setting, "key">(),
    command<"save_setting", T, &sync::save_setting, "key", "value">(),
    command<"get_pending_sync_count", T, &sync::get_pending_sync_count>(),
    command<"get_inventory", T, &catalog::get_inventory>(),
    command<"adjust_inventory", T, &catalog::adjust_inventory, "productId", "quantityChange", "reason">(),
    command<"list_stock_movements", T, &catalog::list_stock_movements, "productId", "limit">(),
    command<"configure_printer_label_size", D, &printing::configure_printer_label_size,
            "printerName", "widthMm", "heightMm">(),
});

}  // namespace

// The span views the static table without copying it, so it stays valid while the program runs.
// The table is const but not constexpr, so do not rely on it from another file's static
// initialisers.
std::span<const CommandEntry> command_table() { return kTable; }

}  // namespace pos
