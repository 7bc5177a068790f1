/*
 * Reads and writes the window geometry as a small JSON object, allowing for a file that is absent
 * or damaged. Loading starts from the defaults and replaces only values that pass their checks, so
 * a bad member costs just itself. Saving goes through a temporary file and reports success only
 * once the rename has worked.
 */
#include "shell/window_state.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "json/json_read.hpp"

namespace pos::shell {

namespace {

constexpr int kMaxSide = 32768;

std::optional<int> read_int(const nlohmann::json& j, const char* key) {
  const json::Value* it = json::member(j, key);
  if (!it || !it->is_number_integer()) return std::nullopt;
  // Read wide and range-checked before narrowing: 4294967297 is refused instead of turning into 1.
  auto v = it->get<long long>();
  if (v < -kMaxSide || v > kMaxSide) return std::nullopt;
  return static_cast<int>(v);
}

bool read_bool(const nlohmann::json& j, const char* key) {
  const json::Value* it = json::member(j, key);
  return it && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::filesystem::path window_state_file(const std::filesystem::path& config_dir) {
  return config_dir / ".window-state.json";
}

WindowState load_window_state(const std::filesystem::path& file) {
  WindowState s;
  std::ifstream in(file);
  if (!in) return s;
  std::stringstream text;
  text << in.rdbuf();
  auto j = nlohmann::json::parse(text.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return s;
  // A width of 500 is raised to 1024, but 50000 fails read_int and leaves the default 1280.
  if (auto w = read_int(j, "width")) s.width = std::clamp(*w, kMinWidth, kMaxSide);
  if (auto h = read_int(j, "height")) s.height = std::clamp(*h, kMinHeight, kMaxSide);
  // A position counts only with both halves; x alone leaves the window centred.
  auto x = read_int(j, "x"), y = read_int(j, "y");
  if (x && y) {
    s.x = x;
    s.y = y;
  }
  s.maximized = read_bool(j, "maximized");
  s.fullscreen = read_bool(j, "fullscreen");
  return s;
}

bool save_window_state(const std::filesystem::path& file, const WindowState& s) {
  nlohmann::json j = {{"width", s.width}, {"height", s.height}, {"maximized", s.maximized},
                      {"fullscreen", s.fullscreen}};
  if (s.x && s.y) {
    j["x"] = *s.x;
    j["y"] = *s.y;
  }
  std::error_code ec;
  // A failure here shows up below: without the folder the temporary file cannot be opened, and the
  // stream check returns false.
  std::filesystem::create_directories(file.parent_path(), ec);
  auto tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << j.dump(2) << '\n';
    // A short file is only known when the buffer goes out; it must not replace a whole one.
    out.close();
    if (!out) {
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::filesystem::rename(tmp, file, ec);
  return !ec;
}

}  // namespace pos::shell
