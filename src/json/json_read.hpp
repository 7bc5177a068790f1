#pragma once
// Reading values of the page's JSON arguments by kind, with the mismatch texts the pages see
// ("invalid type: string \"12\", expected i64"). Record parsers build on these.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace pos::json {

using Value = nlohmann::json;

inline constexpr const char* kExpectText = "a string";
inline constexpr const char* kExpectInteger = "i64";
inline constexpr const char* kExpectNumber = "f64";
inline constexpr const char* kExpectFlag = "a boolean";
inline constexpr const char* kExpectSequence = "a sequence";
inline constexpr const char* kExpectByte = "u8";

// How a value found in the wrong place is described: "null", "boolean `true`",
// "integer `5`", "floating point `2.5`", "string \"x\"", "sequence", "map".
std::string describe(const Value& v);
Error invalid_type(const Value& found, std::string_view expected);
Error invalid_value(const Value& found, std::string_view expected);

Result<std::string> read_text(const Value& v);
Result<int64_t> read_integer(const Value& v);
Result<double> read_number(const Value& v);
Result<bool> read_flag(const Value& v);
Result<std::vector<int64_t>> read_integer_list(const Value& v);
Result<std::vector<uint8_t>> read_bytes(const Value& v);

// The member, or none when the value is no object or lacks the key.
const Value* member(const Value& v, const char* key);
// A lenient read of a backend's answers, where a member of another shape counts as absent: a
// text member's text, or none when it is absent or no string (valid while the value stands).
std::optional<std::string_view> text_member(const Value& v, const char* key);
// The same, as a text of its own: the fallback when absent or no string.
std::string text_or(const Value& v, const char* key, std::string_view fallback);
// The same with an empty fallback.
std::string text_or_empty(const Value& v, const char* key);
// An integer member: a number written as an integer within the signed 64-bit range, or none
// (2.0, 2.5, a larger number, a text of digits are none).
std::optional<int64_t> integer_member(const Value& v, const char* key);

}  // namespace pos::json
