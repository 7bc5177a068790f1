#include "catalog/search_index.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numeric>
#include <span>
#include <vector>

#include "db/like.hpp"
#include "db/sqlite.hpp"

namespace pos::catalog {

using db::Stmt;

namespace {

// ---------------------------------------------------------------------------------------------
// The change count

#define BUMP " BEGIN UPDATE catalog_version SET generation = generation + 1 WHERE id = 1; END;"

// Counted: whatever changes a product's answer row or whether it matches. A pull that writes
// every product again with the same values counts nothing, and a sale touches neither table.
const char* const kObjects =
    "CREATE TABLE catalog_version (id INTEGER PRIMARY KEY, epoch INTEGER NOT NULL, generation INTEGER NOT NULL);"
    "INSERT INTO catalog_version (id, epoch, generation) VALUES (1, random(), 0);"
    "CREATE TRIGGER catalog_version_insert AFTER INSERT ON products" BUMP
    "CREATE TRIGGER catalog_version_delete AFTER DELETE ON products" BUMP
    "CREATE TRIGGER catalog_version_update AFTER UPDATE ON products WHEN old.id IS NOT new.id OR "
    "old.pid IS NOT new.pid OR old.name IS NOT new.name OR old.slug IS NOT new.slug OR old.sku IS NOT new.sku OR "
    "old.price IS NOT new.price OR old.category_id IS NOT new.category_id OR old.image_url IS NOT new.image_url OR "
    "old.is_active IS NOT new.is_active OR old.barcode IS NOT new.barcode OR old.updated_at IS NOT new.updated_at" BUMP
    "CREATE TRIGGER catalog_version_variant_insert AFTER INSERT ON product_variants" BUMP
    "CREATE TRIGGER catalog_version_variant_delete AFTER DELETE ON product_variants" BUMP
    "CREATE TRIGGER catalog_version_variant_codes AFTER UPDATE OF product_id, sku, name, barcode ON product_variants "
    "WHEN old.product_id IS NOT new.product_id OR old.sku IS NOT new.sku OR old.name IS NOT new.name OR "
    "old.barcode IS NOT new.barcode" BUMP;

#undef BUMP

const char* const kTriggers[] = {"catalog_version_insert",         "catalog_version_delete",
                                 "catalog_version_update",         "catalog_version_variant_insert",
                                 "catalog_version_variant_delete", "catalog_version_variant_codes"};
// Made by earlier versions; one left behind would count beside its successor.
const char* const kRetiredTriggers[] = {"catalog_version_variant_update"};

std::string trigger_names() {
  std::string names;
  for (const char* t : kTriggers) names += std::string(names.empty() ? "'" : ", '") + t + "'";
  return names;
}

// One state of the catalog: the epoch tells apart counts made afresh.
struct CatalogState {
  int64_t epoch = 0;
  int64_t generation = 0;
  bool operator==(const CatalogState&) const = default;
};

// None while the count or any of its triggers is missing: then no count stands for the catalog.
std::optional<CatalogState> read_state(sqlite3* db) {
  static const std::string sql =
      "SELECT epoch, generation, (SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (" +
      trigger_names() + ")) FROM catalog_version WHERE id = 1";
  auto st = Stmt::prepare(db, sql);
  if (!st) return std::nullopt;
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  auto epoch = st->i64(0);
  auto generation = st->i64(1);
  auto triggers = st->i64(2);
  if (!epoch || !generation || !triggers || *triggers != static_cast<int64_t>(std::size(kTriggers))) {
    return std::nullopt;
  }
  return CatalogState{*epoch, *generation};
}

// ---------------------------------------------------------------------------------------------
// Texts, each kept as a varint (0 for NULL, else its length plus one, shifted, with a bit for
// a text that JSON escapes), its bytes and a closing NUL, so that sqlite3_strlike reads it as
// LIKE reads the value.

struct Text {
  const char* p = nullptr;  // null for NULL
  size_t n = 0;
  bool escaped = false;  // holds what JSON escapes (kept for the answer's texts only)
  std::string_view view() const { return {p, n}; }
};

void put_entry(std::string& arena, const Text& t) {
  uint64_t v = t.p ? (t.n + 1) << 1 | (t.escaped ? 1 : 0) : 0;
  do {
    arena.push_back(static_cast<char>((v & 0x7f) | (v > 0x7f ? 0x80 : 0)));
    v >>= 7;
  } while (v);
  if (!t.p) return;
  arena.append(t.p, t.n);
  arena.push_back('\0');
}

Text next_entry(const char*& at) {
  uint64_t v = static_cast<unsigned char>(*at++);
  if (v & 0x80) {
    v &= 0x7f;
    for (int shift = 7;; shift += 7) {
      const auto b = static_cast<unsigned char>(*at++);
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) break;
    }
  }
  if (v == 0) return {};
  Text t{at, static_cast<size_t>((v >> 1) - 1), (v & 1) != 0};
  at += t.n + 1;
  return t;
}

// The seven text columns of a product row as kept, by their place in the statement.
constexpr int kTextColumns[7] = {1, 2, 3, 4, 7, 9, 10};
// Which of the seven the search matches: name, SKU and barcode.
constexpr bool kSearched[7] = {false, true, false, true, false, true, false};

// ---------------------------------------------------------------------------------------------
// Signatures: 256 bits, one for each trigram hash of the ASCII-folded bytes of a product's
// searched texts. A LIKE match of a plain text holds each literal run of the pattern as bytes,
// folded as LIKE folds (A to Z only), so each of the run's trigrams is among the text's.

using Signature = std::array<uint64_t, 4>;

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void add_trigrams(Signature& s, std::string_view run) {
  for (size_t i = 0; i + 3 <= run.size(); ++i) {
    const uint32_t v = static_cast<unsigned char>(fold(run[i])) | static_cast<unsigned char>(fold(run[i + 1])) << 8 |
                       static_cast<uint32_t>(static_cast<unsigned char>(fold(run[i + 2]))) << 16;
    const uint32_t bit = (v * 2654435761u) >> 24;
    s[bit >> 6] |= uint64_t{1} << (bit & 63);
  }
}

// The bits every candidate has; none for a query whose characters LIKE may read otherwise
// than their bytes. The query is escaped whole into the pattern, one literal run; LIKE ends
// the pattern at a NUL.
Signature query_signature(std::string_view query) {
  Signature s{};
  query = query.substr(0, query.find('\0'));
  if (plain_text(query)) add_trigrams(s, query);
  return s;
}

bool holds(const Signature& have, const Signature& need) {
  uint64_t missing = 0;
  for (size_t k = 0; k < need.size(); ++k) missing |= need[k] & ~have[k];
  return missing == 0;
}

// ---------------------------------------------------------------------------------------------
// The index

struct Row {
  int64_t id = 0;
  int64_t category_id = 0;
  double price = 0;
  uint32_t texts = 0;          // where its entries begin: the seven columns, then its variants'
  uint32_t variant_texts = 0;  // entries after the seven: each variant's SKU, name and barcode
  bool is_active = false;
  // Its answer row is read as the strict reads take it; a row that is not is never answered
  // from here (the full scan fails with their text).
  bool readable = false;
};

struct Snapshot {
  CatalogState state;
  // By the answer's order, the texts too: the rows a query finds often sort together.
  std::vector<Signature> signatures;
  std::vector<Row> rows;
  std::string texts;
};

void put_string(std::string& out, const Text& t) {
  if (t.escaped) {
    json::append_string(out, t.view());
    return;
  }
  out.push_back('"');
  out.append(t.p, t.n);
  out.push_back('"');
}

void render(const Row& r, const char* at, std::string& out) {
  Text t[7];
  for (auto& e : t) e = next_entry(at);
  out.append(kProductKeys[0]);
  append_i64(out, r.id);
  for (int k = 0; k < 4; ++k) {
    out.append(kProductKeys[1 + k]);
    put_string(out, t[k]);
  }
  out.append(kProductKeys[5]);
  if (std::isfinite(r.price)) json::append_double(out, r.price);
  else out.append("null");
  out.append(kProductKeys[6]);
  append_i64(out, r.category_id);
  out.append(kProductKeys[7]);
  put_string(out, t[4]);
  out.append(kProductKeys[8]);
  out.append(r.is_active ? "true" : "false");
  out.append(kProductKeys[9]);
  put_string(out, t[5]);
  out.append(kProductKeys[10]);
  put_string(out, t[6]);
  out.push_back('}');
}

bool matches(const Row& r, const char* at, const char* pattern) {
  auto like = [pattern](const Text& t) { return t.p && sqlite3_strlike(pattern, t.p, db::kLikeEscape) == 0; };
  for (int k = 0; k < 7; ++k) {
    const Text t = next_entry(at);
    if (kSearched[k] && like(t)) return true;
  }
  for (uint32_t v = 0; v < r.variant_texts; ++v) {
    if (like(next_entry(at))) return true;
  }
  return false;
}

// A searched value as LIKE reads it: its text, whatever its storage class, but for a BLOB
// where this SQLite lets no BLOB match.
Text like_text(const Stmt& st, int col) {
  const int type = st.column_type(col);
  if (type == SQLITE_NULL) return {};
  static const bool blobs_never_match = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0;
  if (type == SQLITE_BLOB && blobs_never_match) return {};
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), col));
  return {p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st.raw(), col))};
}

void sign(Signature& s, const Text& t) {
  if (!t.p) return;
  // Only plain text is compared by LIKE as its bytes say: anything else is a candidate always.
  if (!plain_text(t.view())) s.fill(~uint64_t{0});
  else add_trigrams(s, t.view());
}

// Every active product (is_active = 1, as the full scan asks), read in one snapshot together
// with the state it stands for.
std::shared_ptr<Snapshot> build(sqlite3* db) {
  auto snapshot = db::ReadSnapshot::begin(db);
  if (!snapshot) return nullptr;
  auto state = read_state(db);
  if (!state) return nullptr;
  // As read: each row's seven entries, then its variants' (after all rows), by id.
  struct Read {
    Row row;
    Signature signature{};
    uint32_t size = 0;  // of its seven entries
    uint32_t variants = 0, variants_size = 0;
  };
  std::vector<Read> rows;
  std::string texts;
  {
    auto st = Stmt::prepare(db,
        "SELECT id, pid, name, slug, sku, price, COALESCE(category_id, 0) AS category_id, image_url, is_active, "
        "barcode, updated_at FROM products WHERE is_active = 1 ORDER BY id");
    if (!st) return nullptr;
    std::string strict, again;
    for (;;) {
      auto row = st->step();
      if (!row) return nullptr;
      if (!*row) break;
      Read m;
      Row& r = m.row;
      r.id = sqlite3_column_int64(st->raw(), 0);
      r.texts = static_cast<uint32_t>(texts.size());
      strict.clear();
      r.readable = put_product(*st, strict).ok();
      for (int k = 0; k < 7; ++k) {
        const int col = kTextColumns[k];
        Text t;
        if (r.readable) {
          t = {reinterpret_cast<const char*>(sqlite3_column_text(st->raw(), col)),
               static_cast<size_t>(sqlite3_column_bytes(st->raw(), col))};
          t.escaped = !json_plain(t.view());
        } else if (kSearched[k]) {
          t = like_text(*st, col);
        }
        put_entry(texts, t);
        if (kSearched[k]) sign(m.signature, t);
      }
      m.size = static_cast<uint32_t>(texts.size()) - r.texts;
      if (r.readable) {
        r.price = sqlite3_column_double(st->raw(), 5);
        r.category_id = sqlite3_column_int64(st->raw(), 6);
        r.is_active = sqlite3_column_int64(st->raw(), 8) != 0;
        // What is answered from here is what the strict reads write, byte for byte.
        again.clear();
        render(r, texts.data() + r.texts, again);
        r.readable = again == strict;
      }
      rows.push_back(m);
    }
  }
  {
    // In product order, so that each product's variants lie together.
    auto st = Stmt::prepare(db,
        "SELECT product_id, sku, name, barcode FROM product_variants WHERE typeof(product_id) = 'integer' "
        "ORDER BY product_id, id");
    if (!st) return nullptr;
    size_t p = 0;
    for (;;) {
      auto row = st->step();
      if (!row) return nullptr;
      if (!*row) break;
      const int64_t product_id = sqlite3_column_int64(st->raw(), 0);
      while (p < rows.size() && rows[p].row.id < product_id) ++p;
      if (p == rows.size()) break;
      Read& m = rows[p];
      if (m.row.id != product_id) continue;
      const auto at = static_cast<uint32_t>(texts.size());
      if (m.row.variant_texts == 0) m.variants = at;
      for (int col = 1; col <= 3; ++col) {
        const Text t = like_text(*st, col);
        put_entry(texts, t);
        sign(m.signature, t);
        ++m.row.variant_texts;
      }
      m.variants_size += static_cast<uint32_t>(texts.size()) - at;
    }
  }

  // The answer's order: names in byte order, equal names by id, as the full scan sorts its rows.
  // Rows never answered from here go last.
  std::vector<std::string_view> names(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const char* at = texts.data() + rows[i].row.texts;
    next_entry(at);
    names[i] = next_entry(at).view();
  }
  std::vector<uint32_t> order(rows.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const bool x = rows[a].row.readable, y = rows[b].row.readable;
    if (x != y) return x;
    return x && names[a] < names[b];
  });
  auto out = std::make_shared<Snapshot>();
  out->state = *state;
  out->rows.reserve(rows.size());
  out->signatures.reserve(rows.size());
  out->texts.reserve(texts.size());
  for (uint32_t i : order) {
    const Read& m = rows[i];
    Row r = m.row;
    r.texts = static_cast<uint32_t>(out->texts.size());
    out->texts.append(texts, m.row.texts, m.size);
    out->texts.append(texts, m.variants, m.variants_size);
    out->rows.push_back(r);
    out->signatures.push_back(m.signature);
  }
  return out;
}

std::optional<json::Raw> answer(const Snapshot& s, std::string_view query, const std::string& pattern, SizeHint* hint) {
  const Signature need = query_signature(query);
  std::string out;
  if (hint) out.reserve(hint->get() + hint->get() / 8);
  out.push_back('[');
  for (size_t i = 0; i < s.rows.size(); ++i) {
    if (!holds(s.signatures[i], need)) continue;
    const Row& r = s.rows[i];
    if (!matches(r, s.texts.data() + r.texts, pattern.c_str())) continue;
    if (!r.readable) return std::nullopt;
    if (out.size() > 1) out.push_back(',');
    render(r, s.texts.data() + r.texts, out);
  }
  out.push_back(']');
  if (hint) hint->update(out.size());
  return json::Raw{std::move(out)};
}

// Kept for each database state (DbState::derived).
struct Index {
  std::mutex mu;  // guards the two below
  std::shared_ptr<const Snapshot> current;
  std::optional<CatalogState> behind;  // the state a search last found the index behind
  std::mutex building;
};

}  // namespace

void ensure_product_search(sqlite3* db) {
  if (read_state(db)) return;
  // A trigger naming a column the table lacks would fail every write to the table.
  for (const char* probe : {"SELECT id, pid, name, slug, sku, price, category_id, image_url, is_active, barcode, "
                            "updated_at FROM products LIMIT 0",
                            "SELECT product_id, sku, name, barcode FROM product_variants LIMIT 0"}) {
    if (!Stmt::prepare(db, probe)) return;
  }
  auto tx = db::Transaction::begin(db);
  if (!tx) return;
  for (const auto& names : {std::span<const char* const>(kTriggers), std::span<const char* const>(kRetiredTriggers)}) {
    for (const char* name : names) {
      if (!db::exec(db, std::string("DROP TRIGGER IF EXISTS ") + name)) return;
    }
  }
  if (!db::exec(db, "DROP TABLE IF EXISTS catalog_version")) return;
  if (!db::exec_batch(db, kObjects)) return;
  (void)tx->commit();
}

std::optional<json::Raw> search_indexed(DbState& state, sqlite3* reader, std::string_view query,
                                        const std::string& pattern, SizeHint* hint) {
  if (pattern.size() > static_cast<size_t>(sqlite3_limit(reader, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1))) {
    return std::nullopt;
  }
  const auto now = read_state(reader);
  if (!now) return std::nullopt;
  Index& index = state.derived<Index>();
  std::shared_ptr<const Snapshot> snapshot;
  {
    std::lock_guard<std::mutex> l(index.mu);
    if (index.current && index.current->state == *now) {
      snapshot = index.current;
    } else if (index.behind != now) {
      // The first search on a changed catalog: the full scan answers, nothing is built yet.
      index.behind = now;
      return std::nullopt;
    }
  }
  if (!snapshot) {
    // One build at a time; a search meanwhile takes the full scan.
    std::unique_lock<std::mutex> building(index.building, std::try_to_lock);
    if (!building.owns_lock()) return std::nullopt;
    {
      std::lock_guard<std::mutex> l(index.mu);
      if (index.current && index.current->state == *now) snapshot = index.current;  // built meanwhile
    }
    if (!snapshot) {
      auto built = build(reader);
      if (!built) return std::nullopt;
      std::lock_guard<std::mutex> l(index.mu);
      index.current = built;
      index.behind.reset();
      snapshot = std::move(built);
    }
  }
  return answer(*snapshot, query, pattern, hint);
}

}  // namespace pos::catalog
