/*
 * Pins the JSON text that to_text gives for the application's records, key by key. Longer expected
 * texts are kept once and spliced into the records that contain them, and check() compares the
 * lists of cases. Records write their keys in a fixed order of their own rather than sorted, and
 * amounts keep a decimal part while counts and ids do not. An empty optional or a non-finite
 * number becomes null, with one exception: an order without notes has no notes key.
 */
#include "json/records.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pos {
namespace {

using json::to_text;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// got is filled while the list is being built, so to_text runs for the whole list before the first
// comparison.
struct Case {
  const char* name;
  std::string got;
  std::string want;
};

// A failure is reported at this one line whichever test called it, so the case name is what leads
// to the record.
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// A shift still open: closed_at, the two closing amounts, difference, card_terminal_total and
// notes are left unset and must come out as null. Other tests copy and extend it, so a change here
// needs a matching change in kOpenShiftText and in the closed shift's text.
CashRegisterShift open_shift() {
  CashRegisterShift s;
  s.id = 4;
  s.pid = "sh-4";
  s.status = "open";
  s.opened_at = "2024-05-01T08:00:00+00:00";
  s.cashier_name = "Kovács Anna";
  s.opening_cash = 20000;
  s.cash_sales_total = 1;
  s.card_sales_total = 2;
  s.other_sales_total = 3;
  // The totals agree with their parts: 1 + 2 + 3 gives 6 in sales, and 0.5 + 0.25 gives 0.75 in
  // refunds.
  s.total_sales = 6;
  s.cash_refunds_total = 0.5;
  s.card_refunds_total = 0.25;
  s.total_refunds = 0.75;
  s.cash_in_total = 100;
  s.cash_out_total = 50;
  s.transaction_count = 9;
  s.created_at = "2024-05-01 08:00:00";
  s.updated_at = "2024-05-01 09:00:00";
  return s;
}

// Whole amounts go out as floating point, so 20000 is written 20000.0, while id and
// transaction_count are plain integers. The unset fields keep their place in the key order.
const std::string kOpenShiftText =
    R"({"id":4,"pid":"sh-4","status":"open","opened_at":"2024-05-01T08:00:00+00:00",)"
    R"("closed_at":null,"cashier_name":"Kovács Anna","opening_cash":20000.0,)"
    R"("closing_cash_counted":null,"closing_cash_expected":null,"difference":null,)"
    R"("cash_sales_total":1.0,"card_sales_total":2.0,"other_sales_total":3.0,"total_sales":6.0,)"
    R"("cash_refunds_total":0.5,"card_refunds_total":0.25,"total_refunds":0.75,)"
    R"("cash_in_total":100.0,"cash_out_total":50.0,"card_terminal_total":null,)"
    R"("transaction_count":9,"notes":null,"created_at":"2024-05-01 08:00:00",)"
    R"("updated_at":"2024-05-01 09:00:00"})";

// Distinct values per field, so a swapped or misnamed key shows.
ShiftSummary summary_with_movement() {
  ShiftSummary s;
  s.shift = open_shift();
  s.opening_cash = 20000;
  s.cash_sales_sum = 1.5;
  s.cash_sales_count = 1;
  s.card_sales_sum = 2.5;
  s.card_sales_count = 2;
  s.szep_sales_sum = 3.5;
  s.szep_sales_count = 3;
  s.internal_account_sales_sum = 4.5;
  s.internal_account_sales_count = 4;
  s.other_sales_sum = 5.5;
  s.other_sales_count = 5;
  // The sum over five kinds of sale: 1.5 + 2.5 + 3.5 + 4.5 + 5.5 = 17.5, and the counts 1 to 5
  // give 15. The totals are set by hand here, so a changed part needs a changed total to keep the
  // record consistent.
  s.total_sales_sum = 17.5;
  s.total_sales_count = 15;
  s.cash_refunds_sum = 6.5;
  s.cash_refunds_count = 6;
  s.card_refunds_sum = 7.5;
  s.card_refunds_count = 7;
  s.total_refunds_sum = 14.0;
  s.total_refunds_count = 13;
  // Sales less refunds: 17.5 - 14.0 = 3.5.
  s.net_sales_sum = 3.5;
  s.cash_in_sum = 100;
  s.cash_out_sum = 50;
  // 20000 opening cash + 1.5 sales - 6.5 refunds + 100 paid in - 50 paid out = 20045.
  s.expected_cash_in_drawer = 20045;
  // Card sales 2.5 less card refunds 7.5 give -5, so a negative amount is covered as well.
  s.expected_card_total = -5;
  s.vat_5_net = 10;
  s.vat_5_tax = 0.5;
  s.vat_5_gross = 10.5;
  s.vat_27_net = 100;
  s.vat_27_tax = 27;
  s.vat_27_gross = 127;
  s.vat_aam_gross = 8;
  s.vat_refunds_tax = 9;
  // One movement that belongs to shift 4 and carries the 50 of cash_out_sum. Its missing performer
  // must appear as null inside the nested list.
  s.movements.push_back(
      CashDrawerMovement{11, "dm-11", 4, "cash_out", 50, "bank", std::nullopt, "2024-05-01 10:00:00"});
  return s;
}

// Must stay below kOpenShiftText. Both strings are built at start-up, in the order in which the
// file defines them, so placed earlier this one would read a string that does not exist yet.
const std::string kSummaryText =
    R"({"shift":)" + kOpenShiftText +
    R"(,"opening_cash":20000.0,"cash_sales_sum":1.5,"cash_sales_count":1,)"
    R"("card_sales_sum":2.5,"card_sales_count":2,"szep_sales_sum":3.5,"szep_sales_count":3,)"
    R"("internal_account_sales_sum":4.5,"internal_account_sales_count":4,)"
    R"("other_sales_sum":5.5,"other_sales_count":5,"total_sales_sum":17.5,"total_sales_count":15,)"
    R"("cash_refunds_sum":6.5,"cash_refunds_count":6,"card_refunds_sum":7.5,"card_refunds_count":7,)"
    R"("total_refunds_sum":14.0,"total_refunds_count":13,"net_sales_sum":3.5,"cash_in_sum":100.0,)"
    R"("cash_out_sum":50.0,"expected_cash_in_drawer":20045.0,"expected_card_total":-5.0,)"
    R"("vat_5_net":10.0,"vat_5_tax":0.5,"vat_5_gross":10.5,"vat_27_net":100.0,"vat_27_tax":27.0,)"
    R"("vat_27_gross":127.0,"vat_aam_gross":8.0,"vat_refunds_tax":9.0,"movements":[{"id":11,"pid":"dm-11","shift_id":4,)"
    R"("movement_type":"cash_out","amount":50.0,"reason":"bank","performed_by":null,)"
    R"("created_at":"2024-05-01 10:00:00"}]})";

TEST(RecordForms, CatalogAndStock) {
  // The name holds quotes, a backslash and a line break, which must come out escaped once. Members
  // are filled by position here, so reordering members of the same type in the record would shift
  // values between keys without a compile error.
  Product product{7,    "p-7",  "Töltő \"USB-C\"\\2m\n", "tolto", "SKU-7", 4990.5, 3,
                  "i.png", true, "5991234567890",        "2024-05-01T10:00:00+00:00"};
  StockAudit audit{5, "au-5", "finalized", "2024-05-01 08:00:00", "2024-05-01 09:30:00", 2, 1,
                   "év végi"};
  StockAuditItem counted{21, "ai-21", 5, 7, "Tok", 4, 3, -1, "sérült", 70};
  // The four empty optionals are the count, the difference, the note and the variant. An item not
  // yet counted has null there, not 0, which would read as a count of nothing.
  StockAuditItem uncounted{22, "ai-22", 5, 8, "Fólia", 6, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  // Shared between the item's own case and the audit detail, so the record must look the same
  // alone and nested.
  const std::string counted_text =
      R"({"id":21,"pid":"ai-21","audit_id":5,"product_id":7,"product_name":"Tok",)"
      R"("expected_quantity":4,"counted_quantity":3,"difference":-1,"note":"sérült","variant_id":70})";
  const std::string uncounted_text =
      R"({"id":22,"pid":"ai-22","audit_id":5,"product_id":8,"product_name":"Fólia",)"
      R"("expected_quantity":6,"counted_quantity":null,"difference":null,"note":null,"variant_id":null})";
  const std::string audit_text =
      R"({"id":5,"pid":"au-5","status":"finalized","started_at":"2024-05-01 08:00:00",)"
      R"("finished_at":"2024-05-01 09:30:00","total_items":2,"discrepancy_items":1,"notes":"év végi"})";

  // Null and zero are kept apart: category_id 0 is written as 0 for a product without a category,
  // while a category without a parent has parent_id null. A product without a variant keeps the
  // variant_id key with null, and an empty item list is [] and not null.
  check({
      {"Product", to_text(product),
       R"({"id":7,"pid":"p-7","name":"Töltő \"USB-C\"\\2m\n","slug":"tolto","sku":"SKU-7",)"
       R"("price":4990.5,"category_id":3,"image_url":"i.png","is_active":true,)"
       R"("barcode":"5991234567890","updated_at":"2024-05-01T10:00:00+00:00"})"},
      {"Product with NaN price and no category",
       to_text(Product{1, "p", "n", "s", "", kNaN, 0, "", false, "", "u"}),
       R"({"id":1,"pid":"p","name":"n","slug":"s","sku":"","price":null,"category_id":0,)"
       R"("image_url":"","is_active":false,"barcode":"","updated_at":"u"})"},
      {"ProductVariant", to_text(ProductVariant{9, "p-7-default", 7, "SKU-7A", "Fekete", 1500, -2, true, "5990000000709"}),
       R"({"id":9,"pid":"p-7-default","product_id":7,"sku":"SKU-7A","name":"Fekete",)"
       R"("price":1500.0,"stock_quantity":-2,"is_active":true,"barcode":"5990000000709"})"},
      {"Category with parent", to_text(Category{3, "c-3", "Tokok", "tokok", 1}),
       R"({"id":3,"pid":"c-3","name":"Tokok","slug":"tokok","parent_id":1})"},
      {"Category at top level", to_text(Category{1, "c-1", "Kiegészítők", "kiegeszitok", std::nullopt}),
       R"({"id":1,"pid":"c-1","name":"Kiegészítők","slug":"kiegeszitok","parent_id":null})"},
      {"StockLevel", to_text(StockLevel{2, 9, 12, 1}),
       R"({"id":2,"variant_id":9,"quantity":12,"reserved":1})"},
      {"InventoryItem", to_text(InventoryItem{7, "p-7-default", "Fekete", "SKU-7A", 0, 3, 12, 9}),
       R"({"product_id":7,"product_pid":"p-7-default","product_name":"Fekete","sku":"SKU-7A",)"
       R"("price":0.0,"category_id":3,"quantity":12,"variant_id":9})"},
      {"InventoryItem of a product without a variant", to_text(InventoryItem{8, "p-8", "Tok", "", 990, 0, 0, std::nullopt}),
       R"({"product_id":8,"product_pid":"p-8","product_name":"Tok","sku":"",)"
       R"("price":990.0,"category_id":0,"quantity":0,"variant_id":null})"},
      {"StockMovement taking two out",
       to_text(StockMovement{31, "m-31", 7, "Tok", "sale", -2, std::nullopt, "2024-05-01 11:00:00"}),
       R"({"id":31,"pid":"m-31","product_id":7,"product_name":"Tok","movement_type":"sale",)"
       R"("quantity_change":-2,"reason":null,"created_at":"2024-05-01 11:00:00"})"},
      {"StockMovement with reason",
       to_text(StockMovement{32, "m-32", 7, "Tok", "adjustment", 5, "beérkezett", "t"}),
       R"({"id":32,"pid":"m-32","product_id":7,"product_name":"Tok","movement_type":"adjustment",)"
       R"("quantity_change":5,"reason":"beérkezett","created_at":"t"})"},
      {"StockAudit", to_text(audit), audit_text},
      {"StockAudit open", to_text(StockAudit{6, "au-6", "open", "s", std::nullopt, 0, 0, std::nullopt}),
       R"({"id":6,"pid":"au-6","status":"open","started_at":"s","finished_at":null,)"
       R"("total_items":0,"discrepancy_items":0,"notes":null})"},
      {"StockAuditItem counted", to_text(counted), counted_text},
      {"StockAuditItem not counted", to_text(uncounted), uncounted_text},
      {"StockAuditDetail", to_text(StockAuditDetail{audit, {counted, uncounted}}),
       R"({"audit":)" + audit_text + R"(,"items":[)" + counted_text + "," + uncounted_text + "]}"},
      {"StockAuditDetail without items", to_text(StockAuditDetail{audit, {}}),
       R"({"audit":)" + audit_text + R"(,"items":[]})"},
  });
}

TEST(RecordForms, SalesAndRegister) {
  Order with_customer{12,   "o-12", "ORD-000012", 5,          "Nagy Béla", "+36301234567",
                      "completed", 1000, 212.6, 1000, "card", true, "2024-05-01T10:00:00.5+00:00",
                      "INV-1", "Tok x1", "SZÉP Kártya szolgáltató: OTP"};
  // The last three members are invoice number, items summary and notes. The first two come out as
  // null, but the empty notes leave no key at all, so a reader of this record must cope with both
  // shapes. The NaN total becomes null.
  Order walk_in{13, "o-13", "ORD-000013", std::nullopt, std::nullopt, std::nullopt, "completed",
                0,  0,      kNaN,         "cash",       false,        "c",          std::nullopt,
                std::nullopt, std::nullopt};
  // Starts from the open shift and sets what closing fills in, so sales, refunds and opening time
  // stay those of open_shift(). difference is 20040 counted less 20045 expected, which gives -5.
  CashRegisterShift closed = open_shift();
  closed.status = "closed";
  closed.closed_at = "2024-05-01T18:00:00+00:00";
  closed.closing_cash_counted = 20040;
  closed.closing_cash_expected = 20045;
  closed.difference = -5;
  closed.card_terminal_total = kInf;  // not finite: null like an absent value
  closed.notes = "hiány";
  ShiftSummary empty_summary;
  empty_summary.shift = open_shift();

  // by_payment_method is an object whose keys come from data: they keep the stored order, szep
  // before cash, instead of being sorted, and a quote in a key is escaped. A NaN sum keeps its key
  // with null. With no sales the object is {} and not []. An empty optional shift is the bare text
  // null.
  check({
      {"Order with customer", to_text(with_customer),
       R"({"id":12,"pid":"o-12","order_number":"ORD-000012","customer_id":5,)"
       R"("customer_name":"Nagy Béla","customer_phone":"+36301234567","status":"completed",)"
       R"("subtotal":1000.0,"tax_amount":212.6,"total":1000.0,"payment_method":"card",)"
       R"("synced":true,"created_at":"2024-05-01T10:00:00.5+00:00","invoice_number":"INV-1",)"
       R"("items_summary":"Tok x1","notes":"SZÉP Kártya szolgáltató: OTP"})"},
      {"Order without customer", to_text(walk_in),
       R"({"id":13,"pid":"o-13","order_number":"ORD-000013","customer_id":null,)"
       R"("customer_name":null,"customer_phone":null,"status":"completed","subtotal":0.0,)"
       R"("tax_amount":0.0,"total":null,"payment_method":"cash","synced":false,"created_at":"c",)"
       R"("invoice_number":null,"items_summary":null})"},
      {"DailySales keeps the stored method order",
       to_text(DailySales{3500.5, 3, {{"szep", 1000}, {"cash", 2500.5}, {"a\"b", kNaN}}}),
       R"({"total":3500.5,"count":3,"by_payment_method":{"szep":1000.0,"cash":2500.5,"a\"b":null}})"},
      {"DailySales of an empty day", to_text(DailySales{}),
       R"({"total":0.0,"count":0,"by_payment_method":{}})"},
      {"PosInvoiceResponse", to_text(PosInvoiceResponse{"inv-1", "E-2024-1", "https://x/1", "https://x/1.pdf", "issued"}),
       R"({"id":"inv-1","number":"E-2024-1","url":"https://x/1","pdf_url":"https://x/1.pdf","status":"issued"})"},
      {"PosInvoiceResponse without pdf", to_text(PosInvoiceResponse{"i", "n", "u", std::nullopt, "s"}),
       R"({"id":"i","number":"n","url":"u","pdf_url":null,"status":"s"})"},
      {"CashRegisterShift open", to_text(open_shift()), kOpenShiftText},
      {"CashRegisterShift closed", to_text(closed),
       R"({"id":4,"pid":"sh-4","status":"closed","opened_at":"2024-05-01T08:00:00+00:00",)"
       R"("closed_at":"2024-05-01T18:00:00+00:00","cashier_name":"Kovács Anna","opening_cash":20000.0,)"
       R"("closing_cash_counted":20040.0,"closing_cash_expected":20045.0,"difference":-5.0,)"
       R"("cash_sales_total":1.0,"card_sales_total":2.0,"other_sales_total":3.0,"total_sales":6.0,)"
       R"("cash_refunds_total":0.5,"card_refunds_total":0.25,"total_refunds":0.75,)"
       R"("cash_in_total":100.0,"cash_out_total":50.0,"card_terminal_total":null,)"
       R"("transaction_count":9,"notes":"hiány","created_at":"2024-05-01 08:00:00",)"
       R"("updated_at":"2024-05-01 09:00:00"})"},
      {"No active shift", to_text(std::optional<CashRegisterShift>{}), "null"},
      {"CashDrawerMovement",
       to_text(CashDrawerMovement{10, "dm-10", 4, "cash_in", 5000, "váltópénz", "Anna", "t"}),
       R"({"id":10,"pid":"dm-10","shift_id":4,"movement_type":"cash_in","amount":5000.0,)"
       R"("reason":"váltópénz","performed_by":"Anna","created_at":"t"})"},
      {"ShiftSummary", to_text(summary_with_movement()), kSummaryText},
      {"CloseShiftResult", to_text(CloseShiftResult{open_shift(), summary_with_movement()}),
       R"({"shift":)" + kOpenShiftText + R"(,"summary":)" + kSummaryText + "}"},
  });

  const std::string empty = to_text(empty_summary);
  // ends_with yields a bare true or false, so the text itself is added to the message.
  EXPECT_TRUE(empty.ends_with(R"("vat_aam_gross":0.0,"vat_refunds_tax":0.0,"movements":[]})")) << empty;
}

TEST(RecordForms, CustomersLoyaltyAndReturns) {
  // The customer and the account below belong together: customer_id 5, 120 points and tier silver
  // agree, and 150 earned less 30 redeemed gives 120.
  Customer customer{5, "cu-5", "Nagy Béla", "", "+36301234567", "Győr, Fő u. 1.", "DV-000005", 120, "silver"};
  LoyaltyAccount account{8, "la-8", 5, 120, 150, 30, "silver", "c", "u"};
  // The empty email stays "" here, since null stands for an empty optional.
  const std::string customer_text =
      R"({"id":5,"pid":"cu-5","name":"Nagy Béla","email":"","phone":"+36301234567",)"
      R"("address":"Győr, Fő u. 1.","loyalty_number":"DV-000005","points_balance":120,"tier":"silver"})";
  const std::string account_text =
      R"({"id":8,"pid":"la-8","customer_id":5,"points_balance":120,"total_points_earned":150,)"
      R"("total_points_redeemed":30,"tier":"silver","created_at":"c","updated_at":"u"})";

  // The sign of points is written as stored, -30 for a redemption and 10 for an earning. In
  // LoyaltyConfig currency_per_point is 100.0 but min_redemption_points is 100, an integer. The
  // returnable item has 5791 paid for 3 pieces, not 3 x 1990 = 5970, so the two amounts cannot be
  // confused. A return of a whole order has order_item_id null, but its empty reason stays "".
  check({
      {"Customer", to_text(customer), customer_text},
      {"LoyaltyAccount", to_text(account), account_text},
      {"LoyaltyAccount without customer", to_text(LoyaltyAccount{9, "la-9", std::nullopt, 0, 0, 0, "bronze", "c", "u"}),
       R"({"id":9,"pid":"la-9","customer_id":null,"points_balance":0,"total_points_earned":0,)"
       R"("total_points_redeemed":0,"tier":"bronze","created_at":"c","updated_at":"u"})"},
      {"LoyaltyTransaction", to_text(LoyaltyTransaction{40, "lt-40", 8, 12, "redeem", -30, "beváltás", "t"}),
       R"({"id":40,"pid":"lt-40","loyalty_account_id":8,"order_id":12,"type":"redeem",)"
       R"("points":-30,"description":"beváltás","created_at":"t"})"},
      {"LoyaltyTransaction without order",
       to_text(LoyaltyTransaction{41, "lt-41", 8, std::nullopt, "earn", 10, std::nullopt, "t"}),
       R"({"id":41,"pid":"lt-41","loyalty_account_id":8,"order_id":null,"type":"earn",)"
       R"("points":10,"description":null,"created_at":"t"})"},
      {"LoyaltyTierDto", to_text(LoyaltyTierDto{"gold", "Arany", 1000, 7.5}),
       R"({"name":"gold","display_name":"Arany","min_points":1000,"discount_percent":7.5})"},
      {"LoyaltyConfig",
       to_text(LoyaltyConfig{true, 100, 500, 1, 50, 100, {{"bronze", "Bronz", 0, 0}, {"gold", "Arany", 1000, 5}}}),
       R"({"enabled":true,"currency_per_point":100.0,"min_order_amount":500.0,)"
       R"("point_redemption_value":1.0,"max_redemption_percent":50.0,"min_redemption_points":100,)"
       R"("tiers":[{"name":"bronze","display_name":"Bronz","min_points":0,"discount_percent":0.0},)"
       R"({"name":"gold","display_name":"Arany","min_points":1000,"discount_percent":5.0}]})"},
      {"LoyaltyRegistration", to_text(LoyaltyRegistration{customer, account}),
       R"({"customer":)" + customer_text + R"(,"account":)" + account_text + "}"},
      {"ReturnableItem", to_text(ReturnableItem{77, "Tok", 3, 1, 2, 1990, 5791, 1930}),
       R"({"order_item_id":77,"product_name":"Tok","purchased_quantity":3,"already_returned":1,)"
       R"("returnable_quantity":2,"unit_price":1990.0,"paid_total":5791.0,"paid_back":1930.0})"},
      {"ReturnRecord",
       to_text(ReturnRecord{50, "r-50", 12, 77, 1, "hibás", "refund", "refunded", 1990, "cash",
                            "doboz nélkül", "ORD-000012", "Tok", "Nagy Béla", "c", "u"}),
       R"({"id":50,"pid":"r-50","order_id":12,"order_item_id":77,"quantity":1,"reason":"hibás",)"
       R"("type":"refund","status":"refunded","refund_amount":1990.0,"refund_method":"cash",)"
       R"("notes":"doboz nélkül","order_number":"ORD-000012","product_name":"Tok",)"
       R"("customer_name":"Nagy Béla","created_at":"c","updated_at":"u"})"},
      {"ReturnRecord of a whole order",
       to_text(ReturnRecord{51, "r-51", 12, std::nullopt, 2, "", "exchange", "pending", 0,
                            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "c", "u"}),
       R"({"id":51,"pid":"r-51","order_id":12,"order_item_id":null,"quantity":2,"reason":"",)"
       R"("type":"exchange","status":"pending","refund_amount":0.0,"refund_method":null,)"
       R"("notes":null,"order_number":null,"product_name":null,"customer_name":null,)"
       R"("created_at":"c","updated_at":"u"})"},
  });
}

TEST(RecordForms, SettingsPrintersAndPull) {
  // The list keeps its order, with vat_mode ahead of tax_rate, and setting values are texts, so
  // "0" stays quoted. 18446744073709551615 is the largest unsigned 64-bit number: through a signed
  // type it would come out as -1, and through a double it would lose its last digits.
  check({
      {"Settings list", to_text(std::vector<Setting>{{"vat_mode", "aam"}, {"tax_rate", "0"}}),
       R"([{"key":"vat_mode","value":"aam"},{"key":"tax_rate","value":"0"}])"},
      {"No settings", to_text(std::vector<Setting>{}), "[]"},
      {"SystemPrinter", to_text(SystemPrinter{"Zebra GK420", true, "idle", true}),
       R"({"name":"Zebra GK420","is_default":true,"status":"idle","is_label_printer":true})"},
      {"CatalogPullResult", to_text(CatalogPullResult{12, 18446744073709551615ULL, 0}),
       R"({"categories":12,"products":18446744073709551615,"customers":0})"},
  });
}

}  // namespace
}  // namespace pos
