// The command table: every command the pages can call, in declaration order. A command
// enters the table together with its body; names not listed answer "Command {} not found".
#include <array>

#include "catalog/audits.hpp"
#include "catalog/inventory.hpp"
#include "catalog/queries.hpp"
#include "catalog/stock_levels.hpp"
#include "app/command.hpp"
#include "app/setup.hpp"
#include "customers/customers.hpp"
#include "customers/loyalty.hpp"
#include "customers/loyalty_config.hpp"
#include "customers/returns.hpp"
#include "hospitality/payments.hpp"
#include "online/services.hpp"
#include "online/warranty_cards.hpp"
#include "printing/documents.hpp"
#include "printing/label_direct.hpp"
#include "printing/printers.hpp"
#include "printing/window_print.hpp"
#include "sales/backend_orders.hpp"
#include "sales/orders.hpp"
#include "sales/shift_summary.hpp"
#include "sales/shifts.hpp"
#include "sync/catalog_pull.hpp"
#include "sync/push.hpp"
#include "sync/settings_commands.hpp"
#include "sync/staff.hpp"

namespace pos {

namespace {

// Where a command runs: on a worker thread, or on the host's own thread (window services).
constexpr auto kOnWorker = Mode::Task;
// With this mode Dispatcher::invoke runs the body before it returns and calls the reply on the
// same thread, so a slow body holds up the host for that long. The printing commands at the end of
// the table use it. Dispatcher::dispatch does not look at the mode: there every command runs on
// the calling thread.
constexpr auto kOnCaller = Mode::Direct;

// The first string is the name a caller sends; the strings after the body are the keys of its
// argument object, in the order of the body's parameters after the context. For open_shift,
// "openingCash" feeds the first such parameter, "cashierName" the second and "notes" the third.
// Renaming a string changes what callers must send, while reordering the keys changes which
// parameter gets which value. Whether a key may be left out is decided by the body's parameter
// type, not here. Names must be unique: find_command indexes the first entry of a name, and a
// later duplicate would never be reached.
const auto kTable = std::to_array<CommandEntry>({
    command<"get_products", kOnWorker, &catalog::get_products>(),
    command<"get_product_variants", kOnWorker, &catalog::get_product_variants, "productId">(),
    command<"finalize_stock_audit", kOnWorker, &catalog::finalize_stock_audit, "auditPid">(),
    command<"delete_stock_audit", kOnWorker, &catalog::delete_stock_audit, "auditPid">(),
    command<"issue_pos_invoice", kOnWorker, &sales::issue_pos_invoice, "params">(),
    command<"update_order_invoice_number", kOnWorker, &sales::update_order_invoice_number, "orderPid", "invoiceNumber">(),
    command<"search_products", kOnWorker, &catalog::search_products, "query">(),
    command<"get_active_shift", kOnWorker, &sales::get_active_shift>(),
    command<"open_shift", kOnWorker, &sales::open_shift, "openingCash", "cashierName", "notes">(),
    command<"get_shift_summary", kOnWorker, &sales::get_shift_summary, "shiftPid">(),
    command<"record_drawer_movement", kOnWorker, &sales::record_drawer_movement, "movementType", "amount", "reason",
            "performedBy">(),
    command<"close_shift", kOnWorker, &sales::close_shift, "shiftPid", "closingCashCounted", "cardTerminalTotal",
            "notes">(),
    command<"get_shift_history", kOnWorker, &sales::get_shift_history, "limit", "offset">(),
    command<"get_shift_by_pid", kOnWorker, &sales::get_shift_by_pid, "shiftPid">(),
    command<"record_hospitality_payment", kOnWorker, &hospitality::record_hospitality_payment, "payload">(),
    command<"fetch_notifications", kOnWorker, &online::fetch_notifications, "unreadOnly", "limit">(),
    command<"mark_notification_read", kOnWorker, &online::mark_notification_read, "pid">(),
    command<"mark_all_notifications_read", kOnWorker, &online::mark_all_notifications_read>(),
    command<"pos_companion_session", kOnWorker, &online::pos_companion_session, "sessionId", "deviceName">(),
    command<"pos_companion_events", kOnWorker, &online::pos_companion_events, "sessionId">(),
    command<"lookup_catalog_barcode", kOnWorker, &online::lookup_catalog_barcode, "barcode">(),
    command<"quick_create_product", kOnWorker, &online::quick_create_product, "payload">(),
    command<"fetch_web_orders", kOnWorker, &online::fetch_web_orders, "status", "limit">(),
    command<"update_web_order_status", kOnWorker, &online::update_web_order_status, "orderPid", "status">(),
    command<"fetch_repairs", kOnWorker, &online::fetch_repairs, "limit">(),
    command<"create_repair", kOnWorker, &online::create_repair, "payload">(),
    command<"lookup_imei", kOnWorker, &online::lookup_imei, "imei">(),
    command<"fetch_repair_history", kOnWorker, &online::fetch_repair_history, "repairPid">(),
    command<"foxpost_create_parcel", kOnWorker, &online::foxpost_create_parcel, "orderPid">(),
    command<"foxpost_download_label", kOnWorker, &online::foxpost_download_label, "orderPid">(),
    command<"fetch_web_returns", kOnWorker, &online::fetch_web_returns>(),
    command<"process_web_return", kOnWorker, &online::process_web_return, "returnPid", "action">(),
    command<"save_warranty_card", kOnWorker, &online::save_warranty_card, "card">(),
    command<"get_warranty_cards", kOnWorker, &online::get_warranty_cards>(),
    command<"get_categories", kOnWorker, &catalog::get_categories>(),
    command<"create_order", kOnWorker, &sales::create_order, "order", "basketId", "notes", "taxRate">(),
    command<"get_orders", kOnWorker, &sales::get_orders, "limit", "offset">(),
    command<"get_order", kOnWorker, &sales::get_order, "pid">(),
    command<"search_orders", kOnWorker, &sales::search_orders, "query">(),
    command<"create_stock_audit", kOnWorker, &catalog::create_stock_audit, "notes">(),
    command<"list_stock_audits", kOnWorker, &catalog::list_stock_audits>(),
    command<"get_stock_audit", kOnWorker, &catalog::get_stock_audit, "auditPid">(),
    command<"set_audit_item_count", kOnWorker, &catalog::set_audit_item_count, "auditPid", "productId", "counted", "note", "variantId">(),
    command<"get_product", kOnWorker, &catalog::get_product, "pid">(),
    command<"get_stock_levels", kOnWorker, &catalog::get_stock_levels, "variantIds">(),
    command<"adjust_stock", kOnWorker, &catalog::adjust_stock, "variantId", "quantity", "reason">(),
    command<"get_settings", kOnWorker, &sync::get_settings>(),
    command<"get_setting", kOnWorker, &sync::get_setting, "key">(),
    command<"get_startup_warning", kOnWorker, &get_startup_warning>(),
    command<"save_setting", kOnWorker, &sync::save_setting, "key", "value">(),
    command<"get_pending_sync_count", kOnWorker, &sync::get_pending_sync_count>(),
    command<"get_backend_url", kOnWorker, &sync::get_backend_url>(),
    command<"sync_with_server", kOnWorker, &sync::sync_with_server>(),
    command<"pull_catalog", kOnWorker, &sync::pull_catalog>(),
    command<"fetch_staff", kOnWorker, &sync::fetch_staff>(),
    command<"pin_login", kOnWorker, &sync::pin_login, "userPid", "pin">(),
    command<"set_cashier_pin", kOnWorker, &sync::set_cashier_pin, "pin">(),
    command<"cashier_logout", kOnWorker, &sync::cashier_logout>(),
    command<"get_daily_sales", kOnWorker, &sales::get_daily_sales, "date">(),
    command<"get_inventory", kOnWorker, &catalog::get_inventory>(),
    command<"adjust_inventory", kOnWorker, &catalog::adjust_inventory, "productId", "quantityChange", "reason", "variantId">(),
    command<"list_stock_movements", kOnWorker, &catalog::list_stock_movements, "productId", "limit">(),
    command<"get_customers", kOnWorker, &customers::get_customers>(),
    command<"search_customers", kOnWorker, &customers::search_customers, "query">(),
    command<"lookup_customer_by_phone", kOnWorker, &customers::lookup_customer_by_phone, "phone">(),
    command<"lookup_customer", kOnWorker, &customers::lookup_customer, "query">(),
    command<"get_customer_by_id", kOnWorker, &customers::get_customer_by_id, "customerId">(),
    command<"create_customer", kOnWorker, &customers::create_customer, "customer">(),
    command<"get_loyalty_config", kOnWorker, &customers::get_loyalty_config>(),
    command<"sync_loyalty_config", kOnWorker, &customers::sync_loyalty_config>(),
    command<"get_loyalty_account", kOnWorker, &customers::get_loyalty_account, "customerPid">(),
    command<"earn_loyalty_points", kOnWorker, &customers::earn_loyalty_points, "orderId", "customerPid", "total">(),
    command<"get_loyalty_balance", kOnWorker, &customers::get_loyalty_balance, "customerPid">(),
    command<"redeem_loyalty_points", kOnWorker, &customers::redeem_loyalty_points, "customerPid", "points", "orderId">(),
    command<"get_loyalty_transactions", kOnWorker, &customers::get_loyalty_transactions, "customerPid">(),
    command<"register_loyalty_customer", kOnWorker, &customers::register_loyalty_customer, "name", "phone", "email">(),
    command<"create_return", kOnWorker, &customers::create_return, "orderPid", "orderItemId", "quantity", "reason",
            "refundMethod">(),
    command<"process_refund", kOnWorker, &customers::process_refund, "returnPid">(),
    command<"get_returns", kOnWorker, &customers::get_returns>(),
    command<"get_order_items", kOnWorker, &customers::get_order_items, "orderPid">(),
    command<"print_label_html", kOnCaller, &printing::print_label_html, "html", "labelWidthMm", "labelHeightMm">(),
    command<"print_label_direct", kOnCaller, &printing::print_label_direct, "html", "labelWidthMm", "labelHeightMm",
            "printerName">(),
    command<"list_system_printers", kOnCaller, &printing::list_system_printers>(),
    command<"open_html_document", kOnCaller, &printing::open_html_document, "html", "filenamePrefix">(),
    command<"print_window", kOnCaller, &printing::print_window>(),
    command<"save_and_open_pdf", kOnCaller, &printing::save_and_open_pdf, "bytes", "filename">(),
    command<"configure_printer_label_size", kOnCaller, &printing::configure_printer_label_size,
            "printerName", "widthMm", "heightMm">(),
});

}  // namespace

// Hands out a view of the table, not a copy, since the array itself is visible only in this
// source. find_command keeps pointers to the entries and views of their names in an index it
// builds once, at the first lookup. The entries must therefore stay at the same address and
// unchanged for the rest of the program, which a constant array at namespace scope gives. A table
// built inside this function and returned as a span would leave those pointers dangling.
std::span<const CommandEntry> command_table() { return kTable; }

}  // namespace pos
