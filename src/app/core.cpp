#include "app/core.hpp"

#include <cstdlib>

#include "app/paths.hpp"
#include "app/setup.hpp"
#include "backend/http.hpp"
#include "db/sqlite.hpp"
#include "sync/background.hpp"
#include "sync/push.hpp"

namespace pos {

namespace {

// Tests of the whole program (the browser suite) shorten the background period from outside
// with DORVO_TEST_SYNC_PERIOD_MS; anything but a positive number of milliseconds keeps it.
std::optional<std::chrono::milliseconds> test_sync_period() {
  const char* text = std::getenv("DORVO_TEST_SYNC_PERIOD_MS");
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  long long ms = std::strtoll(text, &end, 10);
  if (*end || ms <= 0) return std::nullopt;
  return std::chrono::milliseconds(ms);
}

}  // namespace

Core::Core(sqlite3* conn, std::filesystem::path dir, unsigned workers)
    : data_dir_(std::move(dir)), conn_(conn), db_(conn), runtime_(workers), dispatcher_(db_, runtime_) {}

Core::~Core() {
  // Workers finish what they run before the connection goes; a push does not wait for the
  // backend first.
  stop_sync();
  runtime_.shutdown();
  for (sqlite3* r : readers_) db::close(r);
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
  std::optional<std::string> warning = storage_warning(conn, dir);
  std::unique_ptr<Core> core(new Core(conn, std::move(dir), options.workers));
  core->db_.derived<StartupWarning>().text = std::move(warning);
  for (unsigned i = 0; i < options.readers; ++i) {
    POS_TRY_ASSIGN(sqlite3 * reader, open_reader(core->data_dir_));
    core->readers_.push_back(reader);
    core->db_.add_reader(reader);
  }
  if (options.background_sync) core->start_background_sync(options.sync_clock);
  return core;
}

void Core::stop_sync() { sync::stop_sync(db_); }

void Core::stop() {
  stop_sync();
  backend::stop_requests();
}

void Core::start_background_sync(std::function<bool(std::chrono::milliseconds)> clock) {
  Runtime& rt = runtime_;
  if (!clock) {
    const auto period = test_sync_period();
    clock = [&rt, period](std::chrono::milliseconds d) { return rt.sleep_for(period.value_or(d)); };
  }
  // For the life of the core: the task ends when the clock says so, and a push under way
  // stops before its next item once the core is shutting down.
  runtime_.spawn([this, clock = std::move(clock)] {
    sync::run_background_sync(db_, clock, [this] { return !runtime_.stopping(); });
  });
}

}  // namespace pos
