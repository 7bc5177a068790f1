// The sale's peer: a till written the plain way on better-sqlite3, recording the same sale as
// create_order on the tables and indexes of a fresh till's base schema, with no derived state.
// One transaction per sale, statements prepared once, WAL with synchronous = FULL.
//
//   node sale_peer.mjs --db PATH [--history N]
//
// Speaks posctl's protocol, so that one driver times both the same way: one request per line
// on standard input ({"cmd": "create_order", "args": {"order": {...}}}), one answer per line on
// standard output ({"ok": ...} or {"err": "..."}). At the end of its input it writes one more
// line, {"inprocess_ms": [...]}: the time each sale took inside this process.
import { randomUUID } from 'node:crypto';
import { createInterface } from 'node:readline';
import Database from 'better-sqlite3';

const SCHEMA = `
CREATE TABLE IF NOT EXISTS products (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, name TEXT, slug TEXT, sku TEXT, price REAL,
  category_id INTEGER, image_url TEXT DEFAULT '', is_active BOOLEAN DEFAULT 1, is_dropship BOOLEAN DEFAULT 0,
  barcode TEXT DEFAULT '', updated_at TEXT DEFAULT '');
CREATE TABLE IF NOT EXISTS product_variants (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, product_id INTEGER, sku TEXT,
  name TEXT, price REAL, stock_quantity INTEGER DEFAULT 0, is_active BOOLEAN DEFAULT 1);
CREATE TABLE IF NOT EXISTS categories (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, name TEXT, slug TEXT, parent_id INTEGER);
CREATE TABLE IF NOT EXISTS customers (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, name TEXT, email TEXT DEFAULT '',
  phone TEXT DEFAULT '', address TEXT DEFAULT '', loyalty_number TEXT DEFAULT '');
CREATE TABLE IF NOT EXISTS orders (id INTEGER PRIMARY KEY, pid TEXT UNIQUE, order_number TEXT UNIQUE, customer_id INTEGER,
  status TEXT DEFAULT 'completed', subtotal REAL, tax_amount REAL, total REAL, payment_method TEXT,
  synced BOOLEAN DEFAULT 0, created_at TEXT DEFAULT '', updated_at TEXT DEFAULT '', invoice_number TEXT DEFAULT '',
  shift_id INTEGER, notes TEXT DEFAULT '', order_type TEXT DEFAULT 'dine_in', tax_rate REAL DEFAULT 0.0);
CREATE TABLE IF NOT EXISTS order_items (id INTEGER PRIMARY KEY, order_id INTEGER, product_id INTEGER, variant_id INTEGER,
  product_name TEXT, quantity INTEGER, unit_price REAL, total_price REAL);
CREATE TABLE IF NOT EXISTS stock_levels (id INTEGER PRIMARY KEY, variant_id INTEGER, quantity INTEGER DEFAULT 0,
  reserved INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS sync_queue (id INTEGER PRIMARY KEY, action TEXT, entity_type TEXT, entity_id INTEGER, data TEXT,
  created_at TEXT DEFAULT '');
CREATE TABLE IF NOT EXISTS stock_movements (id INTEGER PRIMARY KEY AUTOINCREMENT, pid TEXT UNIQUE NOT NULL,
  product_id INTEGER NOT NULL, movement_type TEXT NOT NULL, quantity_change INTEGER NOT NULL, reason TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS cash_register_shifts (id INTEGER PRIMARY KEY AUTOINCREMENT, pid TEXT UNIQUE NOT NULL,
  status TEXT NOT NULL DEFAULT 'open', opened_at TEXT NOT NULL DEFAULT (datetime('now')), closed_at TEXT,
  cashier_name TEXT, opening_cash REAL NOT NULL DEFAULT 0.0, transaction_count INTEGER NOT NULL DEFAULT 0, notes TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')), updated_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE INDEX IF NOT EXISTS idx_stock_levels_variant ON stock_levels(variant_id);
CREATE INDEX IF NOT EXISTS idx_variants_product ON product_variants(product_id);
CREATE INDEX IF NOT EXISTS idx_products_sku ON products(sku);
CREATE INDEX IF NOT EXISTS idx_products_barcode ON products(barcode);
CREATE INDEX IF NOT EXISTS idx_products_category ON products(category_id);
CREATE INDEX IF NOT EXISTS idx_categories_parent ON categories(parent_id);
CREATE INDEX IF NOT EXISTS idx_order_items_order ON order_items(order_id);
CREATE INDEX IF NOT EXISTS idx_sync_queue_created ON sync_queue(created_at);
`;

// The history of the till's benchmark: five products with a variant each, a sale every five
// minutes with five lines and five movements, a closed shift per 200 sales, then an open one.
function seed(db, sales) {
  const at = (seconds) => `strftime('%Y-%m-%dT%H:%M:%S', ${seconds}, 'unixepoch') || '.000000+00:00'`;
  const numbers = (to) => `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${to}) `;
  const start = 1735718400;
  db.exec(`BEGIN;
    INSERT INTO products (id, pid, name, slug, sku, price) VALUES (1,'p1','Tok','p1','T',2990),(2,'p2','Fólia','p2','F',1490),
      (3,'p3','Kábel','p3','K',990),(4,'p4','Töltő','p4','C',4990),(5,'p5','Tartó','p5','H',1990);
    INSERT INTO product_variants (id, pid, product_id, sku, name, price) VALUES (10,'v10',1,'T-1','Fekete',2990),
      (20,'v20',2,'F-1','Alap',1490),(30,'v30',3,'K-1','1m',990),(40,'v40',4,'C-1','USB-C',4990),(50,'v50',5,'H-1','Autós',1990);
    INSERT INTO stock_levels (variant_id, quantity) VALUES (10,100000000),(20,100000000),(30,100000000),(40,100000000),(50,100000000);
    ${numbers(2000)} INSERT INTO customers (id, pid, name, email, phone, loyalty_number) SELECT i, lower(hex(randomblob(16))),
      'Vásárló ' || i, 'vevo' || i || '@example.hu', printf('+3630%07d', i), printf('%08d', 10000000 + i) FROM n;
    ${numbers(Math.ceil(sales / 200))} INSERT INTO cash_register_shifts (id, pid, status, opened_at, closed_at, cashier_name,
      opening_cash) SELECT i, lower(hex(randomblob(16))), 'closed', ${at(`${start} + ((i - 1) * 200 + 1) * 300 - 60`)},
      ${at(`${start} + i * 200 * 300 + 60`)}, 'Pénztáros', 20000 FROM n;
    ${numbers(sales)} INSERT INTO orders (pid, order_number, customer_id, status, subtotal, tax_amount, total, payment_method,
      synced, created_at, shift_id) SELECT lower(hex(randomblob(16))), printf('ORD-%06d', i),
      CASE WHEN i % 5 = 0 THEN 1 + i % 2000 END, 'completed', 12450, 2647, 12450, 'cash', 1, ${at(`${start} + i * 300`)},
      1 + (i - 1) / 200 FROM n;
    INSERT INTO order_items (order_id, product_id, variant_id, product_name, quantity, unit_price, total_price)
      SELECT o.id, p.id, p.id * 10, p.name, 1, p.price, p.price FROM orders o CROSS JOIN products p ORDER BY o.id, p.id;
    INSERT INTO stock_movements (pid, product_id, movement_type, quantity_change, reason, created_at)
      SELECT lower(hex(randomblob(16))), p.id, 'sale', -1, 'Rendelés ' || o.order_number,
      replace(substr(o.created_at, 1, 19), 'T', ' ') FROM orders o CROSS JOIN products p ORDER BY o.id, p.id;
    INSERT INTO cash_register_shifts (pid, status, cashier_name, opening_cash) VALUES (lower(hex(randomblob(16))), 'open', 'Bench', 20000);
    COMMIT;`);
}

const REGISTER_CLOSED =
  'A vásárlás nem rögzíthető: a napi kassza zárva van! Kérjük, nyissa meg a kasszát a Kezdő készpénz (váltópénz) megadásával.';

function till(db) {
  const q = (sql) => db.prepare(sql);
  const st = {
    count: q('SELECT COUNT(*) FROM orders').pluck(),
    shift: q("SELECT id FROM cash_register_shifts WHERE status = 'open' ORDER BY id DESC LIMIT 1").pluck(),
    order: q(`INSERT INTO orders (pid, order_number, customer_id, status, subtotal, tax_amount, total, payment_method, synced,
      created_at, shift_id) VALUES (?, ?, ?, 'completed', ?, ?, ?, ?, 0, ?, ?)`),
    firstVariant: q('SELECT id FROM product_variants WHERE product_id = ? ORDER BY id LIMIT 1').pluck(),
    product: q('SELECT name, sku, price FROM products WHERE id = ?'),
    variant: q(`INSERT INTO product_variants (pid, product_id, sku, name, price, stock_quantity, is_active)
      VALUES (?, ?, ?, ?, ?, 0, 1)`),
    stockRow: q('INSERT INTO stock_levels (variant_id, quantity, reserved) VALUES (?, 0, 0)'),
    item: q(`INSERT INTO order_items (order_id, product_id, variant_id, product_name, quantity, unit_price, total_price)
      VALUES (?, ?, ?, ?, ?, ?, ?)`),
    items: q(`SELECT product_id, product_name, quantity, total_price, unit_price, variant_id FROM order_items
      WHERE order_id = ? ORDER BY id`),
    syncCustomer: q('SELECT email, name, phone, pid FROM customers WHERE id = ?'),
    contact: q('SELECT name, phone FROM customers WHERE id = ?'),
    outbox: q("INSERT INTO sync_queue (action, entity_type, entity_id, data, created_at) VALUES ('create', 'order', ?, ?, ?)"),
    stock: q('SELECT quantity FROM stock_levels WHERE variant_id = ?').pluck(),
    setStock: q('UPDATE stock_levels SET quantity = ? WHERE variant_id = ?'),
    movement: q(`INSERT INTO stock_movements (pid, product_id, movement_type, quantity_change, reason)
      VALUES (?, ?, 'sale', ?, ?)`),
  };

  const defaultVariant = (productId) => {
    const first = st.firstVariant.get(productId);
    if (first !== undefined) return first;
    const p = st.product.get(productId) ?? {};
    const id = st.variant.run(randomUUID(), productId, p.sku ?? null, p.name ?? '', p.price ?? 0).lastInsertRowid;
    st.stockRow.run(id);
    return id;
  };

  const sale = db.transaction((req) => {
    const pid = randomUUID();
    const orderNumber = `ORD-${String(st.count.get() + 1).padStart(6, '0')}`;
    const createdAt = new Date().toISOString();
    const shift = st.shift.get();
    if (shift === undefined) throw new Error(REGISTER_CLOSED);
    const customerId = req.customer_id ?? null;
    const orderId = st.order.run(pid, orderNumber, customerId, req.subtotal, req.tax_amount, req.total, req.payment_method,
      createdAt, shift).lastInsertRowid;
    const variants = req.items.map((line) => {
      const variant = line.variant_id > 0 ? line.variant_id : defaultVariant(line.product_id);
      st.item.run(orderId, line.product_id, variant, line.product_name, line.quantity, line.unit_price, line.total_price);
      return variant;
    });
    const payload = {
      created_at: createdAt,
      customer: customerId === null ? null : (st.syncCustomer.get(customerId) ?? null),
      items: st.items.all(orderId),
      order_number: orderNumber,
      payment_method: req.payment_method,
      pid,
      shipping_cost: 0,
      status: 'completed',
      subtotal: req.subtotal,
      tax_amount: req.tax_amount,
      total: req.total,
    };
    st.outbox.run(orderId, JSON.stringify(payload), createdAt);
    const reason = `Rendelés ${orderNumber}`;
    req.items.forEach((line, k) => {
      const current = st.stock.get(variants[k]) ?? 0;
      st.setStock.run(Math.max(current - line.quantity, 0), variants[k]);
      st.movement.run(randomUUID(), line.product_id, -line.quantity, reason);
    });
    const contact = customerId === null ? undefined : st.contact.get(customerId);
    return {
      id: Number(orderId), pid, order_number: orderNumber, customer_id: customerId,
      customer_name: contact?.name ?? null, customer_phone: contact?.phone ?? null, status: 'completed',
      subtotal: req.subtotal, tax_amount: req.tax_amount, total: req.total, payment_method: req.payment_method,
      synced: false, created_at: createdAt, invoice_number: null,
      items_summary: req.items.length ? req.items.map((l) => `${l.product_name} (${l.quantity} db)`).join(', ') : null,
    };
  });
  // BEGIN IMMEDIATE, as the till takes the write lock at the start of a sale.
  return (req) => sale.immediate(req);
}

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const path = option('--db');
if (!path) {
  process.stderr.write('usage: node sale_peer.mjs --db PATH [--history N]\n');
  process.exit(2);
}
const db = new Database(path);
db.pragma('journal_mode = WAL');
db.pragma('synchronous = FULL');
db.pragma('foreign_keys = ON');
db.exec(SCHEMA);
if (db.prepare('SELECT COUNT(*) FROM orders').pluck().get() === 0) seed(db, Number(option('--history', '10000')));
const createOrder = till(db);

const inprocess = [];
for await (const line of createInterface({ input: process.stdin, crlfDelay: Infinity })) {
  if (!line.trim()) continue;
  let answer;
  try {
    const req = JSON.parse(line);
    if (req.cmd !== 'create_order') throw new Error(`unknown command: ${req.cmd}`);
    const began = process.hrtime.bigint();
    const order = createOrder(req.args.order);
    const text = JSON.stringify(order);
    inprocess.push(Number(process.hrtime.bigint() - began) / 1e6);
    answer = `{"ok":${text}}\n`;
  } catch (e) {
    answer = `${JSON.stringify({ err: String(e.message ?? e) })}\n`;
  }
  // Pipes are written synchronously: the answer is out before the next request is read.
  process.stdout.write(answer);
}
process.stdout.write(`${JSON.stringify({ inprocess_ms: inprocess })}\n`);
db.close();
