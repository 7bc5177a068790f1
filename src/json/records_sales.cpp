#include "json/records_sales.hpp"

namespace pos {

using json::field;

void write(json::Out& o, const Order& r) {
  o.begin_object();
  field(o, "id", r.id);
  field(o, "pid", r.pid);
  field(o, "order_number", r.order_number);
  field(o, "customer_id", r.customer_id);
  field(o, "customer_name", r.customer_name);
  field(o, "customer_phone", r.customer_phone);
  field(o, "status", r.status);
  field(o, "subtotal", r.subtotal);
  field(o, "tax_amount", r.tax_amount);
  field(o, "total", r.total);
  field(o, "payment_method", r.payment_method);
  field(o, "synced", r.synced);
  field(o, "created_at", r.created_at);
  field(o, "invoice_number", r.invoice_number);
  field(o, "items_summary", r.items_summary);
  if (r.notes) field(o, "notes", *r.notes);
  o.end_object();
}

void write(json::Out& o, const DailySales& r) {
  o.begin_object();
  field(o, "total", r.total);
  field(o, "count", r.count);
  o.key("by_payment_method");
  o.begin_object();
  // Payment method names are stored data, so they are escaped like any text.
  for (const auto& [method, sum] : r.by_payment_method) {
    o.key_text(method);
    o.f64(sum);
  }
  o.end_object();
  o.end_object();
}

void write(json::Out& o, const PosInvoiceResponse& r) {
  o.begin_object();
  field(o, "id", r.id);
  field(o, "number", r.number);
  field(o, "url", r.url);
  field(o, "pdf_url", r.pdf_url);
  field(o, "status", r.status);
  o.end_object();
}

void write(json::Out& o, const CashRegisterShift& r) {
  o.begin_object();
  field(o, "id", r.id);
  field(o, "pid", r.pid);
  field(o, "status", r.status);
  field(o, "opened_at", r.opened_at);
  field(o, "closed_at", r.closed_at);
  field(o, "cashier_name", r.cashier_name);
  field(o, "opening_cash", r.opening_cash);
  field(o, "closing_cash_counted", r.closing_cash_counted);
  field(o, "closing_cash_expected", r.closing_cash_expected);
  field(o, "difference", r.difference);
  field(o, "cash_sales_total", r.cash_sales_total);
  field(o, "card_sales_total", r.card_sales_total);
  field(o, "other_sales_total", r.other_sales_total);
  field(o, "total_sales", r.total_sales);
  field(o, "cash_refunds_total", r.cash_refunds_total);
  field(o, "card_refunds_total", r.card_refunds_total);
  field(o, "total_refunds", r.total_refunds);
  field(o, "cash_in_total", r.cash_in_total);
  field(o, "cash_out_total", r.cash_out_total);
  field(o, "card_terminal_total", r.card_terminal_total);
  field(o, "transaction_count", r.transaction_count);
  field(o, "notes", r.notes);
  field(o, "created_at", r.created_at);
  field(o, "updated_at", r.updated_at);
  o.end_object();
}

void write(json::Out& o, const CashDrawerMovement& r) {
  o.begin_object();
  field(o, "id", r.id);
  field(o, "pid", r.pid);
  field(o, "shift_id", r.shift_id);
  field(o, "movement_type", r.movement_type);
  field(o, "amount", r.amount);
  field(o, "reason", r.reason);
  field(o, "performed_by", r.performed_by);
  field(o, "created_at", r.created_at);
  o.end_object();
}

void write(json::Out& o, const ShiftSummary& r) {
  o.begin_object();
  field(o, "shift", r.shift);
  field(o, "opening_cash", r.opening_cash);
  field(o, "cash_sales_sum", r.cash_sales_sum);
  field(o, "cash_sales_count", r.cash_sales_count);
  field(o, "card_sales_sum", r.card_sales_sum);
  field(o, "card_sales_count", r.card_sales_count);
  field(o, "szep_sales_sum", r.szep_sales_sum);
  field(o, "szep_sales_count", r.szep_sales_count);
  field(o, "internal_account_sales_sum", r.internal_account_sales_sum);
  field(o, "internal_account_sales_count", r.internal_account_sales_count);
  field(o, "other_sales_sum", r.other_sales_sum);
  field(o, "other_sales_count", r.other_sales_count);
  field(o, "total_sales_sum", r.total_sales_sum);
  field(o, "total_sales_count", r.total_sales_count);
  field(o, "cash_refunds_sum", r.cash_refunds_sum);
  field(o, "cash_refunds_count", r.cash_refunds_count);
  field(o, "card_refunds_sum", r.card_refunds_sum);
  field(o, "card_refunds_count", r.card_refunds_count);
  field(o, "total_refunds_sum", r.total_refunds_sum);
  field(o, "total_refunds_count", r.total_refunds_count);
  field(o, "net_sales_sum", r.net_sales_sum);
  field(o, "cash_in_sum", r.cash_in_sum);
  field(o, "cash_out_sum", r.cash_out_sum);
  field(o, "expected_cash_in_drawer", r.expected_cash_in_drawer);
  field(o, "expected_card_total", r.expected_card_total);
  field(o, "vat_5_net", r.vat_5_net);
  field(o, "vat_5_tax", r.vat_5_tax);
  field(o, "vat_5_gross", r.vat_5_gross);
  field(o, "vat_27_net", r.vat_27_net);
  field(o, "vat_27_tax", r.vat_27_tax);
  field(o, "vat_27_gross", r.vat_27_gross);
  field(o, "vat_aam_gross", r.vat_aam_gross);
  field(o, "movements", r.movements);
  o.end_object();
}

void write(json::Out& o, const CloseShiftResult& r) {
  o.begin_object();
  field(o, "shift", r.shift);
  field(o, "summary", r.summary);
  o.end_object();
}

}  // namespace pos
