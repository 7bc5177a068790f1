/*
 * Calls the product stock functions directly on a SQLite connection, without the command layer. A
 * product's stock is the quantity in stock_levels of its lowest-id variant; reading creates no
 * rows, while a write to a product with no variant first makes a default one. The tests seed rows
 * by SQL where they need them, call a function and read the tables back, which shows side effects
 * that the return value does not carry.
 */
#include "catalog/stock.hpp"

#include <gtest/gtest.h>

#include "db/sqlite.hpp"
#include "test_core.hpp"

namespace pos::catalog {
namespace {

class StockRules : public ::testing::Test {
 protected:
  test::TestCore t;
  sqlite3* db() { return t.conn(); }
  std::string q(const std::string& sql) { return t.rows(sql); }
};

TEST_F(StockRules, ProductWithoutVariantsGetsADefaultOnFirstWrite) {
  t.sql("INSERT INTO products (id, pid, name, sku, price) VALUES (1, 'p1', 'Tok', 'TOK-1', 2990)");
  EXPECT_EQ(product_stock_quantity(db(), 1), 0);
  EXPECT_EQ(q("SELECT count(*) FROM product_variants"), "0");  // reading creates nothing
  ASSERT_TRUE(set_product_stock(db(), 1, 5).ok());
  // The default variant copies sku, name and price from the product. Its stock_quantity stays 0
  // although 5 was written, because the stock goes to stock_levels; 36 is the length of a UUID
  // with its hyphens.
  EXPECT_EQ(q("SELECT product_id, sku, name, price, stock_quantity, is_active, length(pid) FROM product_variants"),
            "1|TOK-1|Tok|2990.0|0|1|36");
  EXPECT_EQ(q("SELECT quantity, reserved FROM stock_levels"), "5|0");
  EXPECT_EQ(product_stock_quantity(db(), 1), 5);
}

TEST_F(StockRules, FirstVariantIsTheLowestIdActiveOrNot) {
  // Variant 7 is inserted before 4, so picking by insertion order would give the wrong row.
  t.sql(R"SQL(
    INSERT INTO products (id, pid, name) VALUES (1, 'p1', 'Telefon');
    INSERT INTO product_variants (id, pid, product_id, name, is_active) VALUES (7, 'v7', 1, 'Kék', 1), (4, 'v4', 1, 'Fekete', 0);
    INSERT INTO stock_levels (variant_id, quantity) VALUES (7, 70), (4, 40);
  )SQL");
  EXPECT_EQ(*first_variant_id(db(), 1), std::optional<int64_t>(4));
  EXPECT_EQ(product_stock_quantity(db(), 1), 40);
  ASSERT_TRUE(set_product_stock(db(), 1, 3).ok());
  EXPECT_EQ(q("SELECT variant_id, quantity FROM stock_levels ORDER BY variant_id"), "4|3;7|70");
}

TEST_F(StockRules, StockQuantityColumnIsNeverTheStockOfRecord) {
  t.sql(R"SQL(
    INSERT INTO products (id, pid, name) VALUES (1, 'p1', 'Kábel');
    INSERT INTO product_variants (id, pid, product_id, name, stock_quantity) VALUES (4, 'v4', 1, 'USB-C', 12);
  )SQL");
  EXPECT_EQ(product_stock_quantity(db(), 1), 0);
  ASSERT_TRUE(set_product_stock(db(), 1, 3).ok());
  EXPECT_EQ(q("SELECT variant_id, quantity FROM stock_levels"), "4|3");
  // Setting takes a negative figure as given, unlike adjust_stock, which refuses to take this
  // little stock below zero.
  ASSERT_TRUE(set_product_stock(db(), 1, -2).ok());
  EXPECT_EQ(q("SELECT variant_id, quantity FROM stock_levels"), "4|-2");
}

TEST_F(StockRules, DuplicateStockRowsAreAllSet) {
  t.sql(R"SQL(
    INSERT INTO product_variants (id, pid, product_id, name) VALUES (4, 'v4', 1, 'a');
    INSERT INTO stock_levels (variant_id, quantity) VALUES (4, 1), (4, 2);
  )SQL");
  // The read takes the first row, 1, and the write reaches both.
  EXPECT_EQ(product_stock_quantity(db(), 1), 1);
  ASSERT_TRUE(set_product_stock(db(), 1, 9).ok());
  EXPECT_EQ(q("SELECT quantity FROM stock_levels"), "9;9");
}

TEST_F(StockRules, DefaultVariantOfAnEmptyOrMissingProduct) {
  t.sql("INSERT INTO products (id, pid, name, sku, price) VALUES (1, 'p1', NULL, NULL, NULL)");
  for (int64_t product : {1, 99}) {
    auto v = ensure_default_variant(db(), product);
    ASSERT_TRUE(v.ok()) << v.error();
    // The product with NULL columns and the missing product 99 end alike: a NULL sku, an empty
    // name and a price of 0.0.
    EXPECT_EQ(q("SELECT ifnull(sku, 'NULL'), name, price, stock_quantity FROM product_variants WHERE id = " + std::to_string(*v)),
              "NULL||0.0|0");
    EXPECT_EQ(q("SELECT quantity FROM stock_levels WHERE variant_id = " + std::to_string(*v)), "0");
    EXPECT_EQ(*ensure_default_variant(db(), product), *v);  // a second call finds it
  }
}

TEST_F(StockRules, MovementsGetFreshPidsAndTheDatabaseTime) {
  ASSERT_TRUE(record_stock_movement(db(), 3, kMovementAdjustment, -2, std::nullopt).ok());
  ASSERT_TRUE(record_stock_movement(db(), 3, kMovementSale, 1, "Eladás").ok());
  EXPECT_EQ(q("SELECT product_id, movement_type, quantity_change, ifnull(reason, 'NULL') FROM stock_movements ORDER BY id"),
            "3|adjustment|-2|NULL;3|sale|1|Eladás");
  // Two calls can straddle a second, so one or two distinct times pass; the comparison yields 1
  // for true. 19 characters fit the form YYYY-MM-DD HH:MM:SS.
  EXPECT_EQ(q("SELECT count(DISTINCT pid), count(DISTINCT created_at) <= 2, min(length(created_at)) FROM stock_movements"),
            "2|1|19");
}

TEST_F(StockRules, ErrorsOfTheWritesAreReturned) {
  // The trigger blocks stock_levels alone, so the default variant goes in before the write fails.
  t.sql("CREATE TRIGGER no_stock BEFORE INSERT ON stock_levels BEGIN SELECT RAISE(ABORT, 'stock locked'); END;");
  auto r = set_product_stock(db(), 1, 5);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "stock locked");
  // The variant made before the failing stock row stays: nothing is rolled back here.
  EXPECT_EQ(q("SELECT count(*) FROM product_variants WHERE product_id = 1"), "1");
}

}  // namespace
}  // namespace pos::catalog
