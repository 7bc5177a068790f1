/*
 * Makes typed search text a literal LIKE pattern and caps its length.
 */
#include "db/like.hpp"

#include "base/utf8.hpp"

namespace pos::db {

std::string contains_pattern(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('%');
  for (char c : text) {
    // Typed 5%_a becomes %5\%\_a%.
    if (c == '%' || c == '_' || c == kLikeEscape) out.push_back(kLikeEscape);
    out.push_back(c);
  }
  out.push_back('%');
  return out;
}

Result<void> check_search_text(std::string_view text) {
  // Counts code points, not bytes, so an accented letter costs one; exactly 256 still passes.
  if (code_points(text) <= kMaxSearchChars) return {};
  return err("A keresett szöveg túl hosszú: legfeljebb " + std::to_string(kMaxSearchChars) + " karakter lehet.");
}

}  // namespace pos::db
