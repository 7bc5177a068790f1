#pragma once
// A backend that takes every connection and reads all that is sent, and never answers a
// byte: the stall that the time limits and a till's stop are tested against.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pos::test {

class SilentListener {
 public:
  SilentListener();  // on a free loopback port
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:PORT"

  // The first line of each request read so far ("GET /api/loyalty/settings HTTP/1.1").
  std::vector<std::string> request_lines() const;
  // Until `n` requests have been read, or the time is up.
  bool wait_for_requests(size_t n, std::chrono::milliseconds timeout) const;

 private:
  void run();
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mu_;
  mutable std::condition_variable seen_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

}  // namespace pos::test
