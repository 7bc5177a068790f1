#include "app/core.hpp"

#include "app/paths.hpp"
#include "app/setup.hpp"
#include "db/sqlite.hpp"

namespace pos {

Core::Core(sqlite3* conn, std::filesystem::path dir, unsigned workers)
    : data_dir_(std::move(dir)), conn_(conn), db_(conn), runtime_(workers), dispatcher_(db_, runtime_) {}

Core::~Core() {
  // Workers finish what they run before the connection goes.
  runtime_.shutdown();
  db::close(conn_);
}

Result<std::unique_ptr<Core>> Core::start(const CoreOptions& options) {
  std::filesystem::path dir;
  if (options.data_dir) {
    dir = *options.data_dir;
  } else {
    auto d = app_data_dir();
    if (!d) return err("Failed to get app data dir: " + d.error());
    dir = *d;
  }
  POS_TRY_ASSIGN(sqlite3 * conn, prepare_database(dir));
  return std::unique_ptr<Core>(new Core(conn, std::move(dir), options.workers));
}

}  // namespace pos
