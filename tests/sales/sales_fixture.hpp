#pragma once
// A till on a fresh database with helpers to open a shift, ring up sales and read rows back.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "db/sqlite.hpp"
#include "test_core.hpp"

namespace pos::test {

class SalesTest : public ::testing::Test {
 protected:
  TestCore t;

  std::string q(const std::string& sql) { return t.rows(sql); }

  // A page of a list command: its arguments, how many it answers and the first one's pid.
  struct PageCase {
    std::string args;
    size_t count;
    std::string first_pid;
  };
  void expect_pages(const char* command, const std::vector<PageCase>& cases) {
    for (const auto& c : cases) {
      nlohmann::json list = t.ok(command, c.args);
      ASSERT_EQ(list.size(), c.count) << c.args;
      if (c.count) {
        EXPECT_EQ(list[0]["pid"], c.first_pid) << c.args;
      }
    }
  }

  nlohmann::json open_shift(double cash = 20000) {
    return t.ok("open_shift", nlohmann::json{{"openingCash", cash}, {"cashierName", "Kasszás"}}.dump());
  }

  static nlohmann::json line(int64_t product_id, int64_t quantity, double unit_price,
                             nlohmann::json variant_id = nullptr, std::string name = "Tok") {
    return {{"product_id", product_id}, {"variant_id", variant_id}, {"product_name", name},
            {"quantity", quantity}, {"unit_price", unit_price}, {"total_price", unit_price * quantity}};
  }

  // Without lines of its own, the sale is one unit of product 1 at the whole total. A product
  // or variant the fixture has not stocked is put in the catalog first: a sale takes only the
  // till's own.
  nlohmann::json sale(const std::string& method, double total, nlohmann::json items = nlohmann::json::array(),
                      nlohmann::json customer_id = nullptr, double tax = 0) {
    if (items.empty()) items.push_back(line(1, 1, total));
    for (const auto& item : items) {
      const std::string id = item["product_id"].dump();
      t.sql("INSERT OR IGNORE INTO products (id, pid, name) VALUES (" + id + ", 'p" + id + "', 'Tok')");
      if (item.contains("variant_id") && item["variant_id"].is_number() && item["variant_id"].get<int64_t>() > 0) {
        const std::string v = item["variant_id"].dump();
        t.sql("INSERT OR IGNORE INTO product_variants (id, pid, product_id, name) VALUES (" + v + ", 'v" + v + "', " + id +
              ", 'Alap')");
      }
    }
    nlohmann::json order{{"customer_id", customer_id}, {"subtotal", total}, {"tax_amount", tax},
                         {"total", total}, {"payment_method", method}, {"items", items}};
    return t.ok("create_order", nlohmann::json{{"order", order}}.dump());
  }
};

}  // namespace pos::test
