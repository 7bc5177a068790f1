#pragma once
// How much of an HTTP/1.1 request has arrived, judged as the server library will read it: the
// head up to its blank line, then, for a method that carries a body, the body framed by
// "Transfer-Encoding: chunked" or Content-Length, or, naming neither, running until the client
// ends its side. The poller waits until a request is whole, so that no worker waits on a
// client's bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pos::shell {

class RequestScan {
 public:
  enum class Stage { Head, Body, Whole };

  // A body is not waited for past `max_body` bytes: its request counts as whole once more
  // than that has come (at once, when its Content-Length says so), for its handler to refuse.
  explicit RequestScan(std::uint64_t max_body) : max_body_(max_body) {}

  // `in`: everything read so far; each call sees the same bytes with more appended.
  Stage advance(std::string_view in);

  // The body's announced length or the bytes of it come so far, whichever is more.
  std::uint64_t body_size() const { return announced_ > came_ ? announced_ : came_; }
  // The body ends where the client closes its sending side.
  bool ends_at_close() const { return framing_ == Framing::UntilClose; }
  // The head asks for "100 Continue" before it sends its body.
  bool wants_continue() const { return wants_continue_; }

 private:
  enum class Framing { None, Length, Chunked, UntilClose };
  enum class Chunk { Size, Data, DataEnd, Trailer };

  void read_head(std::string_view head);
  bool chunks_whole(std::string_view in);

  std::uint64_t max_body_;
  Stage stage_ = Stage::Head;
  std::size_t searched_ = 0;  // how much of the input is known to hold no head end
  std::size_t head_end_ = 0;
  Framing framing_ = Framing::None;
  bool wants_continue_ = false;
  std::uint64_t announced_ = 0;
  std::uint64_t came_ = 0;  // body bytes: raw, or decoded for chunks
  // Chunked: where reading goes on, and what of the current chunk is still to come.
  std::size_t at_ = 0;
  Chunk chunk_ = Chunk::Size;
  std::uint64_t left_ = 0;
};

}  // namespace pos::shell
