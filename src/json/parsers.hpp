#pragma once
// Records the core reads: the structured arguments of the pages' commands (through
// RecordParser, used by the dispatcher) and two records read from JSON text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/fields.hpp"
#include "json/json_read.hpp"
#include "json/record_parser.hpp"
#include "json/records_customers.hpp"
#include "json/records_sales.hpp"
#include "base/result.hpp"

namespace pos {

// Each reads its fields in its list's order from an array, or by key from an object.
struct CreateOrderItem {
  int64_t product_id = 0;
  std::optional<int64_t> variant_id;
  std::string product_name;
  int64_t quantity = 0;
  double unit_price = 0;
  double total_price = 0;

  static constexpr std::string_view kName = "CreateOrderItem";
  static constexpr auto fields() {
    using I = CreateOrderItem;
    return std::tuple{Field{"product_id", &I::product_id}, Field{"variant_id", &I::variant_id},
                      Field{"product_name", &I::product_name}, Field{"quantity", &I::quantity},
                      Field{"unit_price", &I::unit_price}, Field{"total_price", &I::total_price}};
  }
};

struct CreateOrderRequest {
  std::optional<int64_t> customer_id;
  double subtotal = 0;
  double tax_amount = 0;
  double total = 0;
  std::string payment_method;
  std::vector<CreateOrderItem> items;

  static constexpr std::string_view kName = "CreateOrderRequest";
  static constexpr auto fields() {
    using R = CreateOrderRequest;
    return std::tuple{Field{"customer_id", &R::customer_id}, Field{"subtotal", &R::subtotal},
                      Field{"tax_amount", &R::tax_amount}, Field{"total", &R::total},
                      Field{"payment_method", &R::payment_method}, Field{"items", &R::items}};
  }
};

struct CreateCustomerRequest {
  std::string name;
  std::string email;
  std::string phone;
  std::string address;

  static constexpr std::string_view kName = "CreateCustomerRequest";
  static constexpr auto fields() {
    using R = CreateCustomerRequest;
    return std::tuple{Field{"name", &R::name}, Field{"email", &R::email}, Field{"phone", &R::phone},
                      Field{"address", &R::address}};
  }
};

struct IssuePosInvoiceParams {
  std::string order_pid;
  std::optional<std::string> client_name;
  std::optional<std::string> client_email;
  std::optional<std::string> client_tax_number;
  std::optional<std::string> client_postal_code;
  std::optional<std::string> client_city;
  std::optional<std::string> client_address;
  std::optional<std::string> payment_method;

  static constexpr std::string_view kName = "IssuePosInvoiceParams";
  static constexpr auto fields() {
    using P = IssuePosInvoiceParams;
    return std::tuple{Field{"order_pid", &P::order_pid}, Field{"client_name", &P::client_name},
                      Field{"client_email", &P::client_email}, Field{"client_tax_number", &P::client_tax_number},
                      Field{"client_postal_code", &P::client_postal_code}, Field{"client_city", &P::client_city},
                      Field{"client_address", &P::client_address}, Field{"payment_method", &P::payment_method}};
  }
};

struct HospitalityOrderItemPayload {
  std::optional<int64_t> product_id;
  std::string product_name;
  int64_t quantity = 0;
  double unit_price = 0;
  double total_price = 0;

  static constexpr std::string_view kName = "HospitalityOrderItemPayload";
  static constexpr auto fields() {
    using I = HospitalityOrderItemPayload;
    return std::tuple{Field{"product_id", &I::product_id}, Field{"product_name", &I::product_name},
                      Field{"quantity", &I::quantity}, Field{"unit_price", &I::unit_price},
                      Field{"total_price", &I::total_price}};
  }
};

struct RecordHospitalityPaymentPayload {
  std::optional<std::string> order_number;
  // A number or a text as the page holds it, kept as given.
  std::optional<json::Value> table_number;
  std::optional<std::string> table_name;
  double subtotal = 0;
  double tax_amount = 0;
  double total = 0;
  std::string payment_method;
  std::optional<std::string> order_type;
  std::optional<double> tax_rate;
  std::optional<std::string> notes;
  std::vector<HospitalityOrderItemPayload> items;

  static constexpr std::string_view kName = "RecordHospitalityPaymentPayload";
  static constexpr auto fields() {
    using P = RecordHospitalityPaymentPayload;
    return std::tuple{Field{"order_number", &P::order_number}, Field{"table_number", &P::table_number},
                      Field{"table_name", &P::table_name}, Field{"subtotal", &P::subtotal},
                      Field{"tax_amount", &P::tax_amount}, Field{"total", &P::total},
                      Field{"payment_method", &P::payment_method}, Field{"order_type", &P::order_type},
                      Field{"tax_rate", &P::tax_rate}, Field{"notes", &P::notes}, Field{"items", &P::items}};
  }
};

// A record that names itself (kName, the name its reading failures give) is read by its field
// list (json/parsers.cpp, which lists the records so read).
template <class R>
concept NamedRecord = HasFields<R> && requires { std::string_view{R::kName}; };

template <NamedRecord R>
struct RecordParser<R> {
  static Result<R> parse(const json::Value& v);
};

// The text must be exactly one JSON value with only blanks around it, and a record object in
// it must not repeat a field key. Callers only use success; the failure texts are not shown.
Result<std::vector<LoyaltyTierDto>> read_loyalty_tiers(std::string_view text);
Result<PosInvoiceResponse> read_pos_invoice_response(std::string_view body);

}  // namespace pos
