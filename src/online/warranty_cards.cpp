#include "online/warranty_cards.hpp"

#include <cmath>
#include <string_view>

#include "base/ascii.hpp"
#include "base/error_codes.hpp"
#include "db/helpers.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"
#include "json/json_read.hpp"
#include "json/rows.hpp"

namespace pos::online {

using db::Stmt;

namespace {

constexpr const char* kBadCard = "A jótállási jegy adata hiányzik vagy hibás: ";
constexpr const char* kColumns =
    "card_id, card_number, customer_name, customer_email, customer_phone, product_name, brand, device_type, "
    "condition, imei, serial_number, purchase_price, purchase_date, invoice_number, warranty_months, "
    "warranty_expiry, status, created_at";

// A text member; absent or null reads as empty, and a required one must hold more than blanks.
Result<std::string> text_member(const json::Value& card, const char* key, bool required) {
  const json::Value* it = json::member(card, key);
  std::string out;
  if (it && !it->is_null()) {
    auto v = json::read_text(*it);
    if (!v) return err(std::string(kBadCard) + key + " (" + v.error() + ")");
    out = std::move(*v);
  }
  if (required && blank(out)) return err(std::string(kBadCard) + key);
  return out;
}

Result<WarrantyCardRecord> read_card(const json::Value& card) {
  if (!card.is_object()) return err(std::string(kBadCard) + "card");
  WarrantyCardRecord c;
  POS_TRY_ASSIGN(c.card_id, text_member(card, "card_id", true));
  POS_TRY_ASSIGN(c.card_number, text_member(card, "card_number", true));
  POS_TRY_ASSIGN(c.customer_name, text_member(card, "customer_name", true));
  POS_TRY_ASSIGN(c.customer_email, text_member(card, "customer_email", false));
  POS_TRY_ASSIGN(c.customer_phone, text_member(card, "customer_phone", false));
  POS_TRY_ASSIGN(c.product_name, text_member(card, "product_name", true));
  POS_TRY_ASSIGN(c.brand, text_member(card, "brand", false));
  POS_TRY_ASSIGN(c.device_type, text_member(card, "device_type", false));
  POS_TRY_ASSIGN(c.condition, text_member(card, "condition", true));
  if (c.condition != "new" && c.condition != "used") return err(std::string(kBadCard) + "condition");
  POS_TRY_ASSIGN(c.imei, text_member(card, "imei", false));
  POS_TRY_ASSIGN(c.serial_number, text_member(card, "serial_number", false));
  if (const json::Value* it = json::member(card, "purchase_price"); it && !it->is_null()) {
    auto price = json::read_number(*it);
    if (!price || !std::isfinite(*price) || *price < 0) return err(std::string(kBadCard) + "purchase_price");
    c.purchase_price = *price;
  }
  POS_TRY_ASSIGN(c.purchase_date, text_member(card, "purchase_date", true));
  POS_TRY_ASSIGN(c.invoice_number, text_member(card, "invoice_number", false));
  const json::Value* months = json::member(card, "warranty_months");
  if (!months) return err(std::string(kBadCard) + "warranty_months");
  auto m = json::read_integer(*months);
  if (!m || *m < 1) return err(std::string(kBadCard) + "warranty_months");
  c.warranty_months = *m;
  POS_TRY_ASSIGN(c.warranty_expiry, text_member(card, "warranty_expiry", true));
  POS_TRY_ASSIGN(c.status, text_member(card, "status", false));
  if (c.status.empty()) c.status = "active";
  return c;
}

Result<WarrantyCardRecord> read_row(const Stmt& st) {
  WarrantyCardRecord c;
  POS_TRY_ASSIGN(c.card_id, st.text(0));
  POS_TRY_ASSIGN(c.card_number, st.text(1));
  POS_TRY_ASSIGN(c.customer_name, st.text(2));
  POS_TRY_ASSIGN(c.customer_email, st.text(3));
  POS_TRY_ASSIGN(c.customer_phone, st.text(4));
  POS_TRY_ASSIGN(c.product_name, st.text(5));
  POS_TRY_ASSIGN(c.brand, st.text(6));
  POS_TRY_ASSIGN(c.device_type, st.text(7));
  POS_TRY_ASSIGN(c.condition, st.text(8));
  POS_TRY_ASSIGN(c.imei, st.text(9));
  POS_TRY_ASSIGN(c.serial_number, st.text(10));
  POS_TRY_ASSIGN(c.purchase_price, st.opt_f64(11));
  POS_TRY_ASSIGN(c.purchase_date, st.text(12));
  POS_TRY_ASSIGN(c.invoice_number, st.text(13));
  POS_TRY_ASSIGN(c.warranty_months, st.i64(14));
  POS_TRY_ASSIGN(c.warranty_expiry, st.text(15));
  POS_TRY_ASSIGN(c.status, st.text(16));
  POS_TRY_ASSIGN(c.created_at, st.text(17));
  return c;
}

}  // namespace

void write(json::Out& o, const WarrantyCardRecord& c) {
  o.begin_object();
  json::field(o, "card_id", c.card_id);
  json::field(o, "card_number", c.card_number);
  json::field(o, "customer_name", c.customer_name);
  json::field(o, "customer_email", c.customer_email);
  json::field(o, "customer_phone", c.customer_phone);
  json::field(o, "product_name", c.product_name);
  json::field(o, "brand", c.brand);
  json::field(o, "device_type", c.device_type);
  json::field(o, "condition", c.condition);
  json::field(o, "imei", c.imei);
  json::field(o, "serial_number", c.serial_number);
  json::field(o, "purchase_price", c.purchase_price);
  json::field(o, "purchase_date", c.purchase_date);
  json::field(o, "invoice_number", c.invoice_number);
  json::field(o, "warranty_months", c.warranty_months);
  json::field(o, "warranty_expiry", c.warranty_expiry);
  json::field(o, "status", c.status);
  json::field(o, "created_at", c.created_at);
  o.end_object();
}

Result<WarrantyCardRecord> save_warranty_card(CommandContext& ctx, json::Value card) {
  POS_TRY_ASSIGN(WarrantyCardRecord c, read_card(card));
  c.created_at = db::now_rfc3339();
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  {
    // The number decides: a card already stored under it stays as it is.
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, std::string("INSERT INTO warranty_cards (") + kColumns +
        ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18) "
        "ON CONFLICT(card_number) DO NOTHING"));
    st.bind(1, c.card_id).bind(2, c.card_number).bind(3, c.customer_name).bind(4, c.customer_email)
        .bind(5, c.customer_phone).bind(6, c.product_name).bind(7, c.brand).bind(8, c.device_type)
        .bind(9, c.condition).bind(10, c.imei).bind(11, c.serial_number).bind(12, c.purchase_price)
        .bind(13, c.purchase_date).bind(14, c.invoice_number).bind(15, c.warranty_months)
        .bind(16, c.warranty_expiry).bind(17, c.status).bind(18, c.created_at);
    POS_TRY(st.exec());
  }
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, std::string("SELECT ") + kColumns +
                                                " FROM warranty_cards WHERE card_number = ?1"));
  st.bind(1, c.card_number);
  POS_TRY(st.expect_row());
  POS_TRY_ASSIGN(WarrantyCardRecord stored, read_row(st));
  // Another card under this number: the page gives its card a new one.
  if (stored.card_id != c.card_id) return err(error_code::kWarrantyNumberTaken, kWarrantyNumberTaken + c.card_number);
  return stored;
}

Result<json::Raw> get_warranty_cards(CommandContext& ctx) {
  auto g = ctx.db.lock();
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), std::string("SELECT ") + kColumns +
                                                      " FROM warranty_cards ORDER BY id DESC"));
  return json::stream_rows<WarrantyCardRecord>(st, read_row);
}

}  // namespace pos::online
