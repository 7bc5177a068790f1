#include "shell/loopback.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <httplib.h>
#include <spdlog/spdlog.h>

#include "app/core.hpp"
#include "app/till_lock.hpp"
#include "shell/connections.hpp"
#include "shell/logging.hpp"
#include "shell/pages.hpp"

namespace pos::shell {

namespace {

// Far above any command the pages send (a PDF's bytes travel as a JSON array of numbers).
constexpr size_t kMaxBody = 8 * 1024 * 1024;

// The poller waits for no more of a body than the handlers take.
ConnectionLimits host_limits() {
  ConnectionLimits limits;
  limits.max_body = kMaxBody;
  return limits;
}

// A refused request's body, unread, is no next request.
void forbid(httplib::Response& res) {
  close_after_answer();
  res.status = 403;
  res.set_content("Forbidden", "text/plain; charset=utf-8");
}

// The rest of the body may still be on its way; read as the next request it would be noise.
void too_large(httplib::Response& res) {
  close_after_answer();
  res.status = 413;
  res.set_header("Connection", "close");
  res.set_content("Request body too large (at most " + std::to_string(kMaxBody / (1024 * 1024)) + " MB)",
                  "text/plain; charset=utf-8");
}

// A first load's address holds the token: no cache keeps that answer. The build names the
// files under _app/immutable by their content, so those are kept; a page reloaded in a test or
// on the loopback host then costs no fresh fetch and compile of every script.
void page_headers(httplib::Response& res, const Page& page, bool first_load) {
  res.set_header("Content-Security-Policy", content_security_policy(page));
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  if (first_load)
    res.set_header("Cache-Control", "no-store");
  else if (page.path.rfind("_app/immutable/", 0) == 0)
    res.set_header("Cache-Control", "public, max-age=31536000, immutable");
  else
    res.set_header("Cache-Control", "no-cache");
}

// Sent as it stands: the library would otherwise compress every text answer again on each
// request, at its slowest setting, for a link that never leaves the machine. `owner` keeps a
// body made for this answer alive until it is sent; an embedded page needs none.
void send_as_is(httplib::Response& res, std::string_view body, std::string_view mime,
                std::shared_ptr<const std::string> owner = nullptr) {
  res.set_content_provider(body.size(), std::string(mime),
                           [body, owner](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(body.data() + offset, length);
                           });
}

void send_owned_as_is(httplib::Response& res, std::string body, std::string_view mime) {
  auto owned = std::make_shared<const std::string>(std::move(body));
  send_as_is(res, *owned, mime, owned);
}

void answer_shell_script(httplib::Response& res) {
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Cache-Control", "no-cache");
  send_owned_as_is(res, shell_script(Transport::LoopbackHttp), "text/javascript; charset=utf-8");
}

void answer_page(const httplib::Request& req, httplib::Response& res) {
  const Page& page = resolve_page(req.path);
  page_headers(res, page, req.has_param("token"));
  if (page.mime.rfind("text/html", 0) == 0)
    send_owned_as_is(res, with_shell_script_tag(page.body), page.mime);
  else
    send_as_is(res, page.body, page.mime);
}

}  // namespace

std::string random_token() {
  unsigned char buf[32];
  size_t got = 0;
  while (got < sizeof buf) {
    ssize_t n = getrandom(buf + got, sizeof buf - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random source");
    }
    got += static_cast<size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : buf) {
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  }
  return out;
}

std::string with_shell_script_tag(std::string_view html) {
  const std::string tag = std::string("<script src=\"") + kScriptPath + "\"></script>";
  std::string out(html);
  for (size_t pos = 0; (pos = out.find('<', pos)) != std::string::npos; ++pos) {
    if (out.size() - pos < 5) break;
    std::string name = out.substr(pos + 1, 4);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    char after = out.size() > pos + 5 ? out[pos + 5] : '\0';
    if (name == "head" && (after == '>' || std::isspace(static_cast<unsigned char>(after)))) {
      size_t close = out.find('>', pos);
      if (close == std::string::npos) break;
      out.insert(close + 1, tag);
      return out;
    }
  }
  return tag + out;
}

LoopbackHost::LoopbackHost(CommandChannel& channel, std::string token)
    : channel_(channel), token_(std::move(token)), server_(std::make_unique<ParkingServer>(host_limits())) {
  server_->set_payload_max_length(kMaxBody);
}

LoopbackHost::~LoopbackHost() = default;

bool LoopbackHost::token_matches(std::string_view presented) const {
  if (presented.size() != token_.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < token_.size(); ++i) diff |= static_cast<unsigned char>(presented[i] ^ token_[i]);
  return diff == 0;
}

// A foreign Host is a name that resolves here (DNS rebinding); a foreign Origin is another
// site's page calling in.
bool LoopbackHost::allowed(const std::string& host, const std::string& origin) const {
  const std::string port = std::to_string(port_);
  if (host != "127.0.0.1:" + port && host != "localhost:" + port) return false;
  if (!origin.empty() && origin != "http://127.0.0.1:" + port && origin != "http://localhost:" + port)
    return false;
  return true;
}

Result<int> LoopbackHost::bind(int port) {
  // The library's default also sets SO_REUSEPORT, which lets a second process share the port.
  socket_t listener = INVALID_SOCKET;
  server_->set_socket_options([&listener](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listener = sock;
  });
  // Without it a small answer can wait for the browser's delayed ACK (tens of ms a command).
  server_->set_tcp_nodelay(true);
  bool ok = false;
  if (port == 0) {
    int p = server_->bind_to_any_port("127.0.0.1");
    ok = p > 0;
    port = p;
  } else {
    ok = server_->bind_to_port("127.0.0.1", port);
  }
  if (!ok) return err("cannot listen on 127.0.0.1:" + std::to_string(port));
  // The library listens with a backlog of five: a burst of new connections (a page's assets,
  // several tabs) overflows it and the kernel makes the next ones retry a second later.
  if (listener != INVALID_SOCKET) ::listen(listener, SOMAXCONN);
  port_ = port;
  routes();
  return port_;
}

std::string LoopbackHost::address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

// The pages and the shell script hold no secret; commands need the token in its header (a
// cookie would go to every port of this machine).
bool LoopbackHost::refused(const httplib::Request& req, httplib::Response& res) const {
  if (!allowed(req.get_header_value("Host"), req.get_header_value("Origin"))) {
    forbid(res);
    return true;
  }
  const bool page = req.method == "GET" || req.method == "HEAD";
  if (!page && !token_matches(req.get_header_value(kTokenHeader))) {
    forbid(res);
    return true;
  }
  // Refused on its header, before a byte of the body is read.
  if (req.has_header("Content-Length") && req.get_header_value<uint64_t>("Content-Length") > kMaxBody) {
    too_large(res);
    return true;
  }
  // A first load names the token in its address for the page to keep; one that names
  // another is no load of this start.
  if (page && req.has_param("token") && !token_matches(req.get_param_value("token"))) {
    forbid(res);
    return true;
  }
  return false;
}

void LoopbackHost::answer_command(const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& read) {
  // Read by hand so that a chunked body, which carries no length, also stops at the bound.
  std::string body;
  bool over = false;
  const bool whole = read([&](const char* data, size_t n) {
    if (body.size() + n > kMaxBody) {
      over = true;
      return false;
    }
    body.append(data, n);
    return true;
  });
  if (over) {
    too_large(res);
    return;
  }
  if (!whole) {  // the client went away or stalled mid-body
    close_after_answer();
    res.status = 400;
    return;
  }
  if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
    res.status = 415;
    res.set_content("Expected application/json", "text/plain; charset=utf-8");
    return;
  }
  res.set_header("Cache-Control", "no-store");
  std::string answer = channel_.call_and_wait(body, nullptr);
  body = std::string();
  send_owned_as_is(res, std::move(answer), "application/json; charset=utf-8");
}

void LoopbackHost::routes() {
  auto& s = *server_;
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return refused(req, res) ? httplib::Server::HandlerResponse::Handled : httplib::Server::HandlerResponse::Unhandled;
  });
  s.Post(kInvokePath, [this](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& read) { answer_command(req, res, read); });
  s.Get(kScriptPath, [](const httplib::Request&, httplib::Response& res) { answer_shell_script(res); });
  s.Get("/.*", [](const httplib::Request& req, httplib::Response& res) { answer_page(req, res); });
}

void LoopbackHost::serve() { server_->listen_after_bind(); }

void LoopbackHost::stop() { server_->stop(); }

bool LoopbackHost::running() const { return server_->is_running(); }

namespace {

// How long a stopping host waits for the calls it is answering.
constexpr auto kStopGrace = std::chrono::milliseconds(2500);

// SIGINT and SIGTERM stop the host; false when that cannot be arranged (errno says why).
// A handler rather than a blocked mask: libraries start threads of their own before main.
bool stop_on_signals(LoopbackHost& host, Core& till) {
  static int stop_pipe[2];
  if (pipe2(stop_pipe, O_CLOEXEC) != 0) return false;
  struct sigaction sa {};
  sa.sa_handler = [](int) { (void)!write(stop_pipe[1], "x", 1); };
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::thread([&host, &till] {
    char c;
    while (read(stop_pipe[0], &c, 1) < 0 && errno == EINTR) {
    }
    // The server waits for the calls it is answering; those waiting on the backend end at once.
    till.stop();
    // A signal that arrives before the server runs must still stop it.
    while (!host.running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host.stop();
    // The server waits for the calls it answers; one that does not end in time (a printer's
    // program, say) ends with the process. The database keeps what was committed.
    std::this_thread::sleep_for(kStopGrace);
    std::fprintf(stderr, "Loopback host stopped with commands still running\n");
    std::fflush(nullptr);
    _exit(0);
  }).detach();
  return true;
}

}  // namespace

int run_loopback(int port) {
  if (auto r = init_logging(true); !r) {
    std::fprintf(stderr, "Failed to run app: %s\n", r.error().c_str());
    return 1;
  }
  // Held until the process ends; taken here, after the exec into the lean build.
  auto lock = TillLock::take();
  if (!lock) {
    std::fprintf(stderr, "%s\n", lock.error().c_str());
    return 1;
  }
  auto core = Core::start(CoreOptions{.data_dir = lock->data_dir()});
  if (!core) {
    std::fprintf(stderr, "%s\n", core.error().c_str());
    return 1;
  }
  if (!pages_built()) spdlog::warn("The pages are not built; serving the fallback page");
  // Each waiting connection holds a descriptor; the usual soft limit (1,024) is soon reached.
  raise_descriptor_limit();
  CommandChannel channel((*core)->dispatcher());
  LoopbackHost host(channel, random_token());
  auto bound = host.bind(port);
  if (!bound) {
    std::fprintf(stderr, "Failed to setup app: %s\n", bound.error().c_str());
    return 1;
  }
  if (!stop_on_signals(host, **core)) {
    std::fprintf(stderr, "Failed to setup app: %s\n", std::strerror(errno));
    return 1;
  }

  // The address is the last thing a user starting the till sees.
  spdlog::info("Loopback host listening on 127.0.0.1:{}", *bound);
  spdlog::default_logger()->flush();
  std::printf("LISTENING %s\n", host.address().c_str());
  std::fflush(stdout);
  host.serve();
  spdlog::info("Loopback host stopped");
  spdlog::shutdown();
  // Commands in flight end with the process, as they do when the window closes.
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace pos::shell
