/*
 * Starts a core on a temporary directory and gives tests short ways to run commands and SQL.
 * Commands go by name and JSON text through the dispatcher, with ok and fails adding an
 * expectation to the outcome of call; rows and sql go straight to the database under its lock.
 */
#include "test_core.hpp"

#include "db/sqlite.hpp"

namespace pos::test {

TestCore::TestCore() {
  auto c = Core::start(CoreOptions{.data_dir = dir_.path(), .workers = 4, .background_sync = false});
  if (!c) throw std::runtime_error(c.error());
  core_ = std::move(*c);
}

// The guard is a temporary that ends with this statement, so the caller uses the connection
// without the lock.
sqlite3* TestCore::conn() { return core_->db().lock().conn(); }

Outcome TestCore::call(const std::string& name, const std::string& args_json) {
  return core_->dispatcher().dispatch(name, nlohmann::json::parse(args_json));
}

nlohmann::json TestCore::ok(const std::string& name, const std::string& args_json) {
  Outcome o = call(name, args_json);
  EXPECT_TRUE(o.ok) << name << " failed: " << o.text;
  // EXPECT_TRUE does not end the test, so a failed call goes on with a null value.
  if (!o.ok) return nullptr;
  return nlohmann::json::parse(o.text);
}

std::string TestCore::fails(const std::string& name, const std::string& args_json) {
  Outcome o = call(name, args_json);
  EXPECT_FALSE(o.ok) << name << " answered " << o.text;
  return o.text;
}

std::string rows(sqlite3* db, const std::string& sql) {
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

std::string TestCore::rows(const std::string& sql) {
  auto g = core_->db().lock();
  // Qualified because the member of the same name hides the free function.
  return test::rows(g.conn(), sql);
}

void TestCore::sql(const std::string& batch) {
  auto g = core_->db().lock();
  auto r = db::exec_batch(g.conn(), batch.c_str());
  if (!r) throw std::runtime_error("fixture SQL failed: " + r.error());
}

}  // namespace pos::test
