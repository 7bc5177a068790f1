#pragma once
// The remembered geometry of the main window (".window-state.json" in the configuration
// directory).
#include <filesystem>
#include <optional>

namespace pos::shell {

inline constexpr int kDefaultWidth = 1280, kDefaultHeight = 800;
inline constexpr int kMinWidth = 1024, kMinHeight = 600;

struct WindowState {
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  std::optional<int> x, y;  // absent: centred
  bool maximized = false;
  bool fullscreen = false;
};

std::filesystem::path window_state_file(const std::filesystem::path& config_dir);

// Defaults for a missing or unreadable file; sizes are kept within the window's limits.
WindowState load_window_state(const std::filesystem::path& file);

// Written beside the file and renamed over it, so a crash leaves the old state whole.
bool save_window_state(const std::filesystem::path& file, const WindowState& state);

}  // namespace pos::shell
