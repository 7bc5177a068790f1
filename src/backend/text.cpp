/*
 * Encodes text for URLs, trims and repairs UTF-8, and masks secrets. The three encoders share one
 * byte-by-byte loop and differ in which bytes pass unchanged and how a blank is written. Trimming
 * and repair both walk the text with utf8_sequence and take a length of 0 to mean that no valid
 * sequence starts there. No state is kept between calls.
 */
#include "backend/text.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace pos::backend {

namespace {

bool is_alnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

template <class Keep>
std::string percent_encode(std::string_view value, Keep keep, bool blank_as_plus) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    // Unsigned, so that a byte from 0x80 up gives a hex index of 0 to 15 rather than a negative
    // one: "é" (C3 A9) becomes "%C3%A9".
    auto c = static_cast<unsigned char>(ch);
    if (keep(c)) {
      out.push_back(ch);
    } else if (blank_as_plus && c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xf]);
    }
  }
  return out;
}

}  // namespace

std::string encode_query_component(std::string_view value) {
  return percent_encode(
      value, [](unsigned char c) { return is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }, false);
}

std::string encode_path_segment(std::string_view value) {
  // Dots are unreserved and would pass the query encoder unchanged, so these two values are caught
  // first; "..." still goes through as it is.
  if (value == "." || value == "..") return value.size() == 1 ? "%2E" : "%2E%2E";
  return encode_query_component(value);
}

std::string encode_form_component(std::string_view value) {
  return percent_encode(
      value, [](unsigned char c) { return is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_'; }, true);
}

namespace {

bool is_white_space(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0d) || cp == 0x20 || cp == 0x85 || cp == 0xa0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 || cp == 0x2029 || cp == 0x202f || cp == 0x205f ||
         cp == 0x3000;
}

}  // namespace

// The result is a view into the caller's bytes, valid only as long as they are.
std::string_view trim_unicode_space(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    const Utf8Sequence q = utf8_sequence(text, start);
    if (q.length == 0 || !is_white_space(q.code_point)) break;
    start += q.length;
  }
  size_t end = text.size();
  while (end > start) {
    // Steps back over at most three continuation bytes to find where the last character starts:
    // for a closing U+3000 (E3 80 80), k ends up two bytes before the last one.
    size_t k = end - 1;
    while (k > start && (static_cast<unsigned char>(text[k]) & 0xc0) == 0x80 && end - k < 4) --k;
    const Utf8Sequence q = utf8_sequence(text, k);
    // The sequence must reach exactly to `end`; a blank followed by a stray continuation byte has
    // length 1 against 2 and stops the trimming.
    if (q.length != end - k || !is_white_space(q.code_point)) break;
    end = k;
  }
  return text.substr(start, end - start);
}

std::string keep_ascii_digits(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = utf8_sequence(bytes, i).length;
    if (n == 0) {
      out.append("\xEF\xBF\xBD");
      // Moves on by a single byte, so a valid character right after a broken one is still found.
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string redact(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  // The search resumes behind the four asterisks just written, so a secret that itself consists of
  // asterisks cannot match its own mask and loop forever.
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4)) {
    text.replace(at, secret.size(), "****");
  }
  return text;
}

}  // namespace pos::backend
