#pragma once
// Texts read byte by byte as ASCII, as protocol names and SQLite's LIKE read them: only A to Z
// fold to lower case, whatever the locale, and every other byte stands as it is.
#include <string>
#include <string_view>

namespace pos {

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

inline bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Nothing but spaces, tabs and line ends (the white space between JSON's tokens), or nothing.
inline bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace pos
