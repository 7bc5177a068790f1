/*
 * Checks a card sent as JSON, stores it in the warranty_cards table and reads stored cards back.
 * Saving validates the whole card before it takes the database lock, inserts it unless its number
 * is already there, then reads the row under that number, so the answer comes from the table and
 * not from the request. The column list, placeholders, binding and reading all follow the record's
 * fields(), so a field added there needs a column of the same name.
 */
#include "online/warranty_cards.hpp"

#include <cmath>
#include <string_view>

#include "base/ascii.hpp"
#include "base/error_codes.hpp"
#include "db/helpers.hpp"
#include "db/record_rows.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"
#include "json/json_read.hpp"
#include "json/rows.hpp"

namespace pos::online {

using db::Stmt;

namespace {

// Followed by the JSON key at fault, so the text names the member to correct.
constexpr const char* kBadCard = "A jótállási jegy adata hiányzik vagy hibás: ";

// A text member; absent or null reads as empty, and a required one must hold more than blanks.
Result<std::string> text_member(const json::Value& card, const char* key, bool required) {
  const json::Value* it = json::member(card, key);
  std::string out;
  if (it && !it->is_null()) {
    auto v = json::read_text(*it);
    if (!v) return err(std::string(kBadCard) + key + " (" + v.error() + ")");
    out = std::move(*v);
  }
  // Tested after the read, so an absent, a null and a blank required member all give the same
  // error. The text itself is kept as sent, outer blanks included.
  if (required && blank(out)) return err(std::string(kBadCard) + key);
  return out;
}

// Stops at the first bad member, so a card with several faults reports one at a time. created_at
// stays empty here; the caller sets it.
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
  // An exact match: "New" is refused.
  if (c.condition != "new" && c.condition != "used") return err(std::string(kBadCard) + "condition");
  POS_TRY_ASSIGN(c.imei, text_member(card, "imei", false));
  POS_TRY_ASSIGN(c.serial_number, text_member(card, "serial_number", false));
  // Absent or null leaves the price unset, which differs from a price of 0. The finite test is
  // needed because NaN < 0 is false and would pass.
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
  // At least one month: 0 is refused, 1 is the lowest accepted.
  if (!m || *m < 1) return err(std::string(kBadCard) + "warranty_months");
  c.warranty_months = *m;
  POS_TRY_ASSIGN(c.warranty_expiry, text_member(card, "warranty_expiry", true));
  POS_TRY_ASSIGN(c.status, text_member(card, "status", false));
  // Absent, null and "" all arrive here as empty.
  if (c.status.empty()) c.status = "active";
  return c;
}

// The stored cards' SELECT, `rest` from its FROM on.
std::string select_cards(const char* rest) {
  return "SELECT " + db::columns<WarrantyCardRecord>() + " FROM warranty_cards " + rest;
}

}  // namespace

Result<WarrantyCardRecord> save_warranty_card(CommandContext& ctx, json::Value card) {
  POS_TRY_ASSIGN(WarrantyCardRecord c, read_card(card));
  // The till's clock decides; a created_at in the request is not read.
  c.created_at = db::now_rfc3339();
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  {
    // The number decides: a card already stored under it stays as it is.
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, "INSERT INTO warranty_cards (" + db::columns<WarrantyCardRecord>() +
                                                  ") VALUES (" + db::placeholders<WarrantyCardRecord>() +
                                                  ") ON CONFLICT(card_number) DO NOTHING"));
    db::bind_fields(st, c);
    // A number already present is no error here, the insert just changes nothing. The conflict
    // clause covers card_number alone, so breaking another constraint still fails.
    POS_TRY(st.exec());
  }
  // Read under the same lock as the insert, and needed in both cases: it shows whose card holds
  // the number.
  static const std::string by_number = select_cards("WHERE card_number = ?1");
  POS_TRY_ASSIGN(WarrantyCardRecord stored,
                 db::single_row(db, by_number, db::read_record<WarrantyCardRecord>, c.card_number));
  // Another card under this number: the page gives its card a new one.
  if (stored.card_id != c.card_id) return err(error_code::kWarrantyNumberTaken, kWarrantyNumberTaken + c.card_number);
  // Either the row just inserted or the same card from an earlier save. In the second case fields
  // changed since, say a new phone number, are not written and the answer shows the old ones.
  return stored;
}

Result<json::Raw> get_warranty_cards(CommandContext& ctx) {
  auto g = ctx.db.lock();
  // Orders by the table's id, which is not a field of the record and so is not in the answer.
  static const std::string sql = select_cards("ORDER BY id DESC");
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), sql));
  return json::stream_rows<WarrantyCardRecord>(st, db::read_record<WarrantyCardRecord>);
}

}  // namespace pos::online
