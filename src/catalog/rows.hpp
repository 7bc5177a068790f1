#pragma once
// Result rows of the catalog statements read into their records. Each reader fills a record
// in place, so a list reads every row into one record and writes it out before the next step
// (json/rows.hpp): the whole answer is one JSON text with no record kept per row.
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_out.hpp"
#include "json/records_catalog.hpp"
#include "json/rows.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"
#include "base/result.hpp"
#include "base/utf8.hpp"

namespace pos::catalog {

// Strict text reads into existing storage (capacity is kept from row to row).
Result<void> text_into(const db::Stmt& st, int col, std::string& out);
Result<void> opt_text_into(const db::Stmt& st, int col, std::optional<std::string>& out);

// Columns by position, as selected by the catalog and stock statements.
Result<void> read_product(const db::Stmt& st, Product& r);          // the eleven product columns
Result<void> read_variant(const db::Stmt& st, ProductVariant& r);   // nine variant columns
Result<void> read_category(const db::Stmt& st, Category& r);        // id, pid, name, slug, parent_id
Result<void> read_stock_level(const db::Stmt& st, StockLevel& r);   // id, variant_id, quantity, reserved
Result<void> read_stock_audit(const db::Stmt& st, StockAudit& r);
Result<void> read_stock_audit_item(const db::Stmt& st, StockAuditItem& r);

// The searches' test of a text LIKE compares as its bytes say (base/utf8.hpp).
using pos::plain_text;

// Columns written straight from the current row into an answer's text, with the strict reads'
// checks and failure texts: another storage class, or a text that is not UTF-8, fails the row.
Result<void> put_text(const db::Stmt& st, int col, std::string& out);
Result<void> put_i64(const db::Stmt& st, int col, std::string& out);
Result<void> put_f64(const db::Stmt& st, int col, std::string& out);
Result<void> put_bool(const db::Stmt& st, int col, std::string& out);
Result<void> put_opt_i64(const db::Stmt& st, int col, std::string& out);

void append_i64(std::string& out, int64_t v);

// What precedes each of the eleven product columns in the product's JSON object.
inline constexpr std::string_view kProductKeys[11] = {
    "{\"id\":",           ",\"pid\":",       ",\"name\":",      ",\"slug\":",    ",\"sku\":",
    ",\"price\":",        ",\"category_id\":", ",\"image_url\":", ",\"is_active\":", ",\"barcode\":",
    ",\"updated_at\":"};

// Whether a text holds nothing that a JSON string escapes.
bool json_plain(std::string_view s);

// The row as the JSON object of its record, byte for byte what write() gives for the record
// its reader fills: the long lists skip the record and its copies of every text.
Result<void> put_product(const db::Stmt& st, std::string& out);         // read_product's columns
Result<void> put_inventory_item(const db::Stmt& st, std::string& out);  // the inventory line's eight

// The lists of the whole catalog are read on a reader, so that no sale waits the tenth of a
// second one takes, but one at a time: each holds an answer of ten megabytes and more while
// it is made, and a few made at once would be most of the host's memory.
struct WholeCatalogTurn {
  std::mutex mu;
};
inline std::unique_lock<std::mutex> whole_catalog_turn(DbState& state) {
  return std::unique_lock<std::mutex>(state.derived<WholeCatalogTurn>().mu);
}

// The catalog's lists stream through the row helpers of the JSON layer.
using json::collect_rows;
using json::SizeHint;
using json::stream_json;
using json::stream_rows;

}  // namespace pos::catalog
