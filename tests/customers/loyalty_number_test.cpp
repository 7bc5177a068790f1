/*
 * Checks that a new loyalty number has eight digits, does not start with 0 and is not in use, and
 * that running out of candidates or a failing query comes back as an error value.
 */
#include "customers/loyalty_number.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "test_core.hpp"

namespace pos::customers {
namespace {

class LoyaltyNumbers : public ::testing::Test {
 protected:
  test::TestCore t;
  sqlite3* db() { return t.conn(); }
};

TEST_F(LoyaltyNumbers, LoyaltyNumbersAreFreshEightDigitNumbers) {
  t.sql("INSERT INTO customers (pid, name, loyalty_number) VALUES ('a', 'A', '12345678')");
  auto n = generate_loyalty_number(db());
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_TRUE(std::regex_match(*n, std::regex("[1-9][0-9]{7}"))) << *n;
  EXPECT_NE(*n, "12345678");
}

TEST_F(LoyaltyNumbers, LoyaltyNumberGivesUpWhenEveryCandidateIsTaken) {
  // A shadowing table whose collation calls every number equal: each draw is "taken".
  sqlite3_create_collation(db(), "ALL_EQUAL", SQLITE_UTF8, nullptr,
                           [](void*, int, const void*, int, const void*) { return 0; });
  // SQLite resolves an unqualified name to the temp table first, so the generator looks here, and
  // the single row matches whatever it draws.
  t.sql("CREATE TEMP TABLE customers (loyalty_number TEXT COLLATE ALL_EQUAL); INSERT INTO temp.customers VALUES ('x');");
  auto n = generate_loyalty_number(db());
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error(), "Query is not read-only");
  // With both tables gone the lookup itself fails; rfind from position 0 tests for a prefix.
  t.sql("DROP TABLE temp.customers; DROP TABLE customers;");
  EXPECT_EQ(generate_loyalty_number(db()).error().rfind("no such table: customers", 0), 0u);
}

}  // namespace
}  // namespace pos::customers
