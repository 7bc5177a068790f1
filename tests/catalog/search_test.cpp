// The catalog's long reads answer byte for byte what they answered when every row was read
// into its record and written: the product list and the inventory written straight from the
// rows, and the product search from its in-memory index, on fixtures with the cases that
// differ (equal names, letter case, accents, LIKE's wildcards and quotes in the query, matches
// by SKU, name, barcode or variant, words hundreds of products share, inactive and removed
// products, unreadable rows), and while the index is behind the catalog or missing its
// triggers.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core.hpp"
#include "catalog/countable.hpp"
#include "catalog/rows.hpp"
#include "catalog_fixture.hpp"
#include "db/like.hpp"
#include "db/record_rows.hpp"
#include "db/state.hpp"

namespace pos::test {
namespace {

using nlohmann::json;

// The former answers: each row read by its record's reader and written by its record's writer.
template <class R, class Read>
std::string former(sqlite3* db, const std::string& sql, Read read, const std::string& pattern = "") {
  auto st = db::Stmt::prepare(db, sql);
  if (!st) return "error: " + st.error();
  if (!pattern.empty()) st->bind(1, pattern);
  auto r = catalog::stream_rows<R>(*st, read);
  return r ? r->text : "error: " + r.error();
}

#define PRODUCT_COLUMNS                                                                            \
  "SELECT id, pid, name, slug, sku, price, COALESCE(category_id, 0) AS category_id, image_url, " \
  "is_active, barcode, updated_at FROM products "

std::string former_search(sqlite3* db, const std::string& query) {
  return former<Product>(db, PRODUCT_COLUMNS
      "WHERE is_active = 1 AND (name" POS_LIKE("?1") "OR sku" POS_LIKE("?1") "OR barcode" POS_LIKE("?1") "OR id IN "
      "(SELECT product_id FROM product_variants WHERE sku" POS_LIKE("?1") "OR name" POS_LIKE("?1")
      "OR barcode" POS_LIKE("?1") ")) ORDER BY name",
      db::read_fields<Product>, db::contains_pattern(query));
}

std::string answer(TestCore& t, const std::string& command, const json& args = json::object()) {
  Outcome o = t.call(command, args.dump());
  return o.ok ? o.text : "error: " + o.text;
}

std::string search(TestCore& t, const std::string& query) { return answer(t, "search_products", {{"query", query}}); }

// Counts the full scans of the search run on the core's readers (the former answers are read
// on the writer).
class ScanCount {
 public:
  explicit ScanCount(TestCore& t) : t_(t) {
    for (sqlite3* c : readers()) sqlite3_trace_v2(c, SQLITE_TRACE_STMT, seen, &n_);
  }
  ~ScanCount() {
    for (sqlite3* c : readers()) sqlite3_trace_v2(c, 0, nullptr, nullptr);
  }
  int take() { return std::exchange(n_, 0); }

 private:
  static int seen(unsigned, void* n, void*, void* sql) {
    if (std::string(static_cast<const char*>(sql)).find("WHERE is_active = 1 AND (name LIKE ?1") != std::string::npos) {
      ++*static_cast<int*>(n);
    }
    return 0;
  }
  std::vector<sqlite3*> readers() {
    auto all = t_.core().db().connections();
    return {all.begin() + 1, all.end()};
  }
  TestCore& t_;
  int n_ = 0;
};

// Readable rows: every one of them can be answered.
constexpr const char* kCatalog = R"SQL(
INSERT INTO products (id, pid, name, slug, sku, price, category_id, image_url, is_active, barcode, updated_at) VALUES
  (1, 'p1', 'iPhone 15 tok', 'iphone-15-tok', 'TOK-15', 4990, 3, 'https://img/1.jpg', 1, '5991234567890', '2026-01-02'),
  (2, 'p2', 'Árvíztűrő kábel', 'kabel', 'KAB-2', 1490.5, NULL, '', 1, '', ''),
  (3, 'p3', 'árvíztűrő tükörfúrógép', 's3', 'TFG', 0, 2, '', 1, '5990001', ''),
  (4, 'p4', 'ŐSZI Fűtő', 's4', 'FŰT-Ő', 12.25, 1, '', 1, '', ''),
  (5, 'p5', '50% akció', 's5', 'AKC_50', 1e21, 1, '', 1, '', ''),
  (6, 'p6', 'Töltő "gyors" \ USB_C', 's6', 'TLT', 0.1, 1, '', 1, '', ''),
  (30, 'p30', 'Tok', 's30', 'T-30', 1, 1, '', 1, '', ''),
  (7, 'p7', 'Tok', 's7', 'T-7', 1, 1, '', 1, '', ''),
  (12, 'p12', 'Tok', 's12', 'T-12', 1, 1, '', 1, '', ''),
  (8, 'p8', 'tok', 's8', 'T-8', 1, 1, '', 1, '', ''),
  (9, 'p9', 'Régi telefon', 's9', 'RGT', 1, 1, '', 0, '', ''),
  (10, 'p10', 'Kijelzővédő', 's10', 'KJV', 1, 1, '', 2, '', ''),
  (11, 'p11', 'Fólia', 's11', 'FOL', 1, 1, '', NULL, '', ''),
  (13, 'p13', 'O''Reilly könyv', 's13', 'it''s', 3, 1, '', 1, '', ''),
  (14, 'p14', 'Tab' || char(9) || 'név' || char(10) || 'sor', 's14', 'TAB', 123456789012.5, 1, '', 1, '', ''),
  (15, 'p15', 'őszi tok', 's15', 'ŐSZ', 1, 1, '', 1, 'ŐSZI-TOK', ''),
  (16, 'p16', 'Eltűnt', 's16', 'GONE', 1, 1, '', 1, '', '');
INSERT INTO product_variants (id, pid, product_id, sku, name, price, is_active) VALUES
  (100, 'v100', 6, 'USB_C', 'Fehér', 1, 1),
  (101, 'v101', 6, 'USB-A', 'Fekete', 1, 1),
  (102, 'v102', 1, 'TOK-15-KÉK', 'Kék', 1, 0),
  (103, 'v103', 9, 'RGI', 'Régi', 1, 1),
  (104, 'v104', 999, 'ÁRVA', 'Árva', 1, 1),
  (105, 'v105', 'hét', 'HÉT', 'Hét', 1, 1),
  (106, 'v106', 3, NULL, NULL, 1, 1),
  (107, 'v107', 2, 'KAB-2-50%', 'Ötven %', 1, 1),
  (108, 'v108', 16, 'GONE-1', 'Maradt', 1, 1),
  (109, 'v109', 30, 'ŰRSZ', 'Űr', 1, 1);
UPDATE product_variants SET barcode = '5990109000001' WHERE id = 109;
UPDATE product_variants SET barcode = NULL WHERE id = 106;
DELETE FROM products WHERE id = 16;
)SQL";

// Rows the index cannot stand for as plain text, and rows the strict reads refuse.
constexpr const char* kOddCatalog = R"SQL(
INSERT INTO products (id, pid, name, slug, sku, price, category_id, image_url, is_active, barcode, updated_at) VALUES
  (1, 'p1', 'al' || char(0) || 'ma', 's1', 'A-1', 1, 1, '', 1, '', ''),
  (2, 'p2', 'Körte', 's2', 'K-' || char(65534), 1, 1, '', 1, '', ''),
  (3, 'p3', 'Szilva', 's3', 'SZ-3', 1, 1, '', 1, x'4b4c', ''),
  (4, 'p4', 'Barack', 's4', NULL, 1, 1, '', 1, '', ''),
  (5, 'p5', 'Meggy' || x'ff', 's5', 'M-5', 1, 1, '', 1, '', ''),
  (6, 'p6', 'Dinnye', 's6', 'D-6', 1, 1, '', 1, '', ''),
  (7, 'p7', 'Birs', 's7', NULL, 1, 1, '', 0, '', '');
INSERT INTO product_variants (id, pid, product_id, sku, name, price, is_active) VALUES
  (100, 'v100', 6, x'616263', 'Sárga' || x'c3', 1, 1),
  (101, 'v101', 6, 'D-6-' || char(65535), 'Zöld', 1, 1);
)SQL";

// The queries: the cases by hand, then pieces of the catalog's own texts in both cases and
// with wildcards in them.
std::vector<std::string> queries() {
  std::vector<std::string> q = {
      "", "%", "_", "__", "%%", "t", "tok", "TOK", "Tok", "iphone", "IPHONE 15", "árvíz", "Árvíz", "ÁRVÍZ",
      "tűrő", "TŰRŐ", "ŐSZI", "őszi", "Ősz", "fűt", "FŰT", "ű", "Ű", "0%a", "50%", "%akció", "B_C", "USB_",
      "S_-", "_SB", "K_B", "\"gyors\"", "\\", "\" \\ U", "O'Reilly", "'s", "it's", "5991", "599%1", "KÉK",
      "kék", "régi", "RGI", "ÁRVA", "árva", "HÉT", "Hét", "GONE", "Maradt", "Ötven %", "n %", "50-", "%%%",
      "a_c", "tok ", " tok", "\t", "Tab\tn", "\n", "al", "ma", "alma", std::string("al\0x", 4), "K-",
      "\xef\xbf\xbd", "abc", "ab", "KL", "kl", "Sárga", "Meggy", "D-6", "Zöld", "Barack", "Birs",
  };
  const char* texts[] = {"iPhone 15 tok", "Árvíztűrő kábel", "TOK-15-KÉK", "5991234567890", "5990109000001",
                         "Töltő \"gyors\" \\ USB_C",
                         "ŐSZI-TOK", "KAB-2-50%", "O'Reilly könyv", "Ötven %"};
  for (std::string text : texts) {
    for (size_t from = 0; from < text.size(); ++from) {
      for (size_t n = 1; n <= 5 && from + n <= text.size(); ++n) {
        std::string piece = text.substr(from, n);
        // The pages send JSON, which holds no broken UTF-8.
        if (!catalog::plain_text(piece)) continue;
        q.push_back(piece);
        std::string upper = piece, lower = piece;
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        q.push_back(upper);
        q.push_back(lower);
        if (n >= 3) {
          for (std::string wild : {piece.substr(0, 1) + "_" + piece.substr(2), piece.substr(0, 1) + "%" + piece.substr(1)}) {
            if (catalog::plain_text(wild)) q.push_back(wild);
          }
        }
      }
    }
  }
  return q;
}

class ProductSearch : public CatalogTest {
 protected:
  // Every query answered as the former full scan answers it; `indexed` asks that none of them
  // needed the scan.
  void expect_former_answers(TestCore& core, bool indexed) {
    ScanCount scans(core);
    std::set<std::string> asked;
    for (const std::string& q : queries()) {
      if (!asked.insert(q).second) continue;
      EXPECT_EQ(search(core, q), former_search(core.conn(), q)) << "query: " << json(q).dump();
    }
    if (indexed) {
      EXPECT_EQ(scans.take(), 0);
    }
  }

  // The first search on a changed catalog scans, the second builds the index.
  void build_index(TestCore& core) {
    ScanCount scans(core);
    for (int i = 0; i < 3; ++i) search(core, "tok");
    EXPECT_EQ(scans.take(), 1);
  }
};

TEST_F(ProductSearch, AnswersAsTheFullScanDid) {
  t.sql(kCatalog);
  build_index(t);
  expect_former_answers(t, true);
  // Equal names come in row order, and the rows are there to compare at all.
  EXPECT_EQ(pluck(t.ok("search_products", R"({"query":"tok"})"), "id"), "7,12,30,1,8,15");
  EXPECT_EQ(pluck(t.ok("search_products", R"({"query":"b_c"})"), "id"), "6");
}

// A phone shop's catalog: 301 products whose names share their words, many equal, with 1 to 3
// colours each, named by themselves or after their product, some of them inactive.
constexpr const char* kPhoneCatalog = R"SQL(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 301)
INSERT INTO products (id, pid, name, slug, sku, price, category_id, image_url, is_active, barcode, updated_at)
SELECT i, 'p' || i,
  CASE i % 5 WHEN 0 THEN 'iPhone 7' WHEN 1 THEN 'iPhone 7 Plus' WHEN 2 THEN 'iPhone 17' WHEN 3 THEN 'iPhone X'
             ELSE 'Samsung Galaxy S7' END ||
  CASE (i / 5) % 3 WHEN 0 THEN ' tok' WHEN 1 THEN ' üvegfólia' ELSE ' kábel' END,
  's' || i, 'PH-' || i, 990 + i, 1, '', CASE WHEN i % 37 = 0 THEN 0 ELSE 1 END, '599' || (1000 + i), ''
FROM n;
WITH RECURSIVE v(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM v WHERE k < 2)
INSERT INTO product_variants (id, pid, product_id, sku, name, price, is_active, barcode)
SELECT p.id * 10 + k, 'v' || (p.id * 10 + k), p.id,
  p.sku || '-' || CASE (p.id + k) % 3 WHEN 0 THEN 'FEK' WHEN 1 THEN 'ROZ' ELSE 'EJK' END,
  CASE WHEN p.id % 2 = 1 THEN p.name || ' - ' ELSE '' END ||
  CASE (p.id + k) % 3 WHEN 0 THEN 'Fekete' WHEN 1 THEN 'Rozéarany' ELSE 'Éjkék' END,
  1, CASE WHEN p.id % 11 = 0 THEN 0 ELSE 1 END, '598' || (p.id * 10 + k)
FROM products p JOIN v ON v.k <= p.id % 3;
INSERT INTO products (id, pid, name, slug, sku, price, category_id, image_url, is_active, barcode, updated_at) VALUES
  (400, 'p400', 'Hibás ' || char(65533) || ' jel', 's400', 'HIB', 1, 1, '', 1, '', '');
)SQL";

// Many matches of the words every name shares, each a colour's or the product's own, in the
// answer's order across the index's words of 64 rows; no match across two texts.
TEST_F(ProductSearch, APhoneShopsCommonWordsAnswerAsTheFullScanDid) {
  t.sql(kPhoneCatalog);
  build_index(t);
  const std::string queries[] = {
      "iPhone 7", "iphone 7", "IPHONE 7 PLUS", "iPhone 17", "7 tok", "Plus üveg", "Galaxy S7", "e 7", "7",
      "Rozéarany", "rozéarany", "ROZÉARANY", "Éjkék", "éjkék", "-ROZ", "roz", "tok - Fekete", "kábel - Éjk",
      "PH-1", "PH-12-FEK", "5981", "5991", "",
      // Across the product's texts or its colours' they hold nothing.
      "iPhone 7 Fekete", "tokPH", "tok PH", "FEKPH", "Rozéarany598", "kP", "7P", "aP", "K5", "y5", "k5",
      // Read by LIKE itself: LIKE ends the pattern at a NUL, and reads U+FFFF as U+FFFD.
      std::string("tok\0PH", 6), "\xef\xbf\xbf", "\xef\xbf\xbd",
  };
  ScanCount scans(t);
  for (const std::string& q : queries) {
    EXPECT_EQ(search(t, q), former_search(t.conn(), q)) << "query: " << json(q).dump();
  }
  EXPECT_EQ(scans.take(), 0);
  auto ids = [this](const std::string& q) { return pluck(json::parse(search(t, q)), "id"); };
  auto count = [this](const std::string& q) { return json::parse(search(t, q)).size(); };
  EXPECT_EQ(count("iPhone 7"), 118u);  // "iPhone 7" and "iPhone 7 Plus", inactive ones left out
  EXPECT_EQ(count("Rozéarany"), 195u);
  EXPECT_EQ(count(""), 294u);
  EXPECT_EQ(ids("iPhone 7 Fekete"), "");
  EXPECT_EQ(ids(std::string("tok\0PH", 6)).substr(0, 11), "4,19,34,49,");  // names ending "tok"
  EXPECT_EQ(ids("\xef\xbf\xbf"), "400");
}

// What is typed means itself, LIKE's wildcards and the escape character included, whether the
// index or the scan answers; a text past any name is refused before either.
TEST_F(ProductSearch, TypedWildcardsMatchThemselvesOnBothPaths) {
  t.sql(kCatalog);
  const std::string refused = "error: A keresett szöveg túl hosszú: legfeljebb 256 karakter lehet.";
  const std::pair<std::string, std::string> cases[] = {
      {"%", "5,2"},  // 50% akció; KAB-2-50% and Ötven % of a colour
      {"50%", "5,2"}, {"%%", ""}, {"0%a", ""}, {"%akció", ""},
      {"_", "5,6"},  // AKC_50; USB_C
      {"b_c", "6"}, {"a_c", ""}, {"__", ""}, {"_SB", ""},
      {"\\", "6"}, {"\\ U", "6"}, {"\\%", ""}, {"\\_", ""},
      {std::string(100000, 't'), refused},
  };
  auto ids = [this](const std::string& q) {
    const std::string got = search(t, q);
    return got.starts_with("error: ") ? got : pluck(json::parse(got), "id");
  };
  for (bool indexed : {true, false}) {
    if (indexed) build_index(t);
    else t.sql("DROP TRIGGER catalog_version_update");  // nothing stands for the catalog: every search scans
    ScanCount scans(t);
    for (const auto& [q, expected] : cases) {
      EXPECT_EQ(ids(q), expected) << (indexed ? "index, " : "scan, ") << "query: " << q.substr(0, 20);
    }
    EXPECT_EQ(scans.take(), indexed ? 0 : static_cast<int>(std::size(cases)) - 1);
  }
}

TEST_F(ProductSearch, RowsTheIndexCannotStandForAreDecidedAsTheScanDecides) {
  t.sql(kOddCatalog);
  build_index(t);
  // A matching row the strict reads refuse fails the search with their text, from the scan.
  EXPECT_EQ(search(t, "Barack"), "error: Invalid column type Null at index: 4, name: sku");
  EXPECT_EQ(search(t, "alma"), "[]");
  expect_former_answers(t, false);
}

TEST_F(ProductSearch, AnIndexBehindTheCatalogStillGivesTheFullAnswer) {
  t.sql(kCatalog);
  build_index(t);
  const char* changes[] = {
      "INSERT INTO products (id, pid, name, slug, sku, price, is_active, barcode) VALUES (40, 'p40', 'Új kábel', 's', 'UJ', 1, 1, '')",
      "INSERT INTO product_variants (id, pid, product_id, sku, name) VALUES (200, 'v200', 13, 'ÚJ-VAR', 'Piros')",
      "UPDATE products SET name = 'Tok' WHERE id = 2",
      "UPDATE products SET barcode = '5990001999' WHERE id = 8",
      "UPDATE products SET price = 2.5 WHERE id = 7",
      "UPDATE products SET is_active = 0 WHERE id = 30",
      "UPDATE products SET is_active = 1 WHERE id = 9",
      "UPDATE product_variants SET product_id = 12 WHERE id = 100",
      "UPDATE product_variants SET name = 'Türkiz' WHERE id = 101",
      "UPDATE product_variants SET barcode = '5990777000111' WHERE id = 101",
      "DELETE FROM product_variants WHERE id = 102",
      "DELETE FROM products WHERE id = 1",
      "INSERT OR REPLACE INTO products (id, pid, name, slug, sku, price, is_active, barcode) VALUES (41, 'p4', 'Kábel ár', 's', 'K', 1, 1, '')",
  };
  const std::vector<std::string> asked = {"tok", "kábel", "ÚJ", "5990001", "Türkiz", "usb", "Régi", "KÉK", "ár", "%",
                                          "5990777"};
  for (const char* change : changes) {
    t.sql(change);
    // The first search on the change scans; the second builds the index again.
    for (int round = 0; round < 2; ++round) {
      for (const std::string& q : asked) {
        EXPECT_EQ(search(t, q), former_search(t.conn(), q)) << change << ", query " << q << ", round " << round;
      }
    }
  }
  // Rows written again with the same values leave the index standing.
  ScanCount scans(t);
  t.sql("UPDATE products SET name = name, price = price; UPDATE product_variants SET sku = sku, stock_quantity = 7");
  EXPECT_EQ(search(t, "tok"), former_search(t.conn(), "tok"));
  EXPECT_EQ(scans.take(), 0);
}

TEST_F(ProductSearch, SearchesBesideChangesAnswerOneStateOfTheCatalog) {
  t.sql(kCatalog);
  const char* const states[] = {"UPDATE products SET name = 'Kábel tok' WHERE id = 3",
                                "UPDATE products SET name = 'árvíztűrő tükörfúrógép' WHERE id = 3"};
  std::set<std::string> answers;
  for (const char* change : states) {
    t.sql(change);
    answers.insert(former_search(t.conn(), "tok"));
  }
  ASSERT_EQ(answers.size(), 2u);
  // Four callers search while the catalog goes back and forth: each answer is one of the two,
  // whether the scan, a build or the index gave it.
  std::atomic<bool> done{false};
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0}, calls{0};
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&] {
      while (!done) {
        if (!answers.count(search(t, "tok"))) ++wrong;
        ++calls;
      }
    });
  }
  for (int i = 0; i < 60; ++i) {
    t.sql(states[i % 2]);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  done = true;
  for (auto& c : callers) c.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(calls, 60);
}

TEST_F(ProductSearch, WritesOfAnotherProcessAreSeen) {
  t.sql(kCatalog);
  build_index(t);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((t.dir() / "pos.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "UPDATE products SET name = 'Kábeltok' WHERE id = 3", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  for (int round = 0; round < 2; ++round) EXPECT_EQ(search(t, "beltok"), former_search(t.conn(), "beltok"));
  EXPECT_EQ(pluck(t.ok("search_products", R"({"query":"beltok"})"), "id"), "3");
}

TEST_F(ProductSearch, WithoutItsTriggersTheScanAnswers) {
  t.sql(kCatalog);
  build_index(t);
  // Written while nothing counts it: the index would not know.
  t.sql("DROP TRIGGER catalog_version_update; UPDATE products SET name = 'Kábeltok' WHERE id = 3");
  {
    ScanCount scans(t);
    for (int round = 0; round < 3; ++round) EXPECT_EQ(search(t, "beltok"), former_search(t.conn(), "beltok"));
    EXPECT_EQ(scans.take(), 3);
  }
  // A start makes the count afresh; the running core's index no longer stands for it.
  auto again = Core::start(CoreOptions{.data_dir = t.dir(), .workers = 1, .background_sync = false});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(rows(t.conn(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'catalog_version_update'"), "1");
  build_index(t);
  EXPECT_EQ(pluck(t.ok("search_products", R"({"query":"beltok"})"), "id"), "3");
  expect_former_answers(t, true);
}

// The two long lists written straight from their rows, against their records' writers.
TEST_F(ProductSearch, ListsWrittenStraightFromTheRowsAsTheirRecords) {
  t.sql(kCatalog);
  t.sql(R"SQL(
    INSERT INTO products (id, pid, name, slug, sku, price, category_id, image_url, is_active, barcode, updated_at) VALUES
      (50, 'p50', 'Nulla', 's', 'N', -0.0, 0, '', 1, '', ''),
      (51, 'p51', 'Kicsi', 's', 'K', 1e-7, 9223372036854775807, '', 1, '', ''),
      (52, 'p52', 'Sor' || char(8232) || 'elválasztó' || char(1) || char(127), 's', 'FD', 42, 1, '', 1, '', ''),
      (53, 'p53', 'Nagy', 's', 'fd-53', 99999999999999999.0, 1, '', 1, '', ''),
      (54, 'p54', 'Végtelen', 's', 'X', 9e999, 1, '', 1, '', '');
    INSERT INTO stock_levels (variant_id, quantity, reserved) VALUES (100, 5, 0), (101, -2, 0);
    UPDATE product_variants SET price = 0 WHERE id = 101;
  )SQL");
  // Products with colours of their own carry them after their record's keys.
  std::string products = answer(t, "get_products");
  std::string colours;
  static const std::regex kColours(R"(,"variants":\[[^\]]*\])");
  for (std::sregex_iterator it(products.begin(), products.end(), kColours), end; it != end; ++it) colours += it->str();
  EXPECT_EQ(colours, R"(,"variants":[{"id":109,"sku":"ŰRSZ","name":"Űr","barcode":"5990109000001"}])"
                     R"(,"variants":[{"id":100,"sku":"USB_C","name":"Fehér","barcode":""},{"id":101,"sku":"USB-A","name":"Fekete","barcode":""}])"
                     R"(,"variants":[{"id":107,"sku":"KAB-2-50%","name":"Ötven %","barcode":""}])");
  EXPECT_EQ(std::regex_replace(products, kColours, ""),
            former<Product>(t.conn(), PRODUCT_COLUMNS "WHERE is_active = 1 ORDER BY name", db::read_fields<Product>));
  EXPECT_EQ(answer(t, "get_inventory"),
            former<InventoryItem>(t.conn(),
                "SELECT p.id, COALESCE(pv.pid, p.pid), " POS_COUNTABLE_LINE_NAME ", COALESCE(NULLIF(pv.sku, ''), p.sku, ''), "
                "CASE WHEN pv.price IS NOT NULL AND pv.price > 0.0 THEN pv.price ELSE p.price END, "
                "COALESCE(p.category_id, 0), COALESCE(sl.quantity, pv.stock_quantity, 0), pv.id\n" POS_COUNTABLE_LINES
                "ORDER BY p.name, pv.name",
                db::read_fields<InventoryItem>));
}

// Each column kind straight into the text, against the record's reader and writer, row by
// row, failures included.
TEST(ProductRows, WrittenAsTheirRecords) {
  TestCore t;
  const char* rows[] = {
      "1, 'p', 'név', 'slug', 'SKU', 1.5, 0, '', 1, '', ''",
      "-9223372036854775808, '\"idéz\" \\ jel', char(0) || 'a' || char(31), 'ő', 'Ű', 0.1, 3, 'u', 7, 'b', 'x'",
      "2, 'p', 'n', 's', 'k', 12, 3, 'u', 0, 'b', 'x'",
      "4, 'a\\b', 'C:\\Windows\\mappa', 's', 'k' || char(10), 1, 3, 'u', 1, 'b', 'vége\\'",
      "3, 'p', 'n', 's', NULL, 1, 3, 'u', 1, 'b', 'x'",
      "3, 'p', x'6e', 's', 'k', 1, 3, 'u', 1, 'b', 'x'",
      "3, 'p', 'n' || x'c3a9' || x'ff', 's', 'k', 1, 3, 'u', 1, 'b', 'x'",
      "3, 'p', 'n', 's', 'k', x'e0' || 'a', 3, 'u', 1, 'b', 'x'",
      "3, 'p', 'n', 's', 'k', 'olcsó', 3, 'u', 1, 'b', 'x'",
      "3, 'p', 'n', 's', 'k', 1, 2.5, 'u', 1, 'b', 'x'",
      "3, 'p', 'n', 's', 'k', 1, 3, 'u', 1.0, 'b', 'x'",
      "3, 'p', 'n', 's', 'k', 1, 3, 'u', 1, 'b', CAST(x'eda080' AS TEXT)",
      "3, 'p', 'n', 's', 'k', 1, 3, 'u', 1, 'b', CAST(x'f4908080' AS TEXT)",
      "3, 'p', 'n', 's', 'k', 1, 3, 'u', 1, 'b', CAST(x'c0af' AS TEXT)",
      "3, 'p', 'n', 's', 'k', 1, 3, 'u', 1, 'b', CAST(x'f09f9880e282ac' AS TEXT)",
  };
  for (const char* row : rows) {
    auto st = db::Stmt::prepare(t.conn(), std::string("SELECT ") + row);
    ASSERT_TRUE(st.ok()) << st.error();
    ASSERT_TRUE(st->step().ok());
    Product p;
    auto read = db::read_fields(*st, p);
    std::string straight;
    auto put = catalog::put_product(*st, straight);
    EXPECT_EQ(put.ok(), read.ok()) << row;
    if (read.ok()) EXPECT_EQ(straight, pos::json::to_text(p)) << row;
    else EXPECT_EQ(put.error(), read.error()) << row;
  }
}

}  // namespace
}  // namespace pos::test
