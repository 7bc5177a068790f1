/*
 * Copies the backend's categories, products and customers into the local database in two halves: a
 * fetch over the network, then an apply that writes under the database lock in one transaction.
 * The fetched catalog passed between them also records whether the product list was complete and
 * what failed. Only a complete list allows products to be pruned; a failure still lets the arrived
 * lists be written but turns the pull's result into an error. Categories go in before products,
 * because they yield the map from backend ids to local ids that products need.
 */
#include "sync/catalog_pull.hpp"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/json_read.hpp"
#include "backend/backend.hpp"
#include "backend/http.hpp"
#include "base/log.hpp"
#include "catalog/products.hpp"
#include "customers/demo_customers.hpp"
#include "db/helpers.hpp"
#include "db/phone_key.hpp"
#include "db/schema.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"
#include "sync/fetch.hpp"
#include "sync/push.hpp"

namespace pos::sync {

using db::Stmt;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr unsigned kAttempts = 3;

constexpr const char* kCategoriesFailed = "A kategóriák letöltése nem sikerült: ";
constexpr const char* kProductsFailed = "A termékek letöltése nem sikerült: ";
constexpr const char* kCustomersFailed = "A vásárlók letöltése nem sikerült: ";

// Loaded once by each PullTime; atomic, so it can be set from another thread.
std::atomic<int64_t> g_deadline_ms{kPullDeadline.count()};

// The pull's one deadline, and what it says of the step that ran into it.
class PullTime {
 public:
  // Relies on the declaration order of the members: allowed_ is set first and deadline_ is
  // computed from it. The steady clock keeps a change of the system time from moving the deadline.
  PullTime()
      : allowed_(g_deadline_ms.load()), deadline_(std::chrono::steady_clock::now() + allowed_) {}
  std::chrono::steady_clock::time_point deadline() const { return deadline_; }
  bool passed() const { return std::chrono::steady_clock::now() >= deadline_; }

  // `step`: the Hungarian name of the step in the sentence, `what` the same for the log.
  void gave_up(FetchedCatalog& out, const std::string& step, const std::string& what) const {
    // Rounded up to whole seconds: 1500 ms gives 2499 / 1000 = 2, and 1 ms reads as 1 second, not
    // 0.
    const auto seconds = (allowed_.count() + 999) / 1000;
    app_log().warn("pull_catalog: gave up after {} s while fetching {}", seconds, what);
    out.failure = "A katalógus letöltése " + std::to_string(seconds) + " másodperc után megszakadt: " + step +
                  " nem fejeződött be időben.";
    out.unreachable = true;
  }

 private:
  std::chrono::milliseconds allowed_;
  std::chrono::steady_clock::time_point deadline_;
};

// ------------------------------------------------------------------ member reading rules

using pos::json::member;
using pos::json::text_member;

using pos::json::integer_member;
using pos::json::text_or_empty;

// Strict about the type: 1 or "true" counts as absent, so callers fall back on their default.
std::optional<bool> bool_of(const json& obj, const char* key) {
  const json* m = member(obj, key);
  if (!m || !m->is_boolean()) return std::nullopt;
  return m->get<bool>();
}

// A price: any JSON number, or a text that is wholly a decimal number. Values that are not
// finite are no price: stored, they would read back as NULL and break the product lists.
std::optional<double> number_of(const json& obj, const char* key) {
  const json* m = member(obj, key);
  if (!m) return std::nullopt;
  double v = 0;
  if (m->is_number()) {
    v = m->get<double>();
  } else if (m->is_string()) {
    std::string_view s = m->get_ref<const std::string&>();
    // from_chars takes a "-" but not a "+".
    if (!s.empty() && s[0] == '+') {
      // Once the plus is gone, "+-5" would parse as -5; the check refuses it.
      s.remove_prefix(1);
      if (!s.empty() && s[0] == '-') return std::nullopt;
    }
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Parsing must consume the whole text: "12,50" stops at the comma and is no price, and an
    // empty text fails outright.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // from_chars also accepts "inf" and "nan", so texts need this check too.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

bool has_legacy_prefix(std::string_view sku) {
  for (std::string_view prefix : db::kLegacySkuPrefixes) {
    if (sku.starts_with(prefix)) return true;
  }
  return false;
}

// ------------------------------------------------------------------ fetching

std::string products_url(const std::string& base, int64_t offset) {
  return base + "/api/products?limit=" + std::to_string(kProductPageSize) + "&offset=" + std::to_string(offset) +
         "&is_dropship=false&is_active=true";
}

// What tells two pages apart when the backend ignores the offset.
std::string page_mark(const json& first) {
  if (auto pid = text_member(first, "pid")) return std::string(*pid);
  return first.dump();
}

// Appends pages to out.products until a page comes back short, which alone marks the list
// complete. The other ways out keep the items gathered so far without setting products_complete,
// so apply_catalog writes them but prunes nothing. A failed or malformed page also sets
// out.failure; the page limit and a repeated page just end the paging with a warning.
void fetch_products(backend::HttpClient& client, const std::string& base, const std::optional<std::string>& bearer,
                    const PullTime& time, FetchedCatalog& out) {
  int64_t offset = 0;
  std::optional<std::string> previous_mark;
  for (int page = 0;; ++page) {
    if (page == kMaxProductPages) {
      app_log().warn("pull_catalog: products paging stopped after {} pages", kMaxProductPages);
      return;
    }
    auto got = fetch_json_with_retry(client, products_url(base, offset), bearer, kAttempts);
    // Tested before the plain failure, because a request cut off by the deadline comes back as an
    // error too.
    if (!got && time.passed()) {
      const std::string nth = std::to_string(page + 1);
      time.gave_up(out, "a termékek letöltése (" + nth + ". oldal)", "products page " + nth);
      return;
    }
    if (!got) {
      app_log().warn("pull_catalog: products fetch failed at offset {} after retries: {}", offset, got.error());
      out.failure = std::string(kProductsFailed) + got.error();
      out.unreachable = is_transport_failure(got.error());
      return;
    }
    json& items = *got;
    // Not a list says nothing about what the backend holds: the same as a failed page.
    if (!items.is_array()) {
      app_log().warn("pull_catalog: products fetch failed at offset {} after retries: {}", offset,
                     "answer is not a JSON array");
      out.failure = std::string(kProductsFailed) + "answer is not a JSON array";
      return;
    }
    if (!items.empty()) {
      std::string mark = page_mark(items.front());
      // A backend that ignores the offset sends page one again for page two. Stopping before the
      // append keeps its items from being added twice.
      if (previous_mark && *previous_mark == mark) {
        app_log().warn("pull_catalog: products page at offset {} repeats the previous page; paging stopped", offset);
        return;
      }
      previous_mark = std::move(mark);
    }
    // Counted before the filter, since both the end test and the next offset are about what the
    // backend sent. With a page size of 100, a first page of 100 that loses 3 to the filter is
    // still full, and the next offset is 100, not 97.
    const size_t count = items.size();
    for (auto& e : items) {
      if (!page_filter_drops(e)) out.products.push_back(std::move(e));
    }
    // An empty page is short too, so a list that ends exactly on a page boundary costs one more
    // request and then counts as complete.
    if (count < static_cast<size_t>(kProductPageSize)) {
      out.products_complete = true;
      return;
    }
    offset += static_cast<int64_t>(count);
  }
}

// ------------------------------------------------------------------ applying

constexpr const char* kDemoSkus =
    "('CASE-001','CASE-002','CHG-001','CHG-002','CBL-001','CBL-002','SP-001','SP-002','HP-001','MNT-001','MNT-002','ACC-001')";
constexpr const char* kDemoSlugs = "('cases','chargers','cables','screen-protectors','headphones','mounts')";

// Statements prepared once per pull and run again for every row.
void rewind(Stmt& st) { sqlite3_reset(st.raw()); }

std::string placeholders(size_t n) {
  std::string s;
  s.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
  return s;
}

// Runs before the merge, so a fetched product that uses one of these SKUs is written again
// afterwards.
void purge_demo_data(sqlite3* db) {
  customers::purge_demo_customers(db);
  catalog::remove_products(db, std::string("sku IN ") + kDemoSkus);
}

using CategoryMap = std::unordered_map<int64_t, int64_t>;

// Works in two passes, since a child may be listed before its parent. The first upserts by pid
// with the backend's parent_id and fills the map from backend id to local id; the second replaces
// parent_id with the local one. If backend category 40 names parent 7, and 7 is stored locally as
// 3, the row holds 7 after the first pass and 3 after the second. A parent missing from the map
// becomes NULL.
Result<CategoryMap> merge_categories(sqlite3* db, const json& items) {
  CategoryMap map;
  {
    POS_TRY_ASSIGN(Stmt up, Stmt::prepare(db,
        "INSERT INTO categories (pid, name, slug, parent_id) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(pid) DO UPDATE SET name = excluded.name, parent_id = excluded.parent_id"));
    auto query = Stmt::prepare(db, "SELECT id FROM categories WHERE pid = ?1");
    for (const json& c : items) {
      auto pid = text_member(c, "pid");
      if (!pid || pid->empty()) continue;
      // The pid serves as the slug of a new row; the conflict clause leaves an existing slug
      // alone.
      up.bind(1, *pid).bind(2, text_or_empty(c, "name")).bind(3, *pid).bind(4, integer_member(c, "parent_id"));
      auto done = up.exec();
      rewind(up);
      if (!done) return std::move(done).take_error();
      auto backend_id = integer_member(c, "id");
      if (!query || !backend_id) continue;
      query->bind(1, *pid);
      auto row = query->step();
      if (row && *row) {
        if (auto id = query->i64(0)) map[*backend_id] = *id;
      }
      rewind(*query);
    }
  }
  if (auto parent = Stmt::prepare(db, "UPDATE categories SET parent_id = ?1 WHERE pid = ?2")) {
    for (const json& c : items) {
      auto pid = text_member(c, "pid");
      if (!pid || pid->empty()) continue;
      std::optional<int64_t> local;
      if (auto p = integer_member(c, "parent_id")) {
        if (auto it = map.find(*p); it != map.end()) local = it->second;
      }
      parent->bind(1, local).bind(2, *pid);
      (void)parent->exec();
      rewind(*parent);
    }
  }
  std::vector<std::string_view> pids;
  for (const json& c : items) {
    if (auto pid = text_member(c, "pid")) pids.push_back(*pid);
  }
  // SQLite's NOT IN over an empty list matches every row, so without pids only the demo categories
  // are deleted.
  if (pids.empty()) {
    (void)db::exec(db, std::string("DELETE FROM categories WHERE slug IN ") + kDemoSlugs);
  } else if (auto del = Stmt::prepare(db, "DELETE FROM categories WHERE pid NOT IN (" + placeholders(pids.size()) + ")")) {
    for (size_t i = 0; i < pids.size(); ++i) del->bind(static_cast<int>(i + 1), pids[i]);
    (void)del->exec();
  }
  return map;
}

struct ProductStatements {
  Stmt variant, stock;
  // Asked for nearly every product; a failure to prepare it only means nothing is retired.
  std::optional<Stmt> variant_count;
};

Result<ProductStatements> prepare_product_statements(sqlite3* db) {
  // The conflict clause overwrites the local variant, except that an empty barcode from the
  // backend keeps the one the till has. RETURNING yields the row's id for an insert and an update
  // alike.
  POS_TRY_ASSIGN(Stmt variant, Stmt::prepare(db,
      "INSERT INTO product_variants (pid, product_id, sku, name, price, stock_quantity, is_active, barcode) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(pid) DO UPDATE SET sku = excluded.sku, name = excluded.name, "
      "price = excluded.price, stock_quantity = excluded.stock_quantity, is_active = excluded.is_active, "
      "barcode = CASE WHEN excluded.barcode <> '' THEN excluded.barcode ELSE product_variants.barcode END RETURNING id"));
  // Seeds a missing stock row only: a variant with 4 on its row keeps 4 even when the backend says
  // 10, though product_variants.stock_quantity takes the 10.
  POS_TRY_ASSIGN(Stmt stock, Stmt::prepare(db,
      "INSERT INTO stock_levels (variant_id, quantity, reserved) SELECT ?1, ?2, 0 "
      "WHERE NOT EXISTS (SELECT 1 FROM stock_levels WHERE variant_id = ?1)"));
  auto count = Stmt::prepare(db, "SELECT COUNT(*) FROM product_variants WHERE product_id = ?1");
  ProductStatements out{std::move(variant), std::move(stock), std::nullopt};
  if (count) out.variant_count.emplace(std::move(*count));
  return out;
}

// The variant and, when it has none yet, its stock row; failures leave the next variant to go on.
void upsert_variant(ProductStatements& s, std::string_view pid, int64_t product_id, std::string_view sku,
                    std::string_view name, double price, int64_t stock, bool active, std::string_view barcode) {
  s.variant.bind(1, pid).bind(2, product_id).bind(3, sku).bind(4, name).bind(5, price).bind(6, stock).bind(7, active)
      .bind(8, barcode);
  auto id = db::returned_id(s.variant);
  if (!id) return;
  s.stock.bind(1, *id).bind(2, stock);
  (void)s.stock.exec();
  rewind(s.stock);
}

// Deletes the product's variants that the backend no longer lists. It runs after the listed ones
// were upserted, so a local count above the listed number means leftovers: 3 stored against 2
// listed leaves 1 to remove. If counting failed, count stays 0 and nothing is deleted.
void remove_stale_variants(sqlite3* db, ProductStatements& s, int64_t product_id,
                           const std::vector<std::string_view>& listed) {
  int64_t count = 0;
  if (s.variant_count) {
    Stmt& st = *s.variant_count;
    st.bind(1, product_id);
    auto row = st.step();
    if (row && *row) {
      if (auto n = st.i64(0)) count = *n;
    }
    rewind(st);
  }
  if (count <= static_cast<int64_t>(listed.size())) return;
  const std::string in = placeholders(listed.size());
  // Stock rows go first, since their delete finds them through the variant rows that the second
  // statement removes.
  for (const std::string& sql :
       {"DELETE FROM stock_levels WHERE variant_id IN (SELECT id FROM product_variants WHERE product_id = ?1 AND pid NOT IN (" +
            in + "))",
        "DELETE FROM product_variants WHERE product_id = ?1 AND pid NOT IN (" + in + ")"}) {
    auto st = Stmt::prepare(db, sql);
    if (!st) continue;
    st->bind(1, product_id);
    // ?1 is the product, and each plain ? takes the next number, so the first listed pid is
    // parameter 2.
    for (size_t i = 0; i < listed.size(); ++i) st->bind(static_cast<int>(i + 2), listed[i]);
    (void)st->exec();
  }
}

// The pids are views into the fetched products and are valid only while those are; they name the
// rows pruning must keep.
struct Imported {
  std::vector<std::string_view> pids;
  uint64_t count = 0;
};

// Writes each product with its variants and returns the pids it handled. Products without a pid
// are skipped; an error from the product upsert ends the pull, while a failed variant does not.
Result<Imported> merge_products(sqlite3* db, const json& items, const CategoryMap& categories,
                                const std::string& stamp) {
  POS_TRY_ASSIGN(ProductStatements s, prepare_product_statements(db));
  Imported out;
  for (const json& p : items) {
    auto pid_text = text_member(p, "pid");
    if (!pid_text || pid_text->empty()) continue;
    std::string_view pid = *pid_text;
    std::string sku = text_or_empty(p, "sku");
    auto dropship = bool_of(p, "is_dropship");
    // An explicit is_dropship decides; the SKU prefix counts only when the flag is missing. A
    // skipped product is left out of pids, so pruning does not spare its local copy.
    if (dropship ? *dropship : has_legacy_prefix(sku)) continue;
    out.pids.push_back(pid);

    std::string name = text_or_empty(p, "name");
    double price = 0;
    // store_price wins whenever it is a valid number, even 0; price is the second choice, and with
    // neither the product costs 0.
    if (auto v = number_of(p, "store_price")) price = *v;
    else if (auto w = number_of(p, "price")) price = *w;
    bool active = bool_of(p, "is_active").value_or(true);
    int64_t total_stock = integer_member(p, "total_stock").value_or(0);
    std::string image;
    if (const json* images = member(p, "images"); images && images->is_array() && !images->empty()) {
      image = text_or_empty(images->front(), "url");
    }
    std::optional<int64_t> category;
    if (auto c = integer_member(p, "category_id")) {
      if (auto it = categories.find(*c); it != categories.end()) category = it->second;
    }

    const std::string barcode = text_or_empty(p, "barcode");
    POS_TRY_ASSIGN(int64_t product_id, catalog::upsert_product(db, {.pid = pid, .name = name, .sku = sku, .price = price,
                                                                    .category_id = category, .image_url = image,
                                                                    .active = active, .barcode = barcode,
                                                                    .updated_at = stamp, .listed = true}));

    const json* variants = member(p, "variants");
    // Without a variant list the product gets a single variant, P1 becoming P1-default with the
    // product's total stock. When P1 later arrives with two variants, the local count is 3 against
    // 2 listed and the default one is retired.
    if (variants && variants->is_array() && !variants->empty()) {
      std::vector<std::string_view> listed;
      for (const json& v : *variants) {
        auto vpid = text_member(v, "pid");
        if (!vpid || vpid->empty()) continue;
        listed.push_back(*vpid);
        auto vsku = text_member(v, "sku");
        auto vname = text_member(v, "name");
        // What the variant lacks it takes from the product: with a product price of 1990 and no
        // price_override it costs 1990.
        upsert_variant(s, *vpid, product_id, vsku ? *vsku : std::string_view(sku), vname ? *vname : std::string_view(name),
                       number_of(v, "price_override").value_or(price), integer_member(v, "stock_quantity").value_or(0),
                       bool_of(v, "is_active").value_or(true), text_or_empty(v, "barcode"));
      }
      // One listed variant may be a partial answer; only a fuller list retires local variants.
      if (variants->size() > 1 && !listed.empty()) remove_stale_variants(db, s, product_id, listed);
    } else {
      // The product's own barcode finds the product; its default variant carries none.
      upsert_variant(s, std::string(pid) + "-default", product_id, sku, name, price, total_stock, true, "");
    }
    ++out.count;
  }
  return out;
}

// Deletes products whose pid is not among those merged. A temporary table holds the pids, since
// SQLite limits the number of bound parameters in one statement.
void prune_by_pid_table(sqlite3* db, const std::vector<std::string_view>& pids) {
  // Without every listed pid in the table, the deletes would take products the backend listed.
  bool filled = db::exec_batch(db, "CREATE TEMP TABLE IF NOT EXISTS _server_pids (pid TEXT PRIMARY KEY); DELETE FROM _server_pids;").ok();
  if (filled) {
    auto ins = Stmt::prepare(db, "INSERT OR IGNORE INTO _server_pids (pid) VALUES (?1)");
    filled = ins.ok();
    for (size_t i = 0; filled && i < pids.size(); ++i) {
      ins->bind(1, pids[i]);
      filled = ins->exec().ok();
      rewind(*ins);
    }
  }
  if (filled) catalog::remove_products(db, "pid NOT IN (SELECT pid FROM _server_pids)");
  (void)db::exec_batch(db, "DROP TABLE IF EXISTS _server_pids;");
}

// A backend that lists nothing while the till holds products has more likely lost its list
// (or is not the backend) than emptied the shop: pruning on it would leave nothing to sell.
void warn_of_empty_list(sqlite3* db) {
  auto st = db::first_row(db, "SELECT COUNT(*) FROM products");
  if (!st) return;
  auto n = st->i64(0);
  if (n && *n > 0) {
    app_log().warn("pull_catalog: the backend listed no products while the till holds {}; nothing pruned", *n);
  }
}

// Looks for a local customer by phone key or loyalty number first and updates that row under its
// own pid; only without a match is the backend's pid inserted or updated. If the match query
// cannot be prepared, customers go by pid alone.
Result<uint64_t> merge_customers(sqlite3* db, const json& items) {
  POS_TRY_ASSIGN(Stmt update, Stmt::prepare(db,
      "UPDATE customers SET name = ?1, email = ?2, address = ?3, loyalty_number = ?4 WHERE pid = ?5"));
  POS_TRY_ASSIGN(Stmt upsert, Stmt::prepare(db,
      "INSERT INTO customers (pid, name, email, phone, address, loyalty_number) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
      "ON CONFLICT(pid) DO UPDATE SET name = excluded.name, email = excluded.email, phone = excluded.phone, "
      "address = excluded.address, loyalty_number = excluded.loyalty_number"));
  // By the phone's key, as the till's own look-ups find a customer: "+36 30 123 4567" from
  // the backend is the local "06301234567", not a second customer.
  auto match = Stmt::prepare(db,
      "SELECT pid FROM customers WHERE (phone_key <> '' AND phone_key = " POS_PHONE_KEY("?1") ") "
      "OR (loyalty_number <> '' AND loyalty_number = ?2) LIMIT 1");
  uint64_t count = 0;
  for (const json& c : items) {
    auto pid = text_member(c, "pid");
    if (!pid || pid->empty()) continue;
    std::string name = text_or_empty(c, "name"), email = text_or_empty(c, "email"), phone = text_or_empty(c, "phone"),
                company = text_or_empty(c, "company"), loyalty = text_or_empty(c, "loyalty_number");
    // The backend's customer carries no address: its company is that text here, the one
    // column the till keeps for a customer's company or address.
    std::optional<std::string> found;
    // With neither value there is nothing to match on; the query itself also ignores empty keys,
    // so blank fields do not pair two customers.
    if ((!phone.empty() || !loyalty.empty()) && match) {
      match->bind(1, phone).bind(2, loyalty);
      auto row = match->step();
      // The update addresses the row by its pid, so a match whose pid is NULL is of no use and the
      // upsert takes over.
      if (row && *row && match->column_type(0) == SQLITE_TEXT) {
        if (auto t = match->text(0)) found = std::move(*t);
      }
      rewind(*match);
    }
    if (found) {
      // Leaves pid and phone as the till has them.
      update.bind(1, name).bind(2, email).bind(3, company).bind(4, loyalty).bind(5, *found);
      auto done = update.exec();
      rewind(update);
      if (!done) return std::move(done).take_error();
    } else {
      upsert.bind(1, *pid).bind(2, name).bind(3, email).bind(4, phone).bind(5, company).bind(6, loyalty);
      auto done = upsert.exec();
      rewind(upsert);
      if (!done) return std::move(done).take_error();
    }
    ++count;
  }
  return count;
}

}  // namespace

// Stock above 0 keeps a product here whatever its flags, and merge_products judges it again by its
// own rule. At zero stock, is_dropship true drops it, and so does a legacy SKU prefix even when
// the flag is false.
bool page_filter_drops(const json& product) {
  if (integer_member(product, "total_stock").value_or(0) > 0) return false;
  if (bool_of(product, "is_dropship") == std::optional<bool>(true)) return true;
  auto sku = text_member(product, "sku");
  return sku && has_legacy_prefix(*sku);
}

FetchedCatalog fetch_catalog(DbState& state) {
  // Started before the token request, which therefore uses up part of the same time.
  const PullTime time;
  FetchedCatalog out;
  std::string base;
  std::optional<std::string> bearer;
  if (auto token = backend::get_backend_token(state, time.deadline())) {
    base = std::move(token->base_url);
    bearer = std::move(token->token);
  } else {
    app_log().info("pull_catalog: no active cashier/pos token ({}), using public catalog fetch", token.error());
    auto g = state.lock();
    base = backend::backend_base_url(g.conn());
  }
  if (time.passed()) {
    time.gave_up(out, "a bejelentkezés frissítése", "a token refresh");
    return out;
  }
  backend::HttpClient client({.timeout = 60s, .idle_timeout = 15s, .keepalive = 30s,
                              .cancelled = [&state] { return sync_stopped(state); },
                              .deadline = time.deadline()});

  // A backend that did not answer one list will not answer the next: the lists after it are
  // not asked for, and the pull reports the failure.
  auto categories = fetch_json_with_retry(client, base + "/api/categories?limit=1000", bearer, kAttempts);
  if (!categories && time.passed()) {
    time.gave_up(out, "a kategóriák letöltése", "the categories");
    return out;
  }
  if (categories && categories->is_array()) {
    out.categories = std::move(*categories);
  } else if (!categories && is_transport_failure(categories.error())) {
    out.failure = std::string(kCategoriesFailed) + categories.error();
    out.unreachable = true;
    return out;
  }
  fetch_products(client, base, bearer, time, out);
  if (out.unreachable) return out;
  auto customers = fetch_json_with_retry(client, base + "/api/customers?limit=500", bearer, kAttempts);
  if (!customers && time.passed()) {
    time.gave_up(out, "a vásárlók letöltése", "the customers");
  } else if (!customers) {
    app_log().warn("pull_catalog: customers fetch failed: {}", customers.error());
    // An earlier products failure keeps its place as the reported one.
    if (!out.failure && is_transport_failure(customers.error())) out.failure = kCustomersFailed + customers.error();
  } else if (customers->is_array()) {
    out.customers = std::move(*customers);
  }
  return out;
}

// Holds the lock and one transaction from the purge to the commit; an error returns before the
// commit, so a failed step stores none of the pull. Demo rows go first, categories yield the map
// for products, and pruning follows the product merge whose pids it needs.
Result<CatalogPullResult> apply_catalog(DbState& state, const FetchedCatalog& fetched) {
  auto g = state.lock();
  sqlite3* db = g.conn();
  // A pull outside a transaction would leave half a catalog behind a failure.
  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));
  const std::string stamp = db::now_rfc3339();

  purge_demo_data(db);
  POS_TRY_ASSIGN(CategoryMap categories, merge_categories(db, fetched.categories));
  POS_TRY_ASSIGN(Imported imported, merge_products(db, fetched.products, categories, stamp));

  if (fetched.products_complete) {
    // If products came but each was skipped, neither branch runs and the local ones stay.
    if (!imported.pids.empty()) prune_by_pid_table(db, imported.pids);
    else if (fetched.products.empty()) warn_of_empty_list(db);
  }
  POS_TRY_ASSIGN(uint64_t customers, merge_customers(db, fetched.customers));
  POS_TRY(tx.commit());
  // The category figure is the size of the map: those with a backend id and a local row.
  return CatalogPullResult{categories.size(), imported.count, customers};
}

Result<CatalogPullResult> pull_catalog_from_backend(DbState& state) {
  FetchedCatalog fetched = fetch_catalog(state);
  auto applied = apply_catalog(state, fetched);
  // What did arrive is written (nothing pruned on an incomplete list), but the pull is no
  // success to report.
  if (applied && fetched.failure) return err(*fetched.failure);
  return applied;
}

Result<CatalogPullResult> pull_catalog(CommandContext& ctx) { return pull_catalog_from_backend(ctx.db); }

// A pull already running keeps the deadline it started with.
void set_pull_deadline(std::chrono::milliseconds deadline) { g_deadline_ms.store(deadline.count()); }

}  // namespace pos::sync
