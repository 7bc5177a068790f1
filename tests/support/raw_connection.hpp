#pragma once
// A raw client connection to a loopback port, for tests that need bytes sent exactly as they
// stand and the host's closing seen.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/shell_process.hpp"

namespace pos::test {

// A connection of its own with a receive time-out, so that a host that hangs fails the test
// instead of stalling it.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
      throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
    timeval tv{20, 0};  // only a hang runs into it
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  int fd() const { return fd_; }
  void set_receive_timeout(std::chrono::milliseconds t) {
    timeval tv{static_cast<time_t>(t.count() / 1000), static_cast<suseconds_t>(t.count() % 1000 * 1000)};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  // True once the host has closed its end: the end of the stream or a reset, not a time-out.
  bool closed_by_host() {
    char buf[256];
    for (;;) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n > 0) continue;
      return n == 0 || errno == ECONNRESET;
    }
  }
  bool send_all(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // One answer: its head and as much body as Content-Length gives; the status is 0 when
  // nothing came before the time-out.
  HttpResponse read_answer() {
    std::string in;
    char buf[8192];
    size_t head_end = std::string::npos, want = 0;
    for (;;) {
      if (head_end == std::string::npos && (head_end = in.find("\r\n\r\n")) != std::string::npos) {
        static const std::regex len_re(R"(\r\n[Cc]ontent-[Ll]ength: *(\d+))");
        std::smatch m;
        const std::string head = in.substr(0, head_end);
        want = std::regex_search(head, m, len_re) ? std::stoul(m[1]) : 0;
      }
      if (head_end != std::string::npos && in.size() >= head_end + 4 + want) break;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
    }
    HttpResponse res;
    if (head_end == std::string::npos || in.size() < 12) return res;
    res.status = std::stoi(in.substr(9, 3));
    res.body = in.substr(head_end + 4, want);
    static const std::regex connection_re(R"(\r\n[Cc]onnection: *([^\r]*))");
    const std::string head = in.substr(0, head_end);
    if (std::smatch m; std::regex_search(head, m, connection_re)) res.headers.emplace("connection", m[1]);
    return res;
  }

 private:
  int fd_ = -1;
};

}  // namespace pos::test
