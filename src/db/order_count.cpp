#include "db/order_count.hpp"

#include "db/derived.hpp"
#include "db/sqlite.hpp"

namespace pos::db {

namespace {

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

}  // namespace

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
  auto st = first_row(db, kKeptOrderCount);
  if (!st) return std::nullopt;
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
  POS_TRY(st.expect_row());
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

}  // namespace pos::db
