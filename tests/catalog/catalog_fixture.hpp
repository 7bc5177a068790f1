#pragma once
// A fresh till per test with fixture SQL, calls by name and a compact view of query results.
#include <gtest/gtest.h>

#include <string>

#include "db/sqlite.hpp"
#include "test_core.hpp"

namespace pos::test {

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
