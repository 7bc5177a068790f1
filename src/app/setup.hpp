#pragma once
// The setup step: opens and prepares pos.db. Its fatal failures carry the message the
// program ends with.
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/context.hpp"
#include "base/result.hpp"

namespace pos {

// Makes the data folder with its parents when missing, for its owner alone; a failure is left
// to the open that follows.
void make_data_folder(const std::filesystem::path& data_dir);

// Opens <data_dir>/pos.db and brings it to the current schema with its purges, loyalty
// numbers and default settings. The connection is the caller's from then on.
Result<sqlite3*> prepare_database(const std::filesystem::path& data_dir);

// Another connection to the prepared <data_dir>/pos.db that refuses to write, for reads that
// run beside the writer. The caller's, closed with db::close.
Result<sqlite3*> open_reader(const std::filesystem::path& data_dir);

// Whether the till can keep what it is given: a write to pos.db (taken back at once) and a
// file made in the data folder. When either fails, the text says so and what to do; the
// cause goes to the log. Nothing when both succeed.
std::optional<std::string> storage_warning(sqlite3* db, const std::filesystem::path& data_dir);

// What the setup step found that the cashier must hear of before selling; kept for the
// life of the core (DbState::derived), read by the pages through get_startup_warning.
struct StartupWarning {
  std::optional<std::string> text;
};
Result<std::optional<std::string>> get_startup_warning(CommandContext& ctx);

// The default settings seeded when their key is absent, in seeding order.
struct DefaultSetting {
  const char* key;
  const char* value;
};
extern const DefaultSetting kDefaultSettings[7];

}  // namespace pos
