#include "hospitality/payments.hpp"

#include <cstdio>

#include "base/money.hpp"
#include "db/helpers.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"
#include "sales/orders.hpp"
#include "sales/sale_checks.hpp"
#include "sales/shifts.hpp"
#include "sales/vat.hpp"

namespace pos::hospitality {

using db::Stmt;

namespace {

Result<bool> number_taken(Stmt& probe, const std::string& number) {
  sqlite3_reset(probe.raw());
  probe.bind(1, number);
  return probe.step();
}

// Every part of one table order arrives with the same number; each must be stored.
Result<std::string> free_number(sqlite3* db, const std::string& wanted) {
  POS_TRY_ASSIGN(Stmt probe, Stmt::prepare(db, "SELECT 1 FROM orders WHERE order_number = ?1"));
  POS_TRY_ASSIGN(bool taken, number_taken(probe, wanted));
  if (!taken) return wanted;
  for (int64_t part = 2;; ++part) {
    std::string candidate = wanted + "-" + std::to_string(part);
    POS_TRY_ASSIGN(taken, number_taken(probe, candidate));
    if (!taken) return candidate;
  }
}

std::string notes_of(const RecordHospitalityPaymentPayload& p) {
  std::string notes = p.notes.value_or("");
  if (!notes.empty() || !p.table_number) return notes;
  const json::Value& t = *p.table_number;
  if (t.is_number()) return "Asztal: " + json::to_text(t);
  if (t.is_string() && !t.get_ref<const std::string&>().empty()) return "Asztal: " + t.get<std::string>();
  return notes;
}

constexpr sales::SaleWording kPaymentWording{"Az éttermi fizetés nem rögzíthető: ", "a fizetésnek nincs tétele."};

// A payment holds what a sale may: its figures within a sale's bounds, a method the shift
// counts, and lines as the table's order bills them, in whole forints, each its units times
// their price. Its total may stand above the lines (service charge and tip), so the sums of
// the lines do not bind it.
Result<void> check_payment(const RecordHospitalityPaymentPayload& p) {
  CreateOrderRequest sale;
  sale.subtotal = p.subtotal;
  sale.tax_amount = p.tax_amount;
  sale.total = p.total;
  sale.payment_method = p.payment_method;
  for (const auto& item : p.items) {
    sale.items.push_back({item.product_id.value_or(0), std::nullopt, item.product_name, item.quantity,
                          item.unit_price, item.total_price});
  }
  POS_TRY(sales::check_sale_bounds(sale, kPaymentWording));
  for (const auto& line : sale.items) POS_TRY(sales::check_line_total(line, kPaymentWording));
  // The rates the restaurant bills at, as the page sends them (a fraction) or as the till's
  // own sales store them (a percent): the shift's VAT table knows no other.
  if (p.tax_rate) {
    bool known = false;
    for (double rate : {0.0, sales::kReducedVat.fraction, sales::kStandardVat.fraction, sales::kReducedVat.percent,
                        sales::kStandardVat.percent}) {
      known = known || *p.tax_rate == rate;
    }
    if (!known) {
      char shown[32];
      std::snprintf(shown, sizeof shown, "%g", *p.tax_rate);
      return err(std::string(kPaymentWording.refused) + "ismeretlen áfakulcs (" + shown + "): 0, 5 vagy 27% lehet.");
    }
  }
  return {};
}

// A line names a product of the till or none (a custom dish, a split's summary line).
Result<void> check_products(sqlite3* db, const RecordHospitalityPaymentPayload& p) {
  for (const auto& item : p.items) {
    if (item.product_id) POS_TRY(sales::check_product(db, *item.product_id, item.product_name, kPaymentWording));
  }
  return {};
}

}  // namespace

Result<HospitalityPaymentResult> record_hospitality_payment(CommandContext& ctx,
                                                            RecordHospitalityPaymentPayload payload) {
  // A split bill's parts come as fractions of the table's total; what is charged is whole.
  for (double* amount : {&payload.subtotal, &payload.tax_amount, &payload.total}) *amount = whole_forints(*amount);
  // Cash changes hands to 5 Ft: the drawer holds that, while net and VAT stay those of the
  // table's amount, as a cash sale at the till keeps them.
  if (payload.payment_method == "cash") payload.total = cash_forints(payload.total);
  // The backend has taken the money, so a closed register does not refuse it; figures no
  // sale can have would still make every total of the shift wrong.
  POS_TRY(check_payment(payload));
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();

  HospitalityPaymentResult out;
  const std::string pid = db::new_pid();
  const std::string order_type = payload.order_type.value_or("dine_in");
  const double tax_rate = payload.tax_rate.value_or(0);
  const std::string notes = notes_of(payload);

  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));
  // The shift and the time are read once the write is ours: a close from another process
  // then either counts this payment or comes before it, never in between.
  const std::string created_at = db::now_rfc3339();
  out.shift_id = sales::open_shift_id(db);
  POS_TRY(check_products(db, payload));
  if (payload.order_number) {
    POS_TRY_ASSIGN(out.order_number, free_number(db, *payload.order_number));
  } else {
    out.order_number = sales::next_order_number(db);
  }
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "INSERT INTO orders (pid, order_number, customer_id, status, subtotal, tax_amount, total, payment_method, synced, created_at, shift_id, notes, order_type, tax_rate)\n"
        "VALUES (?1, ?2, NULL, 'completed', ?3, ?4, ?5, ?6, 1, ?7, ?8, ?9, ?10, ?11)"));
    st.bind(1, pid).bind(2, out.order_number).bind(3, payload.subtotal).bind(4, payload.tax_amount)
        .bind(5, payload.total).bind(6, payload.payment_method).bind(7, created_at).bind(8, out.shift_id)
        .bind(9, notes).bind(10, order_type).bind(11, tax_rate);
    POS_TRY(st.exec());
  }
  out.order_id = sqlite3_last_insert_rowid(db);

  POS_TRY_ASSIGN(Stmt line, Stmt::prepare(db,
      "INSERT INTO order_items (order_id, product_id, variant_id, product_name, quantity, unit_price, total_price)\n"
      "VALUES (?1, ?2, NULL, ?3, ?4, ?5, ?6)"));
  for (const auto& item : payload.items) {
    sqlite3_reset(line.raw());
    // A dish the backend's menu does not list (a custom line) names no product of the till.
    line.bind(1, out.order_id).bind(2, item.product_id).bind(3, item.product_name)
        .bind(4, item.quantity).bind(5, item.unit_price).bind(6, item.total_price);
    POS_TRY(line.exec());
  }
  POS_TRY(tx.commit());
  return out;
}

}  // namespace pos::hospitality
