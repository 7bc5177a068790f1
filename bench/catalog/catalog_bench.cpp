// The catalog's list commands beside the same statements stepped bare, on a generated phone
// shop's catalog of 50,000 products (1 to 4 colours each, most with a stock row) and 50,000
// stock movements in time order, built once per process in a temporary data directory. The
// searches stand beside a bare search of the same texts held in memory, the answer's rows
// written beforehand; the bare statement, a full scan, runs beside them outside the table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/core.hpp"
#include "base/ascii.hpp"
#include "catalog_fixture.hpp"
#include "db/like.hpp"
#include "json/json_out.hpp"
#include "support.hpp"

namespace {

// What cashiers type. One product in 50,000 carries the rare one (in its SKU and its colours'
// codes); the others are held by thousands: in the name ("iPhone 7" also in "iPhone 7 Plus")
// or in a colour's name.
constexpr const char* kRareTerm = "DV-031337";
constexpr const char* kCommonPhrase = "iPhone 7";
constexpr const char* kCommonWord = "üvegfólia";
constexpr const char* kColourTerm = "Rozéarany";

struct Fixture {
  std::filesystem::path dir;
  std::unique_ptr<pos::Core> core;

  Fixture() {
    char tmpl[] = "/tmp/pos-catalog-bench-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    auto started = pos::Core::start(pos::CoreOptions{.data_dir = dir, .background_sync = false});
    if (!started) {
      std::fprintf(stderr, "bench fixture: start: %s\n", started.error().c_str());
      std::abort();
    }
    core = std::move(*started);
    {
      auto g = core->db().lock();
      pos::bench::fill_catalog(g.conn());
    }
    // As after a catalog pull: the first search scans, the second builds the search's index.
    for (int i = 0; i < 2; ++i) {
      if (!core->dispatcher().dispatch("search_products", nlohmann::json{{"query", kRareTerm}}).ok) std::abort();
    }
  }
  ~Fixture() {
    core.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// What the bare side does with each row: every column copied out of SQLite into one reused
// row of buffers, the least any reader can do.
struct RowCopy {
  std::vector<std::string> texts;
  int64_t ints = 0;
  double reals = 0;
  size_t nulls = 0;
};

using Binder = std::function<void(sqlite3_stmt*)>;

void bind_text(sqlite3_stmt* st, const std::string& v) {
  sqlite3_bind_text(st, 1, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

void run_command(benchmark::State& state, const char* name, const char* args) {
  auto& core = *fixture().core;
  const auto parsed = nlohmann::json::parse(args);
  size_t bytes = 0;
  for (auto _ : state) {
    pos::Outcome o = core.dispatcher().dispatch(name, parsed);
    if (!o.ok) {
      state.SkipWithError(o.text.c_str());
      return;
    }
    bytes = o.text.size();
    benchmark::DoNotOptimize(o.text.data());
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void run_bare(benchmark::State& state, const char* sql, Binder bind) {
  auto& core = *fixture().core;
  size_t rows = 0;
  // Prepared once, as the best a caller of these statements can do; each run resets it.
  auto g = core.db().lock();
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(g.conn(), sql, -1, &raw, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(g.conn()));
    return;
  }
  for (auto _ : state) {
    sqlite3_reset(raw);
    if (bind) bind(raw);
    RowCopy row;
    rows = 0;
    const int n = sqlite3_column_count(raw);
    row.texts.resize(static_cast<size_t>(n));
    while (sqlite3_step(raw) == SQLITE_ROW) {
      ++rows;
      for (int c = 0; c < n; ++c) {
        switch (sqlite3_column_type(raw, c)) {
          case SQLITE_INTEGER: row.ints += sqlite3_column_int64(raw, c); break;
          case SQLITE_FLOAT: row.reals += sqlite3_column_double(raw, c); break;
          case SQLITE_TEXT:
            row.texts[static_cast<size_t>(c)].assign(reinterpret_cast<const char*>(sqlite3_column_text(raw, c)),
                                                     static_cast<size_t>(sqlite3_column_bytes(raw, c)));
            break;
          default: ++row.nulls;
        }
      }
      benchmark::DoNotOptimize(row);
    }
  }
  sqlite3_finalize(raw);
  state.counters["rows"] = static_cast<double>(rows);
}

// The same statement's rows written bare as the command's JSON answer: each column straight
// from SQLite into the text by the kind its record gives it, keys written once per row.
enum class Kind { integer, text, real, boolean, optional_integer };
struct Column {
  const char* key;
  Kind kind;
};
const std::vector<Column> kProductColumns = {
    {"id", Kind::integer},        {"pid", Kind::text},       {"name", Kind::text},      {"slug", Kind::text},
    {"sku", Kind::text},          {"price", Kind::real},     {"category_id", Kind::integer},
    {"image_url", Kind::text},    {"is_active", Kind::boolean}, {"barcode", Kind::text}, {"updated_at", Kind::text}};
const std::vector<Column> kInventoryColumns = {
    {"product_id", Kind::integer}, {"product_pid", Kind::text}, {"product_name", Kind::text}, {"sku", Kind::text},
    {"price", Kind::real},         {"category_id", Kind::integer}, {"quantity", Kind::integer},
    {"variant_id", Kind::optional_integer}};

void append_int(std::string& out, int64_t v) {
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, v);
  out.append(b, static_cast<size_t>(r.ptr - b));
}

std::string_view column_text(sqlite3_stmt* st, int c) {
  return {reinterpret_cast<const char*>(sqlite3_column_text(st, c)), static_cast<size_t>(sqlite3_column_bytes(st, c))};
}

// The colours get_products lists with their product: id, SKU, name and barcode by product.
const char* const kColoursSql =
    "SELECT pv.product_id, pv.id, COALESCE(pv.sku, ''), COALESCE(pv.name, ''), COALESCE(pv.barcode, '') "
    "FROM product_variants pv JOIN products p ON p.id = pv.product_id "
    "WHERE pv.is_active = 1 AND p.is_active = 1 AND ("
    "(pv.sku <> '' AND pv.sku IS NOT p.sku) OR (pv.name <> '' AND pv.name IS NOT p.name) OR "
    "(pv.barcode <> '' AND pv.barcode IS NOT p.barcode)) ORDER BY pv.product_id, pv.id";

// Each product's colours as the JSON array the answer carries.
std::unordered_map<int64_t, std::string> bare_colours(sqlite3_stmt* st) {
  std::unordered_map<int64_t, std::string> out;
  sqlite3_reset(st);
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string& list = out[sqlite3_column_int64(st, 0)];
    list.append(list.empty() ? "[{\"id\":" : ",{\"id\":");
    append_int(list, sqlite3_column_int64(st, 1));
    list.append(",\"sku\":");
    pos::json::append_string(list, column_text(st, 2));
    list.append(",\"name\":");
    pos::json::append_string(list, column_text(st, 3));
    list.append(",\"barcode\":");
    pos::json::append_string(list, column_text(st, 4));
    list.push_back('}');
  }
  for (auto& [id, list] : out) list.push_back(']');
  return out;
}

std::vector<std::string> column_keys(const std::vector<Column>& columns) {
  std::vector<std::string> keys;
  for (size_t c = 0; c < columns.size(); ++c) keys.push_back(std::string(c ? ",\"" : "{\"") + columns[c].key + "\":");
  return keys;
}

// The row's columns as its record's keys and values, without the closing brace.
void append_columns(std::string& out, sqlite3_stmt* raw, const std::vector<Column>& columns,
                    const std::vector<std::string>& keys) {
  for (size_t c = 0; c < columns.size(); ++c) {
    const int i = static_cast<int>(c);
    out.append(keys[c]);
    switch (columns[c].kind) {
      case Kind::integer: append_int(out, sqlite3_column_int64(raw, i)); break;
      case Kind::real: pos::json::append_double(out, sqlite3_column_double(raw, i)); break;
      case Kind::boolean: out.append(sqlite3_column_int64(raw, i) ? "true" : "false"); break;
      case Kind::optional_integer:
        if (sqlite3_column_type(raw, i) == SQLITE_NULL) out.append("null");
        else append_int(out, sqlite3_column_int64(raw, i));
        break;
      case Kind::text: pos::json::append_string(out, column_text(raw, i)); break;
    }
  }
}

// A bare answer made afresh each run, as an answer handed on, sized as the last one was; the
// first is checked against the command's answer, which it must be byte for byte.
class BareAnswer {
 public:
  explicit BareAnswer(pos::Outcome expected) : expected_(std::move(expected)) {}

  std::string& begin() {
    out_ = std::string();
    out_.reserve(last_ + last_ / 8);
    out_.push_back('[');
    return out_;
  }
  // False when the first differs from the command's.
  bool end() {
    out_.push_back(']');
    last_ = out_.size();
    benchmark::DoNotOptimize(out_.data());
    if (checked_) return true;
    checked_ = true;
    return expected_.ok && expected_.text == out_;
  }
  size_t bytes() const { return last_; }

 private:
  pos::Outcome expected_;
  std::string out_;
  size_t last_ = 0;
  bool checked_ = false;
};

void run_bare_json(benchmark::State& state, const char* sql, Binder bind, const std::vector<Column>& columns,
                   const char* command, const char* args, const char* colours_sql = nullptr) {
  auto& core = *fixture().core;
  BareAnswer answer(core.dispatcher().dispatch(command, nlohmann::json::parse(args)));
  auto g = core.db().lock();
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(g.conn(), sql, -1, &raw, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(g.conn()));
    return;
  }
  sqlite3_stmt* colours = nullptr;
  if (colours_sql && sqlite3_prepare_v2(g.conn(), colours_sql, -1, &colours, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(g.conn()));
    sqlite3_finalize(raw);
    return;
  }
  const std::vector<std::string> keys = column_keys(columns);
  for (auto _ : state) {
    sqlite3_reset(raw);
    if (bind) bind(raw);
    std::string& out = answer.begin();
    const auto listed = colours ? bare_colours(colours) : std::unordered_map<int64_t, std::string>();
    while (sqlite3_step(raw) == SQLITE_ROW) {
      if (out.size() > 1) out.push_back(',');
      append_columns(out, raw, columns, keys);
      if (auto it = listed.find(sqlite3_column_int64(raw, 0)); it != listed.end()) {
        out.append(",\"variants\":");
        out.append(it->second);
      }
      out.push_back('}');
    }
    if (!answer.end()) {
      state.SkipWithError("the bare JSON differs from the command's answer");
      break;
    }
  }
  sqlite3_finalize(raw);
  sqlite3_finalize(colours);
  state.counters["answer_bytes"] = static_cast<double>(answer.bytes());
}

#define PRODUCT_SELECT                                                                             \
  "SELECT id, pid, name, slug, sku, price, COALESCE(category_id, 0) AS category_id, image_url, " \
  "is_active, barcode, updated_at FROM products "
#define SEARCH_SQL                                                                                   \
  PRODUCT_SELECT "WHERE is_active = 1 AND (name" POS_LIKE("?1") "OR sku" POS_LIKE("?1") "OR barcode" POS_LIKE("?1") \
  "OR id IN (SELECT product_id FROM product_variants WHERE sku" POS_LIKE("?1") "OR name" POS_LIKE("?1")             \
  "OR barcode" POS_LIKE("?1") ")) ORDER BY name"
#define MOVEMENT_SQL                                                                               \
  "SELECT m.id, m.pid, m.product_id, p.name, m.movement_type, m.quantity_change, m.reason, "    \
  "m.created_at FROM stock_movements m JOIN products p ON p.id = m.product_id "                   \
  "ORDER BY m.created_at DESC, m.id DESC LIMIT ?1"

const char* const kInventorySql =
    "SELECT p.id, COALESCE(pv.pid, p.pid), COALESCE(NULLIF(pv.name, ''), p.name), "
    "COALESCE(NULLIF(pv.sku, ''), p.sku, ''), "
    "CASE WHEN pv.price IS NOT NULL AND pv.price > 0.0 THEN pv.price ELSE p.price END, "
    "COALESCE(p.category_id, 0), COALESCE(sl.quantity, pv.stock_quantity, 0), pv.id "
    "FROM products p "
    "LEFT JOIN product_variants pv ON pv.product_id = p.id AND pv.is_active = 1 "
    "LEFT JOIN stock_levels sl ON sl.variant_id = pv.id "
    "WHERE p.is_active = 1 AND (p.is_dropship = 0 OR p.is_dropship IS NULL) "
    "AND NOT (COALESCE(p.sku, '') LIKE 'FD-%' OR COALESCE(p.sku, '') LIKE 'PT-%' OR COALESCE(p.sku, '') LIKE 'TT-%') "
    "AND NOT (COALESCE(pv.sku, '') LIKE 'FD-%' OR COALESCE(pv.sku, '') LIKE 'PT-%' OR COALESCE(pv.sku, '') LIKE 'TT-%') "
    "ORDER BY p.name, pv.name";

// A search with no index: every active product's searched texts (name, SKU, barcode, its
// variants' SKUs, names and barcodes) folded as LIKE folds them, A to Z only, each closed by a
// NUL, in one text in the answer's order, beside each product's answer row. In texts of valid
// UTF-8 without a NUL, LIKE's match of a query is a match of its folded bytes; the answer is
// checked against the command's.
struct BareSearch {
  std::string texts;
  std::vector<size_t> ends;  // where each product's texts end
  std::vector<std::string> rows;
};

BareSearch bare_search_texts(sqlite3* db) {
  std::unordered_map<int64_t, std::string> variant_texts;
  bench::Bare variants(db, "SELECT product_id, sku, name, barcode FROM product_variants "
                          "WHERE typeof(product_id) = 'integer' ORDER BY product_id, id");
  while (variants.row()) {
    std::string& t = variant_texts[sqlite3_column_int64(variants.st, 0)];
    for (int c = 1; c <= 3; ++c) {
      if (sqlite3_column_type(variants.st, c) == SQLITE_NULL) continue;
      t.append(column_text(variants.st, c));
      t.push_back('\0');
    }
  }
  BareSearch out;
  const std::vector<std::string> keys = column_keys(kProductColumns);
  bench::Bare products(db, PRODUCT_SELECT "WHERE is_active = 1 ORDER BY name, id");
  while (products.row()) {
    for (int c : {2, 4, 9}) {
      if (sqlite3_column_type(products.st, c) == SQLITE_NULL) continue;
      out.texts.append(column_text(products.st, c));
      out.texts.push_back('\0');
    }
    if (auto it = variant_texts.find(sqlite3_column_int64(products.st, 0)); it != variant_texts.end()) {
      out.texts.append(it->second);
    }
    out.ends.push_back(out.texts.size());
    std::string row;
    append_columns(row, products.st, kProductColumns, keys);
    row.push_back('}');
    out.rows.push_back(std::move(row));
  }
  out.texts = pos::ascii_lower(out.texts);
  return out;
}

void run_bare_search(benchmark::State& state, const char* query) {
  auto& core = *fixture().core;
  BareAnswer answer(core.dispatcher().dispatch("search_products", nlohmann::json{{"query", query}}));
  BareSearch bare;
  {
    auto g = core.db().lock();
    bare = bare_search_texts(g.conn());
  }
  const std::string needle = pos::ascii_lower(query);
  for (auto _ : state) {
    std::string& out = answer.begin();
    // Each hit answers its product; the search goes on after that product's texts.
    for (size_t at = 0;;) {
      const void* hit = memmem(bare.texts.data() + at, bare.texts.size() - at, needle.data(), needle.size());
      if (!hit) break;
      const auto offset = static_cast<size_t>(static_cast<const char*>(hit) - bare.texts.data());
      const size_t i = static_cast<size_t>(std::upper_bound(bare.ends.begin(), bare.ends.end(), offset) - bare.ends.begin());
      if (out.size() > 1) out.push_back(',');
      out.append(bare.rows[i]);
      at = bare.ends[i];
    }
    if (!answer.end()) {
      state.SkipWithError("the bare search's answer differs from the command's");
      break;
    }
  }
  state.counters["answer_bytes"] = static_cast<double>(answer.bytes());
}

void reg(const std::string& name, std::function<void(benchmark::State&)> fn) {
  benchmark::RegisterBenchmark(name.c_str(), std::move(fn))->Unit(benchmark::kMillisecond);
}

// The command beside the bare search in memory; the bare statement, a full scan, beside them
// outside the table.
void reg_search(const std::string& label, const char* query) {
  const std::string args = nlohmann::json{{"query", query}}.dump();
  reg("search_products_" + label + "/command",
      [args](benchmark::State& s) { run_command(s, "search_products", args.c_str()); });
  reg("search_products_" + label + "/bare", [query](benchmark::State& s) { run_bare_search(s, query); });
  reg("search_products_" + label + "/bare_sql", [query](benchmark::State& s) {
    const std::string pattern = pos::db::contains_pattern(query);
    run_bare(s, SEARCH_SQL, [&pattern](sqlite3_stmt* st) { bind_text(st, pattern); });
  });
}

const bool registered = [] {
  reg("get_products/command", [](benchmark::State& s) { run_command(s, "get_products", "{}"); });
  reg("get_products/bare", [](benchmark::State& s) {
    run_bare_json(s, PRODUCT_SELECT "WHERE is_active = 1 ORDER BY name", nullptr, kProductColumns, "get_products", "{}",
                  kColoursSql);
  });
  reg_search("phrase", kCommonPhrase);
  reg_search("word", kCommonWord);
  reg_search("rare", kRareTerm);
  reg_search("colour", kColourTerm);
  reg("get_inventory/command", [](benchmark::State& s) { run_command(s, "get_inventory", "{}"); });
  reg("get_inventory/bare", [](benchmark::State& s) {
    run_bare_json(s, kInventorySql, nullptr, kInventoryColumns, "get_inventory", "{}");
  });
  reg("list_stock_movements_100/command", [](benchmark::State& s) { run_command(s, "list_stock_movements", "{}"); });
  reg("list_stock_movements_100/bare", [](benchmark::State& s) {
    run_bare(s, MOVEMENT_SQL, [](sqlite3_stmt* st) { sqlite3_bind_int64(st, 1, 100); });
  });
  reg("list_stock_movements_all/command", [](benchmark::State& s) {
    run_command(s, "list_stock_movements", R"({"limit":-1})");
  });
  reg("list_stock_movements_all/bare", [](benchmark::State& s) {
    run_bare(s, MOVEMENT_SQL, [](sqlite3_stmt* st) { sqlite3_bind_int64(st, 1, -1); });
  });
  return true;
}();

}  // namespace
