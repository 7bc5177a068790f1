/*
 * Checks the inventory list, stock adjustments and the movement list by filling the tables with
 * SQL, calling the core by name and comparing both the answer and the rows left behind. Most tests
 * walk a table of cases. Where a case starts from a fresh TestCore it stands alone and may reuse
 * ids; where the cases share the fixture's core, each expectation builds on the rows before it, so
 * their order matters. Failures are provoked by triggers that abort a single write, after which
 * the same call is repeated to show that nothing was left half done.
 */
#include <string>

#include "catalog_fixture.hpp"

namespace pos::test {
namespace {

// The formatter takes the core as an argument, so that a test can read from a fresh TestCore per
// case instead of from the fixture's t.
class Inventory : public CatalogTest {
 protected:
  // One inventory line as "product_id|product_pid|product_name|sku|price|category_id|quantity".
  static std::string lines(TestCore& core) {
    std::string out;
    for (const auto& e : core.ok("get_inventory")) {
      if (!out.empty()) out += ";";
      // Pid, name and SKU are read as strings, which throws on a null, so these must always be
      // text in the answer. The dumped fields keep their JSON form: a price prints as 100.0, not
      // 100.
      out += e["product_id"].dump() + "|" + e["product_pid"].get<std::string>() + "|" +
             e["product_name"].get<std::string>() + "|" + e["sku"].get<std::string>() + "|" + e["price"].dump() +
             "|" + e["category_id"].dump() + "|" + e["quantity"].dump();
    }
    return out;
  }
};

TEST_F(Inventory, LinesOfTheCountableCatalog) {
  // The expected lines also fix the order. In the first case Fekete comes before Kék although its
  // id is higher; Kék shows 2 from its stock row rather than its own 5, and Fekete, having no
  // stock row, shows its own 6. In the prefix case xFD- stays listed because the prefix counts
  // only at the start, and its NULL is_dropship does not exclude it.
  struct Case {
    const char* what;
    const char* fixture;
    const char* lines;
  } cases[] = {
      {"two active variants: one line each, stock row or own figure",
       "INSERT INTO products (id, pid, name, sku, price, category_id) VALUES (1, 'p1', 'Telefon', 'TEL', 100, 3);"
       "INSERT INTO product_variants (id, pid, product_id, sku, name, price, stock_quantity) VALUES"
       " (10, 'v10', 1, 'TEL-K', 'Kék', 120, 5), (11, 'v11', 1, 'TEL-F', 'Fekete', 110, 6);"
       "INSERT INTO stock_levels (variant_id, quantity) VALUES (10, 2);",
       "1|v11|Fekete|TEL-F|110.0|3|6;1|v10|Kék|TEL-K|120.0|3|2"},
      {"empty name and SKU, zero or NULL price fall back to the product; a NULL variant name sorts first",
       "INSERT INTO products (id, pid, name, sku, price) VALUES (1, 'p1', 'Tok', 'TOK', 50);"
       "INSERT INTO product_variants (id, pid, product_id, sku, name, price) VALUES"
       " (10, 'v10', 1, '', '', 0), (11, 'v11', 1, NULL, NULL, NULL);",
       "1|v11|Tok|TOK|50.0|0|0;1|v10|Tok|TOK|50.0|0|0"},
      {"only an inactive variant: one line from the product, quantity 0",
       "INSERT INTO products (id, pid, name, sku, price) VALUES (1, 'p1', 'Kábel', NULL, 7);"
       "INSERT INTO product_variants (id, pid, product_id, sku, name, price, stock_quantity, is_active) VALUES"
       " (10, 'v10', 1, 'K', 'Régi', 9, 40, 0);"
       "INSERT INTO stock_levels (variant_id, quantity) VALUES (10, 30);",
       "1|p1|Kábel||7.0|0|0"},
      {"inactive, drop-ship and prefixed products are left out, lower case too",
       "INSERT INTO products (id, pid, name, sku, price, is_active, is_dropship) VALUES"
       " (1, 'p1', 'A', 'fd-1', 1, 1, 0), (2, 'p2', 'B', 'PT-2', 1, 1, 0), (3, 'p3', 'C', 'tt-3', 1, 1, NULL),"
       " (4, 'p4', 'D', 'D', 1, 0, 0), (5, 'p5', 'E', 'E', 1, 1, 1), (6, 'p6', 'F', 'xFD-', 1, 1, NULL);",
       "6|p6|F|xFD-|1.0|0|0"},
      {"a prefixed variant drops out; a product with only such variants is not listed",
       "INSERT INTO products (id, pid, name, sku, price) VALUES (1, 'p1', 'Tok', 'TOK', 1), (2, 'p2', 'Fólia', 'FOL', 1);"
       "INSERT INTO product_variants (id, pid, product_id, sku, name, price) VALUES"
       " (10, 'v10', 1, 'FD-10', 'Drop', 1), (11, 'v11', 1, 'TOK-11', 'Saját', 1), (12, 'v12', 2, 'Tt-12', 'x', 1);",
       "1|v11|Saját|TOK-11|1.0|0|0"},
      {"by product name in byte order",
       "INSERT INTO products (id, pid, name, sku, price) VALUES (1, 'p1', 'b', 'B', 1), (2, 'p2', 'Á', 'A', 1), (3, 'p3', 'C', 'C', 1);",
       "3|p3|C|C|1.0|0|0;1|p1|b|B|1.0|0|0;2|p2|Á|A|1.0|0|0"},
  };
  for (const auto& c : cases) {
    // A new core per case, because the fixtures reuse ids such as product 1 and variant 10.
    TestCore fresh;
    fresh.sql(c.fixture);
    EXPECT_EQ(lines(fresh), c.lines) << c.what;
  }
}

TEST_F(Inventory, UnreadableLineFailsTheList) {
  // Product 2 has neither a price nor a variant to supply one. That single line makes the whole
  // call fail; it is not skipped, and product 1 is not returned either.
  t.sql(R"SQL(
    INSERT INTO products (id, pid, name, sku, price) VALUES (1, 'p1', 'A', 'A', 1), (2, 'p2', 'B', 'B', NULL);
  )SQL");
  // The index counts from 0, so 4 is the price, the fifth column. The name in the message is the
  // SQL expression itself, so rewording that expression in the query changes this text.
  EXPECT_EQ(t.fails("get_inventory"),
            "Invalid column type Null at index: 4, name: CASE WHEN pv.price IS NOT NULL AND pv.price > 0.0 THEN pv.price "
            "ELSE p.price END");
  // With a price on the product, the new variant needs none: its line takes 1.0 and SKU B from the
  // product but name, pid and variant_id from itself.
  t.sql("UPDATE products SET price = 1 WHERE id = 2; INSERT INTO product_variants (id, pid, product_id, name) VALUES (5, 'v5', 2, 'x')");
  EXPECT_EQ(t.ok("get_inventory").size(), 2u);
  // Compared as text, because parsing into nlohmann::json sorts the keys and would hide the order
  // in which they are sent.
  EXPECT_EQ(text("get_inventory"),
            R"([{"product_id":1,"product_pid":"p1","product_name":"A","sku":"A","price":1.0,"category_id":0,"quantity":0,)"
            R"("variant_id":null},)"
            R"({"product_id":2,"product_pid":"v5","product_name":"x","sku":"B","price":1.0,"category_id":0,"quantity":0,)"
            R"("variant_id":5}])");
}

TEST_F(Inventory, AdjustmentMovesTheFirstVariantOnly) {
  // Variant 4 counts as the first although 7 is inserted before it, so the order of insertion does
  // not decide.
  t.sql(R"SQL(
    INSERT INTO products (id, pid, name, sku, price) VALUES (1, 'p1', 'Telefon', 'TEL', 100);
    INSERT INTO product_variants (id, pid, product_id, name) VALUES (7, 'v7', 1, 'Kék'), (4, 'v4', 1, 'Fekete');
    INSERT INTO stock_levels (variant_id, quantity) VALUES (7, 70), (4, 3);
  )SQL");
  // 3 - 4 would be -1. The 70 pieces of variant 7 do not help, as the check looks at the one
  // variant being moved, not at the product's total.
  EXPECT_EQ(t.fails("adjust_inventory", R"({"productId":1,"quantityChange":-4,"reason":"x"})"), "Nincs elegendő készlet");
  EXPECT_EQ(q("SELECT variant_id, quantity FROM stock_levels ORDER BY variant_id"), "4|3;7|70");
  EXPECT_EQ(q("SELECT count(*) FROM stock_movements"), "0");

  // Going down to exactly 0 is allowed; the answer is the new quantity, 3 - 3.
  EXPECT_EQ(text("adjust_inventory", R"({"productId":1,"quantityChange":-3,"reason":"Törött"})"), "0");
  EXPECT_EQ(text("adjust_inventory", R"({"productId":1,"quantityChange":0})"), "0");
  EXPECT_EQ(text("adjust_inventory", R"({"productId":1,"quantityChange":5,"reason":null})"), "5");
  EXPECT_EQ(q("SELECT variant_id, quantity FROM stock_levels ORDER BY variant_id"), "4|5;7|70");
  // A change of 0 is booked as a movement too, and a reason left out is stored as NULL just like
  // an explicit null.
  EXPECT_EQ(q("SELECT product_id, movement_type, quantity_change, ifnull(reason, 'NULL') FROM stock_movements ORDER BY id"),
            "1|adjustment|-3|Törött;1|adjustment|0|NULL;1|adjustment|5|NULL");
}

// A case in four colours: the colour named is the one adjusted, whichever variant is first.
TEST_F(Inventory, AdjustmentOfANamedVariantMovesThatVariant) {
  // Variant 13 has no stock row on purpose, and variant 20 belongs to product 2, so that naming it
  // together with product 1 can be refused.
  t.sql(R"SQL(
    INSERT INTO products (id, pid, name, sku, price) VALUES (1, 'p1', 'Szilikon tok', 'TOK', 1990), (2, 'p2', 'Fólia', 'FOL', 990);
    INSERT INTO product_variants (id, pid, product_id, sku, name) VALUES
      (10, 'v10', 1, 'TOK-FEK', 'Szilikon tok – Fekete'), (11, 'v11', 1, 'TOK-KEK', 'Szilikon tok – Kék'),
      (12, 'v12', 1, 'TOK-PIR', 'Szilikon tok – Piros'), (13, 'v13', 1, 'TOK-ZOL', 'Szilikon tok – Zöld'),
      (20, 'v20', 2, 'FOL', 'Fólia');
    INSERT INTO stock_levels (variant_id, quantity) VALUES (10, 0), (11, 1), (12, 1), (20, 4);
  )SQL");
  // Fólia leads by product name, then the colours follow by variant name. Zöld is listed even
  // without a stock row.
  auto line_variants = pluck(t.ok("get_inventory"), "variant_id");
  EXPECT_EQ(line_variants, "20,10,11,12,13");
  // The cases run in turn on the same core, so the stock column accumulates: variant 11 goes from
  // 1 to 6 in the first case and stays at 6 in the rest.
  struct Case {
    const char* args;
    const char* answer;  // the new stock, or the refusal
    const char* stock;   // variant|quantity of product 1 afterwards
  } cases[] = {
      {R"({"productId":1,"quantityChange":5,"variantId":11})", "6", "10|0;11|6;12|1"},
      {R"({"productId":1,"quantityChange":-2,"variantId":12})", "Nincs elegendő készlet", "10|0;11|6;12|1"},
      // A colour without a stock row gets one.
      {R"({"productId":1,"quantityChange":3,"variantId":13})", "3", "10|0;11|6;12|1;13|3"},
      // Another product's variant, or none at all, is refused before anything is written.
      {R"({"productId":1,"quantityChange":1,"variantId":20})", "A termékváltozat nem található", "10|0;11|6;12|1;13|3"},
      {R"({"productId":1,"quantityChange":1,"variantId":99})", "A termékváltozat nem található", "10|0;11|6;12|1;13|3"},
      // Naming no variant keeps the first-variant rule.
      {R"({"productId":1,"quantityChange":2,"variantId":null})", "2", "10|2;11|6;12|1;13|3"},
  };
  for (const auto& c : cases) {
    Outcome o = t.call("adjust_inventory", c.args);
    // A success answers with the new stock and a refusal with its message, so one text comparison
    // covers both kinds of case.
    EXPECT_EQ(o.text, c.answer) << c.args;
    // Variant 20 is left out here and checked once after the loop.
    EXPECT_EQ(q("SELECT variant_id, quantity FROM stock_levels WHERE variant_id < 20 ORDER BY variant_id"), c.stock) << c.args;
  }
  // Three of the six cases succeed, and the refused ones must leave no movement behind.
  EXPECT_EQ(q("SELECT product_id, quantity_change FROM stock_movements ORDER BY id"), "1|5;1|3;1|2");
  EXPECT_EQ(q("SELECT quantity FROM stock_levels WHERE variant_id = 20"), "4");
}

TEST_F(Inventory, AdjustmentOfAProductWithoutVariantMakesTheDefault) {
  t.sql("INSERT INTO products (id, pid, name, sku, price) VALUES (1, 'p1', 'Tok', 'TOK', 2990)");
  EXPECT_EQ(text("adjust_inventory", R"({"productId":1,"quantityChange":2})"), "2");
  // The default variant copies SKU, name and price from the product. Its own stock_quantity stays
  // 0; the 2 pieces are held in stock_levels.
  EXPECT_EQ(q("SELECT v.sku, v.name, v.price, v.stock_quantity, v.is_active, s.quantity FROM product_variants v "
              "JOIN stock_levels s ON s.variant_id = v.id"),
            "TOK|Tok|2990.0|0|1|2");
}

TEST_F(Inventory, AFailedAdjustmentWritesNothing) {
  // Fails at the movement, which shows that a stock change made in the same call does not outlive
  // it.
  const char* no_movement = "CREATE TRIGGER down BEFORE INSERT ON stock_movements BEGIN SELECT RAISE(ABORT, 'disk full'); END";
  // The retry answer depends on the fixture: with variant 4 in place it is 3 + 2 = 5, and with the
  // variant removed a new default starts from nothing and gives 2.
  struct Case {
    const char* fixture;  // product 1 holds 3 on variant 4, unless this removes it
    const char* fault;
    const char* after;    // variants|stock rows|quantities|movements after the failure
    const char* retry;    // the same adjustment once the fault is gone
  } cases[] = {
      {"", no_movement, "1|1|3|0", "5"},
      {"", "CREATE TRIGGER down BEFORE UPDATE ON stock_levels BEGIN SELECT RAISE(ABORT, 'disk full'); END", "1|1|3|0", "5"},
      // Without a variant: the default variant made on the way goes too.
      {"DELETE FROM stock_levels; DELETE FROM product_variants", no_movement, "0|0|NULL|0", "2"},
      {"DELETE FROM stock_levels; DELETE FROM product_variants",
       "CREATE TRIGGER down BEFORE INSERT ON stock_levels BEGIN SELECT RAISE(ABORT, 'disk full'); END", "0|0|NULL|0", "2"},
  };
  for (const auto& c : cases) {
    TestCore fresh;
    fresh.sql(R"SQL(
      INSERT INTO products (id, pid, name, sku, price) VALUES (1, 'p1', 'Tok', 'TOK', 2990);
      INSERT INTO product_variants (id, pid, product_id, name) VALUES (4, 'v4', 1, 'Fekete');
      INSERT INTO stock_levels (variant_id, quantity) VALUES (4, 3);
    )SQL");
    if (*c.fixture) fresh.sql(c.fixture);
    // Must come after the fixture rows, since a trigger on stock_levels inserts would abort the
    // setup as well. The faults share the name down, so one DROP TRIGGER fits them all.
    fresh.sql(c.fault);
    EXPECT_EQ(fresh.fails("adjust_inventory", R"({"productId":1,"quantityChange":2})"), "disk full") << c.fault;
    // Scalar subqueries put the four figures into one row. group_concat over no rows yields NULL,
    // hence 0|0|NULL|0 once the variant is gone.
    EXPECT_EQ(rows(fresh.conn(), "SELECT (SELECT count(*) FROM product_variants), (SELECT count(*) FROM stock_levels), "
                                 "(SELECT group_concat(quantity) FROM stock_levels), (SELECT count(*) FROM stock_movements)"),
              c.after)
        << c.fault;
    // No transaction is left open: once the fault is gone the adjustment stands.
    fresh.sql("DROP TRIGGER down");
    EXPECT_EQ(fresh.call("adjust_inventory", R"({"productId":1,"quantityChange":2})").text, c.retry) << c.fault;
    // The one movement belongs to the retry; the failed attempt left none.
    EXPECT_EQ(rows(fresh.conn(), "SELECT count(*) FROM stock_movements"), "1") << c.fault;
  }
}

TEST_F(Inventory, AdjustmentOfAnUnknownProductWritesNothing) {
  // The missing product is reported ahead of any other refusal: -1 would go below zero and
  // 99999999999999 is over the step limit, yet the answer is the same.
  for (const char* change : {"5", "-1", "0", "99999999999999"}) {
    EXPECT_EQ(t.fails("adjust_inventory", std::string(R"({"productId":42,"quantityChange":)") + change + "}"),
              "A termék nem található");
  }
  EXPECT_EQ(q("SELECT (SELECT count(*) FROM product_variants), (SELECT count(*) FROM stock_levels), "
              "(SELECT count(*) FROM stock_movements)"),
            "0|0|0");
}

// No more than a shop can hold, on the product or a colour of it, refused before anything is
// written; "Nincs elegendő készlet" stays the refusal of going below zero.
TEST_F(Inventory, AdjustmentsStayWithinWhatAShopHolds) {
  // The limit is inclusive and holds in both directions: 1000000 passes and gives 1000003, while
  // 1000001 and -1000001 are refused.
  const char* step = "A készlet egy lépésben legfeljebb 1 000 000 darabbal változhat";
  // Inclusive as well: 999999990 + 9 = 999999999 is accepted, and adding 10 is refused.
  const char* full = "A készlet legfeljebb 999 999 999 darab lehet";
  // The INT64_MAX rows cover the edge of the integer range: adding 1 there must be refused, not
  // wrap around. Taking 1 away is accepted although the result is still far above the maximum, so
  // a stock that is already too high can be reduced.
  struct Case {
    int64_t stock;  // of variant 4, the product's first, and of its colour 5
    int64_t change;
    bool colour;    // named by variantId
    const char* answer;
  } cases[] = {
      {3, 1000000, false, "1000003"},
      {3, 1000001, false, step},
      {3, 99999999999999, true, step},
      {3, INT64_MAX, false, step},
      {3, -1000001, true, step},
      {3, -4, true, "Nincs elegendő készlet"},
      {999999990, 9, false, "999999999"},
      {999999990, 10, true, full},
      {INT64_MAX, 1, false, full},
      {INT64_MAX, -1, true, "9223372036854775806"},
  };
  for (const auto& c : cases) {
    TestCore fresh;
    fresh.sql(R"SQL(
      INSERT INTO products (id, pid, name, sku, price) VALUES (1, 'p1', 'Tok', 'TOK', 2990);
      INSERT INTO product_variants (id, pid, product_id, name) VALUES (4, 'v4', 1, 'Fekete'), (5, 'v5', 1, 'Kék');
    )SQL");
    // Both variants start from the same figure, so after a refusal the two quantities must still
    // read stock,stock whichever one was addressed.
    const std::string stock = std::to_string(c.stock);
    fresh.sql("INSERT INTO stock_levels (variant_id, quantity) VALUES (4, " + stock + "), (5, " + stock + ")");
    nlohmann::json args{{"productId", 1}, {"quantityChange", c.change}};
    // Left out otherwise, so the adjustment falls to variant 4 as the product's first.
    if (c.colour) args["variantId"] = 5;
    Outcome o = fresh.call("adjust_inventory", args.dump());
    EXPECT_EQ(o.text, c.answer) << c.stock << " " << c.change;
    const bool refused = !o.ok;
    EXPECT_EQ(rows(fresh.conn(), "SELECT count(*) FROM stock_movements"), refused ? "0" : "1") << c.stock << " " << c.change;
    if (refused) {
      EXPECT_EQ(rows(fresh.conn(), "SELECT group_concat(quantity) FROM stock_levels"), stock + "," + stock) << c.change;
    }
  }
}

TEST_F(Inventory, MovementsNewestFirstWithinLimit) {
  // Movement 4 loses its product through the DELETE and movement 5 names a product that was never
  // there. Movement 3 has a higher id than 1 and 2 but an earlier time, so it must come last: time
  // decides before id.
  t.sql(R"SQL(
    INSERT INTO products (id, pid, name) VALUES (1, 'p1', 'Tok'), (2, 'p2', 'Kábel'), (3, 'p3', 'Törölt');
    INSERT INTO stock_movements (id, pid, product_id, movement_type, quantity_change, reason, created_at) VALUES
      (1, 'm1', 1, 'sale', -1, NULL, '2026-01-01 10:00:00'),
      (2, 'm2', 2, 'return', 2, 'Visszáru', '2026-01-01 10:00:00'),
      (3, 'm3', 1, 'adjustment', 5, 'x', '2025-12-31 23:59:59'),
      (4, 'm4', 3, 'audit', -7, 'Leltár korrekció', '2026-01-02 00:00:00'),
      (5, 'm5', 9, 'sale', -1, NULL, '2026-02-01 00:00:00');
    DELETE FROM products WHERE id = 3;
  )SQL");
  // Same second: higher id first; movements of missing products are not shown.
  EXPECT_EQ(text("list_stock_movements"),
            R"([{"id":2,"pid":"m2","product_id":2,"product_name":"Kábel","movement_type":"return","quantity_change":2,)"
            R"("reason":"Visszáru","created_at":"2026-01-01 10:00:00"},)"
            R"({"id":1,"pid":"m1","product_id":1,"product_name":"Tok","movement_type":"sale","quantity_change":-1,)"
            R"("reason":null,"created_at":"2026-01-01 10:00:00"},)"
            R"({"id":3,"pid":"m3","product_id":1,"product_name":"Tok","movement_type":"adjustment","quantity_change":5,)"
            R"("reason":"x","created_at":"2025-12-31 23:59:59"}])");
  // A limit of 0 gives an empty list, and -1 lifts the limit, as a negative LIMIT does in SQLite.
  // With limit 1 the answer is 2: the newer movements 5 and 4 have no product and do not use up
  // the limit.
  struct Case {
    const char* args;
    const char* ids;
  } cases[] = {
      {R"({"productId":1})", "1,3"},
      {R"({"productId":null,"limit":null})", "2,1,3"},
      {R"({"limit":1})", "2"},
      {R"({"limit":0})", ""},
      {R"({"limit":-1})", "2,1,3"},
      {R"({"productId":1,"limit":1})", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(pluck(t.ok("list_stock_movements", c.args), "id"), c.ids) << c.args;
}

TEST_F(Inventory, MovementListDefaultsToAHundred) {
  // The recursive query makes 105 movements, five more than the default limit.
  t.sql(R"SQL(
    INSERT INTO products (id, pid, name) VALUES (1, 'p1', 'Tok');
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 105)
    INSERT INTO stock_movements (pid, product_id, movement_type, quantity_change) SELECT 'm' || i, 1, 'sale', -1 FROM n;
  )SQL");
  auto list = t.ok("list_stock_movements");
  ASSERT_EQ(list.size(), 100u);
  // Id 105 at the front shows that the limit cuts off the oldest rows, not the newest.
  EXPECT_EQ(list[0]["id"], 105);
  t.sql("UPDATE products SET name = NULL");
  // A product name that is NULL fails the whole list, in contrast to a missing product, whose
  // movements are merely left out. Index 3 counts from 0 and is the product name.
  EXPECT_EQ(t.fails("list_stock_movements"), "Invalid column type Null at index: 3, name: name");
}

}  // namespace
}  // namespace pos::test
