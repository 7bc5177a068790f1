#include "shell/connections.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <queue>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/runtime.hpp"
#include "shell/request_scan.hpp"

namespace pos::shell {

namespace {

using Clock = std::chrono::steady_clock;

thread_local bool t_close_after = false;

// What an answered connection still sends before it sees our end is read and dropped for a
// while: closed with unread bytes, the socket would reset, and the client could lose the answer.
constexpr auto kDrainTime = std::chrono::seconds(2);
// Descriptors left to the core (database, log, backend requests) and to connections in work.
constexpr size_t kReservedDescriptors = 256;

enum class Wait { Fresh, Kept, Body, Draining };
constexpr int kWaits = 4;

struct Conn {
  Conn(int f, size_t max_body) : fd(f), scan(max_body) {}
  int fd;
  std::string in;  // read and not yet answered
  RequestScan scan;  // of the request `in` begins with
  Wait wait = Wait::Fresh;
  uint64_t serial = 0;  // of its current wait
  Clock::time_point deadline{};
  Clock::time_point body_start{};
  size_t gathered = 0;  // of `in`, counted against the bodies' budget
  // A worker's reads from the socket end here: the poller has read the whole request, so
  // only a framing it judged otherwise than the library leaves anything to read.
  Clock::time_point read_by{};
};

bool wait_for(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    // A hang-up is readable (the read then answers the end) but not writable.
    if (events & POLLIN) return true;
    return (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP));
  }
}

void address_of(const sockaddr_storage& sa, std::string& ip, int& port) {
  char buf[INET6_ADDRSTRLEN] = "";
  if (sa.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(sa);
    inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
    port = ntohs(a.sin_port);
  } else if (sa.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(sa);
    inet_ntop(AF_INET6, &a.sin6_addr, buf, sizeof buf);
    port = ntohs(a.sin6_port);
  }
  ip = buf;
}

// One request of a connection: first the bytes the poller already read, then the socket.
class ConnStream final : public httplib::Stream {
 public:
  ConnStream(Conn& c, size_t max_body, int read_ms, int write_ms)
      : c_(c), max_body_(max_body), read_ms_(read_ms), write_ms_(write_ms) {}
  // What the request did not use (a pipelined next one) stays for the next turn.
  ~ConnStream() override {
    c_.in.erase(0, pos_);
    c_.scan = RequestScan(max_body_);
  }

  bool is_readable() const override { return pos_ < c_.in.size() || wait_for(c_.fd, POLLIN, read_ms()); }
  bool is_writable() const override { return wait_for(c_.fd, POLLOUT, write_ms_); }

  ssize_t read(char* ptr, size_t size) override {
    if (pos_ < c_.in.size()) {
      const size_t n = std::min(size, c_.in.size() - pos_);
      std::memcpy(ptr, c_.in.data() + pos_, n);
      pos_ += n;
      return static_cast<ssize_t>(n);
    }
    if (!wait_for(c_.fd, POLLIN, read_ms())) return -1;
    for (;;) {
      const ssize_t n = ::recv(c_.fd, ptr, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    for (;;) {
      const ssize_t n = ::send(c_.fd, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    if (getpeername(c_.fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0) address_of(sa, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    if (getsockname(c_.fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0) address_of(sa, ip, port);
  }
  socket_t socket() const override { return c_.fd; }

 private:
  int read_ms() const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(c_.read_by - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, read_ms_));
  }

  Conn& c_;
  size_t pos_ = 0;
  size_t max_body_;
  int read_ms_, write_ms_;
};

}  // namespace

struct ParkingServer::State : std::enable_shared_from_this<State> {
  State(ParkingServer& s, ConnectionLimits l) : server(s), limits(l) {
    if (limits.max_waiting == 0) {
      rlimit r{};
      const size_t have = getrlimit(RLIMIT_NOFILE, &r) == 0 ? static_cast<size_t>(r.rlim_cur) : 1024;
      limits.max_waiting = have > 2 * kReservedDescriptors ? have - kReservedDescriptors : have / 2;
    }
    epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wake_fd;
    epoll_ctl(epoll_fd, EPOLL_CTL_ADD, wake_fd, &ev);
  }
  ~State() {
    ::close(wake_fd);
    ::close(epoll_fd);
  }

  void start() {
    poller = std::thread([self = shared_from_this()] { self->poll_loop(); });
  }

  std::shared_ptr<Conn> fresh(int fd) const { return std::make_shared<Conn>(fd, limits.max_body); }

  // Until its request is whole (or, draining, until the client ends); then to a worker.
  void park(std::shared_ptr<Conn> c, Wait wait) {
    std::unique_lock<std::mutex> lk(mu);
    if (stopping) {
      drop(*c);
      return;
    }
    if (wait != Wait::Draining) {  // pipelined: the next request may be here already
      const auto stage = c->scan.advance(c->in);
      if (stage == RequestScan::Stage::Whole) {
        lk.unlock();
        dispatch(std::move(c));
        return;
      }
      if (stage == RequestScan::Stage::Body) wait = Wait::Body;
    }
    while (waiting.size() >= limits.max_waiting && evict_one()) {
    }
    const int fd = c->fd;
    Conn& conn = *c;
    waiting[fd] = std::move(c);
    begin_wait(conn, wait);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    ev.data.fd = fd;
    if (epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &ev) != 0) {
      close_waiting(fd);
      return;
    }
    if (conn.deadline < next_wake) {
      const uint64_t one = 1;
      (void)!::write(wake_fd, &one, sizeof one);
    }
  }

  // From the accepting thread when the server stops, and again from its destructor.
  void stop() {
    std::lock_guard<std::mutex> once(stop_mu);
    {
      std::lock_guard<std::mutex> lk(mu);
      if (stopping) return;
      stopping = true;
      const uint64_t one = 1;
      (void)!::write(wake_fd, &one, sizeof one);
    }
    if (poller.joinable()) poller.join();
    {
      std::lock_guard<std::mutex> lk(mu);
      while (!waiting.empty()) close_waiting(waiting.begin()->first);
    }
    workers.shutdown();
  }

 private:
  struct Due {
    Clock::time_point at;
    uint64_t serial;
    int fd;
    bool operator>(const Due& o) const { return at > o.at; }
  };

  void poll_loop() {
    std::vector<epoll_event> events(256);
    for (;;) {
      int timeout = -1;
      {
        std::lock_guard<std::mutex> lk(mu);
        if (stopping) return;
        expire(Clock::now());
        next_wake = dues.empty() ? Clock::time_point::max() : dues.top().at;
        if (!dues.empty()) {
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_wake - Clock::now()).count();
          timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }
      }
      const int n = epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), timeout);
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == wake_fd) {
          uint64_t v;
          (void)!::read(wake_fd, &v, sizeof v);
          continue;
        }
        if (auto ready = read_waiting(fd)) dispatch(std::move(ready));
      }
    }
  }

  // Reads what has come; answers the connection once its request is whole.
  std::shared_ptr<Conn> read_waiting(int fd) {
    std::lock_guard<std::mutex> lk(mu);
    auto it = waiting.find(fd);
    if (it == waiting.end()) return nullptr;
    Conn& c = *it->second;
    char buf[16 * 1024];
    for (;;) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return nullptr;
      if (n == 0 && c.wait == Wait::Body && c.scan.ends_at_close()) return unpark(fd);
      if (n <= 0) {  // the client has gone, or ended what it sends before a whole request
        close_waiting(fd);
        return nullptr;
      }
      if (c.wait == Wait::Draining) continue;
      c.in.append(buf, static_cast<size_t>(n));
      const auto stage = c.scan.advance(c.in);
      if (stage == RequestScan::Stage::Whole) return unpark(fd);
      if (stage == RequestScan::Stage::Head) {
        if (c.in.size() > limits.max_head) {
          refuse(fd, "HTTP/1.1 431 Request Header Fields Too Large\r\n");
          return nullptr;
        }
        continue;
      }
      if (c.wait != Wait::Body) {
        begin_wait(c, Wait::Body);
      } else {
        gathered += static_cast<size_t>(n);
        c.gathered += static_cast<size_t>(n);
        c.deadline = body_deadline(c);
      }
      if (gathered > limits.max_gathered) {
        refuse(fd, "HTTP/1.1 503 Service Unavailable\r\n");
        return nullptr;
      }
    }
  }

  // Answered by the poller itself: nothing of the request is read any further.
  void refuse(int fd, std::string_view status_line) {
    const std::string answer = std::string(status_line) + "Connection: close\r\nContent-Length: 0\r\n\r\n";
    (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    close_waiting(fd);
  }

  Clock::time_point body_deadline(const Conn& c) const {
    const auto per_rate = std::chrono::milliseconds(c.scan.body_size() * 1000 / std::max<size_t>(1, limits.body_rate));
    return c.body_start + limits.body_time + per_rate;
  }

  // A waiting connection (in `waiting`) starts a wait, or goes on from its head to its body.
  void begin_wait(Conn& c, Wait wait) {
    if (c.serial != 0) order[static_cast<int>(c.wait)].erase({c.serial, c.fd});
    const auto now = Clock::now();
    c.wait = wait;
    c.serial = ++serial;
    switch (wait) {
      case Wait::Fresh: c.deadline = now + limits.head_time; break;
      case Wait::Kept: c.deadline = now + limits.keep_alive; break;
      case Wait::Draining: c.deadline = now + kDrainTime; break;
      case Wait::Body:
        c.body_start = now;
        c.deadline = body_deadline(c);
        gathered += c.in.size();
        c.gathered = c.in.size();
        // A client that asked waits for it before it sends the body.
        if (c.scan.wants_continue()) {
          static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
          (void)!::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        break;
    }
    order[static_cast<int>(wait)].emplace(c.serial, c.fd);
    dues.push({c.deadline, c.serial, c.fd});
  }

  void dispatch(std::shared_ptr<Conn> c) {
    c->read_by = Clock::now() + limits.body_time;
    workers.spawn([self = shared_from_this(), c = std::move(c)]() mutable { self->answer(std::move(c)); });
  }

  // One request on a worker; a kept-alive connection then waits again.
  void answer(std::shared_ptr<Conn> c) {
    t_close_after = false;
    bool closed = false, written = false;
    {
      const auto ms = [](time_t sec, time_t usec) { return static_cast<int>(sec * 1000 + usec / 1000); };
      ConnStream strm(*c, limits.max_body, ms(server.read_timeout_sec_, server.read_timeout_usec_),
                      ms(server.write_timeout_sec_, server.write_timeout_usec_));
      written = server.process_request(strm, false, closed, nullptr);
    }
    if (t_close_after) {
      ::shutdown(c->fd, SHUT_WR);
      c->in.clear();
      park(std::move(c), Wait::Draining);
    } else if (!written || closed) {
      std::lock_guard<std::mutex> lk(mu);
      drop(*c);
    } else {
      park(std::move(c), Wait::Kept);
    }
  }

  std::shared_ptr<Conn> unpark(int fd) {
    auto it = waiting.find(fd);
    auto c = std::move(it->second);
    waiting.erase(it);
    order[static_cast<int>(c->wait)].erase({c->serial, fd});
    c->serial = 0;
    gathered -= c->gathered;
    c->gathered = 0;
    epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
    return c;
  }

  void close_waiting(int fd) {
    if (auto c = unpark(fd)) drop(*c);
  }

  static void drop(Conn& c) {
    ::shutdown(c.fd, SHUT_RDWR);
    ::close(c.fd);
    c.fd = -1;
  }

  // The oldest of those that matter least: closing ones, then idle kept-alive ones, then
  // heads still coming, then bodies.
  bool evict_one() {
    for (Wait w : {Wait::Draining, Wait::Kept, Wait::Fresh, Wait::Body}) {
      auto& o = order[static_cast<int>(w)];
      if (!o.empty()) {
        close_waiting(o.begin()->second);
        return true;
      }
    }
    return false;
  }

  // A body's deadline moves on as more of it comes: its due is then set again.
  void expire(Clock::time_point now) {
    while (!dues.empty() && dues.top().at <= now) {
      const Due d = dues.top();
      dues.pop();
      auto it = waiting.find(d.fd);
      if (it == waiting.end() || it->second->serial != d.serial) continue;
      if (it->second->deadline > now) dues.push({it->second->deadline, d.serial, d.fd});
      else close_waiting(d.fd);
    }
  }

 public:
  ParkingServer& server;
  ConnectionLimits limits;
  int epoll_fd = -1;
  int wake_fd = -1;
  std::mutex mu;
  std::mutex stop_mu;
  std::unordered_map<int, std::shared_ptr<Conn>> waiting;
  std::set<std::pair<uint64_t, int>> order[kWaits];  // by Wait, oldest first
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> dues;
  Clock::time_point next_wake = Clock::time_point::max();
  uint64_t serial = 0;
  size_t gathered = 0;  // bytes held by connections waiting for their bodies
  bool stopping = false;
  std::thread poller;
  // Each answers one request; a command waiting on the backend holds its worker, so the
  // runtime adds workers while every one is busy.
  Runtime workers{8};
};

namespace {

// Accepted connections go to the poller at once, from the accepting thread.
class ParkingQueue : public httplib::TaskQueue {
 public:
  explicit ParkingQueue(std::shared_ptr<ParkingServer::State> s) : s_(std::move(s)) {}
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override { s_->stop(); }

 private:
  std::shared_ptr<ParkingServer::State> s_;
};

}  // namespace

ParkingServer::ParkingServer(ConnectionLimits limits) : state_(std::make_shared<State>(*this, limits)) {
  state_->start();
  new_task_queue = [s = state_] { return new ParkingQueue(s); };
}

ParkingServer::~ParkingServer() { state_->stop(); }

bool ParkingServer::process_and_close_socket(socket_t sock) {
  state_->park(state_->fresh(sock), Wait::Fresh);
  return true;
}

void close_after_answer() { t_close_after = true; }

size_t raise_descriptor_limit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return 0;
  if (r.rlim_cur < r.rlim_max) {
    rlimit want = r;
    want.rlim_cur = r.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &want) == 0) r = want;
  }
  return static_cast<size_t>(r.rlim_cur);
}

}  // namespace pos::shell
