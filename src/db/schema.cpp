#include "db/schema.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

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

// The index is written in batches: an index write inside a statement with triggers sets down
// a piece of its own. Rows are indexed from a high-water mark per table: the catch-up before a
// search indexes the rows above it, so a sale writes nothing for the index. Triggers note only
// what the mark does not show, rarely: a row inserted at or below it (an old id given again,
// REPLACE), changed or deleted; the noted rows are indexed afresh with the new ones. A row that
// REPLACE removes fires no delete trigger and leaves its index row behind; the search tests
// every candidate, so that is harmless.
#define SEARCH_TRIGGERS(table, kind, watched)                                                    \
  "CREATE TRIGGER " table "_search_insert AFTER INSERT ON " table                               \
  " WHEN new.id <= (SELECT last_id FROM search_marks WHERE kind = " kind ") BEGIN "              \
  "INSERT INTO search_pending (kind, row_id) VALUES (" kind ", new.id); END;"                    \
  "CREATE TRIGGER " table "_search_delete AFTER DELETE ON " table " BEGIN "                     \
  "INSERT INTO search_pending (kind, row_id) VALUES (" kind ", old.id); END;"                    \
  "CREATE TRIGGER " table "_search_update AFTER UPDATE OF id, " watched " ON " table " BEGIN "  \
  "INSERT INTO search_pending (kind, row_id) VALUES (" kind ", old.id); "                        \
  "INSERT INTO search_pending (kind, row_id) VALUES (" kind ", new.id); END;"

// Trigrams folded to lower case across Unicode: a superset of LIKE, which folds only ASCII.
#define SEARCH_TOKENIZER "tokenize = 'trigram case_sensitive 0', columnsize = 0"

// The order's own texts are short codes that every sale shares trigrams of, so they are kept as
// their suffixes instead, folded as LIKE folds: a text holds q where a suffix begins with it.
const char* const kSearchIndex =
    "CREATE TABLE search_suffixes (kind INTEGER NOT NULL, suffix TEXT NOT NULL, order_id INTEGER NOT NULL, "
    "PRIMARY KEY (kind, suffix, order_id)) WITHOUT ROWID;"
    "CREATE VIRTUAL TABLE order_items_search USING fts5(product_name, " SEARCH_TOKENIZER ");"
    "CREATE VIRTUAL TABLE customers_search USING fts5(name, phone, email, " SEARCH_TOKENIZER ");"
    "CREATE TABLE search_pending (id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, row_id INTEGER);"
    // Every row of the kind's table up to last_id is indexed, or noted in search_pending.
    "CREATE TABLE search_marks (kind INTEGER PRIMARY KEY, last_id INTEGER NOT NULL);"
    SEARCH_TRIGGERS("orders", "1", "order_number, invoice_number, total")
    SEARCH_TRIGGERS("order_items", "2", "product_name")
    SEARCH_TRIGGERS("customers", "3", "name, phone, email");

#undef SEARCH_TRIGGERS
#undef SEARCH_TOKENIZER

// Each index with the rows it is made from.
struct SearchSource {
  const char* kind;
  const char* table;
  const char* index;
  const char* columns;
  const char* select;  // the index row of each row, from its table
};
const SearchSource kSearchSources[] = {
    {"2", "order_items", "order_items_search", "rowid, product_name", "SELECT id, product_name FROM order_items"},
    {"3", "customers", "customers_search", "rowid, name, phone, email", "SELECT id, name, phone, email FROM customers"},
};
const SearchSource kOrdersSource = {"1", "orders", "search_suffixes", "", ""};

// Valid UTF-8 without the two characters SQLite reads as U+FFFD: only then does LIKE compare
// what the bytes say, so that a byte match is a LIKE match and the other way round.
bool plain_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || c > 0xF4 || i + n > s.size()) return false;
    uint32_t cp = c & (0x3F >> (n - 1));
    for (size_t k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return false;
    i += n;
  }
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The suffixes' kinds: the order and invoice numbers, the total's text, and orders whose texts
// LIKE may read otherwise than their bytes, which every search then tests.
constexpr int kNumberSuffix = 0, kTotalSuffix = 1, kUnplainText = 2;

// The rows of a table that an indexing pass takes: every row, or (a catch-up) those above the
// table's mark before the pass, with those noted at or below it.
struct Pass {
  bool whole = true;
  int64_t marks[4] = {};  // by kind
};

std::string noted(const SearchSource& s) {
  return std::string("(SELECT row_id FROM search_pending WHERE kind = ") + s.kind + ")";
}

std::string mark_of(const SearchSource& s, const Pass& pass) { return std::to_string(pass.marks[s.kind[0] - '0']); }

std::string rows_of(const SearchSource& s, const Pass& pass, const char* id) {
  if (pass.whole) return std::string();
  return std::string(" WHERE ") + id + " IN " + noted(s) + " OR " + id + " > " + mark_of(s, pass);
}

// The suffix rows of the pass's orders, written in key order.
Result<void> index_suffixes(sqlite3* db, const Pass& pass) {
  if (!pass.whole) POS_TRY(exec(db, "DELETE FROM search_suffixes" + rows_of(kOrdersSource, pass, "order_id")));
  struct Text {
    int kind;
    int64_t order_id;
    std::string folded;
  };
  std::vector<Text> texts;
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, "SELECT id, order_number, invoice_number, CAST(ROUND(total) AS TEXT) FROM orders" +
                                                  rows_of(kOrdersSource, pass, "id")));
    for (;;) {
      POS_TRY_ASSIGN(bool row, st.step());
      if (!row) break;
      POS_TRY_ASSIGN(int64_t id, st.i64(0));
      for (int col = 1; col <= 3; ++col) {
        if (st.is_null(col)) continue;
        // As LIKE reads the value: its text, whatever its type.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), col));
        const std::string_view v(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st.raw(), col)));
        if (!plain_utf8(v)) texts.push_back({kUnplainText, id, std::string()});
        else texts.push_back({col == 3 ? kTotalSuffix : kNumberSuffix, id, ascii_lower(v)});
      }
    }
  }
  struct Entry {
    uint32_t text;
    uint32_t from;
  };
  std::vector<Entry> entries;
  for (uint32_t t = 0; t < texts.size(); ++t) {
    const std::string& f = texts[t].folded;
    if (texts[t].kind == kUnplainText) entries.push_back({t, 0});
    for (uint32_t i = 0; i < f.size(); ++i) {
      if ((static_cast<unsigned char>(f[i]) & 0xC0) != 0x80) entries.push_back({t, i});
    }
  }
  auto suffix = [&](const Entry& e) { return std::string_view(texts[e.text].folded).substr(e.from); };
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    const Text &ta = texts[a.text], &tb = texts[b.text];
    if (ta.kind != tb.kind) return ta.kind < tb.kind;
    if (int c = suffix(a).compare(suffix(b))) return c < 0;
    return ta.order_id < tb.order_id;
  });
  POS_TRY_ASSIGN(Stmt put, Stmt::prepare(db, "INSERT OR IGNORE INTO search_suffixes (kind, suffix, order_id) VALUES (?1, ?2, ?3)"));
  for (const auto& e : entries) {
    sqlite3_reset(put.raw());
    put.bind(1, texts[e.text].kind).bind(2, suffix(e)).bind(3, texts[e.text].order_id);
    POS_TRY(put.step());
  }
  return {};
}

// The index rows of the pass's rows; the notes are then cleared and each mark is moved up to
// its table's last row.
Result<void> index_rows(sqlite3* db, const Pass& pass) {
  POS_TRY(index_suffixes(db, pass));
  for (const auto& s : kSearchSources) {
    if (!pass.whole) {
      // Apart: a condition of the two kinds would have the index read every row it holds.
      POS_TRY(exec(db, std::string("DELETE FROM ") + s.index + " WHERE rowid IN " + noted(s)));
      POS_TRY(exec(db, std::string("DELETE FROM ") + s.index + " WHERE rowid > " + mark_of(s, pass)));
    }
    POS_TRY(exec(db, std::string("INSERT INTO ") + s.index + " (" + s.columns + ") " + s.select + rows_of(s, pass, "id")));
  }
  POS_TRY(exec(db, "DELETE FROM search_pending"));
  for (const SearchSource* s : {&kOrdersSource, &kSearchSources[0], &kSearchSources[1]}) {
    POS_TRY(exec(db, std::string("INSERT OR REPLACE INTO search_marks (kind, last_id) SELECT ") + s->kind +
                         ", MAX(COALESCE((SELECT last_id FROM search_marks WHERE kind = " + s->kind +
                         "), 0), COALESCE((SELECT MAX(id) FROM " + s->table + "), 0))"));
  }
  return {};
}

const char* const kSearchTables[] = {"search_suffixes", "order_items_search", "customers_search", "search_pending",
                                     "search_marks"};
const char* const kSearchTriggers[] = {
    "orders_search_insert",      "orders_search_delete",      "orders_search_update",
    "order_items_search_insert", "order_items_search_delete", "order_items_search_update",
    "customers_search_insert",   "customers_search_delete",   "customers_search_update",
};

// The number of orders rows, kept so that a sale's number needs no count of them all: n rows
// up to last_id. Triggers keep n for the rare writes at or below last_id (a delete, an old id
// given again); the rows above it, each sale's among them, are counted when a number is taken,
// and last_id moves up now and then. A row that REPLACE removes fires no delete trigger, so a
// write that collides with a stored key drops the count instead, and the next number counts
// every row again.
#define ORDER_LAST_ID "(SELECT last_id FROM order_count WHERE id = 1)"
const char* const kOrderCount =
    // The former count kept every order's keys beside it.
    "DROP TABLE IF EXISTS order_keys;"
    // schema: the schema version at which its triggers were last seen standing.
    "CREATE TABLE order_count (id INTEGER PRIMARY KEY, n INTEGER NOT NULL, last_id INTEGER NOT NULL, schema INTEGER);"
    "INSERT INTO order_count (id, n, last_id) SELECT 1, COUNT(*), COALESCE(MAX(id), 0) FROM orders;"
    "CREATE TRIGGER order_count_insert AFTER INSERT ON orders WHEN new.id <= " ORDER_LAST_ID " BEGIN "
    "UPDATE order_count SET n = n + 1 WHERE id = 1; END;"
    "CREATE TRIGGER order_count_delete AFTER DELETE ON orders WHEN old.id <= " ORDER_LAST_ID " BEGIN "
    "UPDATE order_count SET n = n - 1 WHERE id = 1; END;"
    "CREATE TRIGGER order_count_update AFTER UPDATE OF id ON orders "
    "WHEN (new.id <= " ORDER_LAST_ID ") <> (old.id <= " ORDER_LAST_ID ") BEGIN "
    "UPDATE order_count SET n = n + (new.id <= last_id) - (old.id <= last_id) WHERE id = 1; END;"
    "CREATE TRIGGER order_count_clash BEFORE INSERT ON orders WHEN EXISTS (SELECT 1 FROM orders "
    "WHERE id = new.id OR pid = new.pid OR order_number = new.order_number) BEGIN DELETE FROM order_count; END;"
    "CREATE TRIGGER order_count_clash_update BEFORE UPDATE OF id, pid, order_number ON orders WHEN EXISTS ("
    "SELECT 1 FROM orders WHERE id <> old.id AND (id = new.id OR pid = new.pid OR order_number = new.order_number)) "
    "BEGIN DELETE FROM order_count; END;";
#undef ORDER_LAST_ID

const char* const kOrderCountTables[] = {"order_count"};
const char* const kOrderCountTriggers[] = {"order_count_insert", "order_count_delete", "order_count_update",
                                           "order_count_clash", "order_count_clash_update"};

// The count with the rows above its mark, and whether the schema is the one its triggers were
// last seen standing in (dropping orders, for one, drops them).
constexpr const char* kKeptOrderCount =
    "SELECT n, (SELECT COUNT(*) FROM orders WHERE id > last_id), (SELECT MAX(id) FROM orders), "
    "schema IS (SELECT schema_version FROM pragma_schema_version) FROM order_count WHERE id = 1";

// Whether every one of the named schema objects stands.
template <size_t A, size_t B>
bool all_present(sqlite3* db, const char* const (&tables)[A], const char* const (&triggers)[B]) {
  std::string sql = "SELECT COUNT(*) FROM sqlite_master WHERE name IN (''";
  for (const char* name : tables) sql += std::string(", '") + name + "'";
  for (const char* name : triggers) sql += std::string(", '") + name + "'";
  sql += ")";
  auto st = Stmt::prepare(db, sql);
  if (!st) return false;
  auto row = st->step();
  if (!row || !*row) return false;
  auto n = st->i64(0);
  return n && *n == static_cast<int64_t>(A + B);
}

// Builds the objects whole in one transaction, first removing whatever stands of them.
template <size_t A, size_t B, class Fill>
void build_whole(sqlite3* db, const char* const (&tables)[A], const char* const (&triggers)[B], const char* sql,
                 Fill fill) {
  auto tx = Transaction::begin(db);
  if (!tx) return;
  for (const char* name : triggers) {
    if (!exec(db, std::string("DROP TRIGGER IF EXISTS ") + name)) return;
  }
  for (const char* name : tables) {
    if (!exec(db, std::string("DROP TABLE IF EXISTS ") + name)) return;
  }
  if (!exec_batch(db, sql)) return;
  if (!fill()) return;
  (void)tx->commit();
}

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

std::optional<SuffixRange> suffix_range(std::string_view text) {
  if (text.empty() || !plain_utf8(text)) return std::nullopt;
  SuffixRange r{ascii_lower(text), std::string()};
  // The least text above every one that begins with it: a valid text never ends in 0xFF.
  r.to = r.from;
  r.to.back() = static_cast<char>(static_cast<unsigned char>(r.to.back()) + 1);
  return r;
}

bool search_index_ready(sqlite3* db) { return all_present(db, kSearchTables, kSearchTriggers); }

namespace {

// Every write adds a segment to an index, merged in fours as they come; each segment is one
// more place every search looks. A start merges an index that has gathered more than a few.
constexpr int64_t kSegmentsKept = 4;

void compact_search_index(sqlite3* db) {
  for (const auto& source : kSearchSources) {
    const char* table = source.index;
    auto st = Stmt::prepare(db, std::string("SELECT COUNT(DISTINCT segid) FROM ") + table + "_idx");
    if (!st) continue;
    auto row = st->step();
    if (!row || !*row) continue;
    auto segments = st->i64(0);
    if (!segments || *segments <= kSegmentsKept) continue;
    (void)exec(db, std::string("INSERT INTO ") + table + " (" + table + ") VALUES ('optimize')");
  }
}

}  // namespace

bool catch_up_search_index(sqlite3* db) {
  {
    // Every mark stands, and whether anything waits: a note, or a table whose last row is above its mark.
    auto st = Stmt::prepare(db,
        "SELECT (SELECT COUNT(*) FROM search_marks WHERE kind IN (1, 2, 3)) = 3, EXISTS (SELECT 1 FROM search_pending) "
        "OR COALESCE((SELECT MAX(id) FROM orders) > (SELECT last_id FROM search_marks WHERE kind = 1), 0) "
        "OR COALESCE((SELECT MAX(id) FROM order_items) > (SELECT last_id FROM search_marks WHERE kind = 2), 0) "
        "OR COALESCE((SELECT MAX(id) FROM customers) > (SELECT last_id FROM search_marks WHERE kind = 3), 0)");
    if (!st) return false;
    auto row = st->step();
    if (!row || !*row) return false;
    auto marked = st->boolean(0);
    auto due = st->boolean(1);
    if (!marked || !due || !*marked) return false;
    if (!*due) return true;
  }
  auto tx = Transaction::begin(db);
  if (!tx) return false;
  Pass pass{.whole = false};
  {
    // Read again inside the transaction: another process may have caught up meanwhile.
    auto st = Stmt::prepare(db, "SELECT kind, last_id FROM search_marks WHERE kind IN (1, 2, 3)");
    if (!st) return false;
    for (;;) {
      auto row = st->step();
      if (!row) return false;
      if (!*row) break;
      auto kind = st->i64(0);
      auto last = st->i64(1);
      if (!kind || !last) return false;
      pass.marks[*kind] = *last;
    }
  }
  if (!index_rows(db, pass)) return false;
  return tx->commit().ok();
}

void ensure_search_index(sqlite3* db) {
  // One that stands is caught up; one that cannot be is built again.
  if (search_index_ready(db) && catch_up_search_index(db)) {
    compact_search_index(db);
    return;
  }
  build_whole(db, kSearchTables, kSearchTriggers, kSearchIndex, [db] {
    // The order's own texts were once in a trigram index of their own.
    if (!exec(db, "DROP TABLE IF EXISTS orders_search")) return false;
    if (!index_rows(db, Pass{})) return false;
    // Made after the rows, in one sort: the catch-up finds a changed order's rows by it.
    if (!exec(db, "CREATE INDEX search_suffixes_order ON search_suffixes(order_id)")) return false;
    for (const auto& s : kSearchSources) {
      if (!exec(db, std::string("INSERT INTO ") + s.index + " (" + s.index + ") VALUES ('optimize')")) return false;
    }
    return true;
  });
}

void ensure_order_count(sqlite3* db) {
  if (all_present(db, kOrderCountTables, kOrderCountTriggers)) return;
  build_whole(db, kOrderCountTables, kOrderCountTriggers, kOrderCount, [] { return true; });
}

namespace {

struct KeptCount {
  int64_t below = 0, above = 0;  // rows up to last_id, and above it
  std::optional<int64_t> last_id;
  bool seen = true;  // its triggers were seen standing in this schema before
};

std::optional<KeptCount> read_kept_count(sqlite3* db) {
  auto st = Stmt::prepare(db, kKeptOrderCount);
  if (!st) return std::nullopt;
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  auto below = st->i64(0);
  auto above = st->i64(1);
  auto last = st->opt_i64(2);
  auto seen = st->boolean(3);
  if (!below || !above || !last || !seen) return std::nullopt;
  KeptCount out{*below, *above, *last, *seen};
  if (!out.seen && !all_present(db, kOrderCountTables, kOrderCountTriggers)) return std::nullopt;
  return out;
}

// Moved up when this many sales lie above it: counting them costs a sale less than writing
// the count's page each time would.
constexpr int64_t kCountedAbove = 64;

}  // namespace

std::optional<int64_t> kept_order_count(sqlite3* db) {
  auto kept = read_kept_count(db);
  if (!kept) return std::nullopt;
  return kept->below + kept->above;
}

Result<int64_t> count_orders(sqlite3* db) {
  constexpr const char* kSchema = "(SELECT schema_version FROM pragma_schema_version)";
  if (auto kept = read_kept_count(db)) {
    if (kept->above >= kCountedAbove || !kept->seen) {
      POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, std::string("UPDATE order_count SET n = ?1, last_id = ?2, schema = ") +
                                                    kSchema + " WHERE id = 1"));
      st.bind(1, kept->below + kept->above).bind(2, kept->last_id.value_or(0));
      POS_TRY(st.exec());
    }
    return kept->below + kept->above;
  }
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, "SELECT COUNT(*), COALESCE(MAX(id), 0) FROM orders"));
  POS_TRY_ASSIGN(bool row, st.step());
  if (!row) return err(kNoRows);
  POS_TRY_ASSIGN(int64_t n, st.i64(0));
  POS_TRY_ASSIGN(int64_t last, st.i64(1));
  // Kept again from here on, when only its row was dropped.
  if (all_present(db, kOrderCountTables, kOrderCountTriggers)) {
    if (auto put = Stmt::prepare(db, std::string("INSERT OR REPLACE INTO order_count (id, n, last_id, schema) VALUES (1, ?1, ?2, ") +
                                         kSchema + ")")) {
      put->bind(1, n).bind(2, last);
      (void)put->exec();
    }
  }
  return n;
}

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

Result<std::string> generate_loyalty_number(sqlite3* db) {
  for (int attempt = 0; attempt < 25; ++attempt) {
    // The pid's 16 bytes, read big-endian, reduced into the eight-digit range.
    std::string pid = new_pid();
    unsigned __int128 u = 0;
    for (char c : pid) {
      if (c == '-') continue;
      unsigned d = (c <= '9') ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'a' + 10);
      u = (u << 4) | d;
    }
    std::string candidate = std::to_string(10000000 + static_cast<uint64_t>(u % 90000000));
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, "SELECT COUNT(*) FROM customers WHERE loyalty_number = ?1"));
    st.bind(1, candidate);
    POS_TRY_ASSIGN(bool row, st.step());
    if (!row) return err(kNoRows);
    POS_TRY_ASSIGN(int64_t count, st.i64(0));
    if (count == 0) return candidate;
  }
  // The customer commands pass this text on as the database layer words it.
  return err("Query is not read-only");
}

const char* const kDemoCustomerCondition =
    "email IN ('demo.vasarlo1@example.com', 'demo.vasarlo2@example.com', "
    "'demo.vasarlo3@example.com', 'teszt.elek@example.com', 'minta.anna@example.com', "
    "'proba.bela@example.com') OR phone IN ('555-0101', '555-0102', '555-0103')";

void purge_demo_customers(sqlite3* db) {
  const std::string demo = std::string("SELECT id FROM customers WHERE ") + kDemoCustomerCondition;
  (void)exec(db, "UPDATE orders SET customer_id = NULL WHERE customer_id IN (" + demo + ")");
  (void)exec(db, "DELETE FROM loyalty_accounts WHERE customer_id IN (" + demo + ")");
  (void)exec(db, std::string("DELETE FROM customers WHERE ") + kDemoCustomerCondition);
}

}  // namespace pos::db
