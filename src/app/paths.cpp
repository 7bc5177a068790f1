/*
 * Works out the per-user directories from the environment at each call, preferring the XDG
 * variable and falling back to a fixed place under HOME. It only builds paths and creates no
 * directory, so callers must do that themselves.
 */
#include "app/paths.hpp"

#include <cstdlib>

namespace pos {

namespace {

// With XDG_DATA_HOME=/srv/data the result is /srv/data followed by kAppId. If the variable is
// unset, empty or relative, HOME=/home/till gives /home/till/.local/share and then kAppId.
Result<std::filesystem::path> base_dir(const char* xdg_var, const char* home_suffix) {
  const char* xdg = std::getenv(xdg_var);
  // Relative XDG values are invalid and ignored, as the base-directory rules say.
  if (xdg && *xdg && xdg[0] == '/') return std::filesystem::path(xdg) / kAppId;
  // getenv returns null for an unset variable, so the pointer is tested before its first
  // character. An empty HOME counts as unset, since it would give a path relative to the working
  // directory.
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / home_suffix / kAppId;
  return err("no home directory");
}

}  // namespace

Result<std::filesystem::path> app_data_dir() { return base_dir("XDG_DATA_HOME", ".local/share"); }
Result<std::filesystem::path> app_config_dir() { return base_dir("XDG_CONFIG_HOME", ".config"); }
// Logs go one level below the application's state directory. If neither variable is usable, the
// error is returned before the suffix is added.
Result<std::filesystem::path> app_log_dir() {
  POS_TRY_ASSIGN(auto state, base_dir("XDG_STATE_HOME", ".local/state"));
  return state / "logs";
}

}  // namespace pos
