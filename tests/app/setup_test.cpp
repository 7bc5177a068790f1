#include "app/setup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <set>

#include "db/sqlite.hpp"
#include "temp_dir.hpp"

namespace pos {
namespace {

using db::Stmt;

// Opens the prepared database of a fresh directory and closes it again at the end.
class Prepared {
 public:
  explicit Prepared(const std::filesystem::path& dir) {
    auto r = prepare_database(dir);
    if (!r) throw std::runtime_error(r.error());
    db_ = *r;
  }
  ~Prepared() { db::close(db_); }
  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

std::vector<std::string> strings(sqlite3* db, const std::string& sql) {
  std::vector<std::string> out;
  auto st = Stmt::prepare(db, sql);
  EXPECT_TRUE(st.ok()) << sql << ": " << st.error();
  if (!st) return out;
  while (*st->step()) {
    const unsigned char* v = sqlite3_column_text(st->raw(), 0);
    out.push_back(v ? reinterpret_cast<const char*>(v) : "NULL");
  }
  return out;
}

std::string one(sqlite3* db, const std::string& sql) {
  auto v = strings(db, sql);
  return v.empty() ? "<no row>" : v.front();
}

void run(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  auto r = db::exec_batch(db, sql);
  sqlite3_close(db);
  ASSERT_TRUE(r.ok()) << r.error();
}

std::set<std::string> columns(sqlite3* db, const std::string& table) {
  auto v = strings(db, "SELECT name FROM pragma_table_info('" + table + "')");
  return {v.begin(), v.end()};
}

TEST(Setup, FirstStartCreatesTheWholeDatabase) {
  test::TempDir tmp;
  auto dir = tmp.path() / "new" / "data";
  Prepared p(dir);

  auto tables = strings(p.db(), "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
  EXPECT_EQ(tables, (std::vector<std::string>{
                        "cash_drawer_movements", "cash_register_shifts", "categories", "customers",
                        "loyalty_accounts", "loyalty_transactions", "order_items", "orders",
                        "product_variants", "products", "returns", "settings", "stock_audit_items",
                        "stock_audits", "stock_levels", "stock_movements", "sync_queue"}));
  auto indexes = strings(p.db(), "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%' ORDER BY name");
  // The eight named ones and those that keep the history reads flat.
  EXPECT_EQ(indexes, (std::vector<std::string>{
                         "idx_categories_parent", "idx_drawer_movements_shift", "idx_order_items_order",
                         "idx_order_items_product", "idx_orders_created", "idx_orders_shift", "idx_products_barcode", "idx_products_category",
                         "idx_products_sku", "idx_returns_created", "idx_returns_shift", "idx_stock_levels_variant",
                         "idx_stock_movements_created", "idx_stock_movements_product", "idx_sync_queue_created",
                         "idx_variants_product"}));

  auto settings = strings(p.db(), "SELECT key || '=' || value FROM settings ORDER BY rowid");
  EXPECT_EQ(settings, (std::vector<std::string>{
                          std::string("api_url=") + POS_DEFAULT_BACKEND_URL, "cashier_name=Pénztáros",
                          "tax_rate=27", "sync_interval=30", "printer_name=", "currency=HUF",
                          "loyalty_enabled=true"}));

  EXPECT_EQ(columns(p.db(), "cash_register_shifts").size(), 24u);
  EXPECT_EQ(columns(p.db(), "cash_drawer_movements").size(), 8u);
  for (const char* c : {"invoice_number", "shift_id", "notes", "order_type", "tax_rate"})
    EXPECT_TRUE(columns(p.db(), "orders").count(c)) << c;
  EXPECT_TRUE(columns(p.db(), "returns").count("shift_id"));
  EXPECT_EQ(one(p.db(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(one(p.db(), "PRAGMA foreign_keys"), "1");

  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir / "pos.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Only a directory the start-up makes is narrowed to the owner; one that exists keeps the mode
// its owner gave it (a directory made read-only must still stop the start-up).
TEST(Setup, AnExistingDataDirectoryKeepsItsMode) {
  test::TempDir tmp;
  auto dir = tmp.path() / "data";
  std::filesystem::create_directory(dir);
  ASSERT_EQ(::chmod(dir.c_str(), 0750), 0);
  Prepared p(dir);
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  ASSERT_EQ(::stat((dir / "pos.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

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
  run(tmp.path() / "pos.db", R"SQL(
    CREATE TABLE customers (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, name TEXT, email TEXT DEFAULT '', phone TEXT DEFAULT '', address TEXT DEFAULT '');
    CREATE TABLE products (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, name TEXT, slug TEXT, sku TEXT, price REAL, category_id INTEGER, image_url TEXT DEFAULT '', is_active BOOLEAN DEFAULT 1, barcode TEXT DEFAULT '', updated_at TEXT DEFAULT '');
    CREATE TABLE orders (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, order_number TEXT UNIQUE, customer_id INTEGER, status TEXT DEFAULT 'completed', subtotal REAL, tax_amount REAL, total REAL, payment_method TEXT, synced BOOLEAN DEFAULT 0, created_at TEXT DEFAULT '', updated_at TEXT DEFAULT '');
    CREATE TABLE returns (id INTEGER PRIMARY KEY AUTOINCREMENT, pid TEXT UNIQUE NOT NULL, order_id INTEGER NOT NULL, reason TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT (datetime('now')), updated_at TEXT NOT NULL DEFAULT (datetime('now')));
    INSERT INTO customers (id, pid, name) VALUES (1, 'c1', 'Régi Vevő');
    INSERT INTO products (id, pid, name, sku) VALUES (1, 'p1', 'Tok', 'TOK-1');
    INSERT INTO orders (id, pid, order_number, total) VALUES (1, 'o1', 'ORD-000001', 100);
    INSERT INTO returns (pid, order_id, reason) VALUES ('r1', 1, 'hibás');
  )SQL");
  Prepared p(tmp.path());
  EXPECT_EQ(one(p.db(), "SELECT is_dropship FROM products"), "0");
  EXPECT_EQ(one(p.db(), "SELECT invoice_number || '|' || typeof(shift_id) || '|' || notes || '|' || order_type || '|' || tax_rate FROM orders"),
            "|null||dine_in|0.0");
  EXPECT_EQ(one(p.db(), "SELECT quantity || '|' || type || '|' || status || '|' || refund_amount || '|' || typeof(order_item_id) || '|' || typeof(shift_id) FROM returns"),
            "0|refund|pending|0.0|null|null");
  // The old customer had no number column; the backfill gives it one.
  EXPECT_TRUE(std::regex_match(one(p.db(), "SELECT loyalty_number FROM customers"), std::regex("[1-9][0-9]{7}")));
}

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
  EXPECT_EQ(strings(p.db(), "SELECT pid || ':' || is_active FROM products ORDER BY id"),
            (std::vector<std::string>{"sold:0", "keep:1", "tt:0"}));
  EXPECT_EQ(strings(p.db(), "SELECT pid FROM product_variants"), (std::vector<std::string>{"v4"}));
  EXPECT_EQ(strings(p.db(), "SELECT variant_id FROM stock_levels"), (std::vector<std::string>{"40"}));
}

TEST(Setup, BackfillGivesDistinctNumbersOnlyWhereMissing) {
  test::TempDir tmp;
  {
    Prepared p(tmp.path());
    ASSERT_TRUE(db::exec_batch(p.db(), R"SQL(
      INSERT INTO customers (id, pid, name, loyalty_number) VALUES
        (1, 'a', 'A', NULL), (2, 'b', 'B', ''), (3, 'c', 'C', '12345678'), (4, 'd', 'D', NULL);
    )SQL").ok());
  }
  Prepared p(tmp.path());
  auto numbers = strings(p.db(), "SELECT loyalty_number FROM customers ORDER BY id");
  ASSERT_EQ(numbers.size(), 4u);
  EXPECT_EQ(numbers[2], "12345678");
  std::set<std::string> distinct(numbers.begin(), numbers.end());
  EXPECT_EQ(distinct.size(), 4u);
  for (const auto& n : numbers) EXPECT_TRUE(std::regex_match(n, std::regex("[1-9][0-9]{7}"))) << n;
}

// Step 12: only preparing and starting the backfill query are fatal. Rows that cannot be read,
// a failing step included, leave the list empty: nobody gets a number and the start-up goes on.
TEST(Setup, BackfillRowsThatCannotBeReadLeaveEveryoneWithoutANumber) {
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
         CREATE TABLE kept (id INTEGER PRIMARY KEY, pid TEXT, name TEXT, email TEXT, phone TEXT, address TEXT, loyalty_number TEXT);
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
    EXPECT_EQ(one(db, c.unnumbered), c.count);
    // The steps after the backfill still ran.
    EXPECT_EQ(one(db, "SELECT count(*) FROM settings"), "7");
    db::close(db);
  }
}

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
  EXPECT_EQ(strings(p.db(), "SELECT ifnull(customer_id, 'NULL') FROM orders ORDER BY id"),
            (std::vector<std::string>{"NULL", "2"}));
  EXPECT_EQ(strings(p.db(), "SELECT pid FROM loyalty_accounts"), (std::vector<std::string>{"la2"}));
  EXPECT_EQ(one(p.db(), "SELECT count(*) FROM loyalty_transactions"), "1");
}

TEST(Setup, FatalStepsNameTheirStep) {
  struct Case {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path&)> make;
    const char* prefix;
  } cases[] = {
      {"data dir is a file",
       [](const std::filesystem::path& t) {
         std::ofstream(t / "blocked") << "x";
         return t / "blocked";
       },
       "Failed to open database: "},
      {"not a database",
       [](const std::filesystem::path& t) {
         std::ofstream(t / "pos.db") << std::string(4096, 'g');
         return t;
       },
       "Failed to set pragmas: "},
      {"schema name taken",
       [](const std::filesystem::path& t) {
         run(t / "pos.db", "CREATE TABLE t(a); CREATE INDEX products ON t(a);");
         return t;
       },
       "Failed to initialize database schema: there is already an index named products"},
  };
  for (const auto& c : cases) {
    test::TempDir tmp;
    auto r = prepare_database(c.make(tmp.path()));
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().rfind(c.prefix, 0), 0u) << c.name << ": " << r.error();
  }
}

}  // namespace
}  // namespace pos
