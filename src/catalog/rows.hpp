#pragma once
// Result rows of the catalog statements read into their records. Each reader fills a record
// in place, so a list reads every row into one record and writes it out before the next step:
// the whole answer is one JSON text with no record kept per row.
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "json/json_out.hpp"
#include "json/records_catalog.hpp"
#include "db/sqlite.hpp"
#include "base/result.hpp"

namespace pos::catalog {

// Strict text reads into existing storage (capacity is kept from row to row).
Result<void> text_into(const db::Stmt& st, int col, std::string& out);
Result<void> opt_text_into(const db::Stmt& st, int col, std::optional<std::string>& out);

// Columns by position, as selected by the catalog and stock statements.
Result<void> read_product(const db::Stmt& st, Product& r);          // the eleven product columns
Result<void> read_variant(const db::Stmt& st, ProductVariant& r);   // eight variant columns
Result<void> read_category(const db::Stmt& st, Category& r);        // id, pid, name, slug, parent_id
Result<void> read_stock_level(const db::Stmt& st, StockLevel& r);   // id, variant_id, quantity, reserved
Result<void> read_inventory_item(const db::Stmt& st, InventoryItem& r);
Result<void> read_stock_audit(const db::Stmt& st, StockAudit& r);
Result<void> read_stock_audit_item(const db::Stmt& st, StockAuditItem& r);

// The size of a list's previous answer. A list of the whole catalog is tens of megabytes;
// growing its text by doubling copies and faults in most of it again on every call.
class SizeHint {
 public:
  size_t get() const { return v_.load(std::memory_order_relaxed); }
  void update(size_t n) { v_.store(n, std::memory_order_relaxed); }

 private:
  std::atomic<size_t> v_{0};
};

// Steps `st` to its end and answers the rows as one JSON array. The first row that cannot
// be read fails the whole list.
template <class R, class Read>
Result<json::Raw> stream_rows(db::Stmt& st, Read read, SizeHint* hint = nullptr) {
  json::Out o;
  if (hint) o.buf.reserve(hint->get() + hint->get() / 8);
  o.begin_array();
  R rec{};
  for (;;) {
    POS_TRY_ASSIGN(bool row, st.step());
    if (!row) break;
    POS_TRY(read(st, rec));
    write(o, rec);
  }
  o.end_array();
  if (hint) hint->update(o.buf.size());
  return json::Raw{std::move(o.buf)};
}

// Every row into a list of records, for answers that are records themselves.
template <class R, class Read>
Result<std::vector<R>> collect_rows(db::Stmt& st, Read read) {
  std::vector<R> out;
  for (;;) {
    POS_TRY_ASSIGN(bool row, st.step());
    if (!row) break;
    POS_TRY(read(st, out.emplace_back()));
  }
  return out;
}

}  // namespace pos::catalog
