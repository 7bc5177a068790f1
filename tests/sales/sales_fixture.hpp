#pragma once
// A till on a fresh database with helpers to open a shift, ring up sales and read rows back.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "db/sqlite.hpp"
#include "test_core.hpp"

namespace pos::test {

class SalesTest : public ::testing::Test {
 protected:
  TestCore t;

  // Rows joined by ";" and columns by "|", NULL as "NULL".
  std::string q(const std::string& sql) {
    auto g = t.core().db().lock();
    auto st = db::Stmt::prepare(g.conn(), sql);
    EXPECT_TRUE(st.ok()) << st.error();
    std::string out;
    bool first = true;
    while (st) {
      auto row = st->step();
      EXPECT_TRUE(row.ok()) << row.error();
      if (!row || !*row) break;
      if (!first) out += ";";
      first = false;
      for (int c = 0; c < st->column_count(); ++c) {
        const unsigned char* v = sqlite3_column_text(st->raw(), c);
        out += (c ? "|" : "") + std::string(v ? reinterpret_cast<const char*>(v) : "NULL");
      }
    }
    return out;
  }

  nlohmann::json open_shift(double cash = 20000) {
    return t.ok("open_shift", nlohmann::json{{"openingCash", cash}, {"cashierName", "Kasszás"}}.dump());
  }

  static nlohmann::json line(int64_t product_id, int64_t quantity, double unit_price,
                             nlohmann::json variant_id = nullptr, std::string name = "Tok") {
    return {{"product_id", product_id}, {"variant_id", variant_id}, {"product_name", name},
            {"quantity", quantity}, {"unit_price", unit_price}, {"total_price", unit_price * quantity}};
  }

  nlohmann::json sale(const std::string& method, double total, nlohmann::json items = nlohmann::json::array(),
                      nlohmann::json customer_id = nullptr, double tax = 0) {
    nlohmann::json order{{"customer_id", customer_id}, {"subtotal", total}, {"tax_amount", tax},
                         {"total", total}, {"payment_method", method}, {"items", items}};
    return t.ok("create_order", nlohmann::json{{"order", order}}.dump());
  }
};

}  // namespace pos::test
