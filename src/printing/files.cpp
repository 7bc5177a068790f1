/*
 * Creates private files, finds the Downloads folder, builds temporary names and file URLs, and
 * converts label sizes for the printing commands. The functions keep no state between calls:
 * folders are worked out from the environment each time. A temporary path is only a name until
 * write_new_file creates it.
 */
#include "printing/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>

#include <spdlog/fmt/fmt.h>

#include "backend/text.hpp"
#include "db/helpers.hpp"

namespace pos::printing {

// Replaces one character by one, so "a/b:c" becomes "a_b_c". With no "/" left, joining the name to
// a folder cannot turn into an absolute path or name a subfolder.
std::string clean_file_name(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '/' || c == '\\' || c == ':') c = '_';
  return out;
}

Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  // O_EXCL makes an existing name an error, and the mode is set at creation, so the file is at no
  // moment open to others. O_CLOEXEC keeps the descriptor out of programs the till starts.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return err(std::strerror(errno));
  const char* p = bytes.data();
  size_t left = bytes.size();
  // write may take fewer bytes than offered: of 10000, a first call taking 4096 leaves 5904 for
  // the next. Empty input skips the loop and leaves an empty file.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      // Interrupted by a signal before a byte was written: try again.
      if (errno == EINTR) continue;
      // Kept first, since close and unlink may overwrite errno.
      int e = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return err(std::strerror(e));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // A delayed write error can surface only at close, so the file is not kept then either.
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(path.c_str());
    return err(std::strerror(e));
  }
  return {};
}

namespace {

// The value of `XDG_DOWNLOAD_DIR="..."` as user-dirs.dirs writes it: "$HOME/…" or an
// absolute path, backslash escapes taken off. Anything else is not a folder.
std::optional<std::filesystem::path> user_dir_value(std::string_view value, const std::filesystem::path& home) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    // The character after a backslash is taken as it stands; a lone backslash at the end is kept.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    text.push_back(value[i]);
  }
  std::filesystem::path folder;
  // The sixth character must be "/" or absent, so "$HOMEX/a" is not taken for the home folder.
  if (text.rfind("$HOME", 0) == 0 && (text.size() == 5 || text[5] == '/')) {
    std::string rest = text.substr(5);
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    // "$HOME/" alone is how the file turns the folder off.
    if (rest.empty()) return std::nullopt;
    // The leading slashes had to go: joining an absolute path would discard `home`.
    folder = home / rest;
  } else if (!text.empty() && text.front() == '/') {
    folder = text;
  } else {
    return std::nullopt;
  }
  // The lossy conversion changes only bytes that are not UTF-8, so a difference means the path
  // cannot be given out as text.
  if (backend::utf8_lossy(folder.string()) != folder.string()) return std::nullopt;
  return folder;
}

std::optional<std::filesystem::path> configured_downloads(const std::filesystem::path& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path dirs =
      (config && *config == '/' ? std::filesystem::path(config) : home / ".config") / "user-dirs.dirs";
  // A missing file simply yields no lines, and the environment is asked next.
  std::ifstream in(dirs);
  std::optional<std::filesystem::path> found;
  for (std::string line; std::getline(in, line);) {
    size_t start = line.find_first_not_of(" \t");
    // 17 is the length of "XDG_DOWNLOAD_DIR=". Commented lines start with "#" and fail the
    // comparison.
    if (start == std::string::npos || line.compare(start, 17, "XDG_DOWNLOAD_DIR=") != 0) continue;
    std::string value = line.substr(start + 17);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    found = user_dir_value(value, home);  // the last line wins, as when the shell reads it
  }
  if (found) return found;
  if (const char* env = std::getenv("XDG_DOWNLOAD_DIR"); env && *env) return user_dir_value(env, home);
  return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> downloads_folder() {
  const char* home_env = std::getenv("HOME");
  std::error_code ec;
  const std::filesystem::path home = home_env && backend::utf8_lossy(home_env) == home_env
                                         ? std::filesystem::path(home_env)
                                         : std::filesystem::current_path(ec);
  if (ec) return err(ec.message());
  const std::filesystem::path folder = configured_downloads(home).value_or(home / "Downloads");
  // A folder that already exists is not an error.
  std::filesystem::create_directories(folder, ec);
  if (ec) return err(ec.message());
  return folder;
}

std::filesystem::path temp_file(std::string_view prefix, std::string_view suffix) {
  // TMPDIR as given: a folder that is gone must fail the write, not send the file elsewhere.
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path dir = tmp && *tmp ? tmp : "/tmp";
  return dir / (std::string(prefix) + db::new_pid() + std::string(suffix));
}

std::string file_url(const std::filesystem::path& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  // Unsigned, so that bytes above 127 give a valid index into `hex`: "ő" is C5 91 and becomes
  // "%C5%91".
  for (unsigned char c : path.string()) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// 58 mm is 219.21 pixels and gives 219. The limits are tested before the cast, because casting a
// double outside the target's range is undefined.
uint32_t mm_to_px(double mm) {
  double px = std::round(mm / 25.4 * 96.0);
  if (std::isnan(px) || px <= 0) return 0;
  if (px >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(px);
}

int64_t mm_to_points(double mm) {
  double pt = std::round(mm / 25.4 * 72.0);
  if (std::isnan(pt)) return 0;
  // As a double this literal is 2^63, the first value that no longer fits, hence >=. Negative
  // sizes stay negative here, unlike in mm_to_px.
  if (pt >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (pt <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(pt);
}

std::string number_text(double v) { return fmt::format("{}", v); }

}  // namespace pos::printing
