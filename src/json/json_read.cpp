/*
 * Reads single JSON values as C++ types in two manners. The read_ functions are strict: a value of
 * the wrong kind or range becomes an Error whose text is built from describe() and the expected
 * kind. The member functions are lenient: they look a key up in an object and treat a missing key,
 * another kind or a non-object as absent, with no error text.
 */
#include "json/json_read.hpp"

#include <limits>

#include "json/json_out.hpp"

namespace pos::json {

// Floats go through format_double, so 2.0 shows as "floating point `2.0`" and stays distinct from
// the integer 2. Long strings are quoted in full.
std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Value::value_t::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case Value::value_t::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case Value::value_t::number_float: return "floating point `" + format_double(v.get<double>()) + "`";
    case Value::value_t::string: {
      std::string s = "string \"";
      for (char c : v.get_ref<const std::string&>()) {
        switch (c) {
          case '"': s += "\\\""; break;
          case '\\': s += "\\\\"; break;
          case '\n': s += "\\n"; break;
          case '\r': s += "\\r"; break;
          case '\t': s += "\\t"; break;
          default: s += c;
        }
      }
      return s + "\"";
    }
    case Value::value_t::array: return "sequence";
    case Value::value_t::object: return "map";
    default: return "null";
  }
}

// For a value of the wrong kind; invalid_value is for the right kind outside the accepted range.
Error invalid_type(const Value& found, std::string_view expected) {
  return err("invalid type: " + describe(found) + ", expected " + std::string(expected));
}

Error invalid_value(const Value& found, std::string_view expected) {
  return err("invalid value: " + describe(found) + ", expected " + std::string(expected));
}

Result<std::string> read_text(const Value& v) {
  if (!v.is_string()) return invalid_type(v, kExpectText);
  return v.get<std::string>();
}

// The library reports unsigned numbers as integers too, so the signed branch has to exclude them.
// 9223372036854775808 is one past the limit and gives an invalid value, while 2.0 is a float and
// gives an invalid type.
Result<int64_t> read_integer(const Value& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(u);
    return invalid_value(v, kExpectInteger);
  }
  return invalid_type(v, kExpectInteger);
}

// Integers are accepted as well, so 12 reads as 12.0; beyond 2^53 the conversion may round.
Result<double> read_number(const Value& v) {
  if (!v.is_number()) return invalid_type(v, kExpectNumber);
  return v.get<double>();
}

Result<bool> read_flag(const Value& v) {
  if (!v.is_boolean()) return invalid_type(v, kExpectFlag);
  return v.get<bool>();
}

// One bad element fails the whole list, and a null element is not skipped. An empty array gives an
// empty list.
Result<std::vector<int64_t>> read_integer_list(const Value& v) {
  if (!v.is_array()) return invalid_type(v, kExpectSequence);
  std::vector<int64_t> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    POS_TRY_ASSIGN(int64_t i, read_integer(e));
    out.push_back(i);
  }
  return out;
}

Result<std::vector<uint8_t>> read_bytes(const Value& v) {
  if (!v.is_array()) return invalid_type(v, kExpectSequence);
  std::vector<uint8_t> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    if (e.is_number_unsigned() || e.is_number_integer()) {
      // The range is tested in the number's own signedness: -1 must not be read as unsigned, nor a
      // huge unsigned as signed. 256 gives an invalid value, 2.5 an invalid type.
      bool fits = e.is_number_unsigned() ? e.get<uint64_t>() <= 255
                                         : (e.get<int64_t>() >= 0 && e.get<int64_t>() <= 255);
      if (!fits) return invalid_value(e, kExpectByte);
      out.push_back(static_cast<uint8_t>(e.get<int64_t>()));
    } else {
      return invalid_type(e, kExpectByte);
    }
  }
  return out;
}

// The pointer leads into `v` and holds only while `v` stands unchanged. A key present with null
// gives a pointer to that null, not nullptr.
const Value* member(const Value& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

std::optional<std::string_view> text_member(const Value& v, const char* key) {
  const Value* m = member(v, key);
  if (!m || !m->is_string()) return std::nullopt;
  return std::string_view(m->get_ref<const std::string&>());
}

// An empty string that is present is returned as it is; the fallback does not replace it.
std::string text_or(const Value& v, const char* key, std::string_view fallback) {
  return std::string(text_member(v, key).value_or(fallback));
}

std::string text_or_empty(const Value& v, const char* key) { return text_or(v, key, {}); }

std::optional<int64_t> integer_member(const Value& v, const char* key) {
  const Value* m = member(v, key);
  if (!m) return std::nullopt;
  // Non-negative integers parse as unsigned, so the range test comes first.
  if (m->is_number_unsigned()) {
    auto u = m->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (m->is_number_integer()) return m->get<int64_t>();
  return std::nullopt;
}

}  // namespace pos::json
