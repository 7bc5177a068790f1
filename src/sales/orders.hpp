#pragma once
// Sales: recording a sale, its outbox payload, the order record and the order lists.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_out.hpp"
#include "json/readers.hpp"
#include "json/records_sales.hpp"
#include "db/sqlite.hpp"
#include "base/context.hpp"
#include "base/result.hpp"

namespace pos::sales {

// "ORD-" and at least six digits: the count of stored orders plus one, or the next number
// above it that no order holds yet. Never fails; runs on the caller's locked connection.
std::string next_order_number(sqlite3* db);
std::string format_order_number(int64_t n);

// The JSON of a sale in its outbox item and in an invoice request.
struct OrderSyncCustomer {
  std::string email;
  std::optional<std::string> name;
  std::string phone;
  std::string pid;
};

struct OrderSyncItem {
  int64_t product_id = 0;
  std::string product_name;
  int64_t quantity = 0;
  double total_price = 0;
  double unit_price = 0;
  std::optional<int64_t> variant_id;
};

struct OrderSyncPayload {
  std::string created_at;
  std::optional<OrderSyncCustomer> customer;
  std::vector<OrderSyncItem> items;
  std::string order_number;
  std::string payment_method;
  std::string pid;
  std::string status;
  double subtotal = 0;
  double tax_amount = 0;
  double total = 0;
};

// Keys in byte order of their names, compact; amounts always in floating-point form.
void write(json::Out& o, const OrderSyncCustomer& c);
void write(json::Out& o, const OrderSyncItem& i);
void write(json::Out& o, const OrderSyncPayload& p);

// The customer object of a payload; absent when the row is missing or pid, email or phone
// is not text.
std::optional<OrderSyncCustomer> read_sync_customer(sqlite3* db, int64_t customer_id);

// Column list of every statement that answers Order records (map_order_row reads it). Lists
// end "ORDER BY o.created_at DESC, o.id": newest first, equal times in row order, which the
// index on created_at gives without sorting.
inline constexpr const char* kOrderSelect =
    "SELECT o.id, o.pid, o.order_number, o.customer_id, c.name, c.phone, o.status, o.subtotal, "
    "o.tax_amount, o.total, o.payment_method, o.synced, o.created_at, o.invoice_number, "
    "(SELECT GROUP_CONCAT(oi.product_name || ' (' || oi.quantity || ' db)', ', ') FROM order_items oi "
    "WHERE oi.order_id = o.id) AS items_summary, o.notes FROM orders o LEFT JOIN customers c ON o.customer_id = c.id";

Result<Order> map_order_row(const db::Stmt& st);

// "Name (2 db), Other (1 db)" of an order's lines, or none when it has no lines.
template <class Lines>
std::optional<std::string> items_summary(const Lines& lines) {
  if (lines.empty()) return std::nullopt;
  std::string summary;
  for (const auto& line : lines) {
    if (!summary.empty()) summary += ", ";
    summary += line.product_name + " (" + std::to_string(line.quantity) + " db)";
  }
  return summary;
}

// One line of the outbox payload from (product_id, variant_id, product_name, quantity,
// unit_price, total_price).
Result<OrderSyncItem> read_sync_item(const db::Stmt& st);

// `basket_id`, made once per basket by the page: a second call with it answers the sale
// already recorded for that basket, unchanged, and records nothing. `notes`: what the cashier
// typed about the payment (a SZÉP card's issuer and authorisation), kept with the sale.
// `tax_rate`: the rate in percent the page worked the sale's VAT out at (27, or 0 when
// tax-exempt), stored with it; a caller that names none stores 0.
Result<Order> create_order(CommandContext& ctx, CreateOrderRequest order, std::optional<std::string> basket_id,
                           std::optional<std::string> notes, std::optional<double> tax_rate);
Result<json::Raw> get_orders(CommandContext& ctx, std::optional<int64_t> limit, std::optional<int64_t> offset);
Result<Order> get_order(CommandContext& ctx, std::string pid);
Result<DailySales> get_daily_sales(CommandContext& ctx, std::string date);
Result<void> update_order_invoice_number(CommandContext& ctx, std::string order_pid, std::string invoice_number);

}  // namespace pos::sales
