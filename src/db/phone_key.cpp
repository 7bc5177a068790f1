#include "db/phone_key.hpp"

#include "db/sqlite.hpp"

namespace pos::db {

namespace {

#define POS_SET_KEY \
  " BEGIN UPDATE customers SET phone_key = " POS_PHONE_KEY("NEW.phone") " WHERE id = NEW.id; END;"

const char* const kPhoneKeyTriggers =
    "CREATE TRIGGER IF NOT EXISTS customers_phone_key_insert AFTER INSERT ON customers" POS_SET_KEY
    "CREATE TRIGGER IF NOT EXISTS customers_phone_key_update AFTER UPDATE OF phone ON customers" POS_SET_KEY
    "CREATE INDEX IF NOT EXISTS idx_customers_phone_key ON customers(phone_key);"
    "UPDATE customers SET phone_key = " POS_PHONE_KEY("phone") " WHERE phone_key IS NOT " POS_PHONE_KEY("phone") ";";

#undef POS_SET_KEY

}  // namespace

void ensure_phone_keys(sqlite3* db) {
  // The column comes with the schema's upgrades; without it there is nothing to keep.
  auto present = has_row(db, "SELECT 1 FROM pragma_table_info('customers') WHERE name = 'phone_key'");
  if (!present || !*present) return;
  // With both triggers and the index in place every key stands for its phone: the mend, a
  // pass over every customer, is only for a database where one of them was missing.
  auto kept = first_value(db,
      "SELECT COUNT(*) FROM sqlite_master WHERE name IN "
      "('customers_phone_key_insert', 'customers_phone_key_update', 'idx_customers_phone_key')",
      [](const Stmt& st) { return st.i64(0); });
  if (kept && *kept == 3) return;
  (void)exec_batch(db, "BEGIN IMMEDIATE");
  const bool done = exec_batch(db, kPhoneKeyTriggers).ok();
  (void)exec_batch(db, done ? "COMMIT" : "ROLLBACK");
}

}  // namespace pos::db
