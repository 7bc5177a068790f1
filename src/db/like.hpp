#pragma once
// The LIKE patterns the searches build from a typed text. The text means itself: its "%",
// "_" and escape characters are escaped, and every LIKE that takes such a pattern is written
// POS_LIKE(parameter), which names the escape (sqlite3_strlike takes kLikeEscape).
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pos::db {

inline constexpr char kLikeEscape = '\\';
#define POS_LIKE(param) " LIKE " param " ESCAPE '\\' "

// "%" + the text, escaped + "%": the pattern of the values that hold the text anywhere.
std::string contains_pattern(std::string_view text);

// Longer than any code, name or address anyone types; a pattern past SQLite's own limit
// would fail the statement with an English text.
inline constexpr size_t kMaxSearchChars = 256;

// Refuses, in Hungarian, a search text of more than kMaxSearchChars characters.
Result<void> check_search_text(std::string_view text);

}  // namespace pos::db
