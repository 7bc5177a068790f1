#pragma once
// The loopback host's connections. A connection holds no thread while it waits: one poller
// reads every waiting connection's request, head and body, as its bytes come, and only a
// whole request goes to a worker, which answers it and hands a kept-alive connection back. So
// a client that sends nothing, or its head or body a byte at a time, costs a descriptor, not
// a worker, and is closed when its time is up.
#include <chrono>
#include <cstddef>
#include <memory>

#include <httplib.h>

namespace pos::shell {

struct ConnectionLimits {
  // From its opening until its request head is whole.
  std::chrono::milliseconds head_time{std::chrono::seconds(4)};
  // A kept-alive connection's wait for its next request head.
  std::chrono::milliseconds keep_alive{std::chrono::seconds(5)};
  // A head that does not end within this many bytes is refused.
  std::size_t max_head = 32 * 1024;
  // From a whole head until its body is whole: this, and a second more for each `body_rate`
  // bytes of the body (its announced length, or what has come of it).
  std::chrono::milliseconds body_time{std::chrono::seconds(4)};
  std::size_t body_rate = 1024 * 1024;
  // A body is not waited for past this: its request goes on with what has come, for the
  // handler to refuse.
  std::size_t max_body = 8 * 1024 * 1024;
  // What the bodies being waited for may hold together; a connection whose body would pass
  // it is answered 503 and closed.
  std::size_t max_gathered = 256 * 1024 * 1024;
  // Waiting connections kept at most; beyond it the oldest idle one (kept-alive first, bodies
  // last) is closed. Zero: what the descriptor limit leaves after a reserve for the core's own files.
  std::size_t max_waiting = 0;
};

// An httplib server whose connections wait in the poller.
class ParkingServer : public httplib::Server {
 public:
  explicit ParkingServer(ConnectionLimits limits = {});
  ~ParkingServer() override;
  ParkingServer(const ParkingServer&) = delete;
  ParkingServer& operator=(const ParkingServer&) = delete;

  struct State;

 private:
  bool process_and_close_socket(socket_t sock) override;
  std::shared_ptr<State> state_;
};

// A handler's answer after which the connection is closed, not kept alive: the rest of what
// the client is sending is no next request.
void close_after_answer();

// Raises the soft limit of open descriptors to the hard one; answers the soft limit now.
std::size_t raise_descriptor_limit();

}  // namespace pos::shell
