#pragma once
#include <optional>
#include <string>
#include <vector>

#include "json/records.hpp"
#include "base/context.hpp"
#include "base/result.hpp"

namespace pos {



namespace sync {

Result<std::vector<Setting>> get_settings(CommandContext& ctx);
Result<std::optional<std::string>> get_setting(CommandContext& ctx, std::string key);
Result<void> save_setting(CommandContext& ctx, std::string key, std::string value);
Result<int64_t> get_pending_sync_count(CommandContext& ctx);
// The backend base URL the core's own calls go to (backend::backend_base_url), for the pages
// to show: a stored address the core treats as unset is never it.
Result<std::string> get_backend_url(CommandContext& ctx);

}  // namespace sync
}  // namespace pos
