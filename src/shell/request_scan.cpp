#include "shell/request_scan.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/ascii.hpp"

namespace pos::shell {

namespace {

bool space_or_tab(char c) { return c == ' ' || c == '\t'; }

// The methods whose body the library reads; any other request's body is its next request.
bool carries_body(std::string_view method) {
  for (std::string_view m : {"POST", "PUT", "PATCH", "PRI", "DELETE"})
    if (method == m) return true;
  return false;
}

// A line up to and with its '\n' from `at`, or none while it has not all come.
std::optional<std::string_view> line_at(std::string_view in, std::size_t at) {
  const std::size_t nl = in.find('\n', at);
  if (nl == std::string_view::npos) return std::nullopt;
  return in.substr(at, nl + 1 - at);
}

}  // namespace

RequestScan::Stage RequestScan::advance(std::string_view in) {
  if (stage_ == Stage::Head) {
    // The library skips a header line not ended by CRLF, so a bare LF before the blank line
    // also ends the head.
    const std::size_t from = searched_ > 2 ? searched_ - 2 : 0;
    const std::size_t end = in.find("\n\r\n", from);
    if (end == std::string_view::npos) {
      searched_ = in.size();
      return stage_;
    }
    head_end_ = end + 3;
    at_ = head_end_;
    read_head(in.substr(0, head_end_));
    stage_ = Stage::Body;
  }
  if (stage_ != Stage::Body) return stage_;
  const std::uint64_t raw = in.size() - head_end_;
  bool whole = false;
  switch (framing_) {
    case Framing::None:
      whole = true;
      break;
    case Framing::Length:
      came_ = std::min(raw, announced_);
      whole = announced_ > max_body_ || raw >= announced_;
      break;
    case Framing::UntilClose:
      came_ = raw;
      whole = raw > max_body_;
      break;
    case Framing::Chunked:
      // Chunks of a few bytes each could carry the bound's worth of data in many times its
      // size; past twice the bound the handler has enough to judge.
      whole = chunks_whole(in) || raw > 2 * max_body_;
      break;
  }
  if (whole) stage_ = Stage::Whole;
  return stage_;
}

void RequestScan::read_head(std::string_view head) {
  const std::size_t first_end = head.find('\n');
  const std::string_view request_line = head.substr(0, first_end);
  const std::string_view method = request_line.substr(0, request_line.find(' '));
  // The first of each name counts, as the library reads them.
  std::optional<std::string_view> length, encoding, expect;
  for (std::size_t start = first_end + 1; start < head.size();) {
    const std::size_t nl = head.find('\n', start);
    std::string_view line = head.substr(start, nl - start);
    start = nl + 1;
    if (line.empty() || line.back() != '\r') continue;
    line.remove_suffix(1);
    while (!line.empty() && space_or_tab(line.back())) line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && space_or_tab(value.front())) value.remove_prefix(1);
    if (value.empty()) continue;  // no header to the library
    if (!length && ascii_iequals(name, "Content-Length")) length = value;
    if (!encoding && ascii_iequals(name, "Transfer-Encoding")) encoding = value;
    if (!expect && ascii_iequals(name, "Expect")) expect = value;
  }
  wants_continue_ = expect == std::optional<std::string_view>("100-continue");
  if (!carries_body(method)) {
    framing_ = Framing::None;
  } else if (encoding && ascii_iequals(*encoding, "chunked")) {
    framing_ = Framing::Chunked;
  } else if (length) {
    announced_ = std::strtoull(std::string(*length).c_str(), nullptr, 10);
    framing_ = announced_ == 0 ? Framing::None : Framing::Length;
  } else {
    framing_ = Framing::UntilClose;
  }
}

// Chunk sizes in hex (what follows the digits is ignored), each chunk's data followed by an
// empty line; the zero chunk is followed by one more line. A size line that does not read, or
// data followed by anything but an empty line, ends the body where the library ends it.
bool RequestScan::chunks_whole(std::string_view in) {
  for (;;) {
    switch (chunk_) {
      case Chunk::Size: {
        auto line = line_at(in, at_);
        if (!line) return false;
        at_ += line->size();
        const std::string text(*line);
        char* end = nullptr;
        const unsigned long size = std::strtoul(text.c_str(), &end, 16);
        if (end == text.c_str() || size == ULONG_MAX) return true;
        if (size == 0) {
          chunk_ = Chunk::Trailer;
        } else {
          left_ = size;
          chunk_ = Chunk::Data;
        }
        break;
      }
      case Chunk::Data: {
        const std::uint64_t take = std::min<std::uint64_t>(left_, in.size() - at_);
        at_ += take;
        left_ -= take;
        came_ += take;
        if (came_ > max_body_) return true;
        if (left_ > 0) return false;
        chunk_ = Chunk::DataEnd;
        break;
      }
      case Chunk::DataEnd: {
        auto line = line_at(in, at_);
        if (!line) return false;
        at_ += line->size();
        if (*line != "\r\n") return true;
        chunk_ = Chunk::Size;
        break;
      }
      case Chunk::Trailer:
        return line_at(in, at_).has_value();
    }
  }
}

}  // namespace pos::shell
