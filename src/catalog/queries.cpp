#include "catalog/queries.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/rows.hpp"
#include "catalog/search_index.hpp"
#include "db/like.hpp"
#include "db/record_rows.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"

namespace pos::catalog {

using db::Stmt;

namespace {

// The product's columns, shared by the three product statements.
const std::string& product_select() {
  static const std::string sql = "SELECT " + db::columns<Product>() + " FROM products ";
  return sql;
}

// The colours of each product that a code or a search may name apart from the product: its
// active variants with a SKU, name or barcode of their own. A product sold as one variant
// (the default one copies the product) has none, and its answer stays as it was.
// Each product's list as its JSON array.
using Colours = ProductSpans;

Result<Colours> read_colours(sqlite3* db) {
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
      "SELECT pv.product_id, pv.id, COALESCE(pv.sku, ''), COALESCE(pv.name, ''), COALESCE(pv.barcode, '') "
      "FROM product_variants pv JOIN products p ON p.id = pv.product_id "
      "WHERE pv.is_active = 1 AND p.is_active = 1 AND ("
      "(pv.sku <> '' AND pv.sku IS NOT p.sku) OR (pv.name <> '' AND pv.name IS NOT p.name) OR "
      "(pv.barcode <> '' AND pv.barcode IS NOT p.barcode)) ORDER BY pv.product_id, pv.id"));
  Colours out;
  for (;;) {
    POS_TRY_ASSIGN(bool row, st.step());
    if (!row) break;
    const int64_t product_id = sqlite3_column_int64(st.raw(), 0);
    const bool first = out.spans.empty() || out.spans.back().product_id != product_id;
    if (first) {
      if (!out.spans.empty()) out.text.push_back(']');
      out.spans.push_back({product_id, static_cast<uint32_t>(out.text.size()), 0});
    }
    out.text.append(first ? "[{\"id\":" : ",{\"id\":");
    POS_TRY(put_i64(st, 1, out.text));
    out.text.append(",\"sku\":");
    POS_TRY(put_text(st, 2, out.text));
    out.text.append(",\"name\":");
    POS_TRY(put_text(st, 3, out.text));
    out.text.append(",\"barcode\":");
    POS_TRY(put_text(st, 4, out.text));
    out.text.push_back('}');
    out.spans.back().end = static_cast<uint32_t>(out.text.size()) + 1;
  }
  if (!out.spans.empty()) out.text.push_back(']');
  return out;
}

}  // namespace

Result<json::Raw> get_products(CommandContext& ctx) {
  static SizeHint hint;
  auto turn = whole_catalog_turn(ctx.db);
  auto g = ctx.db.read();
  // The colours and the products of one state of the catalog.
  POS_TRY_ASSIGN(db::ReadSnapshot snapshot, db::ReadSnapshot::begin(g.conn()));
  POS_TRY_ASSIGN(Colours colours, read_colours(g.conn()));
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), product_select() + "WHERE is_active = 1 ORDER BY name"));
  if (colours.spans.empty()) return stream_json(st, put_product, &hint);
  return stream_json(st, [&colours](const Stmt& row, std::string& out) -> Result<void> {
    POS_TRY(put_product(row, out));
    const std::string_view list = colours.of(sqlite3_column_int64(row.raw(), 0));
    if (list.empty()) return {};
    out.back() = ',';
    out.append("\"variants\":");
    out.append(list);
    out.push_back('}');
    return {};
  }, &hint);
}

Result<json::Raw> get_product_variants(CommandContext& ctx, int64_t product_id) {
  auto g = ctx.db.lock();
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(),
      "SELECT " + db::columns<ProductVariant>() + " FROM product_variants pv "
      "LEFT JOIN stock_levels sl ON sl.variant_id = pv.id "
      "WHERE pv.product_id = ?1 AND pv.is_active = 1 ORDER BY pv.id"));
  st.bind(1, product_id);
  return stream_rows<ProductVariant>(st, db::read_fields<ProductVariant>);
}

Result<json::Raw> search_products(CommandContext& ctx, std::string query) {
  static SizeHint hint;
  POS_TRY(db::check_search_text(query));
  // Bound, never spliced into the statement; what is typed means itself.
  const std::string pattern = db::contains_pattern(query);
  // On a reader, so that no sale waits for a scan of the whole catalog.
  auto g = ctx.db.read();
  if (auto indexed = search_indexed(ctx.db, g.conn(), query, pattern, &hint)) return std::move(*indexed);
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), product_select() +
      "WHERE is_active = 1 AND (name" POS_LIKE("?1") "OR sku" POS_LIKE("?1") "OR barcode" POS_LIKE("?1") "OR id IN "
      "(SELECT product_id FROM product_variants WHERE sku" POS_LIKE("?1") "OR name" POS_LIKE("?1")
      "OR barcode" POS_LIKE("?1") ")) ORDER BY name"));
  st.bind(1, pattern);
  return stream_json(st, put_product, &hint);
}

Result<json::Raw> get_categories(CommandContext& ctx) {
  auto g = ctx.db.lock();
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), "SELECT " + db::columns<Category>() + " FROM categories ORDER BY name"));
  return stream_rows<Category>(st, db::read_fields<Category>);
}

Result<Product> get_product(CommandContext& ctx, std::string pid) {
  auto g = ctx.db.lock();
  return db::single_row(g.conn(), product_select() + "WHERE pid = ?1", db::read_record<Product>, pid);
}

}  // namespace pos::catalog
