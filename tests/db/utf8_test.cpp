#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include "backend/text.hpp"
#include "db/sqlite.hpp"

namespace pos {
namespace {

// The strict text reads, the searches' byte-for-byte test and the backend's lossy repair read
// UTF-8 through one decoder: each kind of fault, with the read's text, and whether the others agree.
TEST(Utf8, EveryReaderJudgesATextAlike) {
  struct Case {
    const char* bytes;
    const char* fault;  // the strict read's words; empty when valid
    bool plain;         // LIKE compares it as its bytes say
  } cases[] = {
      {"plain ascii", "", true},
      {"\xC3\xA1rv\xC3\xADz \xF0\x9F\x8D\x8E \xF4\x8F\xBF\xBF", "", true},  // up to U+10FFFF
      {"a\xEF\xBF\xBE", "", false},                                         // U+FFFE
      {"\xEF\xBF\xBF", "", false},                                          // U+FFFF
      {"a\xFF", "invalid utf-8 sequence of 1 bytes from index 1", false},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0", false},
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0", false},          // overlong lead
      {"ab\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 2", false},    // overlong
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0", false},      // surrogate
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0", false},  // above U+10FFFF
      {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0", false},
      {"\xF0\x9F\x8Dx", "invalid utf-8 sequence of 3 bytes from index 0", false},
      {"x\xC3", "incomplete utf-8 byte sequence from index 1", false},
      {"\xF0\x9F\x8D", "incomplete utf-8 byte sequence from index 0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(db::utf8_fault(c.bytes), c.fault);
    EXPECT_EQ(plain_text(c.bytes), c.plain);
    EXPECT_EQ(backend::utf8_lossy(c.bytes) == c.bytes, std::string(c.fault).empty());
  }
}

}  // namespace
}  // namespace pos
