/*
 * Plain records for orders, daily totals, invoice answers, register shifts and drawer movements.
 * Each record but DailySales lists its members once in a static fields() tuple that pairs a JSON
 * name with a member pointer; Order adds the SQL expression each value is read from. DailySales
 * has a hand-written write() instead, because its inner object takes its keys from stored data.
 * The larger records nest the smaller ones: CloseShiftResult holds a shift and a ShiftSummary,
 * which holds the shift again and its drawer movements.
 */
#pragma once
// Sales, invoice and cash-register records sent to the pages.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/fields.hpp"
#include "json/json_out.hpp"

namespace pos {

// A text column whose empty text reads as none (a sale's notes are stored "" when it has none).
inline constexpr auto kEmptyTextAsNone = [](const auto& st, int col) {
  // Two layers are tested in turn: `v` says whether the column could be read, `*v` whether it held
  // a value. A failed read is handed back untouched, so the caller still sees its error.
  auto v = st.opt_text(col);
  // For a stored "" the result becomes none, the same as for NULL; "call first" stays as it is.
  // Only the empty text counts, so a single space is kept.
  if (v && *v && (*v)->empty()) *v = std::nullopt;
  return v;
};

// One sale as the pages list it, with its customer's name and phone beside it. The optional
// members keep a missing value apart from an empty one, so an order without a customer has no
// customer_id rather than 0.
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
  // Built by the subquery in fields(): two lines of 2 "Case" and 1 "Cable" give "Case (2 db),
  // Cable (1 db)". GROUP_CONCAT over no rows is NULL, so an order without items has no summary,
  // which is why this is optional. The subquery sets no order for the items.
  std::optional<std::string> items_summary;
  // Written only when the sale carries notes.
  std::optional<std::string> notes;

  // Read from the orders row `o` and its customer `c`.
  static constexpr auto fields() {
    using O = Order;
    // The third entry of each Field is SQL text that relies on the aliases `o` for orders and `c`
    // for the customer, so a query using this list must define both. A member left out of the
    // tuple would be neither read nor written through it and would keep its default.
    return std::tuple{
        Field{"id", &O::id, "o.id"},
        Field{"pid", &O::pid, "o.pid"},
        Field{"order_number", &O::order_number, "o.order_number"},
        Field{"customer_id", &O::customer_id, "o.customer_id"},
        Field{"customer_name", &O::customer_name, "c.name"},
        Field{"customer_phone", &O::customer_phone, "c.phone"},
        Field{"status", &O::status, "o.status"},
        Field{"subtotal", &O::subtotal, "o.subtotal"},
        Field{"tax_amount", &O::tax_amount, "o.tax_amount"},
        Field{"total", &O::total, "o.total"},
        Field{"payment_method", &O::payment_method, "o.payment_method"},
        Field{"synced", &O::synced, "o.synced"},
        Field{"created_at", &O::created_at, "o.created_at"},
        Field{"invoice_number", &O::invoice_number, "o.invoice_number"},
        Field{"items_summary", &O::items_summary,
              "(SELECT GROUP_CONCAT(oi.product_name || ' (' || oi.quantity || ' db)', ', ') FROM order_items oi "
              "WHERE oi.order_id = o.id) AS items_summary"},
        Field{"notes", &O::notes, "o.notes", kEmptyTextAsNone, true},
    };
  }
};

// The payment methods are pairs in a vector, so their order is kept in the JSON. Pairs ("cash",
// 1000) and ("card", 500) become one inner object with the keys cash and card. Nothing merges
// equal names, so each method must be in the list once or the object repeats a key.
struct DailySales {
  double total = 0;
  int64_t count = 0;
  // One pair per payment method, written in this order.
  std::vector<std::pair<std::string, double>> by_payment_method;
};

// Only pdf_url can be missing; the other texts start out empty instead.
struct PosInvoiceResponse {
  std::string id;
  std::string number;
  std::string url;
  std::optional<std::string> pdf_url;
  std::string status;

  // A constant beside the data, not a member of the tuple below, so it is no part of the listed
  // fields.
  static constexpr std::string_view kName = "PosInvoiceResponse";
  static constexpr auto fields() {
    using P = PosInvoiceResponse;
    // These entries name no SQL expression and, unlike the shift's, are not described as table
    // columns.
    return std::tuple{Field{"id", &P::id}, Field{"number", &P::number}, Field{"url", &P::url},
                      Field{"pdf_url", &P::pdf_url}, Field{"status", &P::status}};
  }
};

// A register shift as stored, with its totals kept in the row itself. Nothing here derives one
// total from another, so whoever changes a sale or refund figure must also set the totals that
// include it.
struct CashRegisterShift {
  int64_t id = 0;
  std::string pid;
  std::string status;
  std::string opened_at;
  std::optional<std::string> closed_at;
  std::optional<std::string> cashier_name;
  double opening_cash = 0;
  // None is not the same as 0 here: a drawer counted and found empty is 0, while one without a
  // count has no value. The same holds for the expected cash, the difference and the card
  // terminal's total.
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

  // Also the columns of cash_register_shifts, by the same names.
  static constexpr auto fields() {
    using S = CashRegisterShift;
    // Each name serves as both JSON key and column name, so renaming an entry changes what the
    // pages receive and which column is meant. A new column needs its member and its entry here
    // together.
    return std::tuple{
        Field{"id", &S::id},
        Field{"pid", &S::pid},
        Field{"status", &S::status},
        Field{"opened_at", &S::opened_at},
        Field{"closed_at", &S::closed_at},
        Field{"cashier_name", &S::cashier_name},
        Field{"opening_cash", &S::opening_cash},
        Field{"closing_cash_counted", &S::closing_cash_counted},
        Field{"closing_cash_expected", &S::closing_cash_expected},
        Field{"difference", &S::difference},
        Field{"cash_sales_total", &S::cash_sales_total},
        Field{"card_sales_total", &S::card_sales_total},
        Field{"other_sales_total", &S::other_sales_total},
        Field{"total_sales", &S::total_sales},
        Field{"cash_refunds_total", &S::cash_refunds_total},
        Field{"card_refunds_total", &S::card_refunds_total},
        Field{"total_refunds", &S::total_refunds},
        Field{"cash_in_total", &S::cash_in_total},
        Field{"cash_out_total", &S::cash_out_total},
        Field{"card_terminal_total", &S::card_terminal_total},
        Field{"transaction_count", &S::transaction_count},
        Field{"notes", &S::notes},
        Field{"created_at", &S::created_at},
        Field{"updated_at", &S::updated_at},
    };
  }
};

// One movement of cash in a shift's drawer. shift_id has the type of the shift's integer `id`, not
// of its text `pid`, so the two must not be mixed when rows are matched.
struct CashDrawerMovement {
  int64_t id = 0;
  std::string pid;
  int64_t shift_id = 0;
  std::string movement_type;
  double amount = 0;
  std::string reason;
  std::optional<std::string> performed_by;
  std::string created_at;

  // Also the columns of cash_drawer_movements, by the same names.
  static constexpr auto fields() {
    using M = CashDrawerMovement;
    return std::tuple{Field{"id", &M::id},
                      Field{"pid", &M::pid},
                      Field{"shift_id", &M::shift_id},
                      Field{"movement_type", &M::movement_type},
                      Field{"amount", &M::amount},
                      Field{"reason", &M::reason},
                      Field{"performed_by", &M::performed_by},
                      Field{"created_at", &M::created_at}};
  }
};

// A shift's figures worked out in more detail than the stored row: szep and internal account sales
// have sums and counts of their own, while CashRegisterShift has just cash, card and other totals.
// opening_cash appears both here and inside `shift`, and nothing in the record keeps the two
// equal.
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
  // This class has a gross figure alone, with no net or tax member beside it.
  double vat_aam_gross = 0;
  // The VAT the refunds gave back, each its share of its order's VAT; the classes above keep
  // the sales before refunds.
  double vat_refunds_tax = 0;
  // Empty when the shift had no movements, so the list is there in either case.
  std::vector<CashDrawerMovement> movements;

  static constexpr auto fields() {
    using S = ShiftSummary;
    // `shift` and `movements` are records themselves, so their JSON follows their own fields()
    // lists; a change there also changes this answer.
    return std::tuple{
        Field{"shift", &S::shift},
        Field{"opening_cash", &S::opening_cash},
        Field{"cash_sales_sum", &S::cash_sales_sum},
        Field{"cash_sales_count", &S::cash_sales_count},
        Field{"card_sales_sum", &S::card_sales_sum},
        Field{"card_sales_count", &S::card_sales_count},
        Field{"szep_sales_sum", &S::szep_sales_sum},
        Field{"szep_sales_count", &S::szep_sales_count},
        Field{"internal_account_sales_sum", &S::internal_account_sales_sum},
        Field{"internal_account_sales_count", &S::internal_account_sales_count},
        Field{"other_sales_sum", &S::other_sales_sum},
        Field{"other_sales_count", &S::other_sales_count},
        Field{"total_sales_sum", &S::total_sales_sum},
        Field{"total_sales_count", &S::total_sales_count},
        Field{"cash_refunds_sum", &S::cash_refunds_sum},
        Field{"cash_refunds_count", &S::cash_refunds_count},
        Field{"card_refunds_sum", &S::card_refunds_sum},
        Field{"card_refunds_count", &S::card_refunds_count},
        Field{"total_refunds_sum", &S::total_refunds_sum},
        Field{"total_refunds_count", &S::total_refunds_count},
        Field{"net_sales_sum", &S::net_sales_sum},
        Field{"cash_in_sum", &S::cash_in_sum},
        Field{"cash_out_sum", &S::cash_out_sum},
        Field{"expected_cash_in_drawer", &S::expected_cash_in_drawer},
        Field{"expected_card_total", &S::expected_card_total},
        Field{"vat_5_net", &S::vat_5_net},
        Field{"vat_5_tax", &S::vat_5_tax},
        Field{"vat_5_gross", &S::vat_5_gross},
        Field{"vat_27_net", &S::vat_27_net},
        Field{"vat_27_tax", &S::vat_27_tax},
        Field{"vat_27_gross", &S::vat_27_gross},
        Field{"vat_aam_gross", &S::vat_aam_gross},
        Field{"vat_refunds_tax", &S::vat_refunds_tax},
        Field{"movements", &S::movements},
    };
  }
};

// The shift is held twice, at the top and in `summary.shift`. They are separate copies, so a
// change to one after filling does not reach the other.
struct CloseShiftResult {
  CashRegisterShift shift;
  ShiftSummary summary;

  static constexpr auto fields() {
    return std::tuple{Field{"shift", &CloseShiftResult::shift}, Field{"summary", &CloseShiftResult::summary}};
  }
};

// Declared in the namespace of DailySales so that an unqualified write(o, rec), as in
// json::stream_rows, finds it through the argument's type.
void write(json::Out& o, const DailySales& r);

}  // namespace pos
