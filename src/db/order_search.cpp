#include "db/order_search.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "db/derived.hpp"
#include "db/sqlite.hpp"

namespace pos::db {

namespace {

// The index is written in batches: an index write inside a statement with triggers sets down
// a piece of its own. Rows are indexed from a high-water mark per table: the catch-up before a
// search indexes the rows above it, so a sale writes nothing for the index. Triggers note only
// what the mark does not show, rarely: a row inserted at or below it (an old id given again,
// REPLACE), changed or deleted; the noted rows are indexed afresh with the new ones. A row that
// REPLACE removes fires no delete trigger and leaves its index row behind; the search tests
// every candidate, so that is harmless.
#define SEARCH_TRIGGERS(table, source, watched)                                                    \
  "CREATE TRIGGER " table "_search_insert AFTER INSERT ON " table                               \
  " WHEN new.id <= (SELECT last_id FROM search_marks WHERE kind = " source ") BEGIN "              \
  "INSERT INTO search_pending (kind, row_id) VALUES (" source ", new.id); END;"                    \
  "CREATE TRIGGER " table "_search_delete AFTER DELETE ON " table " BEGIN "                     \
  "INSERT INTO search_pending (kind, row_id) VALUES (" source ", old.id); END;"                    \
  "CREATE TRIGGER " table "_search_update AFTER UPDATE OF id, " watched " ON " table " BEGIN "  \
  "INSERT INTO search_pending (kind, row_id) VALUES (" source ", old.id); "                        \
  "INSERT INTO search_pending (kind, row_id) VALUES (" source ", new.id); END;"

// Trigrams folded to lower case across Unicode: a superset of LIKE, which folds only ASCII.
#define SEARCH_TOKENIZER "tokenize = 'trigram case_sensitive 0', columnsize = 0"

// The stored column `kind` means two things: in search_marks and search_pending the source
// table's number (1 orders, 2 order_items, 3 customers; `source` here), in search_suffixes the
// suffix's kind (kNumberSuffix and the others; `suffix_kind` here).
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
  const char* source;  // the table's number in search_marks and search_pending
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

// The suffixes' kinds: the order and invoice numbers, the total's text, and orders whose texts
// LIKE may read otherwise than their bytes, which every search then tests.
constexpr int kNumberSuffix = 0, kTotalSuffix = 1, kUnplainText = 2;

// The rows of a table that an indexing pass takes: every row, or (a catch-up) those above the
// table's mark before the pass, with those noted at or below it.
struct Pass {
  bool whole = true;
  int64_t marks[4] = {};  // by source number
};

std::string noted(const SearchSource& s) {
  return std::string("(SELECT row_id FROM search_pending WHERE kind = ") + s.source + ")";
}

std::string mark_of(const SearchSource& s, const Pass& pass) { return std::to_string(pass.marks[s.source[0] - '0']); }

std::string rows_of(const SearchSource& s, const Pass& pass, const char* id) {
  if (pass.whole) return std::string();
  return std::string(" WHERE ") + id + " IN " + noted(s) + " OR " + id + " > " + mark_of(s, pass);
}

// The suffix rows of the pass's orders, written in key order.
Result<void> index_suffixes(sqlite3* db, const Pass& pass) {
  if (!pass.whole) POS_TRY(exec(db, "DELETE FROM search_suffixes" + rows_of(kOrdersSource, pass, "order_id")));
  struct Text {
    int suffix_kind;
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
        if (!plain_text(v)) texts.push_back({kUnplainText, id, std::string()});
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
    if (texts[t].suffix_kind == kUnplainText) entries.push_back({t, 0});
    for (uint32_t i = 0; i < f.size(); ++i) {
      if ((static_cast<unsigned char>(f[i]) & 0xC0) != 0x80) entries.push_back({t, i});
    }
  }
  auto suffix = [&](const Entry& e) { return std::string_view(texts[e.text].folded).substr(e.from); };
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    const Text &ta = texts[a.text], &tb = texts[b.text];
    if (ta.suffix_kind != tb.suffix_kind) return ta.suffix_kind < tb.suffix_kind;
    if (int c = suffix(a).compare(suffix(b))) return c < 0;
    return ta.order_id < tb.order_id;
  });
  POS_TRY_ASSIGN(Stmt put, Stmt::prepare(db, "INSERT OR IGNORE INTO search_suffixes (kind, suffix, order_id) VALUES (?1, ?2, ?3)"));
  for (const auto& e : entries) {
    sqlite3_reset(put.raw());
    put.bind(1, texts[e.text].suffix_kind).bind(2, suffix(e)).bind(3, texts[e.text].order_id);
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
    POS_TRY(exec(db, std::string("INSERT OR REPLACE INTO search_marks (kind, last_id) SELECT ") + s->source +
                         ", MAX(COALESCE((SELECT last_id FROM search_marks WHERE kind = " + s->source +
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

}  // namespace

std::optional<SuffixRange> suffix_range(std::string_view text) {
  if (text.empty() || !plain_text(text)) return std::nullopt;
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
    auto st = first_row(db, std::string("SELECT COUNT(DISTINCT segid) FROM ") + table + "_idx");
    if (!st) continue;
    auto segments = st->i64(0);
    if (!segments || *segments <= kSegmentsKept) continue;
    (void)exec(db, std::string("INSERT INTO ") + table + " (" + table + ") VALUES ('optimize')");
  }
}

}  // namespace

bool catch_up_search_index(sqlite3* db) {
  {
    // Every mark stands, and whether anything waits: a note, or a table whose last row is above its mark.
    auto st = first_row(db,
        "SELECT (SELECT COUNT(*) FROM search_marks WHERE kind IN (1, 2, 3)) = 3, EXISTS (SELECT 1 FROM search_pending) "
        "OR COALESCE((SELECT MAX(id) FROM orders) > (SELECT last_id FROM search_marks WHERE kind = 1), 0) "
        "OR COALESCE((SELECT MAX(id) FROM order_items) > (SELECT last_id FROM search_marks WHERE kind = 2), 0) "
        "OR COALESCE((SELECT MAX(id) FROM customers) > (SELECT last_id FROM search_marks WHERE kind = 3), 0)");
    if (!st) return false;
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
      auto source = st->i64(0);
      auto last = st->i64(1);
      if (!source || !last) return false;
      pass.marks[*source] = *last;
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

}  // namespace pos::db
