#pragma once
// Per-user directories of the till, derived from the application identifier.
#include <filesystem>

#include "base/result.hpp"

namespace pos {

inline constexpr const char* kAppId = POS_APP_ID;
inline constexpr const char* kProductName = POS_PRODUCT_NAME;
inline constexpr const char* kVersion = POS_VERSION;

// $XDG_DATA_HOME/<id>, else ~/.local/share/<id> (likewise config and state for the log).
Result<std::filesystem::path> app_data_dir();
Result<std::filesystem::path> app_config_dir();
Result<std::filesystem::path> app_log_dir();

}  // namespace pos
