#pragma once
// The stand-in services read a request's raw path as a real backend does: split at "/" first,
// then each segment decoded on its own, so an encoded "/" or dot segment stays in its segment.
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace pos::test {

inline std::string percent_decoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The decoded segments of `path`, which begins with "/".
inline std::vector<std::string> path_segments(std::string_view path) {
  std::vector<std::string> out;
  size_t at = 1;
  while (at <= path.size()) {
    size_t next = path.find('/', at);
    if (next == std::string_view::npos) next = path.size();
    out.push_back(percent_decoded(path.substr(at, next - at)));
    at = next + 1;
  }
  return out;
}

}  // namespace pos::test
