#include "printing/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <spdlog/fmt/fmt.h>

#include "db/helpers.hpp"

namespace pos::printing {

std::string clean_file_name(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '/' || c == '\\' || c == ':') c = '_';
  return out;
}

Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return err(std::strerror(errno));
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return err(std::strerror(e));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(path.c_str());
    return err(std::strerror(e));
  }
  return {};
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

uint32_t mm_to_px(double mm) {
  double px = std::round(mm / 25.4 * 96.0);
  if (std::isnan(px) || px <= 0) return 0;
  if (px >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(px);
}

int64_t mm_to_points(double mm) {
  double pt = std::round(mm / 25.4 * 72.0);
  if (std::isnan(pt)) return 0;
  if (pt >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (pt <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(pt);
}

std::string number_text(double v) { return fmt::format("{}", v); }

}  // namespace pos::printing
