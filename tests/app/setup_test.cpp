/*
 * Exercises the till's start-up on real database files: a first start, upgrades from older
 * schemas, the clean-up of old rows, the building of the search index and the order count, and
 * starts that fail or cannot write. Many tests bring a file into some state with run or with a
 * Prepared in an inner scope, then prepare the same directory again and query what that start
 * left. The inner scope closes its connection first, so the next start opens the file afresh.
 * Tests that need a process to die or to run as another user fork a child and judge it from the
 * parent.
 */
#include "app/setup.hpp"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "app/core.hpp"
#include "db/order_count.hpp"
#include "db/order_search.hpp"
#include "db/schema.hpp"
#include "db/sqlite.hpp"
#include "temp_dir.hpp"

namespace pos {
namespace {

using db::Stmt;

// Opens the prepared database of a fresh directory and closes it again at the end.
class Prepared {
 public:
  // A constructor cannot use the ASSERT macros, which return from a void function, so a failed
  // start is thrown with its reason and ends the test there. No handle is stored in that case.
  explicit Prepared(const std::filesystem::path& dir) {
    auto r = prepare_database(dir);
    if (!r) throw std::runtime_error(r.error());
    db_ = *r;
  }
  // Tests that start twice on one directory rely on this close: the braces around the first
  // Prepared end its connection before the second is made.
  ~Prepared() { db::close(db_); }
  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Runs a query and returns the first column of its rows as text, in the order the query gives
// them. A query that does not prepare records a test failure with its SQL and returns an empty
// list, so the caller goes on to its own comparison.
std::vector<std::string> strings(sqlite3* db, const std::string& sql) {
  std::vector<std::string> out;
  auto st = Stmt::prepare(db, sql);
  EXPECT_TRUE(st.ok()) << sql << ": " << st.error();
  if (!st) return out;
  while (*st->step()) {
    // SQLite owns this text and it is valid only until the next step, so it is copied into the
    // list at once. A null pointer stands for an SQL NULL, which becomes the word NULL.
    const unsigned char* v = sqlite3_column_text(st->raw(), 0);
    out.push_back(v ? reinterpret_cast<const char*>(v) : "NULL");
  }
  return out;
}

// An answer without rows gives "<no row>", which keeps it apart from an empty text and from NULL
// in a failed comparison.
std::string one(sqlite3* db, const std::string& sql) {
  auto v = strings(db, sql);
  return v.empty() ? "<no row>" : v.front();
}

// Works on a connection of its own, outside prepare_database, so a test can write an old or
// damaged state without a start-up altering it first. sqlite3_open creates the file when it is not
// there, but not its directory.
void run(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  auto r = db::exec_batch(db, sql);
  // Closed before the result is checked, because a failing ASSERT_TRUE returns from the function
  // and would leave the connection open.
  sqlite3_close(db);
  ASSERT_TRUE(r.ok()) << r.error();
}

// The permission bits of `path`; -1 when it cannot be read.
int mode_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  // st_mode holds the file type beside the permissions; the mask keeps the nine permission bits,
  // so a directory open to its owner alone reads as 0700.
  return static_cast<int>(st.st_mode & 0777);
}

std::set<std::string> columns(sqlite3* db, const std::string& table) {
  auto v = strings(db, "SELECT name FROM pragma_table_info('" + table + "')");
  return {v.begin(), v.end()};
}

TEST(Setup, FirstStartCreatesTheWholeDatabase) {
  test::TempDir tmp;
  // Neither "new" nor "data" exists yet, so the start has to make the parent directory as well.
  auto dir = tmp.path() / "new" / "data";
  Prepared p(dir);

  // The names left out are SQLite's own tables, the search index with the tables FTS5 keeps for
  // it, and the derived counters. What remains is the eighteen tables that hold the till's data,
  // so a new table has to be added to this list.
  auto tables = strings(p.db(), "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' "
                                "AND name NOT LIKE '%search%' AND name NOT IN ('order_keys', 'order_count', 'catalog_version') ORDER BY name");
  EXPECT_EQ(tables, (std::vector<std::string>{
                        "cash_drawer_movements", "cash_register_shifts", "categories", "customers",
                        "loyalty_accounts", "loyalty_transactions", "order_items", "orders",
                        "product_variants", "products", "returns", "settings", "stock_audit_items",
                        "stock_audits", "stock_levels", "stock_movements", "sync_queue", "warranty_cards"}));
  // The indexes SQLite makes for UNIQUE and PRIMARY KEY are named sqlite_autoindex_ and so on, and
  // fall outside this pattern. The list must match exactly: an index too many fails the test as
  // well as one too few.
  auto indexes = strings(p.db(), "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%' ORDER BY name");
  // The eight named ones and those that keep the history reads flat.
  EXPECT_EQ(indexes, (std::vector<std::string>{
                         "idx_categories_parent", "idx_customers_phone_key", "idx_drawer_movements_shift",
                         "idx_loyalty_transactions_order", "idx_order_items_order",
                         "idx_orders_basket", "idx_orders_created", "idx_orders_shift", "idx_orders_with_customer",
                         "idx_products_barcode", "idx_products_category",
                         "idx_products_sku", "idx_returns_created", "idx_returns_item", "idx_returns_order", "idx_returns_shift", "idx_stock_levels_variant",
                         "idx_stock_movements_created", "idx_stock_movements_product", "idx_sync_queue_created",
                         "idx_variants_product"}));

  EXPECT_TRUE(db::search_index_ready(p.db()));
  // Zero differs from having no count: on a database without the counter the function answers
  // nullopt, as make_pre_index_database checks.
  EXPECT_EQ(db::kept_order_count(p.db()), 0);

  // Ordering by rowid gives the order in which the defaults were inserted, so both their values
  // and their sequence are fixed here.
  auto settings = strings(p.db(), "SELECT key || '=' || value FROM settings ORDER BY rowid");
  EXPECT_EQ(settings, (std::vector<std::string>{
                          std::string("api_url=") + POS_DEFAULT_BACKEND_URL, "cashier_name=Pénztáros",
                          "tax_rate=27", "sync_interval=30", "printer_name=", "currency=HUF",
                          "loyalty_enabled=true"}));

  // The sizes fix the number of columns in the two shift tables; a column added to either needs
  // its number raised here.
  EXPECT_EQ(columns(p.db(), "cash_register_shifts").size(), 24u);
  EXPECT_EQ(columns(p.db(), "cash_drawer_movements").size(), 8u);
  for (const char* c : {"invoice_number", "shift_id", "notes", "order_type", "tax_rate", "basket_id"})
    EXPECT_TRUE(columns(p.db(), "orders").count(c)) << c;
  EXPECT_TRUE(columns(p.db(), "returns").count("shift_id"));
  // The WAL mode is stored in the file, while foreign_keys belongs to a single connection. The
  // second check therefore speaks for the connection that prepare_database hands back.
  EXPECT_EQ(one(p.db(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(one(p.db(), "PRAGMA foreign_keys"), "1");

  EXPECT_EQ(mode_of(dir), 0700);
  EXPECT_EQ(mode_of(dir / "pos.db"), 0600);
}

// Only a directory the start-up makes is narrowed to the owner; one that exists keeps the mode
// its owner gave it (a directory made read-only must still stop the start-up).
TEST(Setup, AnExistingDataDirectoryKeepsItsMode) {
  test::TempDir tmp;
  auto dir = tmp.path() / "data";
  std::filesystem::create_directory(dir);
  // The mode is set by hand because the umask decides what create_directory gives. 0750 differs
  // from the 0700 of a directory the start makes, so a narrowing would show.
  ASSERT_EQ(::chmod(dir.c_str(), 0750), 0);
  Prepared p(dir);
  EXPECT_EQ(mode_of(dir), 0750);
  EXPECT_EQ(mode_of(dir / "pos.db"), 0600);
}

// The first start writes a tax rate of 27 and the user changes it to 5. A second start that wrote
// its defaults again would bring back 27 or add rows, and either would change the joined text.
TEST(Setup, SecondStartChangesNothingAndKeepsUserSettings) {
  test::TempDir tmp;
  std::string before;
  {
    Prepared p(tmp.path());
    ASSERT_TRUE(db::exec_batch(p.db(), "UPDATE settings SET value = '5' WHERE key = 'tax_rate';"
                                       "INSERT INTO customers (pid, name, loyalty_number) VALUES ('c', 'Anna', '12345678');").ok());
    before = one(p.db(), "SELECT group_concat(key || '=' || value, ';') FROM settings");
  }
  Prepared again(tmp.path());
  EXPECT_EQ(one(again.db(), "SELECT group_concat(key || '=' || value, ';') FROM settings"), before);
  EXPECT_EQ(one(again.db(), "SELECT value FROM settings WHERE key = 'tax_rate'"), "5");
  EXPECT_EQ(one(again.db(), "SELECT loyalty_number FROM customers"), "12345678");
}

TEST(Setup, UpgradesAnOlderDatabase) {
  test::TempDir tmp;
  // These tables lack columns that later code reads, and they hold one row each, so the upgrade
  // must fill old rows too. The trigger has a name that belongs to the catalogue's change count
  // but does nothing useful, which shows whether the start replaces it.
  run(tmp.path() / "pos.db", R"SQL(
    CREATE TABLE customers (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, name TEXT, email TEXT DEFAULT '', phone TEXT DEFAULT '', address TEXT DEFAULT '');
    CREATE TABLE products (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, name TEXT, slug TEXT, sku TEXT, price REAL, category_id INTEGER, image_url TEXT DEFAULT '', is_active BOOLEAN DEFAULT 1, barcode TEXT DEFAULT '', updated_at TEXT DEFAULT '');
    CREATE TABLE orders (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, order_number TEXT UNIQUE, customer_id INTEGER, status TEXT DEFAULT 'completed', subtotal REAL, tax_amount REAL, total REAL, payment_method TEXT, synced BOOLEAN DEFAULT 0, created_at TEXT DEFAULT '', updated_at TEXT DEFAULT '');
    CREATE TABLE returns (id INTEGER PRIMARY KEY AUTOINCREMENT, pid TEXT UNIQUE NOT NULL, order_id INTEGER NOT NULL, reason TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT (datetime('now')), updated_at TEXT NOT NULL DEFAULT (datetime('now')));
    INSERT INTO customers (id, pid, name) VALUES (1, 'c1', 'Régi Vevő');
    CREATE TABLE product_variants (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, product_id INTEGER, sku TEXT, name TEXT, price REAL, stock_quantity INTEGER DEFAULT 0, is_active BOOLEAN DEFAULT 1);
    CREATE TRIGGER catalog_version_variant_update AFTER UPDATE OF sku ON product_variants BEGIN SELECT 1; END;
    INSERT INTO products (id, pid, name, sku) VALUES (1, 'p1', 'Tok', 'TOK-1');
    INSERT INTO product_variants (id, pid, product_id, sku, name) VALUES (1, 'v1', 1, 'TOK-1-KEK', 'Kék');
    INSERT INTO orders (id, pid, order_number, total) VALUES (1, 'o1', 'ORD-000001', 100);
    INSERT INTO returns (pid, order_id, reason) VALUES ('r1', 1, 'hibás');
  )SQL");
  Prepared p(tmp.path());
  // Added columns must give the old row a usable value. The colour's barcode is wrapped in
  // brackets so that an empty text shows as [] and is not mistaken for NULL, which would turn the
  // whole expression into NULL.
  EXPECT_EQ(one(p.db(), "SELECT is_dropship FROM products"), "0");
  EXPECT_EQ(one(p.db(), "SELECT '[' || barcode || ']' FROM product_variants"), "[]");
  // The search's change count is made afresh, now counting a colour's barcode too.
  EXPECT_EQ(one(p.db(), "SELECT group_concat(name) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'catalog_version_variant_%'"),
            "catalog_version_variant_insert,catalog_version_variant_delete,catalog_version_variant_codes");
  // Joining with || gives NULL as soon as one part is NULL, so the nullable shift_id goes in
  // through typeof. The tax rate reads 0.0 rather than 0 because the column holds a real number.
  EXPECT_EQ(one(p.db(), "SELECT invoice_number || '|' || typeof(shift_id) || '|' || notes || '|' || order_type || '|' || tax_rate FROM orders"),
            "|null||dine_in|0.0");
  // The old return had only an order and a reason. The upgrade gives it quantity 0, type refund,
  // status pending and no amount, and leaves its order line and shift unknown as NULL.
  EXPECT_EQ(one(p.db(), "SELECT quantity || '|' || type || '|' || status || '|' || refund_amount || '|' || typeof(order_item_id) || '|' || typeof(shift_id) FROM returns"),
            "0|refund|pending|0.0|null|null");
  // The old customer had no number column; the backfill gives it one.
  EXPECT_TRUE(std::regex_match(one(p.db(), "SELECT loyalty_number FROM customers"), std::regex("[1-9][0-9]{7}")));
}

// The tables that later columns were added to, as the first till made them, with a row each.
constexpr const char* kOldestTables = R"SQL(
  CREATE TABLE customers (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, name TEXT, email TEXT DEFAULT '', phone TEXT DEFAULT '', address TEXT DEFAULT '');
  CREATE TABLE products (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, name TEXT, slug TEXT, sku TEXT, price REAL, category_id INTEGER, image_url TEXT DEFAULT '', is_active BOOLEAN DEFAULT 1, barcode TEXT DEFAULT '', updated_at TEXT DEFAULT '');
  CREATE TABLE product_variants (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, product_id INTEGER, sku TEXT, name TEXT, price REAL, stock_quantity INTEGER DEFAULT 0, is_active BOOLEAN DEFAULT 1);
  CREATE TABLE orders (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, order_number TEXT UNIQUE, customer_id INTEGER, status TEXT DEFAULT 'completed', subtotal REAL, tax_amount REAL, total REAL, payment_method TEXT, synced BOOLEAN DEFAULT 0, created_at TEXT DEFAULT '', updated_at TEXT DEFAULT '');
  CREATE TABLE sync_queue (id INTEGER PRIMARY KEY, action TEXT, entity_type TEXT, entity_id INTEGER, data TEXT, created_at TEXT DEFAULT '');
  CREATE TABLE stock_audit_items (id INTEGER PRIMARY KEY AUTOINCREMENT, pid TEXT UNIQUE NOT NULL, audit_id INTEGER NOT NULL, product_id INTEGER NOT NULL, product_name TEXT NOT NULL, expected_quantity INTEGER NOT NULL, counted_quantity INTEGER, difference INTEGER, note TEXT);
  CREATE TABLE returns (id INTEGER PRIMARY KEY AUTOINCREMENT, pid TEXT UNIQUE NOT NULL, order_id INTEGER NOT NULL, reason TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT (datetime('now')), updated_at TEXT NOT NULL DEFAULT (datetime('now')));
  INSERT INTO customers (id, pid, name, phone) VALUES (1, 'c1', 'Régi Vevő', '06301234567');
  INSERT INTO products (id, pid, name, sku) VALUES (1, 'p1', 'Tok', 'TOK-1');
  INSERT INTO product_variants (id, pid, product_id, sku, name) VALUES (1, 'v1', 1, 'TOK-1-KEK', 'Kék');
  INSERT INTO orders (id, pid, order_number, total, payment_method) VALUES (1, 'o1', 'ORD-000001', 3990, 'cash');
  INSERT INTO sync_queue (id, action, entity_type, entity_id, data) VALUES (1, 'create', 'order', 1, '{"total":3990}');
  INSERT INTO stock_audit_items (pid, audit_id, product_id, product_name, expected_quantity) VALUES ('ai1', 1, 1, 'Tok', 4);
  INSERT INTO returns (pid, order_id, reason) VALUES ('r1', 1, 'hibás');
)SQL";

// Each table's columns, one text per column: name, type, default, whether NULL is refused.
std::map<std::string, std::set<std::string>> shape(sqlite3* db) {
  std::map<std::string, std::set<std::string>> out;
  for (const auto& table : strings(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
    // A set makes the comparison blind to column order, since ALTER TABLE puts a new column last
    // while a fresh table may have it in the middle. A missing default becomes '-' because NULL
    // would swallow the whole text. The word notnull is quoted because SQLite also knows it as an
    // operator. Keys and UNIQUE rules are not part of this text.
    for (const auto& column : strings(db, "SELECT name || ' ' || type || ' ' || ifnull(dflt_value, '-') || ' ' || \"notnull\" "
                                          "FROM pragma_table_info('" + table + "')"))
      out[table].insert(column);
  }
  return out;
}

// A pos.db of every earlier till opens at the newest version with what it held: the first
// till's tables, a database that had every later column already (the last till before the
// upgrades were numbered), and one that had some of them, with data in them.
TEST(Setup, ADatabaseOfAnyEarlierTillOpensWithItsData) {
  test::TempDir fresh_dir;
  // The shape of a database made from nothing is the yardstick; an upgraded one must end with the
  // same tables and columns, however it began.
  std::map<std::string, std::set<std::string>> fresh;
  {
    Prepared p(fresh_dir.path());
    fresh = shape(p.db());
  }
  // Upgrades are numbered from one, so the version of a finished database equals the length of the
  // list. The test needs no change when an upgrade is added.
  const std::string latest = std::to_string(db::schema_upgrades().size());
  // Each case gives a way to make the old file and the status its return must still have
  // afterwards: pending where the upgrade adds the column, completed where the row already had a
  // value to keep.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* return_status;
  } cases[] = {
      {"the first till's tables", [](const std::filesystem::path& dir) { run(dir / "pos.db", kOldestTables); }, "pending"},
      {"every later column there",
       [](const std::filesystem::path& dir) {
         {
           // A full start creates the newest tables and the closing brace ends its connection. The
           // script below then sets user_version back to 0, so the next start runs the upgrades on
           // tables that already have their columns.
           Prepared p(dir);
         }
         run(dir / "pos.db", R"SQL(
           PRAGMA user_version = 0;
           INSERT INTO customers (id, pid, name, phone, loyalty_number) VALUES (1, 'c1', 'Régi Vevő', '06301234567', '12345678');
           INSERT INTO products (id, pid, name, sku) VALUES (1, 'p1', 'Tok', 'TOK-1');
           INSERT INTO product_variants (id, pid, product_id, sku, name) VALUES (1, 'v1', 1, 'TOK-1-KEK', 'Kék');
           INSERT INTO orders (id, pid, order_number, total, payment_method, shift_id) VALUES (1, 'o1', 'ORD-000001', 3990, 'cash', 7);
           INSERT INTO sync_queue (id, action, entity_type, entity_id, data, idempotency_key) VALUES (1, 'create', 'order', 1, '{"total":3990}', 'k1');
           INSERT INTO stock_audit_items (pid, audit_id, product_id, product_name, expected_quantity) VALUES ('ai1', 1, 1, 'Tok', 4);
           INSERT INTO returns (pid, order_id, reason, status) VALUES ('r1', 1, 'hibás', 'completed');
         )SQL");
       },
       "completed"},
      {"some later columns there",
       [](const std::filesystem::path& dir) {
         // The oldest tables get four of the later columns by hand, and three of them get values.
         // An upgrade must then add only what is lacking: adding a column twice is an error in
         // SQLite, and resetting status would lose 'completed'.
         run(dir / "pos.db", kOldestTables);
         run(dir / "pos.db", R"SQL(
           ALTER TABLE customers ADD COLUMN loyalty_number TEXT DEFAULT '';
           ALTER TABLE orders ADD COLUMN invoice_number TEXT DEFAULT '';
           ALTER TABLE orders ADD COLUMN shift_id INTEGER;
           ALTER TABLE returns ADD COLUMN status TEXT DEFAULT 'pending';
           UPDATE returns SET status = 'completed';
           UPDATE orders SET shift_id = 7, invoice_number = 'SZ-1';
         )SQL");
       },
       "completed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp;
    c.make(tmp.path());
    {
      Prepared p(tmp.path());
      // This compares the search tables and counters as well, because shape leaves out nothing but
      // SQLite's own tables.
      EXPECT_EQ(shape(p.db()), fresh);
      EXPECT_EQ(one(p.db(), "PRAGMA user_version"), latest);
      EXPECT_EQ(one(p.db(), "SELECT name || '|' || phone FROM customers"), "Régi Vevő|06301234567");
      // The total was inserted as 3990 but its column is REAL, so it comes back as 3990.0. The
      // audit quantity below sits in an INTEGER column and stays 4.
      EXPECT_EQ(one(p.db(), "SELECT order_number || '|' || total || '|' || payment_method FROM orders"), "ORD-000001|3990.0|cash");
      EXPECT_EQ(one(p.db(), "SELECT data FROM sync_queue"), "{\"total\":3990}");
      EXPECT_EQ(one(p.db(), "SELECT product_name || '|' || expected_quantity FROM stock_audit_items"), "Tok|4");
      EXPECT_EQ(one(p.db(), "SELECT reason || '|' || status || '|' || type FROM returns"),
                std::string("hibás|") + c.return_status + "|refund");
      // The colour row is older than its barcode column. Comparing with an empty text also rules
      // out NULL, since NULL = '' is not true and the row would not be counted.
      EXPECT_EQ(one(p.db(), "SELECT count(*) FROM product_variants WHERE barcode = ''"), "1");
    }
    // The next start finds nothing to do.
    sqlite3* db = nullptr;
    // A plain connection is used here so that upgrade_schema runs by itself and its own count of
    // upgrades can be read; Prepared would hide that number.
    ASSERT_EQ(sqlite3_open((tmp.path() / "pos.db").c_str(), &db), SQLITE_OK);
    auto ran = db::upgrade_schema(db);
    // The result is looked into only after ok() has held. Zero means that the stored version
    // already covers the whole list.
    EXPECT_TRUE(ran.ok() && *ran == 0) << (ran ? "" : ran.error());
    db::close(db);
  }
}

// The whole of a database as a text: its schema, its version and its rows.
std::string contents(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return "cannot open";
  std::string out = one(db, "PRAGMA user_version");
  // Ordering by name makes two snapshots comparable as texts. SQLite's automatic indexes have no
  // SQL of their own, and without ifnull their whole line would become NULL.
  for (const auto& row : strings(db, "SELECT type || ' ' || name || ' ' || ifnull(sql, '') FROM sqlite_master ORDER BY name"))
    out += "\n" + row;
  // No table is left out, so sqlite_sequence is read too: an AUTOINCREMENT counter that moved
  // during a failed upgrade would show as a difference.
  for (const auto& table : strings(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    auto st = Stmt::prepare(db, "SELECT * FROM \"" + table + "\"");
    if (!st) return st.error();
    while (*st->step()) {
      out += "\n" + table + ":";
      // The columns are read by position because the tables differ in width. The values go in as
      // text, with NULL spelled out so that it differs from an empty one.
      for (int i = 0; i < sqlite3_column_count(st->raw()); ++i) {
        const unsigned char* v = sqlite3_column_text(st->raw(), i);
        out += std::string(" ") + (v ? reinterpret_cast<const char*>(v) : "NULL");
      }
    }
  }
  db::close(db);
  return out;
}

// An upgrade that cannot apply stops the start with its reason, and the database stays as it
// was: what the upgrade had done before the failing step is taken back.
TEST(Setup, AnUpgradeThatCannotApplyStopsTheStartAndChangesNothing) {
  test::TempDir tmp;
  const auto file = tmp.path() / "pos.db";
  run(file, kOldestTables);
  // The base schema goes in before the snapshot is taken, as does the WAL mode below, so a start
  // that applies them again adds no difference. What could still differ at the end comes from the
  // upgrade itself.
  run(file, db::kBaseSchema);
  // A name the shift tables need, taken by an index.
  run(file, "PRAGMA journal_mode=WAL; CREATE INDEX cash_register_shifts ON orders(total);");
  const std::string before = contents(file);

  // One worker, one reader and no background sync keep other work out of the file while the start
  // is tried.
  auto core = Core::start(CoreOptions{.data_dir = tmp.path(), .workers = 1, .readers = 1, .background_sync = false});
  ASSERT_FALSE(core.ok());
  EXPECT_EQ(core.error(),
            "Az adatbázis 1. frissítése nem sikerült (új táblák): there is already an index named cash_register_shifts. "
            "A pos.db a frissítés előtti állapotában maradt, a kassza nem indul el; értesítse a rendszergazdát.");
  EXPECT_EQ(contents(file), before);
  // These two checks are about the snapshot: orders is still the oldest table and nothing in the
  // file mentions basket_id. Together with the equality above they show that the failed start left
  // no later column behind.
  EXPECT_NE(before.find("CREATE TABLE orders (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, order_number"), std::string::npos);
  EXPECT_EQ(before.find("basket_id"), std::string::npos);
}

// The first start makes empty tables, the rows are put in behind its back, and the second start
// has to clear them. Products are told apart by their SKU, by the is_dropship flag and by whether
// an order line refers to them.
TEST(Setup, LegacyDropShipProductsArePurged) {
  test::TempDir tmp;
  {
    Prepared p(tmp.path());
    ASSERT_TRUE(db::exec_batch(p.db(), R"SQL(
      INSERT INTO products (id, pid, name, sku, is_dropship) VALUES
        (1, 'fd', 'Drop', 'FD-100', 0), (2, 'pt', 'Kis', 'pt-7', 0), (3, 'sold', 'Eladott', 'X-1', 1),
        (4, 'keep', 'Marad', NULL, 0), (5, 'tt', 'Régi', 'TT-9', 0);
      INSERT INTO product_variants (id, pid, product_id, name) VALUES (10, 'v1', 1, 'a'), (20, 'v2', 2, 'b'), (30, 'v3', 3, 'c'), (40, 'v4', 4, 'd');
      INSERT INTO stock_levels (variant_id, quantity) VALUES (10, 1), (20, 2), (30, 3), (40, 4);
      INSERT INTO order_items (order_id, product_id, product_name, quantity) VALUES (1, 3, 'Eladott', 1), (1, 5, 'Régi', 1);
    )SQL").ok());
  }
  Prepared p(tmp.path());
  // FD-100 and pt-7 were never sold and are deleted, the latter although its prefix is in lower
  // case. X-1 is flagged and TT-9 has a listed prefix, but order lines refer to both, so they stay
  // with is_active 0. The product without a SKU is untouched, so a NULL there must not count as a
  // match.
  EXPECT_EQ(strings(p.db(), "SELECT pid || ':' || is_active FROM products ORDER BY id"),
            (std::vector<std::string>{"sold:0", "keep:1", "tt:0"}));
  // The colours of a purged product go even when the product row itself stays: v3 belongs to the
  // sold product 3 and is gone. Only v4, of the product that was kept active, remains.
  EXPECT_EQ(strings(p.db(), "SELECT pid FROM product_variants"), (std::vector<std::string>{"v4"}));
  // Stock rows hang on the colours, so levels 10, 20 and 30 leave with them and just 40 is left.
  EXPECT_EQ(strings(p.db(), "SELECT variant_id FROM stock_levels"), (std::vector<std::string>{"40"}));
}

TEST(Setup, BackfillGivesDistinctNumbersOnlyWhereMissing) {
  test::TempDir tmp;
  {
    Prepared p(tmp.path());
    // NULL and the empty text both count as having no number, so customers 1, 2 and 4 need one
    // while customer 3 already has his.
    ASSERT_TRUE(db::exec_batch(p.db(), R"SQL(
      INSERT INTO customers (id, pid, name, loyalty_number) VALUES
        (1, 'a', 'A', NULL), (2, 'b', 'B', ''), (3, 'c', 'C', '12345678'), (4, 'd', 'D', NULL);
    )SQL").ok());
  }
  Prepared p(tmp.path());
  auto numbers = strings(p.db(), "SELECT loyalty_number FROM customers ORDER BY id");
  ASSERT_EQ(numbers.size(), 4u);
  EXPECT_EQ(numbers[2], "12345678");
  // A set drops duplicates, so four entries mean that the three new numbers differ from each other
  // and from 12345678.
  std::set<std::string> distinct(numbers.begin(), numbers.end());
  EXPECT_EQ(distinct.size(), 4u);
  // A number is eight digits and does not begin with zero, so it keeps its length if it is ever
  // read as an integer.
  for (const auto& n : numbers) EXPECT_TRUE(std::regex_match(n, std::regex("[1-9][0-9]{7}"))) << n;
}

// Step 12: only preparing and starting the backfill query are fatal. Rows that cannot be read,
// a failing step included, leave the list empty: nobody gets a number and the start-up goes on.
TEST(Setup, BackfillRowsThatCannotBeReadLeaveEveryoneWithoutANumber) {
  // In the first case id has no declared type, so it can hold 'x', which an INTEGER PRIMARY KEY
  // would refuse. In the second, customers is a view whose filter takes abs() of the smallest
  // 64-bit integer; SQLite reports an overflow there, so the query prepares well and fails when it
  // is stepped.
  struct Case {
    const char* name;
    const char* older_schema;
    const char* unnumbered;  // counts the customers still without a number
    const char* count;
  } cases[] = {
      {"an id that is not an integer",
       R"SQL(
         CREATE TABLE customers (id, pid TEXT UNIQUE, name TEXT, email TEXT DEFAULT '', phone TEXT DEFAULT '', address TEXT DEFAULT '', loyalty_number TEXT DEFAULT '');
         INSERT INTO customers (id, pid, name, loyalty_number) VALUES (1, 'a', 'A', NULL), ('x', 'b', 'B', '');
       )SQL",
       "SELECT count(*) FROM customers WHERE loyalty_number IS NULL OR loyalty_number = ''", "2"},
      {"a step that fails",
       R"SQL(
         CREATE TABLE kept (id INTEGER PRIMARY KEY, pid TEXT, name TEXT, email TEXT, phone TEXT, address TEXT, loyalty_number TEXT, phone_key TEXT);
         INSERT INTO kept (id, pid, name, loyalty_number) VALUES (1, 'a', 'A', NULL);
         CREATE VIEW customers AS SELECT * FROM kept WHERE abs(-9223372036854775807 - 1) > 0;
       )SQL",
       "SELECT count(*) FROM kept WHERE loyalty_number IS NULL", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp;
    run(tmp.path() / "pos.db", c.older_schema);
    auto r = prepare_database(tmp.path());
    ASSERT_TRUE(r.ok()) << r.error();
    sqlite3* db = *r;
    // In the first case customer 1 could be read without trouble and still gets no number: the
    // expected count is 2, not 1. One bad row empties the whole list.
    EXPECT_EQ(one(db, c.unnumbered), c.count);
    // The steps after the backfill still ran.
    EXPECT_EQ(one(db, "SELECT count(*) FROM settings"), "7");
    db::close(db);
  }
}

// The demonstration customer and its loyalty account are deleted, while the real customer beside
// it keeps both. The order and the loyalty transaction are records of what happened and must
// survive.
TEST(Setup, DemonstrationCustomersAreRemovedButTheirSalesStay) {
  test::TempDir tmp;
  {
    Prepared p(tmp.path());
    ASSERT_TRUE(db::exec_batch(p.db(), R"SQL(
      INSERT INTO customers (id, pid, name, phone, loyalty_number) VALUES (1, 'demo', 'Demo', '555-0102', '11111111'), (2, 'real', 'Valódi', '06301234567', '22222222');
      INSERT INTO orders (id, pid, order_number, customer_id) VALUES (1, 'o1', 'ORD-000001', 1), (2, 'o2', 'ORD-000002', 2);
      INSERT INTO loyalty_accounts (pid, customer_id) VALUES ('la1', 1), ('la2', 2);
      INSERT INTO loyalty_transactions (pid, loyalty_account_id, type, points) VALUES ('lt1', 1, 'earn', 5);
    )SQL").ok());
  }
  Prepared p(tmp.path());
  EXPECT_EQ(strings(p.db(), "SELECT pid FROM customers"), (std::vector<std::string>{"real"}));
  // Order 1 loses its link to the deleted customer and nothing else; order 2 still points to
  // customer 2.
  EXPECT_EQ(strings(p.db(), "SELECT ifnull(customer_id, 'NULL') FROM orders ORDER BY id"),
            (std::vector<std::string>{"NULL", "2"}));
  EXPECT_EQ(strings(p.db(), "SELECT pid FROM loyalty_accounts"), (std::vector<std::string>{"la2"}));
  // The transaction outlives its account, so code that reads loyalty_transactions cannot count on
  // finding an account for each row.
  EXPECT_EQ(one(p.db(), "SELECT count(*) FROM loyalty_transactions"), "1");
}

// Drops every part of the search index and of the kept order count, of any version (the
// index tables' own shadow tables go with them).
void drop_derived_state(sqlite3* db) {
  // Tables that FTS5 keeps for an index, such as customers_search_data, have _search_ in the
  // middle of their names and are skipped, because dropping customers_search removes them. GLOB is
  // used for this since the underscore is a wildcard in LIKE. search_suffixes has nothing before
  // the word, so it is still dropped here.
  const std::pair<const char*, const char*> kinds[] = {
      {"trigger", "name LIKE '%search%' OR name LIKE 'order_count%'"},
      {"table", "(name LIKE '%search%' AND name NOT GLOB '*_search_*') OR name LIKE 'order_count%' OR name = 'order_keys'"}};
  for (const auto& [type, names] : kinds) {
    // strings has read all the names and finished its query before the first DROP runs. SQLite
    // refuses to drop a table while a statement is still reading on the same connection.
    for (const auto& name :
         strings(db, std::string("SELECT name FROM sqlite_master WHERE type = '") + type + "' AND (" + names + ")")) {
      // A failed ASSERT leaves only this helper, not the test that called it, which is why callers
      // wrap the call in ASSERT_NO_FATAL_FAILURE.
      ASSERT_TRUE(db::exec(db, std::string("DROP ") + type + " " + name).ok()) << name;
    }
  }
}

// Sales, lines and customers of several thousand sales.
constexpr const char* kOlderSales = R"SQL(
  BEGIN;
  INSERT INTO customers (id, pid, name, phone, email, loyalty_number) VALUES (1, 'c1', 'Őri Árpád', '+36201234567', 'arpad@example.hu', '12345678');
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
  INSERT INTO orders (id, pid, order_number, customer_id, subtotal, tax_amount, total, payment_method, created_at, invoice_number)
  SELECT i, 'o' || i, printf('ORD-%06d', i), CASE WHEN i % 7 = 0 THEN 1 END, 990, 0, 990 + i, 'cash',
    printf('2026-01-01T00:%02d:%02d+00:00', i / 60 % 60, i % 60), CASE WHEN i % 10 = 0 THEN 'SZ-' || i END FROM n;
  INSERT INTO order_items (order_id, product_name, quantity, unit_price, total_price)
  SELECT id, CASE WHEN id % 2 THEN 'Üvegfólia' ELSE 'Tok' END, 1, 990, 990 FROM orders;
  COMMIT;
)SQL";

// A till whose pos.db predates the search index and the kept order count, as an older
// start-up left it.
void make_pre_index_database(const std::filesystem::path& dir) {
  {
    Prepared p(dir);
    // The triggers and tables go before the sales are written. In the other order the triggers
    // would have noted the 3000 sales, and the file would not look like one from before the index.
    ASSERT_NO_FATAL_FAILURE(drop_derived_state(p.db()));
    ASSERT_TRUE(db::exec_batch(p.db(), kOlderSales).ok());
    // These two checks guard the starting point: if the helper left some part of the index or the
    // count in place, tests built on it would pass without a rebuild having happened.
    ASSERT_FALSE(db::search_index_ready(p.db()));
    ASSERT_EQ(db::kept_order_count(p.db()), std::nullopt);
  }
}

// What the index holds, table by table, and the rows it finds for texts of each kind.
std::vector<std::string> search_index_contents(sqlite3* db) {
  // The first three texts set what is indexed against what the tables hold, so a partial build
  // shows as two unequal numbers. The others query the index directly, without the search command:
  // exact suffixes of order and invoice numbers in lower case, the start of a total, a product
  // name in capitals, and a customer by name and part of a phone number.
  return {one(db, "SELECT count(DISTINCT order_id) || '/' || (SELECT count(*) FROM orders) FROM search_suffixes"),
          one(db, "SELECT count(*) || '/' || (SELECT count(*) FROM order_items) FROM order_items_search"),
          one(db, "SELECT count(*) || '/' || (SELECT count(*) FROM customers) FROM customers_search"),
          one(db, "SELECT group_concat(order_id) FROM (SELECT DISTINCT order_id FROM search_suffixes WHERE kind = 0 "
                  "AND suffix IN ('ord-002999', 'sz-2990', '2999') ORDER BY 1)"),
          one(db, "SELECT count(*) FROM search_suffixes WHERE kind = 1 AND suffix GLOB '3990*'"),
          one(db, "SELECT count(*) FROM order_items_search WHERE order_items_search MATCH '\"ÜVEGFÓLIA\"'"),
          one(db, "SELECT group_concat(rowid) FROM customers_search WHERE customers_search MATCH '\"őri árpád\" AND \"1234567\"'")};
}

// The figures follow from kOlderSales. 'ord-002999' and '2999' both lead to sale 2999, and
// 'sz-2990' to sale 2990, as every tenth sale has an invoice. A total is 990 plus the id, so 3990
// belongs to sale 3000 alone. Odd ids have the glass line, which makes 1500 of the 3000.
const std::vector<std::string> kFullIndex = {"3000/3000", "3000/3000", "1/1", "2990,2999", "1", "1500", "1"};

TEST(Setup, AnOlderDatabaseGetsTheSearchIndexAndOrderCountOnItsNextStart) {
  test::TempDir tmp;
  make_pre_index_database(tmp.path());
  Prepared p(tmp.path());
  EXPECT_TRUE(db::search_index_ready(p.db()));
  EXPECT_EQ(search_index_contents(p.db()), kFullIndex);
  EXPECT_EQ(db::kept_order_count(p.db()), 3000);
  // From now on the triggers keep them.
  ASSERT_TRUE(db::exec_batch(p.db(), "INSERT INTO orders (id, pid, order_number, total) VALUES (3001, 'o3001', 'ORD-003001', 5);"
                                     "DELETE FROM orders WHERE id = 2999; UPDATE customers SET name = 'Más Név';").ok());
  // Triggers only note which rows changed; the index itself is brought up to date here. Without
  // this call the queries below could still see the old texts.
  ASSERT_TRUE(db::catch_up_search_index(p.db()));
  EXPECT_EQ(one(p.db(), "SELECT count(*) FROM search_pending"), "0");
  // The pattern 'ord-0030*' covers sales 3000 and 3001. The deleted 2999 is asked for by its full
  // number and must be missing from the answer.
  EXPECT_EQ(one(p.db(), "SELECT group_concat(order_id) FROM (SELECT DISTINCT order_id FROM search_suffixes WHERE kind = 0 "
                        "AND (suffix GLOB 'ord-0030*' OR suffix = 'ord-002999') ORDER BY 1)"),
            "3000,3001");
  // The customer was renamed, so the former name must be gone from the index and not merely joined
  // by the new one.
  EXPECT_EQ(one(p.db(), "SELECT count(*) FROM customers_search WHERE customers_search MATCH '\"Árpád\"'"), "0");
  // One sale was added and one deleted, so the count is again 3000 + 1 - 1.
  EXPECT_EQ(db::kept_order_count(p.db()), 3000);
}

// What the version before this one kept: search triggers that noted every row written, the
// count kept with every order's keys beside it, and two indexes every sale wrote to.
constexpr const char* kFormerDerivedState = R"SQL(
  CREATE TABLE search_suffixes (kind INTEGER NOT NULL, suffix TEXT NOT NULL, order_id INTEGER NOT NULL,
    PRIMARY KEY (kind, suffix, order_id)) WITHOUT ROWID;
  CREATE VIRTUAL TABLE order_items_search USING fts5(product_name, tokenize = 'trigram case_sensitive 0', columnsize = 0);
  CREATE VIRTUAL TABLE customers_search USING fts5(name, phone, email, tokenize = 'trigram case_sensitive 0', columnsize = 0);
  CREATE TABLE search_pending (id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, row_id INTEGER);
  CREATE INDEX search_suffixes_order ON search_suffixes(order_id);
  CREATE TRIGGER orders_search_insert AFTER INSERT ON orders BEGIN INSERT INTO search_pending (kind, row_id) VALUES (1, new.id); END;
  CREATE TRIGGER orders_search_delete AFTER DELETE ON orders BEGIN INSERT INTO search_pending (kind, row_id) VALUES (1, old.id); END;
  CREATE TRIGGER orders_search_update AFTER UPDATE OF id, order_number, invoice_number, total ON orders BEGIN
    INSERT INTO search_pending (kind, row_id) VALUES (1, old.id); INSERT INTO search_pending (kind, row_id) VALUES (1, new.id); END;
  CREATE TRIGGER order_items_search_insert AFTER INSERT ON order_items BEGIN INSERT INTO search_pending (kind, row_id) VALUES (2, new.id); END;
  CREATE TRIGGER order_items_search_delete AFTER DELETE ON order_items BEGIN INSERT INTO search_pending (kind, row_id) VALUES (2, old.id); END;
  CREATE TRIGGER order_items_search_update AFTER UPDATE OF id, product_name ON order_items BEGIN
    INSERT INTO search_pending (kind, row_id) VALUES (2, old.id); INSERT INTO search_pending (kind, row_id) VALUES (2, new.id); END;
  CREATE TRIGGER customers_search_insert AFTER INSERT ON customers BEGIN INSERT INTO search_pending (kind, row_id) VALUES (3, new.id); END;
  CREATE TRIGGER customers_search_delete AFTER DELETE ON customers BEGIN INSERT INTO search_pending (kind, row_id) VALUES (3, old.id); END;
  CREATE TRIGGER customers_search_update AFTER UPDATE OF id, name, phone, email ON customers BEGIN
    INSERT INTO search_pending (kind, row_id) VALUES (3, old.id); INSERT INTO search_pending (kind, row_id) VALUES (3, new.id); END;
  CREATE TABLE order_keys (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, order_number TEXT UNIQUE);
  CREATE TABLE order_count (id INTEGER PRIMARY KEY, n INTEGER NOT NULL);
  INSERT INTO order_count (id, n) VALUES (1, 0);
  CREATE TRIGGER order_count_insert AFTER INSERT ON orders BEGIN
    UPDATE order_count SET n = n + 1 - (SELECT COUNT(*) FROM order_keys WHERE id = new.id OR pid = new.pid OR order_number = new.order_number) WHERE id = 1;
    DELETE FROM order_keys WHERE id = new.id OR pid = new.pid OR order_number = new.order_number;
    INSERT INTO order_keys (id, pid, order_number) VALUES (new.id, new.pid, new.order_number); END;
  CREATE TRIGGER order_count_delete AFTER DELETE ON orders BEGIN
    UPDATE order_count SET n = n - 1 WHERE id = 1; DELETE FROM order_keys WHERE id = old.id; END;
  CREATE TRIGGER order_count_update AFTER UPDATE OF id, pid, order_number ON orders BEGIN
    UPDATE order_count SET n = n - (SELECT COUNT(*) FROM order_keys WHERE id <> old.id
      AND (id = new.id OR pid = new.pid OR order_number = new.order_number)) WHERE id = 1;
    DELETE FROM order_keys WHERE id = old.id OR id = new.id OR pid = new.pid OR order_number = new.order_number;
    INSERT INTO order_keys (id, pid, order_number) VALUES (new.id, new.pid, new.order_number); END;
  DROP INDEX idx_orders_with_customer;
  CREATE INDEX idx_orders_customer ON orders(customer_id);
  CREATE INDEX idx_order_items_product ON order_items(product_id);
)SQL";

// A pos.db of the former version, its sales written after its last start (every one noted,
// none indexed yet), upgrades on its next start: the derived state is built anew whole, the
// indexes no read uses go, and the search finds the old sales.
TEST(Setup, TheFormerVersionsDatabaseUpgradesAndItsSalesAreFound) {
  test::TempDir tmp;
  {
    Prepared p(tmp.path());
    // The current index and count are removed first, because the script that follows creates
    // tables and triggers with the same names.
    ASSERT_NO_FATAL_FAILURE(drop_derived_state(p.db()));
    ASSERT_TRUE(db::exec_batch(p.db(), kFormerDerivedState).ok());
    // The sales go in after the former triggers exist, so they are counted and noted but not
    // indexed.
    ASSERT_TRUE(db::exec_batch(p.db(), kOlderSales).ok());
    ASSERT_EQ(one(p.db(), "SELECT n FROM order_count"), "3000");
    // One note for each written row: 3000 orders, 3000 order lines and 1 customer.
    ASSERT_EQ(one(p.db(), "SELECT count(*) FROM search_pending"), "6001");
    // The former tables share names with the current ones, so the check has to see more than that
    // a table exists.
    ASSERT_FALSE(db::search_index_ready(p.db()));
  }
  {
    Prepared p(tmp.path());
    EXPECT_TRUE(db::search_index_ready(p.db()));
    EXPECT_EQ(search_index_contents(p.db()), kFullIndex);
    EXPECT_EQ(one(p.db(), "SELECT count(*) FROM search_pending"), "0");
    // The marks hold the highest id indexed for each kind: 1 for orders, 2 for order lines, 3 for
    // customers. They must match the rows just built, or later rows would be taken for indexed
    // ones or be indexed twice.
    EXPECT_EQ(strings(p.db(), "SELECT kind || ':' || last_id FROM search_marks ORDER BY kind"),
              (std::vector<std::string>{"1:3000", "2:3000", "3:1"}));
    EXPECT_EQ(db::kept_order_count(p.db()), 3000);
    // Only the index that current reads use is left of the four names; the key table and the two
    // former indexes must be gone.
    EXPECT_EQ(strings(p.db(), "SELECT name FROM sqlite_master WHERE name IN ('order_keys', 'idx_orders_customer', "
                              "'idx_order_items_product', 'idx_orders_with_customer') ORDER BY name"),
              (std::vector<std::string>{"idx_orders_with_customer"}));
  }
  auto core = Core::start(CoreOptions{.data_dir = tmp.path(), .workers = 2, .background_sync = false});
  ASSERT_TRUE(core.ok()) << core.error();
  // Asks through the dispatcher, as a till page would, so the command's own matching and ordering
  // are tested along with the index. The numbers are returned in the order of the answer.
  auto found = [&](const char* q) {
    Outcome o = (*core)->dispatcher().dispatch("search_orders", nlohmann::json{{"query", q}});
    EXPECT_TRUE(o.ok) << q << ": " << o.text;
    std::vector<std::string> numbers;
    for (const auto& order : nlohmann::json::parse(o.text)) numbers.push_back(order["order_number"]);
    return numbers;
  };
  EXPECT_EQ(found("ORD-002999"), (std::vector<std::string>{"ORD-002999"}));
  // The invoice number, and a total that holds its digits.
  EXPECT_EQ(found("sz-2990"), (std::vector<std::string>{"ORD-002990", "ORD-002000"}));
  // No order or invoice number holds 3989, so the hit comes from the total: 990 + 2999.
  EXPECT_EQ(found("3989"), (std::vector<std::string>{"ORD-002999"}));
  const auto customer = found("Őri Árpád");
  // Every seventh sale belongs to this customer, which makes 428, but an answer stops at 50.
  ASSERT_EQ(customer.size(), 50u);
  // The newest sale comes first. The highest multiple of seven up to 3000 is 428 x 7 = 2996, and
  // the creation times rise with the id.
  EXPECT_EQ(customer.front(), "ORD-002996");
  // 1500 sales have this line, cut to 50 again. The index ignores the case of Ü, as
  // search_index_contents shows, yet the lower-case query below finds nothing, so an index hit
  // alone does not put a sale in the answer.
  EXPECT_EQ(found("Üvegfólia").size(), 50u);
  EXPECT_EQ(found("üvegfólia").size(), 0u);  // LIKE folds ASCII letters only
}

// A start killed while it builds the index leaves none: the build is one transaction, and the
// next start builds it whole.
TEST(Setup, AStartKilledWhileBuildingTheSearchIndexLeavesNoneBehind) {
  // Killed as the suffixes are about to be written, and as the lines are about to be indexed.
  for (const char* kill_at : {"INSERT OR IGNORE INTO search_suffixes", "INSERT INTO order_items_search (rowid"}) {
    SCOPED_TRACE(kill_at);
    test::TempDir tmp;
    make_pre_index_database(tmp.path());
    const std::filesystem::path file = tmp.path() / "pos.db";
    // make_pre_index_database has closed its connection by now. SQLite connections must not be
    // carried across a fork, so the child opens one of its own.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      sqlite3* db = nullptr;
      // The child leaves with _exit so that it does not run the parent's clean-up or report as a
      // second test run. Code 2 means that the file did not open, and code 3 below that the build
      // ended without meeting the statement.
      if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) ::_exit(2);
      // SQLite calls this as a statement begins to run and passes its SQL as the last argument.
      // The process therefore dies before that statement has written anything, but after the
      // earlier ones of the same build.
      sqlite3_trace_v2(db, SQLITE_TRACE_STMT, [](unsigned, void* at, void*, void* sql) {
        // find(...) == 0 asks whether the SQL begins with the given text. SIGKILL cannot be
        // caught, so no rollback or destructor runs in the child, just as when the power goes.
        if (std::string_view(static_cast<const char*>(sql)).find(static_cast<const char*>(at)) == 0) ::raise(SIGKILL);
        return 0;
      }, const_cast<char*>(kill_at));
      db::ensure_search_index(db);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An ordinary exit fails here, so the test cannot pass when the wording of the statement
    // changes and the kill no longer happens.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
      // The file is examined over a plain connection, since Prepared would build the index at
      // once. Not even an empty search table or a trigger may be left, because creating them
      // belongs to the same transaction as filling them.
      EXPECT_FALSE(db::search_index_ready(db));
      EXPECT_EQ(one(db, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%search%'"), "0");
      sqlite3_close(db);
    }
    Prepared p(tmp.path());
    EXPECT_TRUE(db::search_index_ready(p.db()));
    EXPECT_EQ(search_index_contents(p.db()), kFullIndex);
  }
}

// A pos.db whose orders' own texts were in a trigram index gets the suffixes whole on its next
// start, and the former index goes.
TEST(Setup, TheFormerTrigramIndexOfOrdersGivesWayToTheSuffixes) {
  test::TempDir tmp;
  make_pre_index_database(tmp.path());
  {
    // This start builds the current index; the script then swaps the suffix table for the former
    // trigram one. The tables for lines and customers stay as they are, so only the orders' part
    // is out of date.
    Prepared p(tmp.path());
    ASSERT_TRUE(db::exec_batch(p.db(), R"SQL(
      BEGIN;
      DROP TABLE search_suffixes;
      CREATE VIRTUAL TABLE orders_search USING fts5(order_number, invoice_number, total_text, tokenize = 'trigram case_sensitive 0', columnsize = 0);
      INSERT INTO orders_search (rowid, order_number, invoice_number, total_text)
        SELECT id, order_number, invoice_number, CAST(ROUND(total) AS TEXT) FROM orders;
      COMMIT;
      INSERT INTO orders (id, pid, order_number, total) VALUES (3001, 'o3001', 'ORD-003001', 5);
    )SQL").ok());
    // A missing suffix table alone must make the index count as not ready, even though the other
    // parts are in place.
    EXPECT_FALSE(db::search_index_ready(p.db()));
  }
  Prepared p(tmp.path());
  EXPECT_TRUE(db::search_index_ready(p.db()));
  EXPECT_EQ(one(p.db(), "SELECT count(*) FROM sqlite_master WHERE name = 'orders_search'"), "0");
  EXPECT_EQ(one(p.db(), "SELECT count(*) FROM search_pending"), "0");
  // Sale 3001 was written after the former index had been filled, so its number can only come from
  // the orders table itself.
  EXPECT_EQ(one(p.db(), "SELECT group_concat(order_id) FROM search_suffixes WHERE kind = 0 AND suffix = 'ord-003001'"), "3001");
  // Only the first figure is compared: the added sale raises it to 3001, so kFullIndex as a whole
  // no longer fits.
  EXPECT_EQ(search_index_contents(p.db())[0], "3001/3001");
}

// An index with a part missing is not trusted, and the next start builds it again from the
// tables, with the rows written while it was incomplete.
TEST(Setup, AnIncompleteSearchIndexIsBuiltAgain) {
  // A part gone, and a mark gone: a row written since, below the mark, would then go unnoted.
  const char* faults[] = {"DROP TRIGGER order_items_search_insert;", "DELETE FROM search_marks WHERE kind = 2;"};
  for (const char* fault : faults) {
    SCOPED_TRACE(fault);
    test::TempDir tmp;
    make_pre_index_database(tmp.path());
    {
      Prepared p(tmp.path());
      const std::string writes = std::string(fault) + "DELETE FROM order_items WHERE id = 2999;"
                                 "INSERT INTO order_items (id, order_id, product_name) VALUES (2999, 5, 'Hátlap');";
      ASSERT_TRUE(db::exec_batch(p.db(), writes.c_str()).ok());
      // Either check may be the one that refuses. What must not happen is that both accept,
      // because a search would then rely on an index that lacks the new text.
      EXPECT_FALSE(db::search_index_ready(p.db()) && db::catch_up_search_index(p.db()));
    }
    Prepared p(tmp.path());
    EXPECT_TRUE(db::search_index_ready(p.db()));
    EXPECT_TRUE(db::catch_up_search_index(p.db()));
    EXPECT_EQ(one(p.db(), "SELECT count(*) || '/' || (SELECT count(*) FROM order_items) FROM order_items_search"), "3000/3000");
    EXPECT_EQ(one(p.db(), "SELECT rowid FROM order_items_search WHERE order_items_search MATCH '\"hátlap\"'"), "2999");
  }
}

// Runs `body` in a child process as an ordinary user (nobody, when the suite runs as root, which
// writes whatever the modes say) and answers what it answered.
std::string as_ordinary_user(const std::function<std::string()>& body) {
  // A pipe carries the text back, because what the child writes to its own memory never reaches
  // the parent.
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // Groups are given up before the user, as after setuid the process no longer has the right to
    // change them. If a step fails the child exits with 2 instead of running the body with root's
    // rights, which would make the read-only cases writable.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    // The body runs in the child, so what it opens, starts or changes in memory ends there. An
    // ASSERT inside it would not reach the parent; only the returned text does.
    const std::string out = body();
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  // The loop ends when the last write end of the pipe is closed, which is why the parent has
  // closed its own. Reading comes before waitpid, since a text larger than the pipe's buffer would
  // otherwise leave the child stuck in write and the parent waiting for it.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that was killed or left with an error gives a text no caller expects, so the failure
  // shows in the comparison along with the raw status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + std::to_string(status);
  return out;
}

// A till whose data folder or pos.db cannot be written starts, and says so at once: the
// pages show the text before the first sale is lost.
TEST(Setup, AStartThatCannotWriteSaysSo) {
  // These must be the ids as_ordinary_user switches to: 65534 when the suite runs as root,
  // otherwise the present user. The files are handed to this user below.
  const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
  const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
  const std::string read_only =
      "Az adatbázis nem írható: az adatmappa vagy a pos.db csak olvasható. Kérje meg a rendszergazdát, hogy adjon "
      "írási jogot a mappára, majd indítsa újra a programot.";
  // Each case combines the rights on the folder with those on pos.db, and the log files decide
  // between two outcomes. A read-only folder allows a start with a warning when they are there
  // already, and no start at all when SQLite would have to create them. The answer "null" means
  // there is nothing to warn of.
  struct Case {
    const char* name;
    mode_t folder_mode;
    bool db_owned_by_user;
    mode_t db_mode;
    bool log_files_left;  // another till holds pos.db open: its log files lie beside it
    std::string answer;   // "{}": the data folder
  } cases[] = {
      {"writable folder and file", 0700, true, 0600, false, "null"},
      {"read-only pos.db", 0700, false, 0444, false,
       "\"A kassza nem tud adatot menteni ({}): az eladások, a vevők és a beállítások elvesznének. " + read_only + "\""},
      {"read-only folder beside the log files", 0555, true, 0600, true,
       "\"A kassza nem tud adatot menteni ({}): az eladások, a vevők és a beállítások elvesznének. " + read_only + "\""},
      // Without a folder to make its log files in, SQLite cannot open the database at all: the
      // start ends with the same advice.
      {"read-only folder", 0555, true, 0600, false, "not started: Failed to set pragmas: " + read_only},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp;
    // The child passes through this directory as another user, so it needs the right to enter it;
    // otherwise even the writable case would fail.
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    const std::filesystem::path data = tmp.path() / "data";
    // The optional lets the loop choose when this connection ends. While it is open the WAL files
    // stay beside pos.db; when the last connection closes cleanly, SQLite removes them.
    std::optional<Prepared> running(std::in_place, data);  // a till that has run before
    if (!c.log_files_left) running.reset();
    for (const char* log : {"pos.db-wal", "pos.db-shm"}) {
      if (std::filesystem::exists(data / log)) {
        // The log files belong to whoever made them, here the process running the suite. They go
        // to the ordinary user so that the folder's mode alone is what the case tests.
        ASSERT_EQ(::chown((data / log).c_str(), user, group), 0);
      }
    }
    // What the user may not write belongs to root.
    const bool folder_is_users = (c.folder_mode & 0200) != 0;
    // Ownership matters as much as the mode, because an owner could give himself the write bit
    // back. A folder mode without 0200 is therefore paired with root as owner.
    ASSERT_EQ(::chown(data.c_str(), folder_is_users ? user : 0, folder_is_users ? group : 0), 0);
    ASSERT_EQ(::chown((data / "pos.db").c_str(), c.db_owned_by_user ? user : 0, c.db_owned_by_user ? group : 0), 0);
    ASSERT_EQ(::chmod((data / "pos.db").c_str(), c.db_mode), 0);
    ASSERT_EQ(::chmod(data.c_str(), c.folder_mode), 0);

    // The core is created inside the child, after the change of user, so that its files are opened
    // with that user's rights. A refused start and a warning both come back as text, with a prefix
    // that tells them apart.
    const std::string answer = as_ordinary_user([&] {
      auto core = Core::start(CoreOptions{.data_dir = data, .workers = 1, .readers = 1, .background_sync = false});
      if (!core) return "not started: " + core.error();
      Outcome o = (*core)->dispatcher().dispatch("get_startup_warning", nlohmann::json::object());
      return (o.ok ? "" : "failed: ") + o.text;
    });
    std::string want = c.answer;
    // The folder's path is known only at run time, so it takes the place of the first {} here.
    // Texts without one are compared as they stand.
    if (auto at = want.find("{}"); at != std::string::npos) want.replace(at, 2, data.string());
    EXPECT_EQ(answer, want);
  }
}

TEST(Setup, FatalStepsNameTheirStep) {
  // Each case makes a directory or file that stops the start at another step and returns the path
  // to start from. The prefix names that step, which is what a user can report.
  struct Case {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path&)> make;
    const char* prefix;
  } cases[] = {
      {"data dir is a file",
       [](const std::filesystem::path& t) {
         // The path handed to the start is itself a file, so no data directory can be made there
         // and pos.db cannot be opened under it.
         std::ofstream(t / "blocked") << "x";
         return t / "blocked";
       },
       "Failed to open database: Az adatbázis fájlja nem nyitható meg. Ellenőrizze, hogy az adatmappa megvan és írható"},
      {"not a database",
       [](const std::filesystem::path& t) {
         std::ofstream(t / "pos.db") << std::string(4096, 'g');
         return t;
       },
       "Failed to set pragmas: "},
      {"schema name taken",
       [](const std::filesystem::path& t) {
         // Tables and indexes share one set of names in SQLite, so an index called products keeps
         // the table of that name from being created.
         run(t / "pos.db", "CREATE TABLE t(a); CREATE INDEX products ON t(a);");
         return t;
       },
       "Failed to initialize database schema: there is already an index named products"},
  };
  for (const auto& c : cases) {
    test::TempDir tmp;
    auto r = prepare_database(c.make(tmp.path()));
    ASSERT_FALSE(r.ok()) << c.name;
    // rfind with position 0 tests whether the message begins with the prefix. What follows it is
    // printed on a failure but not compared.
    EXPECT_EQ(r.error().rfind(c.prefix, 0), 0u) << c.name << ": " << r.error();
  }
}

}  // namespace
}  // namespace pos
