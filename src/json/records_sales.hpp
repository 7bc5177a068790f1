#pragma once
// Sales, invoice and cash-register records sent to the pages.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/json_out.hpp"

namespace pos {

struct Order {
  int64_t id = 0;
  std::string pid;
  std::string order_number;
  std::optional<int64_t> customer_id;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::string status;
  double subtotal = 0;
  double tax_amount = 0;
  double total = 0;
  std::string payment_method;
  bool synced = false;
  std::string created_at;
  std::optional<std::string> invoice_number;
  std::optional<std::string> items_summary;
  // Written only when the sale carries notes.
  std::optional<std::string> notes;
};

struct DailySales {
  double total = 0;
  int64_t count = 0;
  // One pair per payment method, written in this order.
  std::vector<std::pair<std::string, double>> by_payment_method;
};

struct PosInvoiceResponse {
  std::string id;
  std::string number;
  std::string url;
  std::optional<std::string> pdf_url;
  std::string status;
};

struct CashRegisterShift {
  int64_t id = 0;
  std::string pid;
  std::string status;
  std::string opened_at;
  std::optional<std::string> closed_at;
  std::optional<std::string> cashier_name;
  double opening_cash = 0;
  std::optional<double> closing_cash_counted;
  std::optional<double> closing_cash_expected;
  std::optional<double> difference;
  double cash_sales_total = 0;
  double card_sales_total = 0;
  double other_sales_total = 0;
  double total_sales = 0;
  double cash_refunds_total = 0;
  double card_refunds_total = 0;
  double total_refunds = 0;
  double cash_in_total = 0;
  double cash_out_total = 0;
  std::optional<double> card_terminal_total;
  int64_t transaction_count = 0;
  std::optional<std::string> notes;
  std::string created_at;
  std::string updated_at;
};

struct CashDrawerMovement {
  int64_t id = 0;
  std::string pid;
  int64_t shift_id = 0;
  std::string movement_type;
  double amount = 0;
  std::string reason;
  std::optional<std::string> performed_by;
  std::string created_at;
};

struct ShiftSummary {
  CashRegisterShift shift;
  double opening_cash = 0;
  double cash_sales_sum = 0;
  int64_t cash_sales_count = 0;
  double card_sales_sum = 0;
  int64_t card_sales_count = 0;
  double szep_sales_sum = 0;
  int64_t szep_sales_count = 0;
  double internal_account_sales_sum = 0;
  int64_t internal_account_sales_count = 0;
  double other_sales_sum = 0;
  int64_t other_sales_count = 0;
  double total_sales_sum = 0;
  int64_t total_sales_count = 0;
  double cash_refunds_sum = 0;
  int64_t cash_refunds_count = 0;
  double card_refunds_sum = 0;
  int64_t card_refunds_count = 0;
  double total_refunds_sum = 0;
  int64_t total_refunds_count = 0;
  double net_sales_sum = 0;
  double cash_in_sum = 0;
  double cash_out_sum = 0;
  double expected_cash_in_drawer = 0;
  double expected_card_total = 0;
  double vat_5_net = 0;
  double vat_5_tax = 0;
  double vat_5_gross = 0;
  double vat_27_net = 0;
  double vat_27_tax = 0;
  double vat_27_gross = 0;
  double vat_aam_gross = 0;
  std::vector<CashDrawerMovement> movements;
};

struct CloseShiftResult {
  CashRegisterShift shift;
  ShiftSummary summary;
};

void write(json::Out& o, const Order& r);
void write(json::Out& o, const DailySales& r);
void write(json::Out& o, const PosInvoiceResponse& r);
void write(json::Out& o, const CashRegisterShift& r);
void write(json::Out& o, const CashDrawerMovement& r);
void write(json::Out& o, const ShiftSummary& r);
void write(json::Out& o, const CloseShiftResult& r);

}  // namespace pos
