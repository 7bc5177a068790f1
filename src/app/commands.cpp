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

constexpr auto T = Mode::Task;
constexpr auto D = Mode::Direct;

const auto kTable = std::to_array<CommandEntry>({
    command<"get_products", T, &catalog::get_products>(),
    command<"get_product_variants", T, &catalog::get_product_variants, "productId">(),
    command<"finalize_stock_audit", T, &catalog::finalize_stock_audit, "auditPid">(),
    command<"delete_stock_audit", T, &catalog::delete_stock_audit, "auditPid">(),
    command<"issue_pos_invoice", T, &sales::issue_pos_invoice, "params">(),
    command<"update_order_invoice_number", T, &sales::update_order_invoice_number, "orderPid", "invoiceNumber">(),
    command<"search_products", T, &catalog::search_products, "query">(),
    command<"get_active_shift", T, &sales::get_active_shift>(),
    command<"open_shift", T, &sales::open_shift, "openingCash", "cashierName", "notes">(),
    command<"get_shift_summary", T, &sales::get_shift_summary, "shiftPid">(),
    command<"record_drawer_movement", T, &sales::record_drawer_movement, "movementType", "amount", "reason",
            "performedBy">(),
    command<"close_shift", T, &sales::close_shift, "shiftPid", "closingCashCounted", "cardTerminalTotal",
            "notes">(),
    command<"get_shift_history", T, &sales::get_shift_history, "limit", "offset">(),
    command<"get_shift_by_pid", T, &sales::get_shift_by_pid, "shiftPid">(),
    command<"record_hospitality_payment", T, &hospitality::record_hospitality_payment, "payload">(),
    command<"fetch_notifications", T, &online::fetch_notifications, "unreadOnly", "limit">(),
    command<"mark_notification_read", T, &online::mark_notification_read, "pid">(),
    command<"mark_all_notifications_read", T, &online::mark_all_notifications_read>(),
    command<"pos_companion_session", T, &online::pos_companion_session, "sessionId", "deviceName">(),
    command<"pos_companion_events", T, &online::pos_companion_events, "sessionId">(),
    command<"lookup_catalog_barcode", T, &online::lookup_catalog_barcode, "barcode">(),
    command<"quick_create_product", T, &online::quick_create_product, "payload">(),
    command<"fetch_web_orders", T, &online::fetch_web_orders, "status", "limit">(),
    command<"update_web_order_status", T, &online::update_web_order_status, "orderPid", "status">(),
    command<"fetch_repairs", T, &online::fetch_repairs, "limit">(),
    command<"create_repair", T, &online::create_repair, "payload">(),
    command<"lookup_imei", T, &online::lookup_imei, "imei">(),
    command<"fetch_repair_history", T, &online::fetch_repair_history, "repairPid">(),
    command<"foxpost_create_parcel", T, &online::foxpost_create_parcel, "orderPid">(),
    command<"foxpost_download_label", T, &online::foxpost_download_label, "orderPid">(),
    command<"fetch_web_returns", T, &online::fetch_web_returns>(),
    command<"process_web_return", T, &online::process_web_return, "returnPid", "action">(),
    command<"save_warranty_card", T, &online::save_warranty_card, "card">(),
    command<"get_warranty_cards", T, &online::get_warranty_cards>(),
    command<"get_categories", T, &catalog::get_categories>(),
    command<"create_order", T, &sales::create_order, "order", "basketId", "notes">(),
    command<"get_orders", T, &sales::get_orders, "limit", "offset">(),
    command<"get_order", T, &sales::get_order, "pid">(),
    command<"search_orders", T, &sales::search_orders, "query">(),
    command<"create_stock_audit", T, &catalog::create_stock_audit, "notes">(),
    command<"list_stock_audits", T, &catalog::list_stock_audits>(),
    command<"get_stock_audit", T, &catalog::get_stock_audit, "auditPid">(),
    command<"set_audit_item_count", T, &catalog::set_audit_item_count, "auditPid", "productId", "counted", "note", "variantId">(),
    command<"get_product", T, &catalog::get_product, "pid">(),
    command<"get_stock_levels", T, &catalog::get_stock_levels, "variantIds">(),
    command<"adjust_stock", T, &catalog::adjust_stock, "variantId", "quantity", "reason">(),
    command<"get_settings", T, &sync::get_settings>(),
    command<"get_setting", T, &sync::get_setting, "key">(),
    command<"get_startup_warning", T, &get_startup_warning>(),
    command<"save_setting", T, &sync::save_setting, "key", "value">(),
    command<"get_pending_sync_count", T, &sync::get_pending_sync_count>(),
    command<"get_backend_url", T, &sync::get_backend_url>(),
    command<"sync_with_server", T, &sync::sync_with_server>(),
    command<"pull_catalog", T, &sync::pull_catalog>(),
    command<"fetch_staff", T, &sync::fetch_staff>(),
    command<"pin_login", T, &sync::pin_login, "userPid", "pin">(),
    command<"set_cashier_pin", T, &sync::set_cashier_pin, "pin">(),
    command<"cashier_logout", T, &sync::cashier_logout>(),
    command<"get_daily_sales", T, &sales::get_daily_sales, "date">(),
    command<"get_inventory", T, &catalog::get_inventory>(),
    command<"adjust_inventory", T, &catalog::adjust_inventory, "productId", "quantityChange", "reason", "variantId">(),
    command<"list_stock_movements", T, &catalog::list_stock_movements, "productId", "limit">(),
    command<"get_customers", T, &customers::get_customers>(),
    command<"search_customers", T, &customers::search_customers, "query">(),
    command<"lookup_customer_by_phone", T, &customers::lookup_customer_by_phone, "phone">(),
    command<"lookup_customer", T, &customers::lookup_customer, "query">(),
    command<"get_customer_by_id", T, &customers::get_customer_by_id, "customerId">(),
    command<"create_customer", T, &customers::create_customer, "customer">(),
    command<"get_loyalty_config", T, &customers::get_loyalty_config>(),
    command<"sync_loyalty_config", T, &customers::sync_loyalty_config>(),
    command<"get_loyalty_account", T, &customers::get_loyalty_account, "customerPid">(),
    command<"earn_loyalty_points", T, &customers::earn_loyalty_points, "orderId", "customerPid", "total">(),
    command<"get_loyalty_balance", T, &customers::get_loyalty_balance, "customerPid">(),
    command<"redeem_loyalty_points", T, &customers::redeem_loyalty_points, "customerPid", "points">(),
    command<"get_loyalty_transactions", T, &customers::get_loyalty_transactions, "customerPid">(),
    command<"register_loyalty_customer", T, &customers::register_loyalty_customer, "name", "phone", "email">(),
    command<"create_return", T, &customers::create_return, "orderPid", "orderItemId", "quantity", "reason",
            "refundMethod">(),
    command<"process_refund", T, &customers::process_refund, "returnPid">(),
    command<"get_returns", T, &customers::get_returns>(),
    command<"get_order_items", T, &customers::get_order_items, "orderPid">(),
    command<"print_label_html", D, &printing::print_label_html, "html", "labelWidthMm", "labelHeightMm">(),
    command<"print_label_direct", D, &printing::print_label_direct, "html", "labelWidthMm", "labelHeightMm",
            "printerName">(),
    command<"list_system_printers", D, &printing::list_system_printers>(),
    command<"open_html_document", D, &printing::open_html_document, "html", "filenamePrefix">(),
    command<"print_window", D, &printing::print_window>(),
    command<"save_and_open_pdf", D, &printing::save_and_open_pdf, "bytes", "filename">(),
    command<"configure_printer_label_size", D, &printing::configure_printer_label_size,
            "printerName", "widthMm", "heightMm">(),
});

}  // namespace

std::span<const CommandEntry> command_table() { return kTable; }

}  // namespace pos
