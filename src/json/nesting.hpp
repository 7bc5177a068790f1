#pragma once
// How deep a request text nests, counted before it is parsed. Every host checks a command's
// text with it first: a parsed value is copied, read and freed by recursion, and a payload
// nested some tens of thousands of levels deep would overrun the stack.
#include <cstddef>
#include <string_view>

namespace pos::json {

// Far beyond any record the pages send (the deepest nests a handful of levels).
inline constexpr std::size_t kMaxNesting = 512;

inline constexpr const char* kTooDeepText =
    "invalid request: arrays and objects nested more than 512 levels deep";

// False when an array or object in `text` opens more than `limit` levels deep. Brackets inside
// strings do not count. The text need not be valid JSON: what the parser would refuse anyway
// may pass.
bool nesting_within(std::string_view text, std::size_t limit = kMaxNesting);

}  // namespace pos::json
