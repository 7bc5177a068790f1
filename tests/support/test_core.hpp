#pragma once
// A core set up on a fresh data directory, with calls by name and JSON argument text.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/core.hpp"
#include "temp_dir.hpp"

namespace pos::test {

// Query results in a compact form for assertions: rows joined by ";", columns by "|",
// NULL as "NULL".
std::string rows(sqlite3* db, const std::string& sql);

class TestCore {
 public:
  TestCore();
  Core& core() { return *core_; }
  sqlite3* conn();  // for fixture SQL; only while no command runs
  const std::filesystem::path& dir() const { return dir_.path(); }

  Outcome call(const std::string& name, const std::string& args_json = "{}");
  // Asserts success and answers the parsed value.
  nlohmann::json ok(const std::string& name, const std::string& args_json = "{}");
  // Asserts failure and answers the text.
  std::string fails(const std::string& name, const std::string& args_json = "{}");
  void sql(const std::string& batch);
  std::string rows(const std::string& sql);

 private:
  TempDir dir_;
  std::unique_ptr<Core> core_;
};

}  // namespace pos::test
