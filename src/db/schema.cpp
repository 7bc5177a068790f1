#include "db/schema.hpp"

#include "db/helpers.hpp"
#include "db/sqlite.hpp"

namespace pos::db {

// The base schema and the returns step create the returns table with one text.
#define RETURNS_TABLE                              \
  "CREATE TABLE IF NOT EXISTS returns (\n"         \
  "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"    \
  "    pid TEXT UNIQUE NOT NULL,\n"                \
  "    order_id INTEGER NOT NULL,\n"               \
  "    order_item_id INTEGER,\n"                   \
  "    quantity INTEGER NOT NULL DEFAULT 0,\n"     \
  "    reason TEXT NOT NULL,\n"                    \
  "    type TEXT DEFAULT 'refund',\n"              \
  "    status TEXT DEFAULT 'pending',\n"           \
  "    refund_amount REAL DEFAULT 0,\n"            \
  "    refund_method TEXT,\n"                      \
  "    notes TEXT,\n"                              \
  "    created_at TEXT NOT NULL DEFAULT (datetime('now')),\n" \
  "    updated_at TEXT NOT NULL DEFAULT (datetime('now'))\n"  \
  ")"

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
)SQL" RETURNS_TABLE ";\n" R"SQL(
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
    // Every sale wrote to these: the first now covers only sales with a customer, and the
    // catalog pull lists the products that order lines name once instead of asking per product.
    "DROP INDEX IF EXISTS idx_orders_customer;"
    "DROP INDEX IF EXISTS idx_order_items_product;";

namespace {

const char* const kReturnsTable = RETURNS_TABLE;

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

// Each statement alone: one failing (its column exists) must not keep the next from running.
void run_each(sqlite3* db, std::initializer_list<const char*> statements) {
  for (const char* sql : statements) (void)exec(db, sql);
}

}  // namespace

void ensure_returns_table(sqlite3* db) {
  run_each(db, {
      kReturnsTable,
      "ALTER TABLE returns ADD COLUMN order_item_id INTEGER",
      "ALTER TABLE returns ADD COLUMN quantity INTEGER NOT NULL DEFAULT 0",
      "ALTER TABLE returns ADD COLUMN refund_amount REAL DEFAULT 0",
      "ALTER TABLE returns ADD COLUMN refund_method TEXT",
      "ALTER TABLE returns ADD COLUMN notes TEXT",
      "ALTER TABLE returns ADD COLUMN type TEXT DEFAULT 'refund'",
      "ALTER TABLE returns ADD COLUMN status TEXT DEFAULT 'pending'",
  });
}

void ensure_shift_tables(sqlite3* db) {
  run_each(db, {
      kShiftsTable,
      kDrawerMovementsTable,
      "ALTER TABLE orders ADD COLUMN shift_id INTEGER",
      "ALTER TABLE returns ADD COLUMN shift_id INTEGER",
      "ALTER TABLE orders ADD COLUMN notes TEXT DEFAULT ''",
      "ALTER TABLE orders ADD COLUMN order_type TEXT DEFAULT 'dine_in'",
      "ALTER TABLE orders ADD COLUMN tax_rate REAL DEFAULT 0.0",
  });
}

}  // namespace pos::db
