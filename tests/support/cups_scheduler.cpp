/*
 * Starts a private cupsd on a loopback port and gives it printers that are plain sockets, so a
 * test can read back the bytes a queue sends. The scheduler's constructor writes the
 * configuration, starts the daemon and asks it with lpstat until it answers; when that fails, the
 * reason is kept in `failure_` instead of being thrown. Client programs run as child processes
 * with CUPS_SERVER pointing at this daemon. Each printer has its own thread, which turns
 * connections into jobs and shares them with `next_job` under a mutex.
 */
#include "cups_scheduler.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#ifdef POS_HAVE_CUPS
#include <cups/cups.h>
#endif

#include <fstream>
#include <string_view>
#include <thread>
#include <tuple>

extern char** environ;

namespace pos::test {

using namespace std::chrono_literals;

// Binding to port 0 lets the kernel choose a free port, and getsockname reads back which one it
// chose. The socket is closed before the return, so the number is free for the caller to listen
// on.
int free_loopback_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);
  return ntohs(sa.sin_port);
}

SocketPrinter::SocketPrinter() {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listen_fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  listen(listen_fd_, 4);
  socklen_t len = sizeof sa;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  // The thread starts last, when the socket is listening and `port_` is set. It serves one
  // connection at a time; up to the listen backlog, others wait in the kernel.
  thread_ = std::thread([this] {
    for (;;) {
      pollfd p{listen_fd_, POLLIN, 0};
      // The wait is cut into 100 ms slices so that the thread looks at `stopping_` regularly; a
      // blocking accept would keep the destructor's join waiting for a connection.
      int r = poll(&p, 1, 100);
      {
        std::lock_guard lock(mu_);
        if (stopping_) return;
      }
      if (r <= 0) continue;
      int c = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string job;
      char buf[16384];
      for (;;) {
        pollfd q{c, POLLIN, 0};
        // A job ends when the sender closes, when a read fails, or after 20 s of silence. What has
        // come by then is still queued as a job, even if it is empty.
        if (poll(&q, 1, 20000) <= 0) break;
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        job.append(buf, static_cast<size_t>(n));
      }
      ::close(c);
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(job));
      cv_.notify_all();
    }
  });
}

// The flag is set under the lock, which is released before the join because the thread takes the
// same lock to read it. The socket is closed only after the thread has stopped polling it.
SocketPrinter::~SocketPrinter() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  thread_.join();
  ::close(listen_fd_);
}

std::optional<std::string> SocketPrinter::next_job(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  // The predicate is checked before waiting, so a job that arrived earlier is returned at once.
  // Jobs leave in the order in which their connections ended.
  if (!cv_.wait_for(lock, timeout, [&] { return !jobs_.empty(); })) return std::nullopt;
  std::string job = std::move(jobs_.front());
  jobs_.erase(jobs_.begin());
  return job;
}

CupsScheduler::CupsScheduler() {
  namespace fs = std::filesystem;
  const fs::path root = dir_.path();
  // The scheduler's filters and backends run as another user; they must reach the spool.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  for (const char* d : {"etc", "spool", "cache", "state", "log", "tmp"}) fs::create_directories(root / d);
  // A driver's filters write their work files there, as that other user.
  fs::permissions(root / "tmp", fs::perms::all | fs::perms::sticky_bit);
  port_ = free_loopback_port();
  {
    std::ofstream f(root / "etc" / "cups-files.conf");
    f << "ServerRoot " << (root / "etc").string() << "\n"
      << "RequestRoot " << (root / "spool").string() << "\n"
      << "CacheDir " << (root / "cache").string() << "\n"
      << "StateDir " << (root / "state").string() << "\n"
      << "TempDir " << (root / "tmp").string() << "\n"
      << "AccessLog " << (root / "log" / "access_log").string() << "\n"
      << "ErrorLog " << (root / "log" / "error_log").string() << "\n"
      << "PageLog " << (root / "log" / "page_log").string() << "\n";
    // Started as root, the scheduler is told to use the user and group lp for its helpers. Other
    // users cannot switch accounts, so for them these lines are left out.
    if (geteuid() == 0) f << "User lp\nGroup lp\nSystemGroup root\n";
  }
  {
    std::ofstream f(root / "etc" / "cupsd.conf");
    f << "Listen 127.0.0.1:" << port_ << "\n"
      << "LogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
      << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
      << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
  }
  // With `-f` cupsd stays in the foreground, so the process held here is the daemon itself and the
  // destructor's `terminate` reaches it.
  cupsd_ = std::make_unique<ShellProcess>(
      "/usr/sbin/cupsd",
      std::vector<std::string>{"-f", "-c", (root / "etc" / "cupsd.conf").string(), "-s",
                               (root / "etc" / "cups-files.conf").string()},
      std::map<std::string, std::string>{}, root / "log" / "cupsd.stderr");
  // Up to 100 rounds with 100 ms between them give the daemon about 10 s, plus the time lpstat
  // takes. Asking for its exit first means that a refused configuration is reported at once with
  // its stderr.
  for (int i = 0; i < 100; ++i) {
    if (auto st = cupsd_->wait_exit(0ms)) {
      failure_ = "cupsd ended with status " + std::to_string(*st) + ": " + slurp(root / "log" / "cupsd.stderr");
      return;
    }
    if (client({"lpstat", "-r"}).first == 0) return;
    std::this_thread::sleep_for(100ms);
  }
  failure_ = "cupsd did not answer on " + server();
}

CupsScheduler::~CupsScheduler() {
  if (cupsd_) cupsd_->terminate();
}

std::pair<int, std::string> CupsScheduler::client(const std::vector<std::string>& argv) const {
  // Everything the child needs is prepared before the fork: other threads may hold locks.
  std::vector<std::string> env_s{"CUPS_SERVER=" + server()};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("CUPS_SERVER=", 0) != 0) env_s.emplace_back(*e);
  // The pointers are taken only once `env_s` is complete: a growing vector moves its strings and
  // would leave earlier pointers dangling. Both arrays end in a null pointer, as exec requires.
  std::vector<char*> envp, args;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {-1, "pipe failed"};
  pid_t pid = fork();
  if (pid == 0) {
    // Output and errors go into one pipe, so a complaint on stderr is part of the answer. The
    // descriptors made by dup2 stay open across exec, while the pipe's own ends close because of
    // O_CLOEXEC.
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    execvpe(args[0], args.data(), envp.data());
    // Reached only when exec fails. 127 is the shell's status for a command not found, and `_exit`
    // skips the exit handlers copied from the parent.
    _exit(127);
  }
  ::close(fds[1]);
  // The pipe is read to its end before waitpid, since a child with more output than the pipe holds
  // would block and never exit.
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  // A child ended by a signal has no exit status and is reported as -1.
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

std::filesystem::path test_ppd(const std::string& name) {
  return std::filesystem::path(TEST_SUPPORT_BIN).parent_path() / "ppd" / (name + ".ppd");
}

std::string CupsScheduler::add_printer(const std::string& name, SocketPrinter& printer,
                                       const std::vector<std::string>& driver) {
  // After `-p`, the `-E` enables the queue and lets it accept jobs; placed before it, the same
  // option would ask for encryption.
  std::vector<std::string> argv{"lpadmin", "-p", name, "-E", "-v", "socket://127.0.0.1:" + std::to_string(printer.port())};
  argv.insert(argv.end(), driver.begin(), driver.end());
  // A scheduler that has just answered may still be settling its listeners on a busy machine.
  std::string out;
  // Twenty tries with pauses of 250 ms allow about 5 s. The last try's output becomes the answer,
  // with a fixed text when lpadmin printed nothing, because an empty string means success.
  for (int attempt = 0; attempt < 20; ++attempt) {
    int st = 0;
    std::tie(st, out) = client(argv);
    if (st == 0) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return out.empty() ? "lpadmin failed" : out;
}

std::string CupsScheduler::printer_attribute(const std::string& printer, const std::string& attribute) const {
#ifdef POS_HAVE_CUPS
  // The connection attempt is given up after 5000 ms. A failed connection answers "", just like an
  // absent attribute or a build without the CUPS library.
  http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
  if (!http) return "";
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", port_, "/printers/%s",
                   printer.c_str());
  ipp_t* req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, attribute.c_str());
  // cupsDoRequest frees `req` itself, so only the response is deleted below.
  ipp_t* resp = cupsDoRequest(http, req, "/");
  std::string out;
  // IPP_TAG_ZERO accepts the attribute whatever its value type; ippAttributeString then writes it
  // as text, cut to fit the buffer.
  if (ipp_attribute_t* a = resp ? ippFindAttribute(resp, attribute.c_str(), IPP_TAG_ZERO) : nullptr) {
    char buf[1024];
    ippAttributeString(a, buf, sizeof buf);
    out = buf;
  }
  ippDelete(resp);
  httpClose(http);
  return out;
#else
  return "";
#endif
}

}  // namespace pos::test
