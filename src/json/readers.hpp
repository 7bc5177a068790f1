#pragma once
// Records the core reads: the structured arguments of the pages' commands (through
// RecordReader, used by the dispatcher) and two records read from JSON text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_read.hpp"
#include "json/record_reader.hpp"
#include "json/records_customers.hpp"
#include "json/records_sales.hpp"
#include "base/result.hpp"

namespace pos {

struct CreateOrderItem {
  int64_t product_id = 0;
  std::optional<int64_t> variant_id;
  std::string product_name;
  int64_t quantity = 0;
  double unit_price = 0;
  double total_price = 0;
};

struct CreateOrderRequest {
  std::optional<int64_t> customer_id;
  double subtotal = 0;
  double tax_amount = 0;
  double total = 0;
  std::string payment_method;
  std::vector<CreateOrderItem> items;
};

struct CreateCustomerRequest {
  std::string name;
  std::string email;
  std::string phone;
  std::string address;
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
};

struct HospitalityOrderItemPayload {
  std::optional<int64_t> product_id;
  std::string product_name;
  int64_t quantity = 0;
  double unit_price = 0;
  double total_price = 0;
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
};

template <>
struct RecordReader<CreateOrderRequest> {
  static Result<CreateOrderRequest> read(const json::Value& v);
};
template <>
struct RecordReader<CreateOrderItem> {
  static Result<CreateOrderItem> read(const json::Value& v);
};
template <>
struct RecordReader<CreateCustomerRequest> {
  static Result<CreateCustomerRequest> read(const json::Value& v);
};
template <>
struct RecordReader<IssuePosInvoiceParams> {
  static Result<IssuePosInvoiceParams> read(const json::Value& v);
};
template <>
struct RecordReader<RecordHospitalityPaymentPayload> {
  static Result<RecordHospitalityPaymentPayload> read(const json::Value& v);
};
template <>
struct RecordReader<HospitalityOrderItemPayload> {
  static Result<HospitalityOrderItemPayload> read(const json::Value& v);
};
template <>
struct RecordReader<LoyaltyTierDto> {
  static Result<LoyaltyTierDto> read(const json::Value& v);
};
template <>
struct RecordReader<PosInvoiceResponse> {
  static Result<PosInvoiceResponse> read(const json::Value& v);
};

// The text must be exactly one JSON value with only blanks around it, and a record object in
// it must not repeat a field key. Callers only use success; the failure texts are not shown.
Result<std::vector<LoyaltyTierDto>> read_loyalty_tiers(std::string_view text);
Result<PosInvoiceResponse> read_pos_invoice_response(std::string_view body);

}  // namespace pos
