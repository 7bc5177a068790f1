/*
 * Pins the exact text the JSON writer produces for doubles, strings, parsed values and nested
 * containers. Some tests call format_double and append_string directly; others build whole
 * documents through Out and to_text. Comparing complete texts makes a changed digit, escape or
 * comma fail.
 */
#include "json/json_out.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace pos::json {
namespace {

TEST(JsonOutDouble, ShortestRoundTripForms) {
  struct Case {
    double v;
    const char* want;
  };
  // Plain notation still covers 1e-5 and 1e15, while 1e-6 and 1e16 take an exponent. A whole
  // number in plain notation gains ".0", so 1500 gives "1500.0".
  const Case cases[] = {
      {1500, "1500.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {123.456, "123.456"},
      {0.30000000000000004, "0.30000000000000004"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {-1.2345678901234568e17, "-1.2345678901234568e17"},
      {1e-5, "0.00001"},
      {1.25e-5, "0.0000125"},
      {1e-6, "1e-6"},
      {1e-7, "1e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_double(c.v), c.want) << c.want;
    // This comparison takes -0.0 and 0.0 as equal, so the sign of zero rests on the text check
    // above.
    EXPECT_EQ(std::strtod(format_double(c.v).c_str(), nullptr), c.v) << c.want;
  }
}

TEST(JsonOutDouble, NonFiniteIsNullAndKeepsSeparators) {
  Out o;
  o.begin_array();
  o.f64(1);
  o.f64(std::numeric_limits<double>::quiet_NaN());
  o.f64(std::numeric_limits<double>::infinity());
  o.f64(-std::numeric_limits<double>::infinity());
  o.f64(2.5);
  o.end_array();
  EXPECT_EQ(o.buf, "[1.0,null,null,null,2.5]");
}

TEST(JsonOutString, EscapesOnlyQuoteBackslashAndControls) {
  struct Case {
    std::string in;
    const char* want;
  };
  // The length 3 keeps the NUL inside "a\0b"; the bare literal would end after "a".
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"l1\nl2\r\t", R"("l1\nl2\r\t")"},
      {"\b\f", R"("\b\f")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {std::string("a\0b", 3), R"("a\u0000b")"},
      {"\x7f/", "\"\x7f/\""},
      {"árvíztűrő tükörfúrógép ŐŰ", "\"árvíztűrő tükörfúrógép ŐŰ\""},
      {"", R"("")"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_string(out, c.in);
    EXPECT_EQ(out, c.want);
  }
}

TEST(JsonOutValue, ObjectsComeOutCompactWithByteOrderedKeys) {
  // The key "é" starts with byte 0xC3 and so sorts after "u"; 18446744073709551615 must not lose
  // digits through a double.
  auto v = Value::parse(R"({"é":true,"b":1,"a":{"z":[1,2.5,3.0,"x"],"B":null},"q\"k":-4,
                            "u":18446744073709551615})");
  EXPECT_EQ(to_text(v),
            R"({"a":{"B":null,"z":[1,2.5,3.0,"x"]},"b":1,"q\"k":-4,"u":18446744073709551615,"é":true})");
}

TEST(JsonOutGeneric, OptionalsAndListsNest) {
  std::vector<std::optional<int64_t>> v{1, std::nullopt, -3};
  EXPECT_EQ(to_text(v), "[1,null,-3]");
  EXPECT_EQ(to_text(std::vector<std::vector<double>>{{}, {0.5}}), "[[],[0.5]]");
  EXPECT_EQ(to_text(std::optional<double>(std::nan(""))), "null");
}

}  // namespace
}  // namespace pos::json
