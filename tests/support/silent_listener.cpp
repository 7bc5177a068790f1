/*
 * Accepts connections on a loopback port and reads what arrives without replying. One thread polls
 * a wake pipe, the listening socket and the open peers, and adds the first line of each connection
 * to lines_. Callers read that list or wait for it to grow under mu_; the destructor writes to the
 * pipe to end the loop.
 */
#include "silent_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <stdexcept>

namespace pos::test {

SilentListener::SilentListener() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in `addr` is still 0, so the system picks a free one and getsockname reads it back.
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::runtime_error("silent listener: cannot listen on loopback");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { run(); });
}

SilentListener::~SilentListener() {
  (void)!::write(wake_[1], "x", 1);
  // The loop must have ended before the descriptors it polls are closed.
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string SilentListener::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> SilentListener::request_lines() const {
  std::lock_guard lk(mu_);
  return lines_;
}

bool SilentListener::wait_for_requests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lk(mu_);
  return seen_.wait_for(lk, timeout, [&] { return lines_.size() >= n; });
}

void SilentListener::run() {
  struct Peer {
    std::string head;  // what came before the first line ended
    bool counted = false;
  };
  std::map<int, Peer> open;
  for (;;) {
    // The first two slots are fixed, so peers start at index 2.
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (const auto& [fd, _] : open) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) open[c];
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(fds[i].fd);
        open.erase(fds[i].fd);
        continue;
      }
      // A client sends one request and then waits for its answer: its first line is noted,
      // everything after it is read and dropped.
      Peer& p = open[fds[i].fd];
      if (p.counted) continue;
      // A line may come in pieces, "GET /a" and then " HTTP/1.1\r\n", so they are joined before
      // the search.
      p.head.append(buf, static_cast<size_t>(n));
      const size_t eol = p.head.find("\r\n");
      if (eol == std::string::npos) continue;
      p.counted = true;
      std::lock_guard lk(mu_);
      lines_.push_back(p.head.substr(0, eol));
      seen_.notify_all();
    }
  }
  for (const auto& [fd, _] : open) ::close(fd);
}

}  // namespace pos::test
