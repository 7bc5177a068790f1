#include "db/schema.hpp"

#include <algorithm>
#include <string>

#include "db/sqlite.hpp"

namespace pos::db {

const char* const kBaseSchema = R"SQL(
CREATE TABLE IF NOT EXISTS products (
    id INTEGER PRIMARY KEY,
    pid TEXT UNIQUE,
    name TEXT,
    slug TEXT,
    sku TEXT,
    price REAL,
    category_id INTEGER,
    image_url TEXT DEFAULT '',
    is_active BOOLEAN DEFAULT 1,
    is_dropship BOOLEAN DEFAULT 0,
    barcode TEXT DEFAULT '',
    updated_at TEXT DEFAULT ''
);
CREATE TABLE IF NOT EXISTS product_variants (
    id INTEGER PRIMARY KEY,
    pid TEXT UNIQUE,
    product_id INTEGER,
    sku TEXT,
    name TEXT,
    price REAL,
    stock_quantity INTEGER DEFAULT 0,
    is_active BOOLEAN DEFAULT 1,
    barcode TEXT DEFAULT ''
);
CREATE TABLE IF NOT EXISTS categories (
    id INTEGER PRIMARY KEY,
    pid TEXT UNIQUE,
    name TEXT,
    slug TEXT,
    parent_id INTEGER
);
CREATE TABLE IF NOT EXISTS customers (
    id INTEGER PRIMARY KEY,
    pid TEXT UNIQUE,
    name TEXT,
    email TEXT DEFAULT '',
    phone TEXT DEFAULT '',
    address TEXT DEFAULT '',
    loyalty_number TEXT DEFAULT ''
);
CREATE TABLE IF NOT EXISTS orders (
    id INTEGER PRIMARY KEY,
    pid TEXT UNIQUE,
    order_number TEXT UNIQUE,
    customer_id INTEGER,
    status TEXT DEFAULT 'completed',
    subtotal REAL,
    tax_amount REAL,
    total REAL,
    payment_method TEXT,
    synced BOOLEAN DEFAULT 0,
    created_at TEXT DEFAULT '',
    updated_at TEXT DEFAULT '',
    invoice_number TEXT DEFAULT ''
);
CREATE TABLE IF NOT EXISTS order_items (
    id INTEGER PRIMARY KEY,
    order_id INTEGER,
    product_id INTEGER,
    variant_id INTEGER,
    product_name TEXT,
    quantity INTEGER,
    unit_price REAL,
    total_price REAL
);
CREATE TABLE IF NOT EXISTS stock_levels (
    id INTEGER PRIMARY KEY,
    variant_id INTEGER,
    quantity INTEGER DEFAULT 0,
    reserved INTEGER DEFAULT 0
);
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT
);
CREATE TABLE IF NOT EXISTS sync_queue (
    id INTEGER PRIMARY KEY,
    action TEXT,
    entity_type TEXT,
    entity_id INTEGER,
    data TEXT,
    created_at TEXT DEFAULT ''
);
CREATE TABLE IF NOT EXISTS loyalty_accounts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pid TEXT UNIQUE NOT NULL,
    customer_id INTEGER,
    points_balance INTEGER DEFAULT 0,
    total_points_earned INTEGER DEFAULT 0,
    total_points_redeemed INTEGER DEFAULT 0,
    tier TEXT DEFAULT 'bronze',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS loyalty_transactions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pid TEXT UNIQUE NOT NULL,
    loyalty_account_id INTEGER NOT NULL,
    order_id INTEGER,
    type TEXT NOT NULL,
    points INTEGER NOT NULL,
    description TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS returns (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pid TEXT UNIQUE NOT NULL,
    order_id INTEGER NOT NULL,
    order_item_id INTEGER,
    quantity INTEGER NOT NULL DEFAULT 0,
    reason TEXT NOT NULL,
    type TEXT DEFAULT 'refund',
    status TEXT DEFAULT 'pending',
    refund_amount REAL DEFAULT 0,
    refund_method TEXT,
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS stock_movements (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pid TEXT UNIQUE NOT NULL,
    product_id INTEGER NOT NULL,
    movement_type TEXT NOT NULL,
    quantity_change INTEGER NOT NULL,
    reason TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS stock_audits (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pid TEXT UNIQUE NOT NULL,
    status TEXT NOT NULL DEFAULT 'open',
    started_at TEXT NOT NULL DEFAULT (datetime('now')),
    finished_at TEXT,
    total_items INTEGER NOT NULL DEFAULT 0,
    discrepancy_items INTEGER NOT NULL DEFAULT 0,
    notes TEXT
);
CREATE TABLE IF NOT EXISTS stock_audit_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pid TEXT UNIQUE NOT NULL,
    audit_id INTEGER NOT NULL,
    product_id INTEGER NOT NULL,
    product_name TEXT NOT NULL,
    expected_quantity INTEGER NOT NULL,
    counted_quantity INTEGER,
    difference INTEGER,
    note TEXT
);
CREATE TABLE IF NOT EXISTS warranty_cards (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    card_id TEXT NOT NULL,
    card_number TEXT UNIQUE NOT NULL,
    customer_name TEXT NOT NULL,
    customer_email TEXT NOT NULL DEFAULT '',
    customer_phone TEXT NOT NULL DEFAULT '',
    product_name TEXT NOT NULL,
    brand TEXT NOT NULL DEFAULT '',
    device_type TEXT NOT NULL DEFAULT '',
    condition TEXT NOT NULL,
    imei TEXT NOT NULL DEFAULT '',
    serial_number TEXT NOT NULL DEFAULT '',
    purchase_price REAL,
    purchase_date TEXT NOT NULL,
    invoice_number TEXT NOT NULL DEFAULT '',
    warranty_months INTEGER NOT NULL,
    warranty_expiry TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'active',
    created_at TEXT NOT NULL
);
)SQL";

const char* const kIndexes =
    "CREATE INDEX IF NOT EXISTS idx_stock_levels_variant ON stock_levels(variant_id);"
    "CREATE INDEX IF NOT EXISTS idx_variants_product ON product_variants(product_id);"
    "CREATE INDEX IF NOT EXISTS idx_products_sku ON products(sku);"
    "CREATE INDEX IF NOT EXISTS idx_products_barcode ON products(barcode);"
    "CREATE INDEX IF NOT EXISTS idx_products_category ON products(category_id);"
    "CREATE INDEX IF NOT EXISTS idx_categories_parent ON categories(parent_id);"
    "CREATE INDEX IF NOT EXISTS idx_order_items_order ON order_items(order_id);"
    "CREATE INDEX IF NOT EXISTS idx_sync_queue_created ON sync_queue(created_at);";

// Newest first with ties in row order, as the order list and search answer them.
const char* const kHistoryIndexes =
    "CREATE INDEX IF NOT EXISTS idx_orders_created ON orders(created_at DESC);"
    "CREATE INDEX IF NOT EXISTS idx_orders_shift ON orders(shift_id);"
    "CREATE INDEX IF NOT EXISTS idx_returns_created ON returns(created_at);"
    "CREATE INDEX IF NOT EXISTS idx_returns_shift ON returns(shift_id);"
    "CREATE INDEX IF NOT EXISTS idx_drawer_movements_shift ON cash_drawer_movements(shift_id);"
    "CREATE INDEX IF NOT EXISTS idx_stock_movements_created ON stock_movements(created_at);"
    "CREATE INDEX IF NOT EXISTS idx_stock_movements_product ON stock_movements(product_id, created_at);"
    // The search finds a customer's sales from the customer; a sale without one writes nothing here.
    "CREATE INDEX IF NOT EXISTS idx_orders_with_customer ON orders(customer_id) WHERE customer_id IS NOT NULL;"
    // A sale asks for its basket's earlier sale; sales without a basket id write nothing here.
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_orders_basket ON orders(basket_id) WHERE basket_id IS NOT NULL;"
    // A point credit looks for its order's earlier one, and a refund for what its order moved.
    "CREATE INDEX IF NOT EXISTS idx_loyalty_transactions_order ON loyalty_transactions(order_id) WHERE order_id IS NOT NULL;"
    // A return, a refund and the day's VAT read what an order's and a line's earlier returns
    // took back; only returns write here, and they are few beside the sales.
    "CREATE INDEX IF NOT EXISTS idx_returns_order ON returns(order_id);"
    "CREATE INDEX IF NOT EXISTS idx_returns_item ON returns(order_item_id);"
    // Every sale wrote to these: the first now covers only sales with a customer, and the
    // catalog pull lists the products that order lines name once instead of asking per product.
    "DROP INDEX IF EXISTS idx_orders_customer;"
    "DROP INDEX IF EXISTS idx_order_items_product;";

namespace {

const char* const kShiftsTable = R"SQL(CREATE TABLE IF NOT EXISTS cash_register_shifts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pid TEXT UNIQUE NOT NULL,
    status TEXT NOT NULL DEFAULT 'open',
    opened_at TEXT NOT NULL DEFAULT (datetime('now')),
    closed_at TEXT,
    cashier_name TEXT,
    opening_cash REAL NOT NULL DEFAULT 0.0,
    closing_cash_counted REAL,
    closing_cash_expected REAL,
    difference REAL,
    cash_sales_total REAL NOT NULL DEFAULT 0.0,
    card_sales_total REAL NOT NULL DEFAULT 0.0,
    other_sales_total REAL NOT NULL DEFAULT 0.0,
    total_sales REAL NOT NULL DEFAULT 0.0,
    cash_refunds_total REAL NOT NULL DEFAULT 0.0,
    card_refunds_total REAL NOT NULL DEFAULT 0.0,
    total_refunds REAL NOT NULL DEFAULT 0.0,
    cash_in_total REAL NOT NULL DEFAULT 0.0,
    cash_out_total REAL NOT NULL DEFAULT 0.0,
    card_terminal_total REAL,
    transaction_count INTEGER NOT NULL DEFAULT 0,
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
))SQL";

const char* const kDrawerMovementsTable = R"SQL(CREATE TABLE IF NOT EXISTS cash_drawer_movements (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pid TEXT UNIQUE NOT NULL,
    shift_id INTEGER NOT NULL,
    movement_type TEXT NOT NULL,
    amount REAL NOT NULL,
    reason TEXT NOT NULL,
    performed_by TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
))SQL";

// What the versions before numbered upgrades added at every start, ignoring each failure: a
// database of any of them holds some, all or none of it.
const SchemaUpgrade kEarlierVersions = {
    add_column("customers", "loyalty_number", "TEXT DEFAULT ''"),
    add_column("products", "is_dropship", "BOOLEAN DEFAULT 0"),
    // A colour's own EAN, as the backend sends it.
    add_column("product_variants", "barcode", "TEXT DEFAULT ''"),
    add_column("orders", "invoice_number", "TEXT DEFAULT ''"),
    add_column("orders", "basket_id", "TEXT"),
    add_column("stock_audit_items", "variant_id", "INTEGER"),
    // Given by the push before an item's first request (sync/push.cpp).
    add_column("sync_queue", "idempotency_key", "TEXT"),
    add_column("returns", "order_item_id", "INTEGER"),
    add_column("returns", "quantity", "INTEGER NOT NULL DEFAULT 0"),
    add_column("returns", "refund_amount", "REAL DEFAULT 0"),
    add_column("returns", "refund_method", "TEXT"),
    add_column("returns", "notes", "TEXT"),
    add_column("returns", "type", "TEXT DEFAULT 'refund'"),
    add_column("returns", "status", "TEXT DEFAULT 'pending'"),
    run_sql(kShiftsTable),
    run_sql(kDrawerMovementsTable),
    add_column("orders", "shift_id", "INTEGER"),
    add_column("returns", "shift_id", "INTEGER"),
    add_column("orders", "notes", "TEXT DEFAULT ''"),
    add_column("orders", "order_type", "TEXT DEFAULT 'dine_in'"),
    add_column("orders", "tax_rate", "REAL DEFAULT 0.0"),
};

Result<int64_t> user_version(sqlite3* db) {
  return single_row(db, "PRAGMA user_version", [](const Stmt& st) { return st.i64(0); });
}

Result<bool> has_column(sqlite3* db, const char* table, const char* column) {
  return has_row(db, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE", table, column);
}

Result<void> apply(sqlite3* db, const SchemaStep& step) {
  if (!step.table) return exec_batch(db, step.sql);
  POS_TRY_ASSIGN(bool present, has_column(db, step.table, step.column));
  if (present) return {};
  const std::string sql = std::string("ALTER TABLE ") + step.table + " ADD COLUMN " + step.column + " " + step.sql;
  return exec_batch(db, sql.c_str());
}

// The step that failed, when one did (not the transaction around it).
std::string which(const SchemaStep* step) {
  if (!step) return "";
  if (!step->table) return " (új táblák)";
  return std::string(" (új oszlop: ") + step->table + "." + step->column + ")";
}

Error upgrade_failed(size_t number, const SchemaStep* step, std::string reason) {
  if (!reason.empty() && reason.back() != '.') reason += '.';
  return err("Az adatbázis " + std::to_string(number) + ". frissítése nem sikerült" + which(step) + ": " + reason +
             " A pos.db a frissítés előtti állapotában maradt, a kassza nem indul el; értesítse a rendszergazdát.");
}

}  // namespace

const std::vector<SchemaUpgrade>& schema_upgrades() {
  // The Nth brings a database from user_version N-1 to N. A change is one line at the end.
  static const std::vector<SchemaUpgrade> upgrades = {
      kEarlierVersions,
      // The key a customer is found by phone with, however it was typed (db/phone_key.hpp).
      {add_column("customers", "phone_key", "TEXT")},
  };
  return upgrades;
}

Result<size_t> upgrade_schema(sqlite3* db, const std::vector<SchemaUpgrade>& upgrades) {
  // The number of the next upgrade, as `version` last said.
  auto next = [](const Result<int64_t>& version) {
    return version ? static_cast<size_t>(std::max<int64_t>(*version, 0)) + 1 : size_t{1};
  };
  // Up to date (or made by a later till): nothing runs, and no write lock is waited for.
  auto version = user_version(db);
  if (next(version) > upgrades.size()) return size_t{0};
  size_t ran = 0;
  while (true) {
    auto tx = Transaction::begin(db);
    if (!tx) return upgrade_failed(next(version), nullptr, tx.error());
    // Read again under the write lock: another process (posctl) may have run it meanwhile.
    version = user_version(db);
    if (!version) return upgrade_failed(next(version), nullptr, version.error());
    const size_t number = next(version);
    if (number > upgrades.size()) return ran;
    for (const SchemaStep& step : upgrades[number - 1]) {
      if (auto r = apply(db, step); !r) return upgrade_failed(number, &step, r.error());
    }
    const std::string stamp = "PRAGMA user_version = " + std::to_string(number);
    if (auto r = exec_batch(db, stamp.c_str()); !r) return upgrade_failed(number, nullptr, r.error());
    if (auto r = tx->commit(); !r) return upgrade_failed(number, nullptr, r.error());
    ++ran;
  }
}

}  // namespace pos::db
