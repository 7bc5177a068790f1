#pragma once
// Sales: recording a sale, its outbox payload, the order record and the order lists.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/fields.hpp"
#include "json/json_out.hpp"
#include "json/parsers.hpp"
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
// Keys in byte order of their names, compact; amounts always in floating-point form.
struct OrderSyncCustomer {
  std::string email;
  std::optional<std::string> name;
  std::string phone;
  std::string pid;

  static constexpr auto fields() {
    using C = OrderSyncCustomer;
    return std::tuple{Field{"email", &C::email}, Field{"name", &C::name}, Field{"phone", &C::phone},
                      Field{"pid", &C::pid}};
  }
};

struct OrderSyncItem {
  int64_t product_id = 0;
  std::string product_name;
  int64_t quantity = 0;
  double total_price = 0;
  double unit_price = 0;
  std::optional<int64_t> variant_id;

  // Also the columns of order_items, by the same names.
  static constexpr auto fields() {
    using I = OrderSyncItem;
    return std::tuple{Field{"product_id", &I::product_id}, Field{"product_name", &I::product_name},
                      Field{"quantity", &I::quantity},     Field{"total_price", &I::total_price},
                      Field{"unit_price", &I::unit_price}, Field{"variant_id", &I::variant_id}};
  }
};

struct OrderSyncPayload {
  std::string created_at;
  std::optional<OrderSyncCustomer> customer;
  std::vector<OrderSyncItem> items;
  std::string order_number;
  std::string payment_method;
  std::string pid;
  double shipping_cost = 0;  // a sale at the till ships nothing
  std::string status;
  double subtotal = 0;
  double tax_amount = 0;
  double total = 0;

  static constexpr auto fields() {
    using P = OrderSyncPayload;
    return std::tuple{Field{"created_at", &P::created_at},
                      Field{"customer", &P::customer},
                      Field{"items", &P::items},
                      Field{"order_number", &P::order_number},
                      Field{"payment_method", &P::payment_method},
                      Field{"pid", &P::pid},
                      Field{"shipping_cost", &P::shipping_cost},
                      Field{"status", &P::status},
                      Field{"subtotal", &P::subtotal},
                      Field{"tax_amount", &P::tax_amount},
                      Field{"total", &P::total}};
  }
};

// The SELECT of the payload lines of the order ?1, read with db::read_record<OrderSyncItem>.
const std::string& sync_items_select();

// The customer object of a payload; absent when the row is missing or pid, email or phone
// is not text.
std::optional<OrderSyncCustomer> read_sync_customer(sqlite3* db, int64_t customer_id);

// The start of every statement that answers Order records, read with db::read_record<Order>.
// Lists end "ORDER BY o.created_at DESC, o.id": newest first, equal times in row order, which
// the index on created_at gives without sorting.
const std::string& order_select();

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
