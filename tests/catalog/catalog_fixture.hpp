#pragma once
// A fresh till per test with fixture SQL, calls by name and a compact view of query results.
#include <gtest/gtest.h>

#include <string>

#include "db/sqlite.hpp"
#include "test_core.hpp"

namespace pos::test {

// Rows joined by ";", columns by "|", NULL as "NULL".
inline std::string rows(sqlite3* db, const std::string& sql) {
  auto st = db::Stmt::prepare(db, sql);
  EXPECT_TRUE(st.ok()) << st.error();
  std::string out;
  bool first = true;
  while (st) {
    auto row = st->step();
    EXPECT_TRUE(row.ok()) << row.error();
    if (!row.ok() || !*row) break;
    if (!first) out += ";";
    first = false;
    for (int c = 0; c < st->column_count(); ++c) {
      const unsigned char* v = sqlite3_column_text(st->raw(), c);
      out += (c ? "|" : "") + std::string(v ? reinterpret_cast<const char*>(v) : "NULL");
    }
  }
  return out;
}

class CatalogTest : public ::testing::Test {
 protected:
  TestCore t;

  std::string q(const std::string& sql) { return rows(t.conn(), sql); }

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
