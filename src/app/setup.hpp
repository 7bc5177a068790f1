#pragma once
// The setup step: opens and prepares pos.db. Its fatal failures carry the message the
// program ends with.
#include <sqlite3.h>

#include <filesystem>

#include "base/result.hpp"

namespace pos {

// Opens <data_dir>/pos.db and brings it to the current schema with its purges, loyalty
// numbers and default settings. The connection is the caller's from then on.
Result<sqlite3*> prepare_database(const std::filesystem::path& data_dir);

// Another connection to the prepared <data_dir>/pos.db that refuses to write, for reads that
// run beside the writer. The caller's, closed with db::close.
Result<sqlite3*> open_reader(const std::filesystem::path& data_dir);

// The default settings seeded when their key is absent, in seeding order.
struct DefaultSetting {
  const char* key;
  const char* value;
};
extern const DefaultSetting kDefaultSettings[7];

}  // namespace pos
