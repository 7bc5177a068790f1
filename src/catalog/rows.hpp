#pragma once
// Result rows of the catalog statements read into their records. Each reader fills a record
// in place, so a list reads every row into one record and writes it out before the next step
// (json/rows.hpp): the whole answer is one JSON text with no record kept per row.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_out.hpp"
#include "json/records_catalog.hpp"
#include "json/rows.hpp"
#include "db/record_rows.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"
#include "base/result.hpp"
#include "base/utf8.hpp"

namespace pos::catalog {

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

// Whether a text holds nothing that a JSON string escapes.
bool json_plain(std::string_view s);

// The row as the JSON object of its record, byte for byte what write() gives for the record
// db::read_fields fills: the long lists skip the record and its copies of every text.
Result<void> put_product(const db::Stmt& st, std::string& out);         // Product's columns
Result<void> put_inventory_item(const db::Stmt& st, std::string& out);  // the inventory line's eight

// Texts kept per product in one buffer, each product's a span of it, found by the product's
// id; spans are added in the order of the ids.
struct ProductSpans {
  struct Span {
    int64_t product_id;
    uint32_t begin, end;
  };
  std::vector<Span> spans;  // by product id
  std::string text;

  // The product's part of `text`; empty when it has none.
  std::string_view of(int64_t product_id) const {
    auto it = std::lower_bound(spans.begin(), spans.end(), product_id,
                               [](const Span& s, int64_t id) { return s.product_id < id; });
    if (it == spans.end() || it->product_id != product_id) return {};
    return std::string_view(text).substr(it->begin, it->end - it->begin);
  }
};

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
