// The reads of a long history answer the same with the history indexes as the former full
// scans did: ties in time, several timestamp forms, sums whose doubles depend on the order
// they are added in, rows outside every shift, movements of products that are gone.
#include <algorithm>
#include <string>
#include <vector>

#include "base/money.hpp"
#include "db/like.hpp"
#include "db/record_rows.hpp"
#include "json/json_out.hpp"
#include "sales/order_import.hpp"
#include "sales/orders.hpp"
#include "sales_fixture.hpp"

namespace pos::test {
namespace {

using nlohmann::json;

// On an empty table a sale gets id i + 1, so ORD-000599 is id 600. Three sales in a row share one
// created_at, because i / 3 steps by 400 seconds, and a changed order among them shows in the
// answers. Some times have a blank in place of the T and sort below the T forms of the same day,
// as times are compared as text. Totals near 1e15 stand beside small ones: doubles of that size
// lie 0.125 apart, so a sum changes with the order of its additions. Every 13th sale has no shift
// and can be placed only by its time.
constexpr const char* kSeed = R"SQL(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50)
INSERT INTO customers (id, pid, name, email, phone) SELECT i, 'c' || i, CASE WHEN i % 9 THEN 'Vásárló ' || i END,
  'v' || i || '@example.hu', '+3630' || (1000000 + i) FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 18)
INSERT INTO products (id, pid, name, sku, price) SELECT i, 'pr' || i, 'Termék ' || i, 'S' || i, 990 FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 11999)
INSERT INTO orders (pid, order_number, customer_id, status, subtotal, tax_amount, total, payment_method, synced, created_at,
                    shift_id, tax_rate, order_type)
SELECT 'p' || i, printf('ORD-%06d', i), CASE WHEN i % 4 = 0 THEN 1 + i % 50 END,
  CASE WHEN i % 31 = 0 THEN 'cancelled' WHEN i % 17 = 0 THEN 'refunded' ELSE 'completed' END,
  1000 + i * 0.37, CASE WHEN i % 3 THEN (1000 + i * 0.37) * 0.2126 ELSE 0 END,
  CASE WHEN i % 101 = 0 THEN 1e15 + i WHEN i % 7 = 0 THEN 0.1 * i ELSE 1000 + i * 0.37 END,
  CASE i % 9 WHEN 0 THEN 'cash' WHEN 1 THEN 'card' WHEN 2 THEN 'szep' WHEN 3 THEN 'szep_card' WHEN 4 THEN 'internal'
             WHEN 5 THEN 'internal_account' WHEN 6 THEN 'web' WHEN 7 THEN 'cash' ELSE 'card' END,
  i % 2,
  CASE WHEN i % 997 = 0 THEN ''
       WHEN i % 500 = 0 THEN strftime('%Y-%m-%d %H:%M:%S', 1767225600 + (i / 3) * 400, 'unixepoch')
       ELSE strftime('%Y-%m-%dT%H:%M:%S', 1767225600 + (i / 3) * 400, 'unixepoch') || '+00:00' END,
  CASE WHEN i % 13 = 0 THEN NULL ELSE 1 + i / 150 END,
  CASE WHEN i % 11 = 0 THEN 0.05 WHEN i % 23 = 0 THEN 27 ELSE 0 END,
  CASE WHEN i % 19 = 0 THEN 'takeaway' WHEN i % 29 = 0 THEN NULL ELSE 'dine_in' END
FROM n;
INSERT INTO order_items (order_id, product_id, variant_id, product_name, quantity, unit_price, total_price)
SELECT id, 1 + id % 18, NULL, 'Termék ' || (1 + id % 18), 1 + id % 3, 990, 990 * (1 + id % 3) FROM orders WHERE id % 5;
INSERT INTO order_items (order_id, product_id, variant_id, product_name, quantity, unit_price, total_price)
SELECT id, 2, NULL, 'Fólia', 1, 490, 490 FROM orders WHERE id % 3 = 0;
-- One shift per 150 sales, a second before its first sale to a second after its last; the last one is open.
WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 80)
INSERT INTO cash_register_shifts (id, pid, status, opened_at, closed_at, opening_cash, created_at, updated_at)
SELECT k, 'shift-' || k, CASE WHEN k = 80 THEN 'open' ELSE 'closed' END,
  strftime('%Y-%m-%dT%H:%M:%S', 1767225600 + (((k - 1) * 150) / 3) * 400 - 1, 'unixepoch') || '+00:00',
  CASE WHEN k < 80 THEN strftime('%Y-%m-%dT%H:%M:%S', 1767225600 + ((k * 150 - 1) / 3) * 400 + 1, 'unixepoch') || '+00:00' END,
  20000.5, '', '' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO returns (pid, order_id, reason, status, refund_amount, refund_method, created_at, updated_at, shift_id)
SELECT 'r' || i, i * 6, 'hibás', CASE i % 4 WHEN 0 THEN 'pending' WHEN 3 THEN 'rejected' ELSE 'completed' END,
  0.1 * i + CASE WHEN i % 97 = 0 THEN 1e14 ELSE 0 END, CASE i % 5 WHEN 0 THEN 'card' WHEN 4 THEN 'voucher' ELSE 'cash' END,
  strftime('%Y-%m-%dT%H:%M:%S', 1767225600 + ((i * 6) / 3) * 400, 'unixepoch') || '+00:00', '',
  CASE WHEN i % 7 = 0 THEN NULL ELSE 1 + (i * 6) / 150 END FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
INSERT INTO cash_drawer_movements (pid, shift_id, movement_type, amount, reason, created_at)
SELECT 'd' || i, 1 + i % 80, CASE WHEN i % 2 THEN 'cash_in' ELSE 'cash_out' END, 0.3 * i, 'váltás', '' FROM n;
-- Movements with ties in time and some written late with an earlier time; products 19 and 20 are gone.
WITH RECURSIVE n(m) AS (SELECT 1 UNION ALL SELECT m + 1 FROM n WHERE m < 30000)
INSERT INTO stock_movements (pid, product_id, movement_type, quantity_change, reason, created_at)
SELECT 'm' || m, 1 + m % 20, 'sale', -1, CASE WHEN m % 3 THEN 'Rendelés' END,
  strftime('%Y-%m-%d %H:%M:%S', 1767225600 + (CASE WHEN m % 50 = 0 THEN m - 5000 ELSE m END / 4) * 60, 'unixepoch') FROM n;
COMMIT;
)SQL";

// DROP INDEX without IF EXISTS is an error for a missing name, so this list has to follow the
// schema. Dropping changes the plans SQLite can choose but not the rows, which is why answers
// before and after can be compared one to one.
constexpr const char* kDropHistoryIndexes =
    "DROP INDEX idx_orders_created; DROP INDEX idx_orders_shift; DROP INDEX idx_returns_created; "
    "DROP INDEX idx_returns_shift; DROP INDEX idx_drawer_movements_shift; DROP INDEX idx_stock_movements_created; "
    "DROP INDEX idx_stock_movements_product; DROP INDEX idx_returns_order; DROP INDEX idx_returns_item;";

// The search index without a trace: the search then tests every sale as it always did.
constexpr const char* kDropSearchIndex =
    "DROP TRIGGER orders_search_insert; DROP TRIGGER orders_search_delete; DROP TRIGGER orders_search_update;"
    "DROP TRIGGER order_items_search_insert; DROP TRIGGER order_items_search_delete; DROP TRIGGER order_items_search_update;"
    "DROP TRIGGER customers_search_insert; DROP TRIGGER customers_search_delete; DROP TRIGGER customers_search_update;"
    "DROP TABLE search_suffixes; DROP TABLE order_items_search; DROP TABLE customers_search; DROP TABLE search_pending;";

// Texts where the index and LIKE part ways: accented letters in both cases (LIKE folds only
// ASCII, the index all of them), a Kelvin sign that the index folds to k, wildcards and quotes
// in stored names, invoice numbers and NULL ones, many old sales that share one line name;
// invoice numbers with accents, with a U+FFFE that LIKE reads as U+FFFD, and with U+10FFFF
// followed by more text.
constexpr const char* kSearchSeed = R"SQL(
BEGIN;
INSERT INTO customers (id, pid, name, email, phone) VALUES
  (51, 'c51', 'Őri Árpád', 'arpad.ori@example.hu', '+36201234567'), (52, 'c52', 'ŐRI ÁRPÁD', 'ARPAD@EXAMPLE.HU', NULL),
  (53, 'c53', 'őri árpád', NULL, '+36 20 765 4321'), (54, 'c54', 'Űrhajós Éva', 'éva@példa.hu', '06-1-234-5678');
UPDATE orders SET customer_id = 51 + id % 4 WHERE id % 37 = 0;
UPDATE orders SET invoice_number = printf('SZ-2026/%05d', id) WHERE id % 10 = 0;
UPDATE orders SET invoice_number = NULL WHERE id % 10 = 1;
UPDATE orders SET invoice_number = printf('Számla-ÁB-%d', id) WHERE id % 53 = 0;
UPDATE orders SET invoice_number = 'SZ-' || char(65534) || 'Q' WHERE id = 404;
UPDATE orders SET invoice_number = 'SZ-MAX' || char(1114111) || 'z' WHERE id = 505;
UPDATE orders SET invoice_number = 'SZ-MAX' || char(1114111) WHERE id = 506;
INSERT INTO order_items (order_id, product_id, variant_id, product_name, quantity, unit_price, total_price)
SELECT id, NULL, NULL, CASE id % 6 WHEN 0 THEN 'Üvegfólia ŰBER' WHEN 1 THEN 'üvegfólia űber' WHEN 2 THEN '100% pamut tok'
  WHEN 3 THEN 'kábel_usb-c' WHEN 4 THEN 'Tok "Deluxe"' ELSE '5 ' || char(8490) || 'elvin szenzor' END, 1, 100, 100
FROM orders WHERE id % 41 = 0;
INSERT INTO order_items (order_id, product_id, variant_id, product_name, quantity, unit_price, total_price)
SELECT id, NULL, NULL, 'Régi tartó', 1, 100, 100 FROM orders WHERE id <= 1500;
COMMIT;
)SQL";

// One command call. The arguments stay a JSON value until the call itself, so failure messages can
// print them too.
struct Read {
  const char* command;
  json args;
};

// Builds the same calls in the same order each time, so position i means the same call in two runs
// of answers() and in the list that labels a failure.
std::vector<Read> reads() {
  std::vector<Read> out;
  // Offset 5 starts at the third sale of the second triple with equal times, so that page cuts
  // through a tie. Offset 11990 leaves ten of the 12000 sales, and a limit of -1 asks for all of
  // them.
  for (json args : {json::object(), json{{"limit", 50}, {"offset", 3000}}, json{{"limit", -1}}, json{{"limit", 7}, {"offset", 11990}},
                    json{{"limit", 20}, {"offset", 5}}}) {
    out.push_back({"get_orders", args});
  }
  // Order numbers in both cases, bare digits that can also occur in a total, accented names, and
  // the characters % and _ that LIKE treats as wildcards.
  for (const char* q : {"", "  ", "ORD-0001", "ord-00012", "12", "000123", "Vásárló 4", "%", "_1", "1000000000000", "Fólia",
                        "@example", "Termék 1"}) {
    out.push_back({"search_orders", {{"query", q}}});
  }
  out.push_back({"get_shift_summary", json::object()});
  // The first shift and its neighbour, one from the middle, the last closed one, and shift-80,
  // which is open: its closed_at is NULL, so its window has no end.
  for (const char* pid : {"shift-1", "shift-2", "shift-33", "shift-79", "shift-80"}) {
    out.push_back({"get_shift_summary", {{"shiftPid", pid}}});
  }
  // The day is the start of a LIKE pattern, not a parsed date: 2026-01-1 covers the 10th to the
  // 19th, a lower-case t matches T, and _ stands for any character. With the trailing blank only
  // the blank-separated form fits, such as sale 3000 at 2026-01-05 15:06:40. The seeded sales end
  // on 19 January, so 2026-02-14 has none.
  for (const char* day : {"2026-01-05", "2026-01-1", "", "2026-01-05T1", "2026-01-05t1", "2026-01-05 ", "%", "2026_01", "2026-02-14"}) {
    out.push_back({"get_daily_sales", {{"date", day}}});
  }
  // Orders with returns, one with none.
  for (const char* pid : {"p5", "p11", "p599", "p7"}) out.push_back({"get_order_items", {{"orderPid", pid}}});
  // Product 19 has movements but no row in products, so a join that drops unmatched movements
  // would show here. The limits 0 and -1 are the edges of the paging.
  for (json args : {json::object(), json{{"limit", -1}}, json{{"productId", 3}}, json{{"productId", 3}, {"limit", 5}},
                    json{{"productId", 19}}, json{{"limit", 0}}}) {
    out.push_back({"list_stock_movements", args});
  }
  return out;
}

// Seeds the long history for each test. A test takes its answers first and then drops indexes,
// which nothing here creates again, so the order of those two steps can't be swapped.
class HistoryReads : public SalesTest {
 protected:
  void SetUp() override { t.sql(kSeed); }

  // Keeps the whole answer text of each call, so a comparison also covers row order, number
  // formatting and error messages.
  std::vector<std::string> answers() {
    std::vector<std::string> out;
    for (const auto& r : reads()) {
      Outcome o = t.call(r.command, r.args.dump());
      // The prefix keeps a failure apart from a success that happens to have the same text, and
      // lets the tests demand success separately.
      out.push_back((o.ok ? "ok " : "error ") + o.text);
    }
    return out;
  }

  // Rows of a former order-list statement, read and written as the command writes them.
  json former_orders(const std::string& sql, const std::vector<std::string>& text_args, std::vector<int64_t> int_args = {}) {
    // The guard is declared before the statement, so the statement is destroyed first, while the
    // connection is still locked.
    auto g = t.core().db().lock();
    auto st = db::Stmt::prepare(g.conn(), sql);
    EXPECT_TRUE(st.ok()) << st.error();
    // Integers take the first parameter numbers and texts the ones after them. The callers pass
    // only one of the two kinds, so ?1 is the first value of whichever they give.
    int k = 1;
    for (const auto& a : int_args) st->bind(k++, a);
    for (const auto& a : text_args) st->bind(k++, a);
    pos::json::Out o;
    o.begin_array();
    for (;;) {
      auto row = st->step();
      EXPECT_TRUE(row.ok()) << row.error();
      // EXPECT_TRUE only records a failure and goes on, so a failed step has to leave the loop
      // here, just as the end of the rows does.
      if (!row.ok() || !*row) break;
      auto order = db::read_record<pos::Order>(*st);
      EXPECT_TRUE(order.ok()) << order.error();
      write(o, *order);
    }
    o.end_array();
    // Parsed again so that the comparison with a command's answer is between JSON values, in which
    // the order of keys in the text plays no part.
    return json::parse(o.buf);
  }

  // Returns the columns of all result rows in one flat list, row after row. A caller that selects
  // two columns finds the second ones at positions 1, 3, 5 and so on.
  std::vector<double> former_figures(const std::string& sql, const std::vector<json>& args) {
    auto g = t.core().db().lock();
    auto st = db::Stmt::prepare(g.conn(), sql);
    EXPECT_TRUE(st.ok()) << st.error() << sql;
    for (size_t k = 0; k < args.size(); ++k) {
      const int at = static_cast<int>(k + 1);
      // A null has to reach SQL as NULL: the closed_at of the open shift is null, and the window
      // condition tests it with ?3 IS NULL.
      if (args[k].is_null()) st->bind_null(at);
      else if (args[k].is_string()) st->bind(at, args[k].get<std::string>());
      else st->bind(at, args[k].get<int64_t>());
    }
    std::vector<double> out;
    while (*st->step()) {
      // Every column is read as a double, counts included. Counts of this size are exact in a
      // double, so they can still be compared with ==.
      for (int c = 0; c < st->column_count(); ++c) out.push_back(sqlite3_column_double(st->raw(), c));
    }
    return out;
  }
};

TEST_F(HistoryReads, AnswersAreTheSameWithAndWithoutTheHistoryIndexes) {
  // Must run before the drop, as this is the only run that has the indexes.
  const auto with = answers();
  t.sql(kDropHistoryIndexes);
  const auto without = answers();
  const auto r = reads();
  ASSERT_EQ(with.size(), without.size());
  for (size_t i = 0; i < with.size(); ++i) {
    EXPECT_EQ(with[i], without[i]) << r[i].command << " " << r[i].args.dump();
    // Two equal error texts would pass the comparison above, so each answer must also be a
    // success.
    EXPECT_EQ(with[i].rfind("ok ", 0), 0u) << r[i].command << " " << r[i].args.dump() << ": " << with[i];
  }
}

// Compares with SQL written out here instead of with a second run of the command, so a change that
// alters both runs alike is still noticed.
TEST_F(HistoryReads, OrderListsAreThoseOfTheFormerStatements) {
  std::vector<json> lists, searches;
  // The pairs are limit and offset; they are sent to the command and later bound to ?1 and ?2 of
  // the former statement.
  const std::pair<int64_t, int64_t> pages[] = {{50, 0}, {50, 3000}, {-1, 0}, {7, 11990}};
  for (auto [limit, offset] : pages) {
    lists.push_back(t.ok("get_orders", json{{"limit", limit}, {"offset", offset}}.dump()));
  }
  const char* queries[] = {"ORD-0001", "12", "Vásárló 4", "_1", "Fólia"};
  for (const char* q : queries) searches.push_back(t.ok("search_orders", json{{"query", q}}.dump()));
  const json newest = t.ok("search_orders", R"({"query":""})");

  // The former statements, with the plans the former schema gave them.
  t.sql(kDropHistoryIndexes);
  // The column list is shared with the sales code, since read_record has to find the columns of an
  // order. Only the conditions, the order and the limits are spelled out in this test.
  const std::string select = sales::order_select();
  for (size_t i = 0; i < std::size(pages); ++i) {
    // The statement sorts by created_at alone, so sales with equal times come in whatever order
    // its plan yields. The equality therefore also pins the order inside each tie.
    EXPECT_EQ(lists[i], former_orders(select + " ORDER BY o.created_at DESC LIMIT ?1 OFFSET ?2", {},
                                      {pages[i].first, pages[i].second}))
        << pages[i].first << " " << pages[i].second;
  }
  // SQLite takes a negative limit as no limit, so the third page holds every seeded sale. This
  // also shows that the equality above did not compare two short lists.
  EXPECT_EQ(lists[2].size(), 12000u);
  for (size_t i = 0; i < std::size(queries); ++i) {
    const std::string q = queries[i];
    // The total is searched by the digits of the query alone: ORD-0001 looks for 0001 in the
    // rounded total, and Vásárló 4 looks for 4.
    std::string digits;
    for (char c : q) if (c >= '0' && c <= '9') digits += c;
    // A sale matches when any one of the conditions holds. Line names are tested with EXISTS and
    // not with a join, so a sale with two matching lines is still listed once.
    EXPECT_EQ(searches[i], former_orders(select +
        " WHERE o.order_number" POS_LIKE("?1") "OR (o.invoice_number IS NOT NULL AND o.invoice_number" POS_LIKE("?1") ") "
        "OR c.name" POS_LIKE("?1") "OR c.phone" POS_LIKE("?1") "OR c.email" POS_LIKE("?1")
        "OR CAST(ROUND(o.total) AS TEXT) LIKE ?2 "
        "OR EXISTS (SELECT 1 FROM order_items oi WHERE oi.order_id = o.id AND oi.product_name" POS_LIKE("?1") ") "
        "ORDER BY o.created_at DESC LIMIT 50", {db::contains_pattern(q), digits.empty() ? "" : "%" + digits + "%"}))
        << q;
  }
  // No condition here: the answer has to be the 50 newest sales.
  EXPECT_EQ(newest, former_orders(select + " ORDER BY o.created_at DESC LIMIT 50", {}));
}

// Adds the texts that are hard to search. The tests compare the search served by the index with
// the search that tests every sale.
class OrderSearch : public HistoryReads {
 protected:
  // The base seed comes first because the search seed mostly updates and copies from existing
  // orders; without them those statements would touch nothing.
  void SetUp() override {
    HistoryReads::SetUp();
    t.sql(kSearchSeed);
  }

  // Each kind of text appears in several spellings, since LIKE folds only ASCII letters: fólia and
  // Fólia match the same names, but FÓLIA does not, because Ó and ó stay different. Texts of one
  // or two characters, wildcards, quotes and surrounding blanks are mixed in. The order matters
  // only in that answers() and the failure labels share it.
  static std::vector<std::string> queries() {
    return {"", " ", "a", "ár", "Ár", "Árp", "árp", "ÁRP", "Őri", "őri", "ŐRI", "ŐRI ÁRPÁD", "őri árpád", "ű", "Űr",
            "űrhajós", "Űrhajós", "ÜRHAJÓS", "Üvegfólia", "üvegfólia", "ÜVEGFÓLIA", "űber", "ŰBER", "%", "_", "%%%",
            "100%", "0% p", "kábel_", "l_u", "_usb", "ORD-000123", "ord-000123", "ORD-0", "ORD-00", "ORD-000",
            "ORD-01", "ORD-0119", "ORD", "SZ-2026/00120", "sz-2026", "2026/", "+36201234567", "+36 20", "06-1-",
            "arpad.ori@", "arpad@example", "éva@", "ÉVA@", "Fólia", "fólia", "FÓLIA", "Termék 1", "Termék 12",
            "Tok \"Deluxe\"", "\"", "\"\"\"", "kelvin", "KELVIN", "Kelvin szenzor", "elvin", "12990", "1000000000000",
            "1.0e", "000", "0.0", "Vásárló 4", "Vásárló 44", "vásárló 44", "v4@example.hu", "@example", "Régi tartó",
            "régi", "RÉGI TARTÓ", "nincs ilyen szöveg", "  Fólia  ", "ORD\u00a0", "Fó", "lia",
            // Numbers, invoice numbers and totals in mixed case, and texts at the edges of the suffixes.
            "oRd-000123", "Ord-0119", "d-00", "RD-000", "-01", "sZ-2026/0012", "Sz-2026/001", "026/0", "4434",
            "4434.0", "1015", "1.0e+15", "100.0", "Számla-ÁB", "számla-ÁB", "SZÁMLA-ÁB", "számla-áb", "la-Á",
            "sz-\ufffd", "SZ-\ufffdQ", "SZ-\ufffd-2", "SZ-\ufffe", "SZ-MAX", "sz-max\U0010ffff", "MAX\U0010ffffz",
            "-MA"};
  }

  // Hides the base's answers(), so the tests of this class run the search texts and not the mixed
  // reads.
  std::vector<std::string> answers() {
    std::vector<std::string> out;
    for (const auto& q : queries()) {
      Outcome o = t.call("search_orders", json{{"query", q}}.dump());
      out.push_back((o.ok ? "ok " : "error ") + o.text);
    }
    return out;
  }

  // Takes the answers given with the index, removes the index and asks again. The tables and
  // triggers do not come back, so this has to be the last step of a test.
  void expect_same_without_index(const std::vector<std::string>& with) {
    t.sql(kDropSearchIndex);
    const auto without = answers();
    const auto qs = queries();
    // Equal sizes are needed before indexing both lists. ASSERT_EQ leaves only this helper, not
    // the test that called it.
    ASSERT_EQ(with.size(), without.size());
    for (size_t i = 0; i < with.size(); ++i) {
      EXPECT_EQ(with[i], without[i]) << qs[i];
      // Guards against a query that fails in the same way with and without the index.
      EXPECT_EQ(with[i].rfind("ok ", 0), 0u) << qs[i] << ": " << with[i];
    }
  }
};

TEST_F(OrderSearch, AnswersAreTheSameWithAndWithoutTheSearchIndex) {
  const auto with = answers();
  // Not a vacuous comparison: the texts of three or more characters have matches.
  const auto qs = queries();
  for (const char* q : {"Őri", "őri árpád", "Üvegfólia", "űber", "100%", "kábel_", "ORD-000123", "SZ-2026/00120",
                        "+36201234567", "éva@", "Fólia", "Tok \"Deluxe\"", "elvin", "Régi tartó", "ORD", "oRd-000123",
                        "sZ-2026/0012", "4434", "1015", "Számla-ÁB", "számla-ÁB", "SZ-\ufffdQ",
                        "SZ-MAX", "MAX\U0010ffffz"}) {
    // Looks up the position by text, so queries() can grow or be reordered without touching this
    // list.
    const size_t i = std::find(qs.begin(), qs.end(), q) - qs.begin();
    // A text that is missing from queries() gives the size of the list; the test stops here before
    // with[i] would read past the end.
    ASSERT_LT(i, qs.size());
    // A successful search without matches has exactly this text. A failed one differs from it as
    // well, but the success check in expect_same_without_index catches that.
    EXPECT_NE(with[i], "ok []") << q;
  }
  expect_same_without_index(with);
}

// The texts the index serves are answered from it: with its rows gone they find nothing,
// while the short and the wild ones still test every sale.
TEST_F(OrderSearch, TheIndexAnswersTheTextsItServes) {
  t.ok("search_orders", R"({"query":"Őri"})");  // indexes the rows written since the start
  // No row may still be waiting to be indexed when the index is emptied, or a later search could
  // put some of the entries back.
  EXPECT_EQ(t.rows("SELECT count(*) FROM search_pending"), "0");
  // Only the index rows go; orders, lines and customers stay. A sale found after this must have
  // come from reading the sales themselves.
  t.sql("DELETE FROM search_suffixes; DELETE FROM order_items_search; DELETE FROM customers_search;");
  // Covers the different sources of text: customer name, order number, invoice number, phone, line
  // name and total.
  for (const char* q : {"Őri", "űber", "ORD-000123", "SZ-2026/00120", "+36201234567", "Fólia", "Régi tartó", "ORD", "4434",
                        "SZ-\ufffdQ"}) {
    EXPECT_EQ(t.ok("search_orders", json{{"query", q}}.dump()), json::array()) << q;
  }
  // ORD-01, Vásárló 4 and Termék 12 are not short themselves, but the digits looked for in the
  // total are just 01, 4 and 12.
  for (const char* q : {"ár", "100%", "kábel_", "ORD-01", "Vásárló 4", "Termék 12", "SZ-\ufffe"}) {
    EXPECT_NE(t.ok("search_orders", json{{"query", q}}.dump()), json::array()) << q;
  }
}

// Writes after the index was built reach it through the triggers, REPLACE included (which
// deletes without firing them).
TEST_F(OrderSearch, ChangesAfterIndexingAreFound) {
  // This search also brings the index up to date, so the writes below are changes to rows already
  // indexed. The answer gives the pid for the command that follows.
  const json sold = t.ok("search_orders", R"({"query":"ORD-000124"})");
  ASSERT_EQ(sold.size(), 1u);
  t.ok("update_order_invoice_number", json{{"orderPid", sold[0]["pid"]}, {"invoiceNumber", "SZ-2026/99999"}}.dump());
  // The end of the column list and the start of VALUES, shared by the three inserts into orders,
  // which differ only in their first columns.
  const std::string row = "subtotal, tax_amount, total, payment_method, synced, created_at) VALUES ";
  // The order of the statements matters. REPLACE on id 600 removes ORD-000599, and REPLACE on the
  // number ORD-000700 removes the sale with id 701. Only then is id 701 free for the last insert;
  // run earlier, OR IGNORE would skip it and ORD-700701 would never be stored.
  t.sql("UPDATE orders SET order_number = 'ORD-900001', total = 77777 WHERE order_number = 'ORD-000200';"
        "DELETE FROM orders WHERE order_number = 'ORD-000300';"
        "UPDATE orders SET status = 'refunded', updated_at = '2026-03-01T10:00:00+00:00' WHERE order_number = 'ORD-000400';"
        "UPDATE customers SET name = 'Új Név', email = 'uj@példa.hu' WHERE id = 5;"
        // Texts that turn unplain and plain again, and a total's text that changes.
        "UPDATE orders SET invoice_number = 'SZ-' || char(65535) || 'W' WHERE order_number = 'ORD-000210';"
        "UPDATE orders SET invoice_number = 'SZ-JAVÍTOTT' WHERE id = 404;"
        "UPDATE orders SET total = 65432.4 WHERE order_number = 'ORD-000211';"
        "UPDATE order_items SET product_name = 'Átnevezett tok' WHERE order_id = 501;"
        "DELETE FROM order_items WHERE product_name = 'Tok \"Deluxe\"';"
        "INSERT INTO order_items (order_id, product_name, quantity) VALUES (502, 'Friss fólia', 1);"
        "INSERT INTO customers (id, pid, name) VALUES (60, 'c60', 'Pótlólagos Pál');"
        "UPDATE orders SET customer_id = 60 WHERE id = 503;"
        // REPLACE removes the row it collides with and fires no delete trigger: by id, by number.
        "INSERT OR REPLACE INTO orders (id, pid, order_number, " + row + "(600, 'p-new-600', 'ORD-800600', 1, 0, 1, 'cash', 0, '');"
        "INSERT OR REPLACE INTO orders (pid, order_number, " + row + "('p-new-700', 'ORD-000700', 2, 0, 2, 'cash', 0, '');"
        "INSERT OR REPLACE INTO customers (id, pid, name) VALUES (9, 'c9-new', 'Cserélt Cecília');"
        // A new row on the id of a row that REPLACE removed, under an outer OR IGNORE.
        "INSERT OR IGNORE INTO orders (id, pid, order_number, " + row + "(701, 'p-ign', 'ORD-700701', 3, 0, 3, 'web', 1, '');");

  // The false entries are texts that must have left the index: renumbered, deleted, replaced or
  // overwritten ones. In sz-javÍtott the Í stays a capital because LIKE does not fold it, while
  // the ASCII letters may change case. The total 65432.4 is found by 65432, as it is rounded
  // first.
  const std::pair<const char*, bool> found[] = {
      {"SZ-2026/99999", true}, {"ORD-900001", true}, {"77777", true}, {"ORD-000200", false}, {"ORD-000300", false},
      {"Új Név", true}, {"uj@példa", true}, {"Átnevezett", true}, {"Friss fólia", true},
      {"Pótlólagos", true}, {"ORD-800600", true}, {"ORD-000599", false}, {"ORD-000700", true}, {"Cserélt", true},
      {"ORD-700701", true}, {"Deluxe", false}, {"SZ-\ufffdW", true}, {"SZ-\ufffdQ", false}, {"sz-javÍtott", true},
      {"65432", true}};
  for (const auto& [q, expected] : found) {
    const json answer = t.ok("search_orders", json{{"query", q}}.dump());
    EXPECT_EQ(!answer.empty(), expected) << q << ": " << answer.dump();
  }
  // The status is not a searched text, yet the answer has to show its present value.
  EXPECT_EQ(t.ok("search_orders", R"({"query":"ORD-000400"})")[0]["status"], "refunded");
  // The number is the same before and after REPLACE, so only the pid tells the new sale from the
  // removed one.
  EXPECT_EQ(t.ok("search_orders", R"({"query":"ORD-000700"})")[0]["pid"], "p-new-700");
  // The argument is evaluated before the call, so these answers still come from the index after
  // all the changes.
  expect_same_without_index(answers());
}

// The index lags behind every write since the last search: sales recorded since, an order
// the backend import stored, a refund that changed an old sale, a sync that marked one sent.
// The next search still gives the full answer, the one every sale tested by LIKE gives.
TEST_F(OrderSearch, ALaggingIndexStillGivesTheFullAnswer) {
  // Brings the index up to date, so that everything written below is what it lags behind by.
  t.ok("search_orders", R"({"query":"Őri"})");
  ASSERT_EQ(t.rows("SELECT count(*) FROM search_pending"), "0");
  // Kept as one text, to show later that none of the writes moved a mark.
  const std::string marks = t.rows("SELECT group_concat(last_id, ',') FROM search_marks");

  // The seed leaves shift-80 open; it is closed before the test opens its own shift.
  t.sql("UPDATE cash_register_shifts SET status = 'closed'");
  open_shift();
  // Customer 51 is Őri Árpád, so this sale can be found by customer, by line name and by total.
  const json late = sale("card", 4321, json::array({line(3, 1, 4321, nullptr, "Késői Üvegfólia")}), 51);
  sale("cash", 990, json::array({line(2, 2, 495, nullptr, "100% pamut tok")}));
  // Dated after the last seeded sale, which is from 19 January, so it comes ahead of the seeded
  // sales that match the same text.
  sales::import_backend_order(t.conn(), json{{"pid", "web-77"}, {"order_number", "WEB-000077"}, {"total", 15990},
                                             {"created_at", "2026-02-01T10:00:00+00:00"},
                                             {"items", json::array({{{"product_name", "Webes kábel_usb"}, {"quantity", 1},
                                                                     {"unit_price", 15990}}})}},
                              "WEB-000077");
  // ORD-000130 has id 131 and two lines: three pieces of a product and one Régi tartó. Returning a
  // single piece therefore leaves the sale only partially refunded.
  const std::string old = t.rows("SELECT id FROM orders WHERE order_number = 'ORD-000130'");
  const std::string item = t.rows("SELECT id FROM order_items WHERE order_id = " + old + " LIMIT 1");
  // rows() gives text, so the item id is converted to be sent as a JSON number.
  const json ret = t.ok("create_return", json{{"orderPid", t.rows("SELECT pid FROM orders WHERE id = " + old)},
                                              {"orderItemId", std::stoll(item)}, {"quantity", 1},
                                              {"reason", "hibás"}, {"refundMethod", "cash"}}.dump());
  t.ok("process_refund", json{{"returnPid", ret["pid"]}}.dump());
  t.sql("UPDATE orders SET synced = 1 WHERE id = " + late["id"].dump());
  // The sales and the import wrote above the marks: no note was needed.
  EXPECT_EQ(t.rows("SELECT group_concat(last_id, ',') FROM search_marks"), marks);
  // The refund changed an old, already indexed sale and still left no note: its status changed,
  // but none of its searched texts did.
  EXPECT_EQ(t.rows("SELECT count(*) FROM search_pending"), "0");

  // With a number, the first and so newest match must be that sale. With nullptr, any match will
  // do, as older sales can carry the same text.
  const std::pair<const char*, const char*> found[] = {
      {"Késői", nullptr}, {"Üvegfólia", nullptr}, {"WEB-000077", "WEB-000077"}, {"webes kábel_", "WEB-000077"},
      {"15990", "WEB-000077"}, {"4321", nullptr}, {"ORD-000130", "ORD-000130"}};
  for (const auto& [q, number] : found) {
    const json answer = t.ok("search_orders", json{{"query", q}}.dump());
    ASSERT_FALSE(answer.empty()) << q;
    if (number) {
      EXPECT_EQ(answer[0]["order_number"], number) << q;
    }
  }
  // Seeded sales of customer 51 match too, so the late sale has to be merged in ahead of them and
  // not just appended.
  const json by_customer = t.ok("search_orders", R"({"query":"Őri Árpád"})");
  ASSERT_FALSE(by_customer.empty());
  EXPECT_EQ(by_customer[0]["order_number"], late["order_number"]);
  // The sync flag was set after the sale was recorded, so the answer must read the present row.
  EXPECT_EQ(by_customer[0]["synced"], true);
  EXPECT_EQ(t.ok("search_orders", R"({"query":"ORD-000130"})")[0]["status"], "partially_refunded");
  expect_same_without_index(answers());
}

// Checks the sums and counts of shifts and days against one plain statement per figure.
TEST_F(HistoryReads, FiguresAreThoseOfTheFormerStatements) {
  const char* shifts[] = {"shift-1", "shift-33", "shift-79", "shift-80"};
  std::vector<json> summaries;
  for (const char* pid : shifts) summaries.push_back(t.ok("get_shift_summary", json{{"shiftPid", pid}}.dump()));
  const char* days[] = {"2026-01-05", "2026-01-1", "2026-01-05 ", "2026-02-14"};
  std::vector<json> daily;
  for (const char* day : days) daily.push_back(t.ok("get_daily_sales", json{{"date", day}}.dump()));

  t.sql(kDropHistoryIndexes);
  // A row belongs to a shift by its id or by its time. Sale 13 has no shift, but at 1600 seconds
  // into the history it lies within the window of shift-1 and is counted there. For an open shift
  // ?3 is NULL and the upper bound drops out.
  const std::string window = "(shift_id = ?1 OR (created_at >= ?2 AND (?3 IS NULL OR created_at <= ?3)))";
  // The names are the start of the summary's keys, to which _sum and _count are added below.
  // Cancelled sales are left out but refunded ones count; for returns, pending ones count and
  // rejected ones do not.
  const std::pair<const char*, std::string> figures[] = {
      {"cash_sales", "FROM orders WHERE " + window + " AND status != 'cancelled' AND payment_method = 'cash'"},
      {"card_sales", "FROM orders WHERE " + window + " AND status != 'cancelled' AND payment_method = 'card'"},
      {"szep_sales", "FROM orders WHERE " + window + " AND status != 'cancelled' AND payment_method IN ('szep_card', 'szep')"},
      {"internal_account_sales",
       "FROM orders WHERE " + window + " AND status != 'cancelled' AND payment_method IN ('internal_account', 'internal')"},
      {"other_sales", "FROM orders WHERE " + window +
                          " AND status != 'cancelled' AND payment_method NOT IN ('cash', 'card', 'szep_card', 'szep', "
                          "'internal_account', 'internal')"},
      {"cash_refunds", "FROM returns WHERE " + window + " AND status IN ('pending', 'completed') AND refund_method = 'cash'"},
      {"card_refunds", "FROM returns WHERE " + window + " AND status IN ('pending', 'completed') AND refund_method = 'card'"},
  };
  for (size_t i = 0; i < std::size(shifts); ++i) {
    const json& shift = summaries[i]["shift"];
    // The window is taken from the summary's own shift, in the order of ?1, ?2 and ?3.
    const std::vector<json> args{shift["id"], shift["opened_at"], shift["closed_at"]};
    for (const auto& [name, from] : figures) {
      // Returns keep their amount in another column than sales, and the name of the figure tells
      // which table it reads.
      const std::string sum_column = std::string(name).find("refunds") != std::string::npos ? "refund_amount" : "total";
      auto v = former_figures("SELECT COALESCE(SUM(" + sum_column + "), 0.0), COUNT(id) " + from, args);
      ASSERT_EQ(v.size(), 2u);
      // The summary counts in whole forints.
      EXPECT_EQ(summaries[i][std::string(name) + "_sum"].get<double>(), whole_forints(v[0])) << shifts[i] << " " << name;
      EXPECT_EQ(summaries[i][std::string(name) + "_count"].get<double>(), v[1]) << shifts[i] << " " << name;
    }
  }
  // A closed shift and the open one must have sales, or the equalities could hold between zeros.
  EXPECT_GT(summaries[1]["cash_sales_count"].get<int64_t>(), 0);
  EXPECT_GT(summaries[3]["total_sales_count"].get<int64_t>(), 0);

  for (size_t i = 0; i < std::size(days); ++i) {
    const std::vector<json> pattern{std::string(days[i]) + "%"};
    // Compared as exact doubles: totals near 1e15 swallow small fractions, so the command has to
    // add the rows in the same order as this statement.
    EXPECT_EQ(daily[i]["total"].get<double>(), former_figures("SELECT COALESCE(SUM(total), 0) FROM orders WHERE created_at LIKE ?1", pattern)[0])
        << days[i];
    EXPECT_EQ(daily[i]["count"].get<double>(), former_figures("SELECT COUNT(*) FROM orders WHERE created_at LIKE ?1", pattern)[0])
        << days[i];
    // The constant 0 fills the place of the method name, which can't be read as a number, and
    // keeps two values per group.
    auto by_method = former_figures(
        "SELECT 0, COALESCE(SUM(total), 0) FROM orders WHERE created_at LIKE ?1 GROUP BY payment_method", pattern);
    std::vector<double> sums;
    // Iterating a JSON object goes by sorted key. The comparison relies on GROUP BY returning the
    // methods in that same order.
    for (const auto& [method, sum] : daily[i]["by_payment_method"].items()) sums.push_back(sum.get<double>());
    std::vector<double> former;
    // Starts at 1 and steps by 2 to skip the constant of each group.
    for (size_t k = 1; k < by_method.size(); k += 2) former.push_back(by_method[k]);
    EXPECT_EQ(sums, former) << days[i];
  }
  // At least this day must have sales, so the comparison is not between empty results only.
  EXPECT_GT(daily[0]["count"].get<int64_t>(), 0);
}

}  // namespace
}  // namespace pos::test
