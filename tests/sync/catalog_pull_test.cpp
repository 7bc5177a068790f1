/*
 * Tests the pull_catalog command against a fake backend: what a pull writes to the local tables,
 * what it removes, and what it leaves alone when a list is missing, broken off, late or refused by
 * the database. A test scripts the backend's answers, runs the pull and compares the tables in the
 * compact text of rows(). Recorded requests, log lines and pauses show how the pull got there.
 * LocalCatalog starts from products the till already holds, for the pruning rules.
 */
#include <atomic>
#include <functional>
#include <thread>

#include "backend/backend.hpp"
#include "sync/catalog_pull.hpp"
#include "sync_fixture.hpp"

namespace pos::test {
namespace {

using nlohmann::json;

// The same text as page_target(0). Targets are compared as whole strings, so the order of the
// query parameters counts.
const char* const kFirstPage = "/api/products?limit=1000&offset=0&is_dropship=false&is_active=true";

std::string page_target(int offset) {
  return "/api/products?limit=1000&offset=" + std::to_string(offset) + "&is_dropship=false&is_active=true";
}

// Fields in `extra` replace the defaults, so a case spells out only what it is about:
// {{"total_stock", 7}} keeps the price of 1000. An empty {} arrives as null rather than as an
// object, and update() would throw on it, hence the check.
json product(const std::string& pid, json extra = json::object()) {
  json p = {{"pid", pid}, {"name", "Termék " + pid}, {"sku", "SKU-" + pid}, {"price", 1000}, {"total_stock", 1}};
  if (extra.is_object()) p.update(extra);
  return p;
}

// The pids run on from `from`: many(1000, 1200) gives p1200 to p2199, so pages built with
// different starts do not overlap.
json many(int n, int from = 0) {
  json list = json::array();
  for (int i = from; i < from + n; ++i) list.push_back(product("p" + std::to_string(i)));
  return list;
}

// Stores a cashier token before each test, so the pull signs its requests unless a test takes the
// token away.
class CatalogPull : public SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    cashier_token("pull-token");
  }
  // Expects success and returns the counts; tests of a failing pull go through t.fails instead.
  json pull() { return t.ok("pull_catalog"); }
  std::string q(const std::string& sql) { return t.rows(sql); }
};

// The odd values each pin a rule: a store_price of 0 wins over a price of 5000, the text "4990" is
// read as a number, "n/a" becomes 0, and an item with an empty pid or one that is no object is
// left out.
TEST_F(CatalogPull, WritesCategoriesProductsVariantsAndCustomersAsListed) {
  // Scripted rather than from the shop, which would leave out the inactive product.
  fake.on("GET", "/api/products", FakeResponse::json(200, json::array({
      product("a", {{"store_price", 0}, {"price", 5000}, {"category_id", 20},
                    {"images", {{{"url", "https://img/a.png"}}, {{"url", "https://img/a2.png"}}}}}),
      product("b", {{"store_price", "4990"}, {"is_active", false}, {"category_id", 99}, {"total_stock", 7},
                    {"variants", json::array()}}),
      product("c", {{"price", "n/a"}, {"variants",
                                       {{{"pid", "c-red"}, {"name", "Piros"}, {"price_override", 1200.5},
                                         {"stock_quantity", 4}, {"is_active", false}},
                                        {{"pid", "c-blue"}, {"sku", "C-BLUE"}},
                                        {{"name", "pid nélküli"}}}}}),
      product("", {}), json("not an object")})));
  // parent_id refers to the backend's own ids, and "cat-phone" is listed before its parent, so the
  // link must not depend on list order. Parent 99 is not in the list.
  fake.set_shop({
      {"categories",
       {{{"id", 20}, {"pid", "cat-phone"}, {"name", "Telefonok"}, {"parent_id", 10}},
        {{"id", 10}, {"pid", "cat-root"}, {"name", "Minden"}},
        {{"id", 30}, {"pid", "cat-orphan"}, {"name", "Árva"}, {"parent_id", 99}},
        {{"pid", "cat-noid"}, {"name", "Azonosító nélkül"}},
        {{"id", 40}, {"name", "Pid nélkül"}}}},
      {"customers", {{{"pid", "k1"}, {"name", "Kiss Anna"}, {"phone", "+36301234567"}, {"company", "Kiss Kft."}},
                     {{"name", "pid nélküli"}}}},
  });
  // Four categories are written but three are counted: "cat-noid" has a pid and no id, and the
  // count covers those with both.
  EXPECT_EQ(t.call("pull_catalog").text, R"({"categories":3,"products":3,"customers":1})");

  // Joined to itself so that the parent shows as a pid; an unknown parent comes out as NULL.
  EXPECT_EQ(q("SELECT c.pid, c.name, c.slug, p.pid FROM categories c LEFT JOIN categories p ON p.id = c.parent_id ORDER BY c.pid"),
            "cat-noid|Azonosító nélkül|cat-noid|NULL;cat-orphan|Árva|cat-orphan|NULL;cat-phone|Telefonok|cat-phone|cat-root;"
            "cat-root|Minden|cat-root|NULL");
  // The slug is the pid, the first of the two images is taken, and category 99, which was not
  // listed, leaves "b" without one.
  EXPECT_EQ(q("SELECT p.pid, p.name, p.slug, p.sku, p.price, c.pid, p.image_url, p.is_active, p.barcode, p.is_dropship "
              "FROM products p LEFT JOIN categories c ON c.id = p.category_id ORDER BY p.pid"),
            "a|Termék a|a|SKU-a|0.0|cat-phone|https://img/a.png|1||0;"
            "b|Termék b|b|SKU-b|4990.0|NULL||0||0;"
            "c|Termék c|c|SKU-c|0.0|NULL||1||0");
  // A product with no variants, or an empty list of them, gets one named "<pid>-default" that
  // takes its price and total_stock: "b" gives 4990 and 7. A listed variant falls back to the
  // product for a missing sku or name, and the one without a pid is dropped.
  EXPECT_EQ(q("SELECT p.pid, v.pid, v.sku, v.name, v.price, v.stock_quantity, v.is_active, s.quantity FROM product_variants v "
              "JOIN products p ON p.id = v.product_id LEFT JOIN stock_levels s ON s.variant_id = v.id ORDER BY v.pid"),
            "a|a-default|SKU-a|Termék a|0.0|1|1|1;"
            "b|b-default|SKU-b|Termék b|4990.0|7|1|7;"
            "c|c-blue|C-BLUE|Termék c|0.0|0|1|0;"
            "c|c-red|SKU-c|Piros|1200.5|4|0|4");
  // Every product of one pull carries the same stamp.
  EXPECT_EQ(q("SELECT COUNT(DISTINCT updated_at) FROM products"), "1");
  // The backend's company lands in the address column, and a missing email is stored as empty
  // text.
  EXPECT_EQ(q("SELECT pid, name, email, phone, address FROM customers"), "k1|Kiss Anna||+36301234567|Kiss Kft.");

  for (const auto& r : fake.requests()) EXPECT_EQ(r.header("Authorization"), "Bearer pull-token") << r.target;
  std::vector<std::string> targets;
  for (const auto& r : fake.requests()) targets.push_back(r.target);
  // Pins the order of the lists as well as their limits. Five items are fewer than the page limit
  // of 1000, so no second products page is asked for.
  EXPECT_EQ(targets, (std::vector<std::string>{"/api/categories?limit=1000", kFirstPage, "/api/customers?limit=500"}));
}

TEST_F(CatalogPull, PageFilterAndImportRuleDecideWhatIsWritten) {
  // An item marked is_dropship is never written here. An unmarked one is judged by its SKU: "FD-7"
  // with stock 2 is skipped as well, but an explicit is_dropship of false lets it in. With no
  // stock that flag does not help, as "TT-1" shows. The prefix needs capitals and the dash, so
  // "fd-1" and "FD" pass as ordinary products.
  struct Case {
    json item;
    bool written;
  } cases[] = {
      {product("dropship-stock", {{"is_dropship", true}, {"total_stock", 3}}), false},  // kept by the page, skipped by the import
      {product("dropship-empty", {{"is_dropship", true}, {"total_stock", 0}}), false},
      {product("fd-empty", {{"sku", "FD-1"}, {"total_stock", 0}}), false},
      {product("pt-nostock", {{"sku", "PT-9"}}), false},
      {product("fd-stock", {{"sku", "FD-7"}, {"total_stock", 2}}), false},
      {product("fd-stock-own", {{"sku", "FD-7"}, {"total_stock", 2}, {"is_dropship", false}}), true},
      {product("tt-own-empty", {{"sku", "TT-1"}, {"total_stock", 0}, {"is_dropship", false}}), false},
      {product("lower", {{"sku", "fd-1"}, {"total_stock", 0}}), true},
      {product("short", {{"sku", "FD"}, {"total_stock", 0}}), true},
      {product("plain-empty", {{"total_stock", 0}}), true},
  };
  json page = json::array();
  for (const auto& c : cases) page.push_back(c.item);
  // The last case goes out with no total_stock field at all, and must still be written.
  page.back().erase("total_stock");
  fake.on("GET", "/api/products", FakeResponse::json(200, page));
  auto counts = pull();
  // The four are "fd-stock-own", "lower", "short" and "plain-empty".
  EXPECT_EQ(counts["products"], 4);
  // The total alone could hide one wrong item making up for another, so each pid is looked up.
  for (const auto& c : cases) {
    std::string pid = c.item["pid"];
    EXPECT_EQ(q("SELECT COUNT(*) FROM products WHERE pid = '" + pid + "'"), c.written ? "1" : "0") << pid;
  }
}

TEST_F(CatalogPull, PagesFollowTheCountOfWhatEachPageHeld) {
  // A full page asks for the next one; the offset moves by what arrived, even past the limit.
  fake.on("GET", page_target(0), FakeResponse::json(200, many(1200)));
  // The next offset is 0 + 1200, not 0 + 1000; stepping by the limit would ask for a page that is
  // not scripted here.
  fake.on("GET", page_target(1200), FakeResponse::json(200, many(1000, 1200)));
  // 1200 + 1000 = 2200. The second page was full again, so a third request is needed to learn that
  // the list has ended.
  fake.on("GET", page_target(2200), FakeResponse::json(200, json::array()));
  EXPECT_EQ(pull()["products"], 2200);
  EXPECT_EQ(fake.requests_to("GET", "/api/products").size(), 3u);
  EXPECT_EQ(q("SELECT COUNT(*) FROM products"), "2200");
}

// Whether another page follows is decided by the 1000 items that arrived, not by the none that are
// left after filtering. Judged by the latter, the pull would stop before the two products at
// offset 1000.
TEST_F(CatalogPull, AFullPageThatTheFilterEmptiesStillLeadsToTheNext) {
  json dropped = json::array();
  for (int i = 0; i < 1000; ++i) dropped.push_back(product("d" + std::to_string(i), {{"is_dropship", true}, {"total_stock", 0}}));
  fake.on("GET", page_target(0), FakeResponse::json(200, dropped));
  fake.on("GET", page_target(1000), FakeResponse::json(200, many(2)));
  EXPECT_EQ(pull()["products"], 2);
}

class LocalCatalog : public CatalogPull {
 protected:
  // "sold" is on an order line, "unsold" is not; both have a variant with stock. One more
  // order line names no product at all.
  void SetUp() override {
    CatalogPull::SetUp();
    // The ids are fixed because the tests below look for variants 11 and 12 by number. The order
    // line without a product matters to pruning: in SQL, NOT IN over a list that holds a NULL is
    // never true, so a query built that way would leave "unsold" in place.
    t.sql("INSERT INTO products (id, pid, name, sku, price) VALUES (1, 'sold', 'Eladott', 'S', 10), (2, 'unsold', 'Régi', 'U', 10);"
          "INSERT INTO product_variants (id, pid, product_id, name, price) VALUES (11, 'sold-v', 1, 'v', 10), (12, 'unsold-v', 2, 'v', 10);"
          "INSERT INTO stock_levels (variant_id, quantity) VALUES (11, 5), (12, 6);"
          "INSERT INTO orders (id, pid, order_number) VALUES (1, 'o1', 'ORD-1');"
          "INSERT INTO order_items (order_id, product_id, product_name, quantity, unit_price, total_price) VALUES "
          "(1, 1, 'Eladott', 1, 10, 10), (1, NULL, 'Kézi tétel', 1, 5, 5);");
  }
  // One entry per product: pid, active flag, number of variants, number of stock rows. Counting
  // v.id and s.id instead of rows gives 0 where the outer joins find nothing, so "sold|0|0|0" is
  // an inactive product stripped of both.
  std::string catalog() {
    return q("SELECT p.pid, p.is_active, COUNT(v.id), COUNT(s.id) FROM products p LEFT JOIN product_variants v ON v.product_id = p.id "
             "LEFT JOIN stock_levels s ON s.variant_id = v.id GROUP BY p.id ORDER BY p.pid");
  }
};

TEST_F(LocalCatalog, ACompleteListPrunesWhatTheBackendNoLongerHas) {
  // One product is less than a full page, so the list is complete after one request and may be
  // pruned against.
  fake.set_shop({{"products", {product("new")}}});
  pull();
  // Sold: kept for its order line, inactive, without variants or stock. Unsold: gone.
  EXPECT_EQ(catalog(), "new|1|1|1;sold|0|0|0");
  // catalog() reaches stock only through variants, so a stock row left behind by a deleted variant
  // would not show there.
  EXPECT_EQ(q("SELECT COUNT(*) FROM stock_levels WHERE variant_id IN (11, 12)"), "0");
}

// A successful but empty answer is treated as a doubtful one: the pull reports 0 products and
// leaves the local rows active with their variants and stock. The 2 in the warning are "sold" and
// "unsold".
TEST_F(LocalCatalog, AnEmptyBackendListPrunesNothingAndSaysSo) {
  fake.set_shop({{"products", json::array()}});
  LogCapture log;
  EXPECT_EQ(pull()["products"], 0);
  EXPECT_EQ(catalog(), "sold|1|1|1;unsold|1|1|1");
  EXPECT_NE(log.joined().find("warning pull_catalog: the backend listed no products while the till holds 2; nothing pruned"),
            std::string::npos)
      << log.joined();
}

// In each case the first page is full and written, but the end of the list is not reached. "sold"
// and "unsold" are missing from what did arrive, which must not be taken as proof that the backend
// dropped them.
TEST_F(LocalCatalog, NothingIsPrunedWithoutACompleteList) {
  struct Case {
    const char* name;
    std::vector<FakeResponse> second_page;
    // The pull's answer when the products could not all be had; empty: the counts.
    std::string failure;
  } cases[] = {
      {"failed page", {FakeResponse::text(500, "boom")},
       "A termékek letöltése nem sikerült: HTTP 500 Internal Server Error: boom"},
      {"not a list", {FakeResponse::json(200, {{"items", json::array()}})},
       "A termékek letöltése nem sikerült: answer is not a JSON array"},
      // A backend that ignores the offset: the same page again.
      {"repeated page", {FakeResponse::json(200, many(1000))}, ""},
  };
  fake.set_shop(json::object());  // empty category and customer lists
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.on("GET", page_target(0), FakeResponse::json(200, many(1000)));
    fake.on("GET", page_target(1000), c.second_page);
    // Clears what the case before wrote, so that the count of 1000 below belongs to this case. The
    // two local products do not begin with "p" and stay.
    t.sql("DELETE FROM products WHERE pid LIKE 'p%'");
    LogCapture log;
    // The recorded pauses would otherwise add up over the cases and spoil the exact comparison
    // below.
    pauses.clear();
    if (c.failure.empty()) {
      // Two pages of 1000 arrived, but the second repeats the pids of the first, so 1000 products
      // are counted rather than 2000.
      EXPECT_EQ(pull()["products"], 1000);
    } else {
      EXPECT_EQ(t.fails("pull_catalog"), c.failure);
    }
    // What arrived is written all the same.
    EXPECT_EQ(q("SELECT COUNT(*) FROM products WHERE pid LIKE 'p%'"), "1000");
    EXPECT_EQ(q("SELECT pid, is_active FROM products WHERE pid IN ('sold', 'unsold') ORDER BY pid"), "sold|1;unsold|1");
    // The variants are checked apart from the products, since pruning could strip them while the
    // product row stayed.
    EXPECT_EQ(q("SELECT COUNT(*) FROM product_variants WHERE id IN (11, 12)"), "2");
    std::string all = log.joined();
    EXPECT_NE(all.find("warning pull_catalog: products"), std::string::npos) << all;
    if (std::string(c.name) == "failed page") {
      EXPECT_NE(all.find("warning pull_catalog: products fetch failed at offset 1000 after retries: "
                         "HTTP 500 Internal Server Error: boom"), std::string::npos) << all;
      // Two pauses lie between three attempts, the second twice as long as the first.
      EXPECT_EQ(pauses.ms(), (std::vector<int64_t>{600, 1200}));
    }
  }
}

TEST_F(CatalogPull, AListThatDoesNotArriveFailsThePullAndNoLaterListIsAskedFor) {
  struct Case {
    const char* path;  // the list whose answers break off
    // Requests up to the failure: one for each list that came through and three attempts at the
    // broken one. For customers that is 1 + 1 + 3 = 5, and a request for a later list would raise
    // the number.
    size_t requests;
    std::string failure;
  } cases[] = {
      {"/api/categories", 3, "A kategóriák letöltése nem sikerült: Body stream read error: "},
      {"/api/products", 1 + 3, "A termékek letöltése nem sikerült: Body stream read error: "},
      {"/api/customers", 1 + 1 + 3, "A vásárlók letöltése nem sikerült: Body stream read error: "},
  };
  fake.set_shop({{"products", {product("a")}}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The answer has status 200 but its body breaks off, so it counts as a list that never
    // arrived, unlike an error status.
    fake.on("GET", c.path, FakeResponse::json(200, json::array({product("x")})).cut());
    fake.clear_requests();
    std::string failure = t.fails("pull_catalog");
    // rfind with position 0 tests for a prefix only; what follows the last colon is left open.
    EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << failure;
    EXPECT_EQ(fake.requests().size(), c.requests);
    // Gives this path a whole, empty list again, so that the next case gets past it to its own.
    fake.on("GET", c.path, FakeResponse::json(200, json::array()));
  }
  // A refusal is an answer: the pull goes on without the categories, as before.
  fake.on("GET", "/api/categories", FakeResponse::text(404, "no categories here"));
  // 0 because the loop left the products path answering an empty list in place of the shop's
  // product "a".
  EXPECT_EQ(pull()["products"], 0);
}

// The backend did list something, but none of it may be imported. Pruning against what is left,
// which is nothing, would take away the whole local catalog.
TEST_F(LocalCatalog, ProductsThatAreAllDropShipChangeNothing) {
  fake.on("GET", "/api/products", FakeResponse::json(200, json::array({product("x", {{"is_dropship", true}, {"total_stock", 4}})})));
  EXPECT_EQ(pull()["products"], 0);
  EXPECT_EQ(catalog(), "sold|1|1|1;unsold|1|1|1");
}

// Two numbers are kept for each variant: stock_quantity follows the backend on every pull, while
// stock_levels.quantity is filled when the variant first arrives and belongs to the till from then
// on.
TEST_F(CatalogPull, LocalStockSurvivesEveryPull) {
  json listed = {product("s", {{"variants", {{{"pid", "s-1"}, {"stock_quantity", 5}}, {{"pid", "s-2"}, {"stock_quantity", 1}}}}}),
                 product("d", {{"total_stock", 3}})};
  fake.set_shop({{"products", listed}});
  pull();
  EXPECT_EQ(q("SELECT v.pid, v.stock_quantity, s.quantity FROM product_variants v JOIN stock_levels s ON s.variant_id = v.id ORDER BY v.pid"),
            "d-default|3|3;s-1|5|5;s-2|1|1");
  // Stands for sales at the till: the quantities 3, 5 and 1 become 2, 4 and 0.
  t.sql("UPDATE stock_levels SET quantity = quantity - 1");
  listed[0]["variants"][0]["stock_quantity"] = 9;
  listed[1]["total_stock"] = 8;
  fake.set_shop({{"products", listed}});
  pull();
  // s-1 shows both rules: 9 is the backend's new figure and 4 the till's own. The 0 of s-2 is kept
  // too, so an empty stock is not mistaken for one that was never set.
  EXPECT_EQ(q("SELECT v.pid, v.stock_quantity, s.quantity FROM product_variants v JOIN stock_levels s ON s.variant_id = v.id ORDER BY v.pid"),
            "d-default|8|2;s-1|9|4;s-2|1|0");
  // Three variants, three rows: the second pull added no second stock row.
  EXPECT_EQ(q("SELECT COUNT(*) FROM stock_levels"), "3");
}

// A barcode the backend sends is stored, for the product and for each colour; one it does not
// send (absent, empty or not a text) leaves the barcode the till already holds.
TEST_F(CatalogPull, BarcodesTheBackendSendsAreKeptAndNoneLeavesTheLocalOne) {
  // A null `barcode` leaves the field out of the object altogether instead of sending a null.
  auto colour = [](const char* pid, json barcode) {
    json v = {{"pid", pid}, {"sku", std::string("TOK-") + pid}, {"name", pid}};
    if (!barcode.is_null()) v["barcode"] = barcode;
    return v;
  };
  json listed = {product("new", {{"barcode", "5990000000105"}}),
                 product("tok", {{"barcode", "5990000000204"},
                                 {"variants", {colour("kek", "5990000000211"), colour("pir", "5990000000228"),
                                               colour("zol", nullptr)}}}),
                 product("old", {})};
  fake.set_shop({{"products", listed}});
  pull();
  const char* const kProducts = "SELECT pid, barcode FROM products ORDER BY pid";
  const char* const kColours = "SELECT pid, barcode FROM product_variants ORDER BY pid";
  EXPECT_EQ(q(kProducts), "new|5990000000105;old|;tok|5990000000204");
  EXPECT_EQ(q(kColours), "kek|5990000000211;new-default|;old-default|;pir|5990000000228;zol|");

  // Codes given here (a label printed at the till) survive a backend that sends none.
  t.sql("UPDATE products SET barcode = '5990000000303' WHERE pid = 'old';"
        "UPDATE product_variants SET barcode = '5990000000235' WHERE pid = 'zol'");
  // The ways of sending no barcode are spread over the items: absent for "new" and "kek", empty
  // for "tok", a number instead of a text for "zol", null for "old". Only "pir" brings a usable
  // code, and that one replaces the code stored before.
  listed[0].erase("barcode");
  listed[1]["barcode"] = "";
  listed[1]["variants"] = {colour("kek", nullptr), colour("pir", "5990000000259"), colour("zol", 5990000000235)};
  listed[2]["barcode"] = nullptr;
  fake.set_shop({{"products", listed}});
  pull();
  EXPECT_EQ(q(kProducts), "new|5990000000105;old|5990000000303;tok|5990000000204");
  EXPECT_EQ(q(kColours), "kek|5990000000211;new-default|;old-default|;pir|5990000000259;zol|5990000000235");

  // The colour's code finds the colour's product, in the list the pages search and in the search.
  auto products = t.ok("get_products");
  std::string found;
  for (const auto& p : products) {
    // Collects every variant that get_products lists. The expected text holds the three colours of
    // "tok" and nothing else, so the default variants of "new" and "old" do not appear in those
    // lists.
    for (const auto& v : p.value("variants", json::array())) found += p["pid"].get<std::string>() + ":" + v["barcode"].get<std::string>() + ";";
  }
  EXPECT_EQ(found, "tok:5990000000211;tok:5990000000259;tok:5990000000235;");
  // The code belongs to a variant alone, so the one hit shows that the search looks beyond the
  // products' own barcodes.
  EXPECT_EQ(t.ok("search_products", R"({"query":"5990000000259"})").size(), 1u);
}

TEST_F(CatalogPull, OnlyAListOfTwoOrMoreVariantsRetiresLocalOnes) {
  fake.set_shop({{"products", {product("m", {{"variants", {{{"pid", "m-1"}}, {{"pid", "m-2"}}, {{"pid", "m-3"}}}}})}}});
  pull();
  // The list has two entries, which is enough to retire variants, though one has no pid and cannot
  // be stored. m-2 and m-3 therefore go and only m-1 is left.
  fake.set_shop({{"products", {product("m", {{"variants", {{{"pid", "m-1"}}, {{"sku", "no pid"}}}}})}}});
  pull();
  EXPECT_EQ(q("SELECT pid FROM product_variants ORDER BY pid"), "m-1");
  // The stock rows of the retired variants went with them.
  EXPECT_EQ(q("SELECT COUNT(*) FROM stock_levels"), "1");
  // One listed variant leaves the default variant made earlier in place.
  fake.set_shop({{"products", {product("m", {{"variants", json::array()}})}}});
  // An empty list makes "m-default" and does not remove m-1.
  pull();
  fake.set_shop({{"products", {product("m", {{"variants", {{{"pid", "m-1"}}}}})}}});
  pull();
  // With one listed variant nothing is retired, so both stand side by side.
  EXPECT_EQ(q("SELECT pid FROM product_variants ORDER BY pid"), "m-1;m-default");
}

TEST_F(CatalogPull, CustomersMergeByPhoneOrLoyaltyNumberElseByPid) {
  // local-1 can be met by its phone and local-2 by its loyalty number. srv-3 shares neither with
  // the backend's entry, only the pid. local-2 also has an empty phone, which must not match a
  // backend customer who has none.
  t.sql("INSERT INTO customers (pid, name, email, phone, address, loyalty_number) VALUES "
        "('local-1', 'Régi Név', 'regi@x.hu', '555-0199', 'Régi cím', '11111111'),"
        "('local-2', 'Hűség', '', '', '', '22222222'),"
        "('srv-3', 'Költözött', '', '+3611', '', '33333333');");
  fake.set_shop({{"customers",
                  {{{"pid", "srv-1"}, {"name", "Új Név"}, {"email", "uj@x.hu"}, {"phone", "555-0199"}, {"company", "Új Kft."}},
                   {{"pid", "srv-2"}, {"name", "Hűséges"}, {"loyalty_number", "22222222"}},
                   {{"pid", "srv-3"}, {"name", "Költözött"}, {"phone", "+3699"}, {"loyalty_number", "44444444"}},
                   {{"pid", "srv-4"}, {"name", "Névtelen szám"}},
                   {{"name", "pid nélkül"}, {"phone", "555-0199"}}}}});
  // The fifth entry has no pid and is not counted, although its phone is that of local-1.
  EXPECT_EQ(pull()["customers"], 4);
  // The merged rows keep their ids, so ordering by id lists the three local customers first and
  // the newly inserted srv-4 last.
  EXPECT_EQ(q("SELECT pid, name, email, phone, address, loyalty_number FROM customers ORDER BY id"),
            // The match keeps its own pid and phone; an empty loyalty number from the backend clears it.
            "local-1|Új Név|uj@x.hu|555-0199|Új Kft.|;"
            "local-2|Hűséges||||22222222;"
            "srv-3|Költözött||+3699||44444444;"
            "srv-4|Névtelen szám||||");
}

TEST_F(CatalogPull, ABackendCustomerIsTheLocalOneWithThatPhoneHoweverEitherIsWritten) {
  // In the first five pairs both sides are one Hungarian number, with +36, 0036 or 06 in front and
  // various separators. The match ignores the spelling, and the local row keeps its pid and its
  // own way of writing the phone while the name comes from the backend.
  struct Case {
    const char* local;
    const char* backend;
    const char* after;  // the customers as the pull leaves them
  } cases[] = {
      {"06301234567", "+36 30 123 4567", "local|Szerver Név|06301234567"},
      {"+36-30-123-4567", "06 30 123 4567", "local|Szerver Név|+36-30-123-4567"},
      {"0036 30 123 4567", "06301234567", "local|Szerver Név|0036 30 123 4567"},
      {"06 (30) 123/4567", "+36.30.123.4567", "local|Szerver Név|06 (30) 123/4567"},
      {"+36301234567", "0036301234567", "local|Szerver Név|+36301234567"},
      // Another number is another customer.
      {"06301234567", "+36 30 123 4568", "local|Helyi|06301234567;srv|Szerver Név|+36 30 123 4568"},
      // Marks without digits are no number: they match nothing.
      {" ", "-", "local|Helyi| ;srv|Szerver Név|-"},
  };
  for (const auto& c : cases) {
    // Starts each case with a single local customer; one left over from an earlier pair could
    // match the next backend phone.
    t.sql("DELETE FROM customers; INSERT INTO customers (pid, name, email, phone) VALUES ('local', 'Helyi', '', '" +
          std::string(c.local) + "')");
    fake.set_shop({{"customers", {{{"pid", "srv"}, {"name", "Szerver Név"}, {"phone", c.backend}}}}});
    pull();
    EXPECT_EQ(q("SELECT pid, name, phone FROM customers ORDER BY id"), c.after) << c.local << " / " << c.backend;
  }
}

TEST_F(CatalogPull, DemoDataGoesEvenWhenEveryRequestFails) {
  fake.set_default(FakeResponse::text(500, "down"));
  // Customers 1 and 2 are demo rows, known by email and by phone in turn, and one has a loyalty
  // account while the other has an order. Customer 3 has a phone that differs from the second
  // one's by a single digit and must stay, as must the product and the category with values of
  // their own.
  t.sql("INSERT INTO customers (id, pid, name, email, phone) VALUES (1, 'demo1', 'Demo', 'teszt.elek@example.com', ''), "
        "(2, 'demo2', 'Demo', '', '555-0102'), (3, 'real', 'Valódi', 'v@x.hu', '555-0104');"
        "INSERT INTO loyalty_accounts (pid, customer_id) VALUES ('la1', 1), ('la3', 3);"
        "INSERT INTO orders (id, pid, order_number, customer_id) VALUES (1, 'o1', 'ORD-1', 2);"
        "INSERT INTO products (id, pid, sku) VALUES (1, 'demo-p', 'CASE-001'), (2, 'real-p', 'REAL-1');"
        "INSERT INTO product_variants (id, pid, product_id) VALUES (1, 'demo-v', 1), (2, 'real-v', 2);"
        "INSERT INTO stock_levels (variant_id, quantity) VALUES (1, 1), (2, 2);"
        "INSERT INTO categories (pid, slug) VALUES ('c1', 'cases'), ('c2', 'headphones'), ('c3', 'own');");
  LogCapture log;
  // All three lists were refused, yet the error names the products: a refused category or customer
  // list does not fail the pull.
  EXPECT_EQ(t.fails("pull_catalog"), "A termékek letöltése nem sikerült: HTTP 500 Internal Server Error: down");
  EXPECT_EQ(q("SELECT pid FROM customers"), "real");
  EXPECT_EQ(q("SELECT pid FROM loyalty_accounts"), "la3");
  // The order outlives its demo customer and only loses the reference.
  EXPECT_EQ(q("SELECT customer_id FROM orders"), "NULL");
  EXPECT_EQ(q("SELECT pid FROM products"), "real-p");
  EXPECT_EQ(q("SELECT pid FROM product_variants"), "real-v");
  EXPECT_EQ(q("SELECT quantity FROM stock_levels"), "2");
  EXPECT_EQ(q("SELECT pid FROM categories"), "c3");
  std::string all = log.joined();
  // The refused customer list shows up in the log instead of the answer.
  EXPECT_NE(all.find("warning pull_catalog: customers fetch failed: HTTP 500 Internal Server Error: down"), std::string::npos) << all;
  // Three lists, three attempts each.
  EXPECT_EQ(fake.requests().size(), 9u);
}

TEST_F(CatalogPull, ADemoProductThatWasSoldStaysForItsLinesInactive) {
  fake.set_shop({{"products", {product("a")}}});
  // The order line refers to this product, so unlike an unsold demo product it cannot simply be
  // deleted.
  t.sql("INSERT INTO products (id, pid, sku) VALUES (1, 'demo-p', 'CASE-002');"
        "INSERT INTO product_variants (id, pid, product_id) VALUES (1, 'demo-v', 1);"
        "INSERT INTO stock_levels (variant_id, quantity) VALUES (1, 3);"
        "INSERT INTO orders (id, pid, order_number) VALUES (1, 'o1', 'ORD-1');"
        "INSERT INTO order_items (order_id, product_id, product_name, quantity, unit_price, total_price) "
        "VALUES (1, 1, 'Tok', 1, 990, 990)");
  pull();
  EXPECT_EQ(q("SELECT pid, is_active FROM products WHERE id = 1"), "demo-p|0");
  // Its variant and stock went; what stands is the listed product's.
  EXPECT_EQ(q("SELECT pid FROM product_variants"), "a-default");
  EXPECT_EQ(q("SELECT quantity FROM stock_levels"), "1");
}

// A backend that takes each request and never answers: the pull gives up at its one deadline,
// whichever step it was in, says which, and keeps what arrived; the till sells meanwhile.
TEST_F(CatalogPull, AHangingBackendEndsThePullAtItsDeadlineNamingTheStep) {
  using namespace std::chrono_literals;
  // The limit is set through a free function and outlasts this test, so Restore puts the usual one
  // back however the test is left, a failed ASSERT included.
  sync::set_pull_deadline(2s);
  struct Restore {
    ~Restore() { sync::set_pull_deadline(sync::kPullDeadline); }
  } restore;
  // Longer than the pull's 2 seconds, so that it is the pull that gives up first.
  fake.set_hold_limit(5s);
  fake.set_shop({{"products", {product("a")}}});
  t.sql("INSERT INTO products (id, pid, name, price) VALUES (1, 'tok', 'Tok', 2990);"
        "INSERT INTO product_variants (id, pid, product_id, name, price) VALUES (10, 'v10', 1, 'Fekete', 2990);"
        "INSERT INTO stock_levels (variant_id, quantity) VALUES (10, 50);");
  t.ok("open_shift", R"({"openingCash":20000,"cashierName":"Kasszás"})");
  const json line{{"product_id", 1}, {"variant_id", 10}, {"product_name", "Tok"}, {"quantity", 1},
                  {"unit_price", 2990.0}, {"total_price", 2990.0}};
  const json sale{{"order", {{"customer_id", nullptr}, {"subtotal", 2990.0}, {"tax_amount", 0}, {"total", 2990.0},
                             {"payment_method", "cash"}, {"items", json::array({line})}}}};

  // The requests add up along the pull: the second products page is the third request, after the
  // categories and the first page, and the customers are the fourth. An expiry of 1 lies far in
  // the past, so the pull has to refresh the login before it asks for any list.
  struct Case {
    const char* step;
    std::string method, path;  // the request left hanging
    size_t requests;           // the pull's requests up to and with it
    std::function<void()> setup;
  } cases[] = {
      {"a bejelentkezés frissítése", "POST", "/api/auth/refresh", 1,
       [&] {
         set("backend_token_expires", "1");
         set("backend_refresh_token", "r1");
       }},
      {"a kategóriák letöltése", "GET", "/api/categories", 1, [] {}},
      {"a termékek letöltése (2. oldal)", "GET", page_target(1000), 3,
       [&] { fake.on("GET", kFirstPage, FakeResponse::json(200, many(1000))); }},
      // The first page is still the full one: a second, empty page ends the list.
      {"a vásárlók letöltése", "GET", "/api/customers", 4, [] {}},
  };
  int sold = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    // Renews the token that the first case made expire; otherwise the later cases would begin with
    // a refresh and their request counts would be off by one.
    cashier_token("pull-token");
    c.setup();
    fake.on(c.method, c.path, FakeResponse::hang());
    fake.clear_requests();
    LogCapture log;
    std::atomic<bool> done{false};
    std::string failure;
    const auto t0 = std::chrono::steady_clock::now();
    // The pull blocks until its deadline, so it runs on a thread of its own while this one makes a
    // sale.
    std::thread puller([&] {
      failure = t.fails("pull_catalog");
      done = true;
    });
    // Waiting for the hanging request makes sure that the sale below falls within the pull, not
    // before it.
    ASSERT_TRUE(fake.wait_for_requests(c.requests, 5s)) << "the pull did not reach the step";
    t.ok("create_order", sale.dump());
    ++sold;
    // The pull must still be running once the sale is through; a sale held up by it would find it
    // finished.
    EXPECT_FALSE(done) << "the sale waited for the pull";
    // `failure` is a plain string written by the other thread, so it may be read only after the
    // join.
    puller.join();
    const auto took = std::chrono::steady_clock::now() - t0;

    EXPECT_EQ(failure, std::string("A katalógus letöltése 2 másodperc után megszakadt: ") + c.step +
                           " nem fejeződött be időben.");
    // Leaves 100 ms of slack under the deadline of 2 s.
    EXPECT_GE(took, 1900ms);
    // Three attempts of 2 s each would take 6 s and break this bound.
    EXPECT_LT(took, 5s) << "once at the deadline, not once per attempt";
    EXPECT_EQ(fake.requests().size(), c.requests) << "nothing asked after the step that ran out";
    EXPECT_NE(log.joined().find("warning pull_catalog: gave up after 2 s while fetching"), std::string::npos)
        << log.joined();
    // Answers the path from now on, so the next case gets past this step to its own.
    fake.on(c.method, c.path, FakeResponse::json(200, json::array()));
  }
  // The first products page came before the time ran out: it is written.
  EXPECT_EQ(q("SELECT COUNT(*) FROM products WHERE pid LIKE 'p%'"), "1000");
  // One sale per case, each stored although a pull was under way.
  EXPECT_EQ(q("SELECT COUNT(*) FROM orders"), std::to_string(sold));
}

TEST_F(CatalogPull, WithoutATokenTheCatalogIsFetchedPublicly) {
  {
    // The inner block gives the lock back before the pull starts to work on the same database.
    auto g = t.core().db().lock();
    ASSERT_TRUE(db::exec(g.conn(), "DELETE FROM settings WHERE key LIKE 'backend_%'").ok());
  }
  fake.set_shop({{"products", {product("a")}}});
  LogCapture log;
  EXPECT_EQ(pull()["products"], 1);
  // The log names the reason for the missing token, and the pull carries on instead of failing.
  EXPECT_EQ(log.lines().front(), std::string("info pull_catalog: no active cashier/pos token (") +
                                     backend::kNoDeviceSession + "), using public catalog fetch");
  ASSERT_EQ(fake.requests().size(), 3u);
  // header() gives an optional, so this tells an absent header from an empty one.
  for (const auto& r : fake.requests()) EXPECT_FALSE(r.header("Authorization").has_value()) << r.target;
}

TEST_F(CatalogPull, ADatabaseFailureLeavesNothingOfThePullBehind) {
  // The demo customer is one that a successful pull removes, as the last line shows. Its survival
  // in the failing cases proves that the clean-up is rolled back together with the imports.
  t.sql("INSERT INTO customers (pid, name, email) VALUES ('demo', 'Demo', 'minta.anna@example.com');"
        "INSERT INTO products (pid, name, sku) VALUES ('keep', 'Marad', 'K');");
  fake.set_shop({{"products", {product("a")}}, {"customers", {{{"pid", "k"}, {"name", "Hibás"}}}}});
  // The two cases fail at different points. The trigger aborts an insert in the middle of the
  // pull. The deferred foreign key accepts the row pointing at the missing parent 999 and is
  // checked only at COMMIT, after everything has been written.
  struct Case {
    const char* name;
    std::string setup, cleanup, error;
  } cases[] = {
      {"customer insert refused",
       "CREATE TRIGGER refuse BEFORE INSERT ON customers BEGIN SELECT RAISE(ABORT, 'ügyfél elutasítva'); END;",
       "DROP TRIGGER refuse;", "ügyfél elutasítva"},
      {"commit refused",
       "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
       "CREATE TABLE child (parent_id INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"
       "CREATE TRIGGER orphan AFTER INSERT ON products BEGIN INSERT INTO child VALUES (999); END;",
       "DROP TRIGGER orphan; DROP TABLE child; DROP TABLE parent;", "FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t.sql(c.setup);
    EXPECT_EQ(t.fails("pull_catalog"), c.error);
    // Neither is "a" added nor "keep" pruned.
    EXPECT_EQ(q("SELECT pid FROM products"), "keep");
    EXPECT_EQ(q("SELECT pid FROM customers"), "demo");
    // Removes the obstacle, so that the next case fails for its own reason and the last pull can
    // succeed.
    t.sql(c.cleanup);
  }
  // A transaction already open on the connection: the pull cannot have one of its own.
  t.sql("BEGIN");
  // SQLite does not nest transactions, so the pull's own BEGIN is refused and the error comes back
  // as the answer.
  EXPECT_EQ(t.fails("pull_catalog"), "cannot start a transaction within a transaction");
  t.sql("ROLLBACK");
  // The same backend answers now go through, so nothing from the failed attempts stands in the
  // way.
  EXPECT_EQ(t.call("pull_catalog").text, R"({"categories":0,"products":1,"customers":1})");
  EXPECT_EQ(q("SELECT pid FROM customers"), "k");
}

}  // namespace
}  // namespace pos::test
