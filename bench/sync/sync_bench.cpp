// The backend sync beside the same work done bare: the catalog pull applying 20,000 products
// of two variants each (fetched once from the fake backend; only the apply step is timed, so
// the network is left out), and the push of 50 outbox items, and of the 2,000 that wait after
// an outage, to a loopback backend.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core.hpp"
#include "support.hpp"
#include "db/helpers.hpp"
#include "customers/demo_customers.hpp"
#include "db/schema.hpp"
#include "db/state.hpp"
#include "support/fake_backend.hpp"
#include "sync/catalog_pull.hpp"
#include "sync/push.hpp"

namespace {

using nlohmann::json;

// shop() builds this many products, and both fetched() and the command side of the pull compare
// their counts with it, so a short catalog stops the run instead of giving a quick time.
constexpr int kProducts = 20000;
// Category ids run from 1 to this number without gaps; bare_apply relies on that when it uses an
// id as an index into a vector of kCategories + 1 entries.
constexpr int kCategories = 50;
constexpr int kCustomers = 500;

// Ends the process instead of returning, so a step that went wrong can't leave a timing behind.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "sync bench: %s\n", what.c_str());
  std::abort();
}

using bench::Till;

// A till that calls the given backend with a signed-in cashier's token.
void point_at(Till& till, const std::string& backend_url) {
  // Replaces the settings if they are there already. The token's expiry is set 82,800 seconds (23
  // hours) ahead, so it doesn't run out during a benchmark.
  till.sql("INSERT OR REPLACE INTO settings (key, value) VALUES ('pos_api_url', '" + backend_url +
           "'), ('backend_token', 'bench'), ('backend_token_expires', '" + std::to_string(pos::db::unix_now() + 82'800) + "')");
}

using bench::Bare;
using bench::exec;

// ---------------------------------------------------------------- the catalog pull

json shop() {
  json categories = json::array(), products = json::array(), customers = json::array();
  for (int c = 1; c <= kCategories; ++c) {
    json cat = {{"id", c}, {"pid", "cat-" + std::to_string(c)}, {"name", "Kategória " + std::to_string(c)}};
    // Categories 1 to 10 are top level, and later ones hang under one of them: 11 goes under 2, 19
    // under 10, 20 under 1. The tree is two levels deep, and a parent comes before its children in
    // the list.
    if (c > 10) cat["parent_id"] = 1 + c % 10;
    categories.push_back(cat);
  }
  for (int i = 0; i < kProducts; ++i) {
    // The offset keeps the number at six digits, from DV-100000 to DV-119999, so the texts have
    // one length.
    std::string pid = "prod-" + std::to_string(i), sku = "DV-" + std::to_string(100000 + i);
    json variants = json::array();
    for (int v = 0; v < 2; ++v) {
      // The variant's pid and sku extend the product's, which keeps them unique: product 7 has
      // prod-7-0 and prod-7-1. Stock runs from 0 to 16, so some variants have none: for i = 16 the
      // first has 16 and the second 0.
      variants.push_back({{"pid", pid + "-" + std::to_string(v)}, {"sku", sku + "-" + std::to_string(v)},
                          {"name", v ? "Fehér" : "Fekete"}, {"price_override", 1990.0 + v * 100},
                          {"stock_quantity", (i + v) % 17}, {"is_active", true}});
    }
    // The remainder is taken before the multiplication, so store_price goes from 2990 to 3380 in
    // steps of 10 and differs from price, which shows which of the two a reader took. Category ids
    // cycle from 1 to 50. The images value is an array of one object, read by plain() as its first
    // element.
    products.push_back({{"pid", pid}, {"name", "Telefon tok " + std::to_string(i)}, {"sku", sku},
                        {"store_price", 2990.0 + i % 40 * 10}, {"price", 3490.0}, {"is_active", true},
                        {"is_dropship", false}, {"total_stock", i % 17}, {"category_id", 1 + i % kCategories},
                        {"images", {{{"url", "https://cdn.example.com/p/" + std::to_string(i) + ".jpg"}}}},
                        {"variants", variants}});
  }
  // Phones and loyalty numbers differ from customer to customer, so a lookup by either one can't
  // confuse two customers of this shop.
  for (int k = 0; k < kCustomers; ++k) {
    customers.push_back({{"pid", "cust-" + std::to_string(k)}, {"name", "Vásárló " + std::to_string(k)},
                         {"email", "v" + std::to_string(k) + "@example.com"}, {"phone", "+3630" + std::to_string(1000000 + k)},
                         {"company", ""}, {"loyalty_number", std::to_string(10000000 + k)}});
  }
  return {{"categories", categories}, {"products", products}, {"customers", customers}};
}

// The pull's input, fetched once per process from the fake backend.
const pos::sync::FetchedCatalog& fetched() {
  // The backend and the till live just for this initialiser; the catalog is returned by value and
  // stays valid for the rest of the process. Callers reach it before their timed loop, so the
  // fetch isn't measured.
  static const pos::sync::FetchedCatalog f = [] {
    pos::test::FakeBackend backend;
    backend.set_shop(shop());
    Till till;
    point_at(till, backend.url());
    auto got = pos::sync::fetch_catalog(till.db());
    // A partial catalog would make both sides time less work than their names say, so it ends the
    // run.
    if (!got.products_complete || got.products.size() != kProducts) fail("fetch");
    return got;
  }();
  return f;
}

// The same rows as plain values, so the bare side reads no JSON.
struct Var {
  std::string pid, sku, name;
  double price;
  int64_t stock;
};
struct Prod {
  std::string pid, name, sku, image;
  double price;
  int64_t category;
  std::vector<Var> variants;
};
struct Cust {
  std::string pid, name, email, phone, company, loyalty;
};

// Products and customers become flat values. A category keeps its JSON beside its id, and
// bare_apply looks up the pid, the name and the optional parent_id there.
struct Plain {
  std::vector<std::pair<int64_t, json>> categories;
  std::vector<Prod> products;
  std::vector<Cust> customers;
};

// Built from fetched(), so both sides apply the same catalog, and built once, before the timed
// loop that uses it.
const Plain& plain() {
  static const Plain p = [] {
    Plain out;
    for (const auto& c : fetched().categories) out.categories.emplace_back(c["id"].get<int64_t>(), c);
    for (const auto& j : fetched().products) {
      // The price is store_price, not price: product 41 costs 3000 here, not 3490.
      Prod p{j["pid"], j["name"], j["sku"], j["images"][0]["url"], j["store_price"].get<double>(), j["category_id"].get<int64_t>(), {}};
      for (const auto& v : j["variants"]) {
        p.variants.push_back({v["pid"], v["sku"], v["name"], v["price_override"].get<double>(), v["stock_quantity"].get<int64_t>()});
      }
      out.products.push_back(std::move(p));
    }
    for (const auto& c : fetched().customers) {
      out.customers.push_back({c["pid"], c["name"], c["email"], c["phone"], c["company"], c["loyalty_number"]});
    }
    return out;
  }();
  return p;
}

// A complete SQL list with its parentheses, to be put straight after IN.
const char* const kDemo = "('CASE-001','CASE-002','CHG-001','CHG-002','CBL-001','CBL-002','SP-001','SP-002','HP-001','MNT-001','MNT-002','ACC-001')";

// Every statement the apply step runs, with the same values, in one transaction.
void bare_apply(sqlite3* db, const Plain& in) {
  exec(db, "BEGIN");
  std::string stamp = pos::db::now_rfc3339();
  const std::string demo_customers = std::string("SELECT id FROM customers WHERE ") + pos::customers::kDemoCustomerCondition;
  // Rows that refer to a demo customer or product are dealt with before the row itself. The
  // subqueries find them through the customers and products tables, so once those rows were
  // deleted they would match nothing and leave the dependants behind.
  exec(db, "UPDATE orders SET customer_id = NULL WHERE customer_id IN (" + demo_customers + ")");
  exec(db, "DELETE FROM loyalty_accounts WHERE customer_id IN (" + demo_customers + ")");
  exec(db, std::string("DELETE FROM customers WHERE ") + pos::customers::kDemoCustomerCondition);
  exec(db, std::string("DELETE FROM stock_levels WHERE variant_id IN (SELECT id FROM product_variants WHERE product_id IN (SELECT id FROM products WHERE sku IN ") + kDemo + "))");
  exec(db, std::string("DELETE FROM product_variants WHERE product_id IN (SELECT id FROM products WHERE sku IN ") + kDemo + ")");
  exec(db, std::string("DELETE FROM products WHERE sku IN ") + kDemo);

  // Maps a backend category id to the till's own row id; entry 0 stays unused because ids start at
  // 1.
  std::vector<int64_t> local(kCategories + 1, 0);
  {
    // On a conflict the slug keeps its stored value; a new row gets the pid as its slug. The
    // parent_id written here is still the backend's id, which the second pass replaces.
    Bare up(db, "INSERT INTO categories (pid, name, slug, parent_id) VALUES (?1, ?2, ?3, ?4) ON CONFLICT(pid) DO UPDATE SET name = excluded.name, parent_id = excluded.parent_id");
    Bare q(db, "SELECT id FROM categories WHERE pid = ?1");
    for (const auto& [id, c] : in.categories) {
      const std::string& pid = c["pid"].get_ref<const std::string&>();
      up.t(1, pid).t(2, c["name"].get_ref<const std::string&>()).t(3, pid);
      // Bare resets a statement but doesn't clear its bindings, so a category without a parent
      // must bind null, or it would take over the parent of the one before.
      if (c.contains("parent_id")) up.i(4, c["parent_id"].get<int64_t>()); else up.null(4);
      up.run();
      // Read back by pid, which works whether the row was inserted or updated; the last insert
      // rowid isn't set by an update.
      local[id] = q.t(1, pid).id();
    }
    // A second pass, once the till's id of each category is known: category 11 names backend
    // parent 2 and gets local[2].
    Bare parent(db, "UPDATE categories SET parent_id = ?1 WHERE pid = ?2");
    for (const auto& [id, c] : in.categories) {
      if (c.contains("parent_id")) parent.i(1, local[c["parent_id"].get<int64_t>()]); else parent.null(1);
      parent.t(2, c["pid"].get_ref<const std::string&>()).run();
    }
    // One placeholder per category, "?,?,?" for three. SQLite numbers plain question marks from 1,
    // which is why k is raised before each bind.
    std::string marks;
    for (size_t k = 0; k < in.categories.size(); ++k) marks += k ? ",?" : "?";
    Bare prune(db, "DELETE FROM categories WHERE pid NOT IN (" + marks + ")");
    int k = 0;
    for (const auto& [id, c] : in.categories) prune.t(++k, c["pid"].get_ref<const std::string&>());
    prune.run();
  }
  {
    // RETURNING gives the row's id for an insert and an update alike, and SQLite has made the
    // change by the time the first row comes back, so the single step in id() is enough. Slug and
    // barcode are written on insert and left alone on conflict.
    Bare product(db, "INSERT INTO products (pid, name, slug, sku, price, category_id, image_url, is_active, barcode, is_dropship, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, '', ?9, ?10) ON CONFLICT(pid) DO UPDATE SET name = excluded.name, sku = excluded.sku, price = excluded.price, category_id = excluded.category_id, image_url = excluded.image_url, is_active = excluded.is_active, is_dropship = excluded.is_dropship, updated_at = excluded.updated_at RETURNING id");
    Bare variant(db, "INSERT INTO product_variants (pid, product_id, sku, name, price, stock_quantity, is_active) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(pid) DO UPDATE SET sku = excluded.sku, name = excluded.name, price = excluded.price, stock_quantity = excluded.stock_quantity, is_active = excluded.is_active RETURNING id");
    // Stock is added just for a variant without a stock row; a quantity the till already keeps
    // isn't overwritten, while the variant's stock_quantity above is.
    Bare stock(db, "INSERT INTO stock_levels (variant_id, quantity, reserved) SELECT ?1, ?2, 0 WHERE NOT EXISTS (SELECT 1 FROM stock_levels WHERE variant_id = ?1)");
    Bare count(db, "SELECT COUNT(*) FROM product_variants WHERE product_id = ?1");
    for (const Prod& p : in.products) {
      int64_t id = product.t(1, p.pid).t(2, p.name).t(3, p.pid).t(4, p.sku).d(5, p.price).i(6, local[p.category])
                       .t(7, p.image).i(8, 1).i(9, 0).t(10, stamp).id();
      for (const Var& v : p.variants) {
        int64_t vid = variant.t(1, v.pid).i(2, id).t(3, v.sku).t(4, v.name).d(5, v.price).i(6, v.stock).i(7, 1).id();
        stock.i(1, vid).i(2, v.stock).run();
      }
      // The count isn't used; it is run so that the bare side does the same statements.
      count.i(1, id).id();
    }
  }
  {
    // The four statements below look the pids up by primary key in this table. It belongs to the
    // connection, so it is emptied before use and dropped afterwards.
    exec(db, "CREATE TEMP TABLE IF NOT EXISTS _server_pids (pid TEXT PRIMARY KEY)");
    exec(db, "DELETE FROM _server_pids");
    Bare ins(db, "INSERT OR IGNORE INTO _server_pids (pid) VALUES (?1)");
    for (const Prod& p : in.products) ins.t(1, p.pid).run();
    // Stock goes before variants and variants before products, as each subquery needs the rows
    // above it. A product with an order line keeps its row, so the line still points at something,
    // and is then set inactive.
    exec(db, "DELETE FROM stock_levels WHERE variant_id IN (SELECT id FROM product_variants WHERE product_id IN (SELECT id FROM products WHERE pid NOT IN (SELECT pid FROM _server_pids)))");
    exec(db, "DELETE FROM product_variants WHERE product_id IN (SELECT id FROM products WHERE pid NOT IN (SELECT pid FROM _server_pids))");
    exec(db, "DELETE FROM products WHERE pid NOT IN (SELECT pid FROM _server_pids) AND NOT EXISTS (SELECT 1 FROM order_items oi WHERE oi.product_id = products.id)");
    exec(db, "UPDATE products SET is_active = 0 WHERE pid NOT IN (SELECT pid FROM _server_pids)");
    exec(db, "DROP TABLE IF EXISTS _server_pids");
  }
  {
    // The tests for an empty text keep a customer without a phone or loyalty number from matching
    // others who have none.
    Bare match(db, "SELECT pid FROM customers WHERE (phone <> '' AND phone = ?1) OR (loyalty_number <> '' AND loyalty_number = ?2) LIMIT 1");
    Bare update(db, "UPDATE customers SET name = ?1, email = ?2, address = ?3, loyalty_number = ?4 WHERE pid = ?5");
    for (const Cust& c : in.customers) {
      match.t(1, c.phone).t(2, c.loyalty);
      bool found = match.row();
      // Copied into a string before the reset, which ends the life of SQLite's pointer. Without a
      // match the backend's pid is used, and if no row has it the update changes nothing.
      std::string pid = found ? reinterpret_cast<const char*>(sqlite3_column_text(match.st, 0)) : c.pid;
      // A statement that has returned a row must be reset before it takes new bindings for the
      // next customer.
      sqlite3_reset(match.st);
      // The company text goes into the address column.
      update.t(1, c.name).t(2, c.email).t(3, c.company).t(4, c.loyalty).t(5, pid).run();
    }
  }
  exec(db, "COMMIT");
}

// Each side starts from the catalog already stored once, as on every pull after the first.
void BM_PullApplyCommand(benchmark::State& state) {
  Till till;
  if (!pos::sync::apply_catalog(till.db(), fetched())) fail("first apply");
  for (auto _ : state) {
    auto r = pos::sync::apply_catalog(till.db(), fetched());
    if (!r || r->products != kProducts) fail("apply");
  }
}

void BM_PullApplyBare(benchmark::State& state) {
  Till till;
  const Plain& in = plain();
  if (!pos::sync::apply_catalog(till.db(), fetched())) fail("first apply");
  for (auto _ : state) {
    // Taken and released within each timed pass, so the cost of the lock is part of the bare
    // figure.
    auto g = till.db().lock();
    bare_apply(g.conn(), in);
  }
}

// ---------------------------------------------------------------- the push of waiting items

void queue_items(Till& till, int n) {
  // Counts from 1 to n and turns i into a time of day, so item 2000 gets 00:33:20 and ordering by
  // created_at gives the order of i. The times stay valid below 86,400 items. The first row
  // doesn't depend on n, so n = 0 would still queue one item.
  till.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n) + ") "
           "INSERT INTO sync_queue (action, entity_type, entity_id, data, created_at) "
           "SELECT 'create', 'stock_audit', i, '{\"audit_pid\":\"a' || i || '\",\"items\":[{\"counted\":3,\"product_id\":' || i || '}]}', "
           "printf('2026-03-01T%02d:%02d:%02d+00:00', i / 3600, i / 60 % 60, i % 60) FROM n");
}

void push_command(benchmark::State& state, int items) {
  pos::test::FakeBackend backend;
  backend.on_prefix("POST", "/api/sync/", pos::test::FakeResponse::json(200, {{"ok", true}}));
  Till till;
  point_at(till, backend.url());
  for (auto _ : state) {
    state.PauseTiming();
    // A pass empties the queue, so it is filled again before the next one, with the clock stopped.
    queue_items(till, items);
    state.ResumeTiming();
    auto r = pos::sync::process_sync_queue(till.db());
    // A single call has to deliver the whole queue, also when 2,000 items wait.
    if (!r || r->synced != items) fail("push");
  }
}

// Returning the full size tells libcurl that the bytes were taken; a smaller number would abort
// the transfer. Without a callback libcurl would write the replies to standard output.
size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

// The same requests on one kept libcurl handle, and the same statements prepared once: batches
// of 50 oldest first, each item's key stored before its request, each delivered item deleted.
void push_bare(benchmark::State& state, int items) {
  pos::test::FakeBackend backend;
  backend.on_prefix("POST", "/api/sync/", pos::test::FakeResponse::json(200, {{"ok", true}}));
  Till till;
  point_at(till, backend.url());
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Authorization: Bearer bench");
  headers = curl_slist_append(headers, "Content-Type: application/json");
  // A header name without a value removes that header, so libcurl doesn't announce a larger body
  // and wait for the server's go-ahead.
  headers = curl_slist_append(headers, "Expect:");
  struct Item {
    int64_t id, entity_id;
    std::string type, action, data, key;
  };
  for (auto _ : state) {
    state.PauseTiming();
    queue_items(till, items);
    state.ResumeTiming();
    // Held through the requests too, and released at the end of the pass, because queue_items
    // needs it for the next one. The statements are declared after it and so are finalised before
    // it is released.
    auto g = till.db().lock();
    // No offset is needed, since delivered items are deleted and the next read starts at the
    // oldest one left. For 2,000 items that is 40 full batches and a last, empty read that ends
    // the loop.
    Bare select(g.conn(), "SELECT id, action, entity_type, entity_id, data FROM sync_queue ORDER BY created_at ASC LIMIT 50");
    Bare key(g.conn(), "UPDATE sync_queue SET idempotency_key = ?1 WHERE id = ?2 AND idempotency_key IS NULL");
    Bare remove(g.conn(), "DELETE FROM sync_queue WHERE id = ?1");
    int64_t sent = 0;
    for (;;) {
      std::vector<Item> batch;
      while (select.row()) {
        // The column numbers follow the order of Item's fields, not of the query. The texts are
        // copied because SQLite's pointers end at the next step.
        batch.push_back({sqlite3_column_int64(select.st, 0), sqlite3_column_int64(select.st, 3),
                         reinterpret_cast<const char*>(sqlite3_column_text(select.st, 2)),
                         reinterpret_cast<const char*>(sqlite3_column_text(select.st, 1)),
                         reinterpret_cast<const char*>(sqlite3_column_text(select.st, 4)), pos::db::new_pid()});
      }
      sqlite3_reset(select.st);
      if (batch.empty()) break;
      // One transaction stores the keys of the whole batch, so there is one commit for up to 50
      // items, done before the first request leaves.
      exec(g.conn(), "BEGIN IMMEDIATE");
      for (const Item& it : batch) key.t(1, it.key).i(2, it.id).run();
      exec(g.conn(), "COMMIT");
      for (const Item& it : batch) {
        std::string url = backend.url() + "/api/sync/" + it.type + "/" + it.action + "/" + std::to_string(it.entity_id);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // The key changes with each request, so the list is rebuilt around it; curl_slist_append
        // copies its text, and the shared headers stay untouched.
        curl_slist* with_key = curl_slist_append(nullptr, ("Idempotency-Key: " + it.key).c_str());
        for (curl_slist* h = headers; h; h = h->next) with_key = curl_slist_append(with_key, h->data);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, with_key);
        // This also makes the request a POST. libcurl keeps the pointer and doesn't copy the text,
        // so the item must outlive the transfer, as it does inside batch.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, it.data.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
        if (curl_easy_perform(curl) != CURLE_OK) fail("bare push");
        // Freed after the transfer, since libcurl reads the list while it runs.
        curl_slist_free_all(with_key);
        // Outside a transaction, so each delivered item is deleted with a commit of its own.
        remove.i(1, it.id).run();
        ++sent;
      }
    }
    if (sent != items) fail("bare push count");
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

// 50 items fill exactly one batch of the bare side; 2,000 fill forty.
void BM_PushCommand(benchmark::State& state) { push_command(state, 50); }
void BM_PushBare(benchmark::State& state) { push_bare(state, 50); }
void BM_DrainCommand(benchmark::State& state) { push_command(state, 2000); }
void BM_DrainBare(benchmark::State& state) { push_bare(state, 2000); }

}  // namespace

// Both sides of a pair run the same fixed number of passes, so the library doesn't search for a
// count of its own on work this slow.
BENCHMARK(BM_PullApplyCommand)->Name("pull_apply_20k_products/command")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PullApplyBare)->Name("pull_apply_20k_products/bare")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// Wall time matters here: the CPU time of the calling thread would leave out the waits for the
// loopback backend.
BENCHMARK(BM_PushCommand)->Name("push_50_items/command")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_PushBare)->Name("push_50_items/bare")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_DrainCommand)->Name("push_2000_waiting_items/command")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DrainBare)->Name("push_2000_waiting_items/bare")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
