#include "catalog/search_index.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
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
// Trigrams, each hashed to one of 1024 values, of the ASCII-folded bytes of a product's
// searched texts. A LIKE match of a plain text holds each literal run of the pattern as bytes,
// folded as LIKE folds (A to Z only), so each of the run's trigrams is among the text's.

constexpr size_t kTrigramHashes = 1024;

struct TrigramSet {
  std::array<uint64_t, kTrigramHashes / 64> words{};

  // The trigrams of a folded text.
  void add(std::string_view folded) {
    uint32_t v = 0;  // the last three bytes, the first lowest
    for (size_t i = 0; i < folded.size(); ++i) {
      v = v >> 8 | static_cast<uint32_t>(static_cast<unsigned char>(folded[i])) << 16;
      if (i < 2) continue;
      const uint32_t hash = (v * 2654435761u) >> 22;
      words[hash / 64] |= uint64_t{1} << (hash % 64);
    }
  }
  void add_all() { words.fill(~uint64_t{0}); }

  template <class F>
  void each(F&& f) const {
    for (size_t w = 0; w < words.size(); ++w) {
      for (uint64_t m = words[w]; m; m &= m - 1) f(w * 64 + static_cast<size_t>(std::countr_zero(m)));
    }
  }
};

// For each trigram hash, a bit for each product (by its place in the answer's order) whose
// searched texts hold a trigram of that hash. A query's candidates are the products set in the
// slices of all its trigrams: a few slices of a bit a product, where a set for each product
// would have every product's read.
class TrigramSlices {
 public:
  explicit TrigramSlices(size_t rows) : rows_(rows), words_((rows + 63) / 64), bits_(kTrigramHashes * words_) {}
  size_t rows() const { return rows_; }

  void add(size_t row, const TrigramSet& s) {
    s.each([&](size_t hash) { bits_[hash * words_ + row / 64] |= uint64_t{1} << (row % 64); });
  }

  // Calls `f` with each candidate in order while it answers true; false when one did not.
  template <class F>
  bool each_candidate(const TrigramSet& need, F&& f) const {
    std::vector<const uint64_t*> slices;
    need.each([&](size_t hash) { slices.push_back(&bits_[hash * words_]); });
    for (size_t w = 0; w < words_; ++w) {
      uint64_t m = w + 1 < words_ || rows_ % 64 == 0 ? ~uint64_t{0} : (uint64_t{1} << (rows_ % 64)) - 1;
      for (const uint64_t* slice : slices) m &= slice[w];
      for (; m; m &= m - 1) {
        if (!f(w * 64 + static_cast<size_t>(std::countr_zero(m)))) return false;
      }
    }
    return true;
  }

 private:
  size_t rows_, words_;
  std::vector<uint64_t> bits_;  // the slices one after another
};

// ---------------------------------------------------------------------------------------------
// Searched texts: a product's name, SKU and barcode, then its variants' SKUs, names and
// barcodes, each as LIKE reads it (up to a NUL), folded and closed by a NUL; a NULL, which
// matches nothing, is left out. Folding changes no LIKE match. Where every text of a product
// is plain, LIKE's match of the query is the folded query's bytes anywhere in them: UTF-8 puts
// a match of UTF-8 at a character's start, and the closing NULs keep it inside one text.

constexpr int kSearchedColumns[3] = {2, 4, 9};         // of the product statement
constexpr int kVariantSearchedColumns[3] = {1, 2, 3};  // of the variant statement

// A searched value as LIKE reads it: its text, whatever its storage class, but for a BLOB
// where this SQLite lets no BLOB match; none for NULL.
std::optional<std::string_view> like_text(const Stmt& st, int col) {
  const int type = st.column_type(col);
  if (type == SQLITE_NULL) return std::nullopt;
  static const bool blobs_never_match = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0;
  if (type == SQLITE_BLOB && blobs_never_match) return std::nullopt;
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), col));
  const std::string_view text(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st.raw(), col)));
  return text.substr(0, text.find('\0'));
}

// Adds the text to the product's searched texts and trigrams; false when it is not plain.
bool add_searched(std::string_view text, std::string& searched, TrigramSet& trigrams) {
  const auto at = static_cast<std::ptrdiff_t>(searched.size());
  searched.append(text);
  std::transform(searched.begin() + at, searched.end(), searched.begin() + at,
                 [](char c) { return ascii_lower(c); });
  // Only plain text is compared by LIKE as its bytes say: anything else is a candidate always.
  const bool plain = plain_text(text);
  if (plain) trigrams.add(std::string_view(searched).substr(static_cast<size_t>(at)));
  else trigrams.add_all();
  searched.push_back('\0');
  return plain;
}

// ---------------------------------------------------------------------------------------------
// The query

struct Query {
  const char* pattern = nullptr;  // db::contains_pattern of the query
  // The trigrams every candidate has; none for a query whose characters LIKE may read otherwise
  // than their bytes. The query is escaped whole into the pattern, one literal run; LIKE ends
  // the pattern at a NUL.
  TrigramSet need;
  // The folded query, where LIKE's match is a byte match: plain text without a NUL.
  std::string folded;
  bool bytewise = false;
};

Query read_query(std::string_view query, const std::string& pattern) {
  Query q;
  q.pattern = pattern.c_str();
  const std::string_view run = query.substr(0, query.find('\0'));
  if (!plain_text(run)) return q;
  q.folded = ascii_lower(run);
  q.need.add(q.folded);
  q.bytewise = run.size() == query.size();
  if (!q.bytewise) q.folded.clear();
  return q;
}

// ---------------------------------------------------------------------------------------------
// The index

struct Row {
  uint32_t answer = 0, answer_size = 0;  // its answer row in `Snapshot::answers`
  uint32_t searched = 0, searched_size = 0;
  // Its answer row is written as the strict reads write it; a row they refuse is never
  // answered from here (the full scan fails with their text).
  bool readable = false;
  bool plain = true;  // every searched text plain
};

struct Snapshot {
  Snapshot(const CatalogState& s, size_t rows) : state(s), trigrams(rows) {}
  CatalogState state;
  // By the answer's order, the texts too: the rows a query finds often sort together.
  TrigramSlices trigrams;
  std::vector<Row> rows;
  std::string answers;
  std::string searched;
};

bool matches(const Row& r, std::string_view searched, const Query& q) {
  if (r.plain && q.bytewise) return q.folded.empty() ? !searched.empty() : searched.find(q.folded) != searched.npos;
  // Decided by LIKE itself, text by text.
  for (size_t at = 0; at < searched.size(); at = searched.find('\0', at) + 1) {
    if (sqlite3_strlike(q.pattern, searched.data() + at, db::kLikeEscape) == 0) return true;
  }
  return false;
}

// Each product's variants' searched texts, active or not, as LIKE reads them, each closed by a
// NUL; read before the products, which take them in.
using VariantTexts = ProductSpans;

std::optional<VariantTexts> read_variant_texts(sqlite3* db) {
  auto st = Stmt::prepare(db,
      "SELECT product_id, sku, name, barcode FROM product_variants WHERE typeof(product_id) = 'integer' "
      "ORDER BY product_id, id");
  if (!st) return std::nullopt;
  VariantTexts out;
  for (;;) {
    auto row = st->step();
    if (!row) return std::nullopt;
    if (!*row) return out;
    const int64_t product_id = sqlite3_column_int64(st->raw(), 0);
    if (out.spans.empty() || out.spans.back().product_id != product_id) {
      const auto at = static_cast<uint32_t>(out.text.size());
      out.spans.push_back({product_id, at, at});
    }
    for (int col : kVariantSearchedColumns) {
      const auto text = like_text(*st, col);
      if (!text) continue;
      out.text.append(*text);
      out.text.push_back('\0');
    }
    out.spans.back().end = static_cast<uint32_t>(out.text.size());
  }
}

// The current product row into the index, at its end.
void add_product(const Stmt& st, const VariantTexts& variants, Snapshot& s) {
  Row r;
  r.answer = static_cast<uint32_t>(s.answers.size());
  r.readable = put_product(st, s.answers).ok();
  if (!r.readable) s.answers.resize(r.answer);
  r.answer_size = static_cast<uint32_t>(s.answers.size()) - r.answer;
  r.searched = static_cast<uint32_t>(s.searched.size());
  TrigramSet trigrams;
  for (int col : kSearchedColumns) {
    if (const auto text = like_text(st, col)) r.plain &= add_searched(*text, s.searched, trigrams);
  }
  const std::string_view theirs = variants.of(sqlite3_column_int64(st.raw(), 0));
  for (size_t at = 0; at < theirs.size();) {
    const size_t end = theirs.find('\0', at);
    r.plain &= add_searched(theirs.substr(at, end - at), s.searched, trigrams);
    at = end + 1;
  }
  r.searched_size = static_cast<uint32_t>(s.searched.size()) - r.searched;
  s.trigrams.add(s.rows.size(), trigrams);
  s.rows.push_back(r);
}

// Every active product (is_active = 1, as the full scan asks), in the full scan's order.
bool read_products(sqlite3* db, const VariantTexts& variants, Snapshot& s) {
  auto st = Stmt::prepare(db,
      "SELECT id, pid, name, slug, sku, price, COALESCE(category_id, 0) AS category_id, image_url, is_active, "
      "barcode, updated_at FROM products WHERE is_active = 1 ORDER BY name, id");
  if (!st) return false;
  for (;;) {
    auto row = st->step();
    if (!row) return false;
    if (!*row) return s.rows.size() == s.trigrams.rows();
    if (s.rows.size() == s.trigrams.rows()) return false;
    add_product(*st, variants, s);
  }
}

std::optional<size_t> count_products(sqlite3* db) {
  auto st = db::first_row(db, "SELECT COUNT(*) FROM products WHERE is_active = 1");
  if (!st) return std::nullopt;
  return static_cast<size_t>(sqlite3_column_int64(st->raw(), 0));
}

// Read in one snapshot together with the state it stands for.
std::shared_ptr<Snapshot> build(sqlite3* db) {
  auto snapshot = db::ReadSnapshot::begin(db);
  if (!snapshot) return nullptr;
  const auto state = read_state(db);
  if (!state) return nullptr;
  const auto variants = read_variant_texts(db);
  if (!variants) return nullptr;
  const auto products = count_products(db);
  if (!products) return nullptr;
  auto out = std::make_shared<Snapshot>(*state, *products);
  if (!read_products(db, *variants, *out)) return nullptr;
  return out;
}

std::optional<json::Raw> answer(const Snapshot& s, const Query& q, SizeHint* hint) {
  std::string out;
  if (hint) out.reserve(hint->get() + hint->get() / 8);
  out.push_back('[');
  const bool whole = s.trigrams.each_candidate(q.need, [&](size_t i) {
    const Row& r = s.rows[i];
    if (!matches(r, std::string_view(s.searched).substr(r.searched, r.searched_size), q)) return true;
    if (!r.readable) return false;
    if (out.size() > 1) out.push_back(',');
    out.append(s.answers, r.answer, r.answer_size);
    return true;
  });
  if (!whole) return std::nullopt;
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

// The index standing for the catalog's state `now`, built here on the second search of that
// state; none where the full scan answers.
std::shared_ptr<const Snapshot> index_for(Index& index, sqlite3* reader, const CatalogState& now) {
  {
    std::lock_guard<std::mutex> l(index.mu);
    if (index.current && index.current->state == now) return index.current;
    if (index.behind != now) {
      // The first search on a changed catalog: the full scan answers, nothing is built yet.
      index.behind = now;
      return nullptr;
    }
  }
  // One build at a time; a search meanwhile takes the full scan.
  std::unique_lock<std::mutex> building(index.building, std::try_to_lock);
  if (!building.owns_lock()) return nullptr;
  {
    std::lock_guard<std::mutex> l(index.mu);
    if (index.current && index.current->state == now) return index.current;  // built meanwhile
  }
  auto built = build(reader);
  if (!built) return nullptr;
  std::lock_guard<std::mutex> l(index.mu);
  index.current = built;
  index.behind.reset();
  return built;
}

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
  const auto snapshot = index_for(state.derived<Index>(), reader, *now);
  if (!snapshot) return std::nullopt;
  return answer(*snapshot, read_query(query, pattern), hint);
}

}  // namespace pos::catalog
