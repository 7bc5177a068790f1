#pragma once
// The one reading of UTF-8 that the layers share: the database's strict text reads, the
// searches' test of what LIKE compares byte for byte, and the backend texts' trimming and
// lossy repair all decide validity here, so that they cannot disagree; the search texts' length
// is counted here too.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pos {

// One sequence read at a position.
struct Utf8Sequence {
  size_t length = 0;        // its bytes; 0 when invalid
  uint32_t code_point = 0;  // when valid
  size_t fitting = 0;       // when invalid: the bytes from the start that fit before the first that does not
  bool cut = false;         // when invalid: the text ends inside the sequence
};

// Reads the sequence at s[i] (i < s.size()). Overlong forms, surrogates and code points above
// U+10FFFF are invalid, found at the byte where they first show.
inline Utf8Sequence utf8_sequence(std::string_view s, size_t i) {
  Utf8Sequence q;
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    q.length = 1;
    q.code_point = c;
    return q;
  }
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xbf;  // the second byte's range; later ones are 0x80..0xbf
  if (c >= 0xc2 && c <= 0xdf) {
    len = 2;
    q.code_point = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    len = 3;
    q.code_point = c & 0x0f;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    len = 4;
    q.code_point = c & 0x07;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return q;
  }
  for (size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) {
      q.cut = true;
      q.fitting = k;
      return q;
    }
    const auto d = static_cast<unsigned char>(s[i + k]);
    if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xbf)) {
      q.fitting = k;
      return q;
    }
    q.code_point = (q.code_point << 6) | (d & 0x3f);
  }
  q.length = len;
  return q;
}

// The characters of a text as its length is counted: every byte that is not a sequence's
// continuation byte.
inline size_t code_points(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xc0) != 0x80;
  return n;
}

// Valid UTF-8 without U+FFFE and U+FFFF, which SQLite's LIKE reads as U+FFFD: only such a
// text does LIKE compare as its bytes say, so that a byte match is a LIKE match and back.
inline bool plain_text(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const Utf8Sequence q = utf8_sequence(s, i);
    if (q.length == 0 || q.code_point == 0xfffe || q.code_point == 0xffff) return false;
    i += q.length;
  }
  return true;
}

}  // namespace pos
