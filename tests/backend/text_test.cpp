/*
 * Pins the text helpers byte by byte: trimming of Unicode white space, percent-encoding for paths,
 * queries and forms, digit filtering and repair of broken UTF-8. The functions are plain string
 * in, string out, and share no state.
 */
#include "backend/text.hpp"

#include <gtest/gtest.h>

namespace pos::backend {
namespace {

TEST(TextUtil, TrimUnicodeSpace) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {" \t\n\r\v\f", ""},
      {"\xC2\xA0" "ORD-1" "\xE3\x80\x80", "ORD-1"},        // no-break space, ideographic space
      {"\xE2\x80\xAF" "a b" "\xE2\x80\xA8", "a b"},        // narrow no-break, line separator
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},            // zero width space is not white space
      {"x \xFF", "x \xFF"},                                // an invalid byte stops the trim
      {"Éva  ", "Éva"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_space(c.in), c.out) << c.in;
}

TEST(TextUtil, PathSegment) {
  EXPECT_EQ(encode_path_segment("ORD-000001"), "ORD-000001");
  EXPECT_EQ(encode_path_segment("a/b\\c?d#e%f g+h"), "a%2Fb%5Cc%3Fd%23e%25f%20g%2Bh");
  // A bare "." or ".." would be read as a step within the path, so its dots are escaped; "..." has
  // no such meaning and stays.
  EXPECT_EQ(encode_path_segment("."), "%2E");
  EXPECT_EQ(encode_path_segment(".."), "%2E%2E");
  EXPECT_EQ(encode_path_segment("..."), "...");
  EXPECT_EQ(encode_path_segment("ő"), "%C5%91");
}

TEST(TextUtil, QueryValues) {
  EXPECT_EQ(encode_query_component("a b&c=d+e.~"), "a%20b%26c%3Dd%2Be.~");
  EXPECT_EQ(encode_query_component(".."), "..");
  // Form encoding differs from the query's in three places: space becomes +, * stays and ~ is
  // escaped.
  EXPECT_EQ(encode_form_component("a b&c=d+e*~"), "a+b%26c%3Dd%2Be*%7E");
  EXPECT_EQ(encode_form_component("ő"), "%C5%91");
}

TEST(TextUtil, DigitsAndLossyText) {
  EXPECT_EQ(keep_ascii_digits("12 990 Ft"), "12990");
  EXPECT_EQ(keep_ascii_digits("\xD9\xA3" "7"), "7");  // Arabic-Indic three is dropped
  EXPECT_EQ(utf8_lossy("ok é"), "ok é");
  // The literal is split because b is a hex digit and would be taken into the escape.
  EXPECT_EQ(utf8_lossy("a\xFF" "b\xC3"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate is invalid
}

}  // namespace
}  // namespace pos::backend
