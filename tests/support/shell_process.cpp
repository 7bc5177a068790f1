/*
 * Runs a program as a child process with its standard streams redirected, and sends raw HTTP text
 * to a port. The constructor forks and wires up the streams; read_line then cuts the child's
 * output into lines, and wait_exit reaps the child once and keeps the status that terminate and
 * the destructor look at before they signal. http_exchange needs no child: it connects, sends the
 * text, reads until the peer closes and splits the answer into status, headers and body.
 */
#include "shell_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace pos::test {

ShellProcess::ShellProcess(const std::string& exe, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env,
                           const std::filesystem::path& stderr_file, bool input_pipe) {
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // A name given in `env` is left out here even when its new value is empty, and the loop below
    // adds back only non-empty ones; that is how an empty value removes a variable.
    if (!env.count(entry.substr(0, entry.find('=')))) envs.push_back(entry);
  }
  for (const auto& [k, v] : env)
    if (!v.empty()) envs.push_back(k + "=" + v);
  std::vector<std::string> argv_s{exe};
  argv_s.insert(argv_s.end(), args.begin(), args.end());

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int err_fd = ::open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int in_fds[2] = {-1, -1};
  if (input_pipe && pipe2(in_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int input_fd = input_pipe ? in_fds[0] : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // These hold pointers into argv_s and envs, so neither may change before execve; the closing
  // null is where execve stops reading.
  std::vector<char*> argv, envp;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Copies made by dup2 do not inherit close-on-exec, so the streams stay open across execve
    // while the O_CLOEXEC originals close.
    dup2(input_fd, 0);
    dup2(pipe_fds[1], 1);
    dup2(err_fd, 2);
    execve(exe.c_str(), argv.data(), envp.data());
    // Reached only when execve failed; wait_exit then reports 127.
    _exit(127);
  }
  ::close(pipe_fds[1]);
  ::close(err_fd);
  ::close(input_fd);
  out_fd_ = pipe_fds[0];
  in_fd_ = in_fds[1];
}

ShellProcess::~ShellProcess() {
  // Once a status is held the child has been reaped and its pid may be reused, so no signal is
  // sent.
  if (!status_) {
    kill(pid_, SIGKILL);
    (void)wait_exit(std::chrono::seconds(10));
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (in_fd_ >= 0) ::close(in_fd_);
}

bool ShellProcess::write_input(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(in_fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Text after the newline stays in buffer_: a read that brings "a\nb\n" serves two calls, the
// second without touching the pipe.
std::optional<std::string> ShellProcess::read_line(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_fd_, POLLIN, 0};
    // A time-out or an interrupted poll goes round again, and the deadline check above ends the
    // loop.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(out_fd_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

std::optional<int> ShellProcess::wait_exit(std::chrono::milliseconds timeout) {
  // waitpid reports an ended child only once, so later calls answer from the kept status.
  if (status_) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // A child killed by SIGKILL, signal 9, gives 128 + 9 = 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

std::optional<int> ShellProcess::terminate() {
  if (!status_) kill(pid_, SIGTERM);
  return wait_exit(std::chrono::seconds(20));
}

std::string HttpResponse::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  return it == headers.end() ? std::string() : it->second;
}

HttpResponse http_exchange(const std::string& address, int port, const std::string& raw) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    throw std::runtime_error("connect to " + address + ":" + std::to_string(port) + ": " + std::strerror(errno));
  }
  for (size_t sent = 0; sent < raw.size();) {
    ssize_t n = ::send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  // Content-Length is not consulted, so the request must lead the host to close, for instance with
  // "Connection: close".
  std::string in;
  char buf[8192];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) in.append(buf, static_cast<size_t>(n));
  ::close(fd);

  HttpResponse res;
  auto head_end = in.find("\r\n\r\n");
  if (head_end == std::string::npos) return res;
  std::istringstream head(in.substr(0, head_end));
  std::string line;
  std::getline(head, line);
  // In "HTTP/1.1 200 OK" the code stands at positions 9 to 11.
  if (line.size() > 12) res.status = std::stoi(line.substr(9, 3));
  while (std::getline(head, line)) {
    // getline stops at the "\n" and leaves the "\r" of each line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    res.headers.emplace(name, value);
  }
  res.body = in.substr(head_end + 4);
  return res;
}

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace pos::test
