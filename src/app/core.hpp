#pragma once
// The core as the hosts see it: set up once, then commands through the dispatcher.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/dispatcher.hpp"
#include "base/result.hpp"
#include "app/runtime.hpp"
#include "db/state.hpp"

namespace pos {

struct CoreOptions {
  // Defaults to the per-user application data directory.
  std::optional<std::filesystem::path> data_dir;
  unsigned workers = 8;
  // Connections for the commands that only read (DbState::read).
  unsigned readers = 4;
  bool background_sync = true;
  // How the background sync task waits between passes; by default the runtime's own sleep,
  // which ends with the core. A test clock goes here; it must return false once the test ends.
  std::function<bool(std::chrono::milliseconds)> sync_clock{};
};

class Core {
 public:
  // The setup step; a failure carries the message the program ends with.
  static Result<std::unique_ptr<Core>> start(const CoreOptions& options = {});
  ~Core();

  Dispatcher& dispatcher() { return dispatcher_; }
  DbState& db() { return db_; }
  Runtime& runtime() { return runtime_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }

  // For a host about to stop: the outbox push and catalog pull under way end without waiting
  // for the backend (what was not delivered stays queued); later pushes are refused.
  void stop_sync();
  // For a process asked to stop (a signal, the window closed): as stop_sync, and every backend
  // request under way in the process, whatever command sent it, is broken off within about a
  // second, so that the commands waiting on them answer and the host can end.
  void stop();

 private:
  Core(sqlite3* conn, std::filesystem::path dir, unsigned workers);
  void start_background_sync(std::function<bool(std::chrono::milliseconds)> clock);
  std::filesystem::path data_dir_;
  sqlite3* conn_;
  std::vector<sqlite3*> readers_;
  DbState db_;
  Runtime runtime_;
  Dispatcher dispatcher_;
};

}  // namespace pos
