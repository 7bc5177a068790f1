/*
 * Seeds a catalog with SQL and runs the read commands against it by name, with JSON arguments.
 * Answers are compared in three ways: `text` gives the raw answer where key order and number
 * format matter, `t.ok` gives parsed JSON from which `pluck` joins one field with commas, and
 * `t.fails` gives the error message. Row ids start again from 1 in test after test, so each test
 * relies on starting with an empty catalog.
 */
#include <string>

#include "catalog_fixture.hpp"

namespace pos::test {
namespace {

class CatalogQueries : public CatalogTest {};

TEST_F(CatalogQueries, EmptyCatalog) {
  // A list without rows succeeds with an empty array; a lookup of one product by pid without a row
  // fails.
  EXPECT_EQ(text("get_products"), "[]");
  EXPECT_EQ(text("search_products", R"({"query":"x"})"), "[]");
  EXPECT_EQ(text("get_categories"), "[]");
  EXPECT_EQ(t.fails("get_product", R"({"pid":"nincs"})"), "Query returned no rows");
}

TEST_F(CatalogQueries, ProductsAreActiveOnlyInByteOrder) {
  // Each row holds one difference: p1 has no category, p2 has flag 7, p3 costs 0, p4 differs from
  // p1 only in the capital, p5 is inactive.
  t.sql(R"SQL(
    INSERT INTO products (id, pid, name, slug, sku, price, category_id, image_url, is_active, barcode, updated_at) VALUES
      (1, 'p1', 'alma', 'alma', 'A1', 1500, NULL, 'http://img/1', 1, '599001', '2026-01-02'),
      (2, 'p2', 'Zebra', 'zebra', 'Z1', 12.5, 3, '', 7, '', ''),
      (3, 'p3', 'Óra', 'ora', 'O1', 0, 3, '', 1, '', ''),
      (4, 'p4', 'Alma', 'alma2', 'A2', 1, 3, '', 1, '', ''),
      (5, 'p5', 'Antik', 'antik', 'X1', 1, 3, '', 0, '', '');
  )SQL");
  // Byte order puts "Alma" (0x41) before "alma" (0x61), and "Óra" last because its first UTF-8
  // byte is 0xC3.
  auto list = t.ok("get_products");
  // is_active must be exactly 1 to be listed; capitals sort before small letters, accents last.
  EXPECT_EQ(pluck(list, "name"), "Alma,alma,Óra");
  // Compared as raw text, so key order counts too: the price inserted as 1500 is written 1500.0,
  // the NULL category becomes 0 and the flag becomes true.
  EXPECT_EQ(text("get_product", R"({"pid":"p1"})"),
            R"({"id":1,"pid":"p1","name":"alma","slug":"alma","sku":"A1","price":1500.0,"category_id":0,)"
            R"("image_url":"http://img/1","is_active":true,"barcode":"599001","updated_at":"2026-01-02"})");
  EXPECT_NE(text("get_products").find(R"("price":0.0,"category_id":3,)"), std::string::npos);

  // get_product answers any product by its pid; a non-zero flag other than 1 reads as true.
  EXPECT_EQ(t.ok("get_product", R"({"pid":"p5"})")["is_active"], false);
  EXPECT_EQ(t.ok("get_product", R"({"pid":"p2"})")["is_active"], true);
}

TEST_F(CatalogQueries, SearchPatterns) {
  // The first insert leaves out is_active and relies on the column's default to list those
  // products. Variant 12 is inactive under an active product and variant 13 active under an
  // inactive one, so the cases can tell whose flag decides: the product's.
  t.sql(R"SQL(
    INSERT INTO products (id, pid, name, slug, sku, price, barcode) VALUES
      (1, 'p1', 'Telefon tok', 's', 'TOK-1', 1, '5991234'),
      (2, 'p2', 'Árvíztűrő kábel', 's', 'KAB-2', 1, ''),
      (3, 'p3', '50% akció', 's', 'AKC', 1, ''),
      (4, 'p4', 'Töltő', 's', 'TLT', 1, ''),
      (6, 'p6', 'Fólia', 's', 'FOL', 1, '');
    INSERT INTO products (id, pid, name, slug, sku, price, barcode, is_active) VALUES
      (5, 'p5', 'Telefon régi', 's', 'TOK-0', 1, '', 0);
    INSERT INTO product_variants (id, pid, product_id, sku, name, price, is_active) VALUES
      (10, 'v10', 4, 'USB_C', 'Fehér', 1, 1),
      (11, 'v11', 4, 'USB-A', 'Fekete', 1, 1),
      (12, 'v12', 6, 'F-1', 'Kijelzővédő', 1, 0),
      (13, 'v13', 5, 'R-1', 'Régi', 1, 1);
  )SQL");
  // `names` holds the expected product names in answer order, joined by commas; an empty string
  // means that nothing matches. The wildcard cases would find something if % and _ kept their LIKE
  // meaning: "0%a" would match "50% akció", and "S_-" would match the "SB-" in USB-A.
  struct Case {
    const char* query;
    const char* names;
  } cases[] = {
      {"tok", "Telefon tok"},                                // ASCII letters fold; the inactive one stays out
      {"TELEFON", "Telefon tok"},
      {"árvíz", ""},                                         // accented letters only in the same case
      {"Árvíz", "Árvíztűrő kábel"},
      {"5991", "Telefon tok"},                               // barcode
      {"kijelző", "Fólia"},                                  // name of an inactive variant
      {"FEHÉR", ""},                                         // É does not fold to é
      {"fehér", "Töltő"},                                    // F folds, é matches itself
      {"usb", "Töltő"},                                      // two matching variants, one product
      {"0%a", ""},                                           // % in the query means itself
      {"50%", "50% akció"},
      {"%", "50% akció"},
      {"B_C", "Töltő"},                                      // so does _ (USB_C)
      {"_", "Töltő"},
      {"S_-", ""},                                           // not USB-A
      {"", "50% akció,Fólia,Telefon tok,Töltő,Árvíztűrő kábel"},
      {"régi", ""},
  };
  for (const auto& c : cases) {
    // Building the arguments through the JSON library escapes whatever the query holds, so a new
    // case needs no quoting by hand.
    auto list = t.ok("search_products", nlohmann::json{{"query", c.query}}.dump());
    EXPECT_EQ(pluck(list, "name"), c.names) << "query: " << c.query;
  }
}

TEST_F(CatalogQueries, OverlongSearchTextIsRefusedInHungarian) {
  // No name is as long as the queries below, so "[]" there means the text was accepted and simply
  // found nothing.
  t.sql("INSERT INTO products (id, pid, name, slug, sku, price) VALUES (1, 'p1', 'a', 's', 'k', 1)");
  const std::string refused = "A keresett szöveg túl hosszú: legfeljebb 256 karakter lehet.";
  std::string accented;
  // "á" takes two bytes in UTF-8, so this text is 256 characters but 512 bytes; a limit on bytes
  // would refuse it.
  for (int i = 0; i < 256; ++i) accented += "á";  // characters are counted, not bytes
  EXPECT_EQ(text("search_products", nlohmann::json{{"query", accented}}.dump()), "[]");
  EXPECT_EQ(text("search_products", nlohmann::json{{"query", std::string(256, 'a')}}.dump()), "[]");
  EXPECT_EQ(t.fails("search_products", nlohmann::json{{"query", std::string(257, 'a')}}.dump()), refused);
  EXPECT_EQ(t.fails("search_products", nlohmann::json{{"query", std::string(100000, 'a')}}.dump()), refused);
}

TEST_F(CatalogQueries, UnreadableColumnsFailTheWholeList) {
  // `fixture` adds one row with a single unreadable column, and `error` is the exact message. The
  // index counts the selected columns from 0, so sku after id, pid, name and slug is 4. In the
  // UTF-8 case "B" is byte 0 and the invalid 0xFF is byte 1. The stock case fails because the
  // variant has neither a stock row nor a figure of its own, which leaves COALESCE with NULL.
  struct Case {
    const char* fixture;
    const char* command;
    const char* args;
    const char* error;
  } cases[] = {
      {"INSERT INTO products (id, pid, name, slug, sku, price) VALUES (2, 'p2', 'B', 's', NULL, 1)",
       "get_products", "{}", "Invalid column type Null at index: 4, name: sku"},
      {"INSERT INTO products (id, pid, name, slug, sku, price) VALUES (2, 'p2', 'B', 's', NULL, 1)",
       "search_products", R"({"query":"B"})", "Invalid column type Null at index: 4, name: sku"},
      {"INSERT INTO products (id, pid, name, slug, sku, price) VALUES (2, 'p2', 'B', 's', NULL, 1)",
       "get_product", R"({"pid":"p2"})", "Invalid column type Null at index: 4, name: sku"},
      {"INSERT INTO products (id, pid, name, slug, sku, price) VALUES (2, 'p2', 'B', 's', 'k', 'olcsó')",
       "get_products", "{}", "Invalid column type Text at index: 5, name: price"},
      {"INSERT INTO products (id, pid, name, slug, sku, price, category_id) VALUES (2, 'p2', 'B', 's', 'k', 1, 2.5)",
       "get_products", "{}", "Invalid column type Real at index: 6, name: category_id"},
      {"INSERT INTO products (id, pid, name, slug, sku, price) VALUES (2, 'p2', 'B' || x'ff', 's', 'k', 1)",
       "get_products", "{}", "Conversion error from type Text at index: 2, invalid utf-8 sequence of 1 bytes from index 1"},
      {"INSERT INTO product_variants (id, pid, product_id, sku, name, price, stock_quantity) VALUES (9, 'v9', 1, 'k', 'n', 1, NULL)",
       "get_product_variants", R"({"productId":1})",
       "Invalid column type Null at index: 6, name: COALESCE(sl.quantity, pv.stock_quantity)"},
      {"INSERT INTO categories (id, pid, name, slug, parent_id) VALUES (2, 'c2', 'B', 's', 'fő')",
       "get_categories", "{}", "Invalid column type Text at index: 4, name: parent_id"},
  };
  for (const auto& c : cases) {
    // A core for each case: the bad row of one would make the later lists fail too, and the
    // fixtures use the same ids again.
    TestCore fresh;
    // A readable row first: no partial list may come back.
    fresh.sql(R"SQL(
      INSERT INTO products (id, pid, name, slug, sku, price) VALUES (1, 'p1', 'A', 's', 'k', 1);
      INSERT INTO product_variants (id, pid, product_id, sku, name, price) VALUES (1, 'v1', 1, 'k', 'n', 1);
      INSERT INTO categories (id, pid, name, slug) VALUES (1, 'c1', 'A', 's');
    )SQL");
    // Must follow the readable rows, since the variant case hangs its row on product 1.
    fresh.sql(c.fixture);
    EXPECT_EQ(fresh.fails(c.command, c.args), c.error) << c.command << " after " << c.fixture;
  }
}

TEST_F(CatalogQueries, VariantsCarryTheirStockOfRecord) {
  // Inserted out of id order to show that the answer sorts by id. Variant 4 has 12 of its own but
  // 2 in its stock row, and the stock row wins; variant 5 stays out as inactive although it has a
  // stock row.
  t.sql(R"SQL(
    INSERT INTO products (id, pid, name, is_active) VALUES (1, 'p1', 'Telefon', 0);
    INSERT INTO product_variants (id, pid, product_id, sku, name, price, stock_quantity, is_active) VALUES
      (7, 'v7', 1, 'T-K', 'Kék', 99.9, 3, 1),
      (4, 'v4', 1, 'T-F', 'Fekete', 100, 12, 1),
      (5, 'v5', 1, 'T-P', 'Piros', 100, 1, 0),
      (6, 'v6', 1, 'T-Z', 'Zöld', 100, 8, 1);
    INSERT INTO stock_levels (variant_id, quantity) VALUES (4, 2), (6, 1), (6, 5), (5, 9);
  )SQL");
  // The product is inactive, its active variants are still answered; a variant with two
  // stock rows comes once per row, one without a row shows its own figure.
  auto list = t.ok("get_product_variants", R"({"productId":1})");
  EXPECT_EQ(pluck(list, "id"), "4,6,6,7");
  // Only the first figure is fixed here, because the two rows of variant 6 may come in either
  // order.
  EXPECT_EQ(pluck(list, "stock_quantity").substr(0, 2), "2,");
  // The closing "}]" in the expected text also pins variant 7 as the last of the list.
  EXPECT_NE(text("get_product_variants", R"({"productId":1})")
                .find(R"({"id":7,"pid":"v7","product_id":1,"sku":"T-K","name":"Kék","price":99.9,"stock_quantity":3,"is_active":true,"barcode":""}])"),
            std::string::npos);
  // Joined digits accept 1 and 5 in either order, while variant 6's own figure of 8 would fail.
  std::string six = list[1]["stock_quantity"].dump() + list[2]["stock_quantity"].dump();
  EXPECT_TRUE(six == "15" || six == "51") << six;
  EXPECT_EQ(text("get_product_variants", R"({"productId":99})"), "[]");
}

// The colours a code or a search names apart from their product, listed with the product:
// a variant that only copies its product (the default one) adds nothing, so a product sold as
// one variant is answered exactly as its record.
TEST_F(CatalogQueries, ProductsCarryTheColoursOfTheirOwn) {
  // Under product 1, variant 10 repeats the name and SKU and has no barcode, and 14 repeats the
  // barcode as well, so neither is listed. Variant 12 is inactive. Variant 13 has no name or SKU,
  // but its own barcode is enough to keep it.
  t.sql(R"SQL(
    INSERT INTO products (id, pid, name, slug, sku, price, category_id, image_url, is_active, barcode, updated_at) VALUES
      (1, 'p1', 'Tok', 's1', 'TOK-1', 1990, 1, '', 1, '5991000000004', ''),
      (2, 'p2', 'Fólia', 's2', 'FOL', 990, 1, '', 1, '', ''),
      (3, 'p3', 'Régi', 's3', 'RGI', 1, 1, '', 0, '', '');
    INSERT INTO product_variants (id, pid, product_id, sku, name, price, is_active, barcode) VALUES
      (10, 'p1-default', 1, 'TOK-1', 'Tok', 1990, 1, ''),
      (11, 'v11', 1, 'TOK-1-KEK', 'Tok – Kék', 0, 1, '5991000000011'),
      (12, 'v12', 1, 'TOK-1-PIR', 'Tok – Piros', 0, 0, '5991000000012'),
      (13, 'v13', 1, '', '', 0, 1, '5991000000013'),
      (14, 'v14', 1, 'TOK-1', 'Tok', 0, 1, '5991000000004'),
      (20, 'p2-default', 2, 'FOL', 'Fólia', 990, 1, NULL),
      (30, 'v30', 3, 'RGI-K', 'Kék', 1, 1, '');
  )SQL");
  auto list = t.ok("get_products");
  // Stops the test on a mismatch, because list[1] is read next.
  ASSERT_EQ(pluck(list, "id"), "2,1");
  // The parsed JSON dumps its keys alphabetically, so this checks the values; the order in which
  // they are written is checked on the raw text below.
  EXPECT_EQ(list[1]["variants"].dump(),
            R"([{"barcode":"5991000000011","id":11,"name":"Tok – Kék","sku":"TOK-1-KEK"},)"
            R"({"barcode":"5991000000013","id":13,"name":"","sku":""}])");
  std::string one = text("get_product", R"({"pid":"p1"})");
  // Drops the closing brace so that the variants key can be appended to the record get_product
  // gives, which has no such key.
  one.pop_back();
  EXPECT_EQ(text("get_products"), "[" + text("get_product", R"({"pid":"p2"})") + "," + one +
                                      R"(,"variants":[{"id":11,"sku":"TOK-1-KEK","name":"Tok – Kék","barcode":"5991000000011"},)"
                                      R"({"id":13,"sku":"","name":"","barcode":"5991000000013"}]}])");
  // Each colour's own barcode, and an empty text where the column holds none.
  auto barcodes = [&](const char* args) {
    std::string out;
    // The ";" after each barcode keeps empty ones visible, and get<std::string>() throws on a JSON
    // null, so a NULL column has to arrive as text.
    for (const auto& v : t.ok("get_product_variants", args)) out += v["barcode"].get<std::string>() + ";";
    return out;
  };
  // Variants 10, 11, 13 and 14 in id order: the copies left out of the product list are answered
  // here, the inactive 12 is not.
  EXPECT_EQ(barcodes(R"({"productId":1})"), ";5991000000011;5991000000013;5991000000004;");
  EXPECT_EQ(barcodes(R"({"productId":2})"), ";");
  // A colour's barcode finds its product.
  EXPECT_EQ(pluck(t.ok("search_products", R"({"query":"0000011"})"), "id"), "1");
  // 0000012 occurs only in the barcode of the inactive variant 12, which still finds product 1.
  EXPECT_EQ(text("search_products", R"({"query":"0000012"})"), text("search_products", R"({"query":"0000011"})"));
}

TEST_F(CatalogQueries, CategoriesByNameWithOptionalParent) {
  // Byte order again: K, then t, then É. A missing parent stays null, unlike a product's missing
  // category, which reads as 0.
  t.sql(R"SQL(
    INSERT INTO categories (id, pid, name, slug, parent_id) VALUES
      (1, 'c1', 'tokok', 'tokok', 2), (2, 'c2', 'Kiegészítők', 'kieg', NULL), (3, 'c3', 'Ékszer', 'e', NULL);
  )SQL");
  EXPECT_EQ(text("get_categories"),
            R"([{"id":2,"pid":"c2","name":"Kiegészítők","slug":"kieg","parent_id":null},)"
            R"({"id":1,"pid":"c1","name":"tokok","slug":"tokok","parent_id":2},)"
            R"({"id":3,"pid":"c3","name":"Ékszer","slug":"e","parent_id":null}])");
}

TEST_F(CatalogQueries, ArgumentsAreCheckedBeforeTheDatabase) {
  // The catalog is empty, so a call that got as far as the rows would answer "[]" or "Query
  // returned no rows"; an error naming the argument shows that the check came first.
  EXPECT_EQ(t.fails("get_product_variants", "{}"),
            "invalid args `productId` for command `get_product_variants`: command get_product_variants missing "
            "required key productId");
  // Wrong types are matched only on the part that names the argument, leaving the rest of the
  // message free.
  EXPECT_NE(t.fails("get_product_variants", R"({"productId":12.5})").find("invalid args `productId`"), std::string::npos);
  EXPECT_NE(t.fails("search_products", R"({"query":null})").find("invalid args `query`"), std::string::npos);
  EXPECT_NE(t.fails("get_product", R"({"pid":5})").find("invalid args `pid`"), std::string::npos);
}

}  // namespace
}  // namespace pos::test
