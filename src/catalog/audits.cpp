#include "catalog/audits.hpp"

#include <utility>

#include "catalog/countable.hpp"
#include "catalog/rows.hpp"
#include "catalog/stock.hpp"
#include "catalog/texts.hpp"
#include "db/helpers.hpp"
#include "db/record_rows.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"

namespace pos::catalog {

using db::Stmt;
namespace {

std::string audit_select() { return "SELECT " + db::columns<StockAudit>() + " FROM stock_audits "; }
std::string audit_item_select() { return "SELECT " + db::columns<StockAuditItem>() + " FROM stock_audit_items "; }

// Every way of not finding the open audit, a failing statement included, is the one refusal.
Result<int64_t> open_audit_id(sqlite3* db, std::string_view audit_pid) {
  auto st = db::first_row(db, "SELECT id FROM stock_audits WHERE pid = ?1 AND status = 'open'", audit_pid);
  if (!st) return err(kNoOpenAudit);
  auto id = st->i64(0);
  if (!id) return err(kNoOpenAudit);
  return *id;
}

// One line of the countable catalog: each colour of a case is counted on its own, against
// its own stock.
struct Countable {
  int64_t product_id = 0;
  std::optional<int64_t> variant_id;
  std::string name;

  static constexpr auto fields() {
    using C = Countable;
    return std::tuple{Field{"product_id", &C::product_id, "p.id"}, Field{"variant_id", &C::variant_id, "pv.id"},
                      Field{"name", &C::name, POS_COUNTABLE_LINE_NAME " AS name"}};
  }
};

Result<std::vector<Countable>> countable_lines(sqlite3* db) {
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
      "SELECT " + db::columns<Countable>() + "\n" POS_COUNTABLE_LINES "ORDER BY p.name, pv.name, pv.id"));
  return collect_rows<Countable>(st, db::read_fields<Countable>);
}

// The item a count is for: the named variant's, else the product's first one (an item
// without a variant first, then the lowest variant id).
Result<std::pair<int64_t, int64_t>> audit_item(sqlite3* db, int64_t audit_id, int64_t product_id,
                                               std::optional<int64_t> variant_id) {
  auto st = db::first_row(db,
      "SELECT id, expected_quantity FROM stock_audit_items WHERE audit_id = ?1 AND product_id = ?2 "
      "AND (?3 IS NULL OR variant_id = ?3) ORDER BY variant_id IS NOT NULL, variant_id, id LIMIT 1",
      audit_id, product_id, variant_id);
  if (!st) return err(kItemNotInAudit);
  auto id = st->i64(0);
  auto expected = st->i64(1);
  if (!id || !expected) return err(kItemNotInAudit);
  return std::pair{*id, *expected};
}

}  // namespace

Result<StockAuditDetail> load_stock_audit(sqlite3* db, std::string_view audit_pid) {
  StockAuditDetail d;
  static const std::string audit_sql = audit_select() + "WHERE pid = ?1";
  static const std::string items_sql = audit_item_select() + "WHERE audit_id = ?1 ORDER BY product_name";
  POS_TRY_ASSIGN(d.audit, db::single_row(db, audit_sql, db::read_record<StockAudit>, audit_pid));
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, items_sql));
  st.bind(1, d.audit.id);
  POS_TRY_ASSIGN(d.items, collect_rows<StockAuditItem>(st, db::read_fields<StockAuditItem>));
  return d;
}

Result<StockAuditDetail> create_stock_audit(CommandContext& ctx, std::optional<std::string> notes) {
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  // One commit for the whole snapshot rather than one per item, and no half-made audit when
  // a step fails.
  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));
  const std::string pid = db::new_pid();
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, "INSERT INTO stock_audits (pid, status, notes) VALUES (?1, 'open', ?2)"));
    st.bind(1, pid).bind(2, notes);
    POS_TRY(st.exec());
  }
  const int64_t audit_id = sqlite3_last_insert_rowid(db);
  POS_TRY_ASSIGN(std::vector<Countable> lines, countable_lines(db));
  for (const Countable& l : lines) {
    const int64_t expected =
        l.variant_id ? variant_stock_quantity(db, *l.variant_id) : product_stock_quantity(db, l.product_id);
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "INSERT INTO stock_audit_items (pid, audit_id, product_id, product_name, expected_quantity, variant_id) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    st.bind(1, db::new_pid()).bind(2, audit_id).bind(3, l.product_id).bind(4, l.name).bind(5, expected)
        .bind(6, l.variant_id);
    POS_TRY(st.exec());
  }
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, "UPDATE stock_audits SET total_items = ?1 WHERE id = ?2"));
    st.bind(1, static_cast<int64_t>(lines.size())).bind(2, audit_id);
    POS_TRY(st.exec());
  }
  POS_TRY_ASSIGN(StockAuditDetail detail, load_stock_audit(db, pid));
  POS_TRY(tx.commit());
  return detail;
}

Result<json::Raw> list_stock_audits(CommandContext& ctx) {
  auto g = ctx.db.lock();
  static const std::string sql = audit_select() + "ORDER BY started_at DESC, id DESC";
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), sql));
  return stream_rows<StockAudit>(st, db::read_fields<StockAudit>);
}

Result<StockAuditDetail> get_stock_audit(CommandContext& ctx, std::string audit_pid) {
  auto g = ctx.db.lock();
  return load_stock_audit(g.conn(), audit_pid);
}

Result<StockAuditItem> set_audit_item_count(CommandContext& ctx, std::string audit_pid, int64_t product_id,
                                            int64_t counted, std::optional<std::string> note,
                                            std::optional<int64_t> variant_id) {
  // The count becomes the stock at finalisation: no more than a shop can hold. A negative
  // count is stored like any other.
  if (counted >= kStockLimit || counted <= -kStockLimit) return err(kCountTooLarge);
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  POS_TRY_ASSIGN(const int64_t audit_id, open_audit_id(db, audit_pid));
  POS_TRY_ASSIGN(const auto found, audit_item(db, audit_id, product_id, variant_id));
  const auto [item_id, expected] = found;
  int64_t difference = 0;
  if (__builtin_sub_overflow(counted, expected, &difference)) return err(kStockTooLarge);

  if (note) {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "UPDATE stock_audit_items SET counted_quantity = ?1, difference = ?2, note = ?3 WHERE id = ?4"));
    st.bind(1, counted).bind(2, difference).bind(3, *note).bind(4, item_id);
    POS_TRY(st.exec());
  } else {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "UPDATE stock_audit_items SET counted_quantity = ?1, difference = ?2 WHERE id = ?3"));
    st.bind(1, counted).bind(2, difference).bind(3, item_id);
    POS_TRY(st.exec());
  }

  int64_t discrepancies = 0;
  if (auto st = db::first_row(db,
          "SELECT COUNT(*) FROM stock_audit_items WHERE audit_id = ?1 AND counted_quantity IS NOT NULL "
          "AND difference != 0", audit_id)) {
    if (auto n = st->i64(0)) discrepancies = *n;
  }
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, "UPDATE stock_audits SET discrepancy_items = ?1 WHERE id = ?2"));
    st.bind(1, discrepancies).bind(2, audit_id);
    POS_TRY(st.exec());
  }

  static const std::string sql = audit_item_select() + "WHERE id = ?1";
  return db::single_row(db, sql, db::read_record<StockAuditItem>, item_id);
}

Result<void> delete_stock_audit(CommandContext& ctx, std::string audit_pid) {
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  POS_TRY_ASSIGN(const int64_t audit_id, open_audit_id(db, audit_pid));
  for (const char* sql : {"DELETE FROM stock_audit_items WHERE audit_id = ?1", "DELETE FROM stock_audits WHERE id = ?1"}) {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, sql));
    st.bind(1, audit_id);
    POS_TRY(st.exec());
  }
  return {};
}

Result<StockAuditDetail> finalize_stock_audit(CommandContext& ctx, std::string audit_pid) {
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  POS_TRY_ASSIGN(const int64_t audit_id, open_audit_id(db, audit_pid));

  // Everything below stands or falls together: a failure anywhere rolls back the stock, the
  // movements and the status, so a retry starts from the same open audit.
  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));

  StockAuditSyncData data;
  data.pid = audit_pid;
  data.status = "finalized";
  {
    // The SKU as the variant holds it now: the one the backend knows the colour by.
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "SELECT " + db::columns<StockAuditSyncItem>() +
            " FROM stock_audit_items i LEFT JOIN product_variants v ON v.id = i.variant_id WHERE i.audit_id = ?1"));
    st.bind(1, audit_id);
    POS_TRY_ASSIGN(data.items, collect_rows<StockAuditSyncItem>(st, db::read_fields<StockAuditSyncItem>));
  }

  for (const StockAuditSyncItem& item : data.items) {
    if (!item.counted_quantity) continue;
    int64_t d = 0;
    if (item.difference) d = *item.difference;
    else if (__builtin_sub_overflow(*item.counted_quantity, item.expected_quantity, &d)) return err(kStockTooLarge);
    if (d == 0) continue;
    // Absolute: changes to the stock since opening are overwritten by the count. The count
    // of a colour whose variant is gone since opening is no other colour's: it is skipped.
    if (item.variant_id) {
      POS_TRY_ASSIGN(bool still_there, is_variant_of(db, *item.variant_id, item.product_id));
      if (!still_there) continue;
      POS_TRY(set_variant_stock(db, *item.variant_id, *item.counted_quantity));
    } else {
      POS_TRY(set_product_stock(db, item.product_id, *item.counted_quantity));
    }
    POS_TRY(record_stock_movement(db, item.product_id, kMovementAudit, d, kAuditReason));
    ++data.discrepancy_items;
  }

  data.finished_at = db::now_rfc3339();
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
        "UPDATE stock_audits SET status = 'finalized', finished_at = ?1, discrepancy_items = ?2 WHERE id = ?3"));
    st.bind(1, data.finished_at).bind(2, data.discrepancy_items).bind(3, audit_id);
    POS_TRY(st.exec());
  }
  POS_TRY(db::queue_sync_create(db, kAuditEntityType, audit_id, json::to_text(data)));

  POS_TRY_ASSIGN(StockAuditDetail detail, load_stock_audit(db, audit_pid));
  POS_TRY(tx.commit());
  return detail;
}


}  // namespace pos::catalog
