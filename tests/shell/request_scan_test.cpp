// When the poller holds a request whole: its framing read as the server library reads it, so
// that a worker never waits for bytes the poller did not wait for.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/request_scan.hpp"

namespace pos::shell {
namespace {

using Stage = RequestScan::Stage;

// Fed in the pieces given; the stage after each piece.
std::vector<Stage> stages(const std::vector<std::string>& pieces, uint64_t max_body = 100) {
  // The scan gets everything received so far on each call, not just the newest piece, so `in` only
  // grows and one scan object lives through all the pieces.
  RequestScan scan(max_body);
  std::string in;
  std::vector<Stage> out;
  for (const auto& p : pieces) {
    in += p;
    out.push_back(scan.advance(in));
  }
  return out;
}

constexpr auto H = Stage::Head, B = Stage::Body, W = Stage::Whole;

TEST(RequestScan, HoldsARequestWholeOnlyOnceItsBodyHasCome) {
  const std::string post = "POST /x HTTP/1.1\r\nHost: h\r\n";
  // `want` holds one stage for each piece, so a row also fails when the scan ends too early.
  // `Whole` covers both a complete request and one no longer worth waiting for: a length over the
  // bound of 100, or a chunk size that does not read. In the row on chunked data past the bound,
  // "64" is hexadecimal for 100, so that chunk just fits and the stage stays `Body`; the next
  // one-byte chunk makes 101 and gives `Whole`.
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<Stage> want;
  } cases[] = {
      {"head a byte at a time", {"GET / HTTP/1.1\r", "\n", "\r", "\n"}, {H, H, H, W}},
      {"a head ended by a bare line feed before the blank line", {"GET / HTTP/1.1\r\nA: b\n\r\n"}, {W}},
      {"a GET's announced body is no body of it", {"GET / HTTP/1.1\r\nContent-Length: 9\r\n\r\n"}, {W}},
      {"length, then the body in two pieces", {post + "Content-Length: 5\r\n\r\n", "ab", "cde"}, {B, B, W}},
      {"length zero", {post + "Content-Length: 0\r\n\r\n"}, {W}},
      {"the name in any case, the value trimmed", {post + "content-LENGTH: \t3 \r\n\r\n", "abc"}, {B, W}},
      {"the first length counts", {post + "Content-Length: 2\r\nContent-Length: 9\r\n\r\n", "ab"}, {B, W}},
      {"a name with a blank before its colon is another name",
       {post + "Content-Length : 4\r\n\r\n", "abcd"}, {B, B}},
      {"a length over the bound is not waited for", {post + "Content-Length: 101\r\n\r\n"}, {W}},
      {"a length that is no number reads as none", {post + "Content-Length: abc\r\n\r\n"}, {W}},
      {"a line after a bare line feed still counts", {post + "X: 1\nContent-Length: 3\r\n\r\n", "abc"}, {B, W}},
      {"a header line without CRLF is skipped", {post + "Content-Length: 3\n\r\n", "abc"}, {B, B}},
      {"chunks, then the zero chunk and its closing line",
       {post + "Transfer-Encoding: chunked\r\n\r\n", "3;ext=1\r\nabc\r\n", "A\r\n0123456789\r\n", "0\r\n", "\r\n"},
       {B, B, B, B, W}},
      {"chunked wins over a length, in any case",
       {post + "Content-Length: 1\r\nTransfer-Encoding: Chunked\r\n\r\n", "1\r\n", "x\r\n0\r\n\r\n"}, {B, B, W}},
      {"a chunk size that does not read ends the body", {post + "Transfer-Encoding: chunked\r\n\r\n", "zz\r\n"}, {B, W}},
      {"a chunk not followed by an empty line ends the body",
       {post + "Transfer-Encoding: chunked\r\n\r\n", "1\r\nab\r\n"}, {B, W}},
      {"chunked data past the bound is not waited for",
       {post + "Transfer-Encoding: chunked\r\n\r\n", "64\r\n" + std::string(100, 'x'), "\r\n1\r\n", "y"},
       {B, B, B, W}},
      {"a POST that names no length runs until the bound", {post + "\r\n", std::string(100, 'x'), "y"}, {B, B, W}},
      {"pipelined: the first request is whole with the next behind it",
       {post + "Content-Length: 2\r\n\r\nabPOST /y HTTP/1.1\r\n"}, {W}},
  };
  // A failing row does not stop the loop, and its name tells which framing went wrong.
  for (const auto& c : cases) EXPECT_EQ(stages(c.pieces), c.want) << c.name;
}

TEST(RequestScan, TellsTheBodysSizeAndHowItEnds) {
  RequestScan length(100);
  // Two of 80 body bytes are here, so the stage is `Body`, yet the size reported is the announced
  // 80: with a length given, `body_size` does not depend on what has arrived.
  EXPECT_EQ(length.advance("PUT / HTTP/1.1\r\nContent-Length: 80\r\nExpect: 100-continue\r\n\r\nab"), B);
  EXPECT_EQ(length.body_size(), 80u);
  EXPECT_TRUE(length.wants_continue());
  EXPECT_FALSE(length.ends_at_close());

  RequestScan chunked(100);
  const std::string head = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nExpect: 100-Continue\r\n\r\n";
  // The chunk announces 5 bytes and 3 have come. The size line is framing and is not counted, so
  // the size is 3.
  EXPECT_EQ(chunked.advance(head + "5\r\nabc"), B);
  EXPECT_EQ(chunked.body_size(), 3u) << "what has come of the data, not of the framing";
  EXPECT_FALSE(chunked.wants_continue()) << "the library answers only the exact text";

  RequestScan open(100);
  // A DELETE with neither a length nor chunks has a body that runs until the connection closes. No
  // total is known, so the size is the 4 bytes that have come.
  EXPECT_EQ(open.advance("DELETE / HTTP/1.1\r\n\r\nabcd"), B);
  EXPECT_TRUE(open.ends_at_close());
  EXPECT_EQ(open.body_size(), 4u);
}

}  // namespace
}  // namespace pos::shell
