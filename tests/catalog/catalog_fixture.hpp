#pragma once
// A fresh till per test with fixture SQL, calls by name and a compact view of query results.
#include <gtest/gtest.h>

#include <string>

#include "db/sqlite.hpp"
#include "test_core.hpp"

namespace pos::test {

// A case in four colours (variants 10 to 13 of product 1), five of the black one in stock and
// one of each other.
inline constexpr const char* kFourColourCase = R"SQL(
    INSERT INTO products (id, pid, name, sku) VALUES (1, 'p1', 'Szilikon tok', 'TOK');
    INSERT INTO product_variants (id, pid, product_id, sku, name) VALUES
      (10, 'v10', 1, 'TOK-FEK', 'Szilikon tok – Fekete'), (11, 'v11', 1, 'TOK-KEK', 'Szilikon tok – Kék'),
      (12, 'v12', 1, 'TOK-PIR', 'Szilikon tok – Piros'), (13, 'v13', 1, 'TOK-ZOL', 'Szilikon tok – Zöld');
    INSERT INTO stock_levels (variant_id, quantity) VALUES (10, 5), (11, 1), (12, 1), (13, 1);
  )SQL";

class CatalogTest : public ::testing::Test {
 protected:
  TestCore t;

  std::string q(const std::string& sql) { return t.rows(sql); }

  // The answer's JSON text exactly as the page receives it.
  std::string text(const std::string& name, const std::string& args = "{}") {
    Outcome o = t.call(name, args);
    EXPECT_TRUE(o.ok) << name << ": " << o.text;
    return o.text;
  }

  // One field of every element of an array answer, joined by ",".
  std::string pluck(const nlohmann::json& list, const char* key) {
    std::string out;
    for (const auto& e : list) {
      if (!out.empty()) out += ",";
      out += e[key].is_string() ? e[key].get<std::string>() : e[key].dump();
    }
    return out;
  }
};

}  // namespace pos::test
