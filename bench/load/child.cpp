// Child processes of the load runs: started from an argument vector with their own data
// directories, and read back from /proc.
#include "load/child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string_view>

// Starts programs with posix_spawnp and reads their answers from pipes against a deadline.
// child_env builds the environment that start hands over. start_host leaves a server running with
// a thread on its output, while run_posctl follows one request through to the child's exit. The
// parent closes its copies of the child's pipe ends right after the spawn, because a reader sees
// the end of the output once the last write end is closed.
extern char** environ;

namespace pos::load {

std::vector<std::string> child_env(const fs::path& root) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    bool ours = false;
    // The "=" belongs to the match, so that HOME= does not also drop a longer name that begins
    // with HOME.
    for (const char* k : {"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_STATE_HOME=", "HOME="})
      ours = ours || v.rfind(k, 0) == 0;
    if (!ours) env.emplace_back(v);
  }
  env.push_back("XDG_DATA_HOME=" + (root / "data").string());
  env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
  env.push_back("XDG_STATE_HOME=" + (root / "state").string());
  env.push_back("HOME=" + (root / "home").string());
  return env;
}

pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in, int out, int err) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The copies made by dup2 lose the close-on-exec flag that the pipes and logs were opened with,
  // so the child keeps 0, 1 and 2 and not the originals.
  posix_spawn_file_actions_adddup2(&fa, in, 0);
  posix_spawn_file_actions_adddup2(&fa, out, 1);
  posix_spawn_file_actions_adddup2(&fa, err, 2);
  std::vector<char*> a, e;
  for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  pid_t pid = -1;
  // A program name without a slash is looked up on this process's PATH, not on the one in env. The
  // error is the return value, not errno.
  int rc = posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}


bool read_all(int fd, std::string& out, Clock::time_point deadline) {
  char buf[65536];
  for (;;) {
    // Taken anew in each round, so that retries and small reads do not stretch the deadline. Less
    // than a whole millisecond left counts as expired.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    ssize_t got = read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    out.append(buf, static_cast<size_t>(got));
  }
}


// A read takes whatever has arrived, so `seen` may hold more than the marker when this returns.
bool read_until(int fd, std::string& seen, std::string_view marker, Clock::time_point deadline) {
  char buf[4096];
  while (seen.find(marker) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
  }
  return true;
}

Host start_host(const std::string& exe, const fs::path& root, const std::vector<std::string>& env) {
  Pipe out;
  int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int log = open((root / "host.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  Host h;
  h.pid = start({exe, "--serve"}, env, devnull, out.w, log);
  // With this copy still open, a host that exits at once would keep read_until waiting for its 30
  // seconds instead of showing the end of the output.
  close(out.w);
  close(devnull);
  close(log);
  std::string seen;
  if (!read_until(out.r, seen, "\n", Clock::now() + std::chrono::seconds(30)))
    throw std::runtime_error("the host did not start (see host.log)");
  const std::string line = seen.substr(0, seen.find('\n'));
  const std::string prefix = "LISTENING http://127.0.0.1:";
  auto tok = line.find("/?token=");
  if (line.rfind(prefix, 0) != 0 || tok == std::string::npos) throw std::runtime_error("unexpected host line: " + line);
  h.port = std::stoi(line.substr(prefix.size(), tok - prefix.size()));
  h.token = line.substr(tok + 8);
  h.origin = "http://127.0.0.1:" + std::to_string(h.port);
  // Whatever else it prints must never fill the pipe and block it.
  h.drain = std::thread([fd = out.r] {
    char b[4096];
    while (read(fd, b, sizeof b) > 0) {
    }
    close(fd);
  });
  // The caller must end the host and then join drain: the thread reads until the host's output
  // closes, and a Host destroyed with the thread still joinable terminates the program.
  return h;
}

PosctlRun run_posctl(const std::string& exe, const fs::path& root, const std::vector<std::string>& env,
                     const std::string& request, Clock::time_point deadline) {
  Pipe in, out;
  int log = open((root / "posctl.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  pid_t pid = start({exe}, env, in.r, out.w, log);
  close(in.r);
  close(out.w);
  close(log);
  const std::string line = request + "\n";
  (void)!write(in.w, line.data(), line.size());
  close(in.w);
  PosctlRun run;
  run.ended = read_all(out.r, run.output, deadline);
  close(out.r);
  // Without the kill, waitpid would wait for a child that may never finish.
  if (!run.ended) kill(pid, SIGKILL);
  waitpid(pid, &run.status, 0);
  return run;
}

// The status can be collected once. A later call for the same child gives nullopt, just as for one
// still running.
std::optional<int> reaped(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == pid) return status;
  return std::nullopt;
}

// The host's resident memory in MB, from /proc; -1 once it is gone.
double resident_mb(pid_t pid, const char* key) {
  // Pss is only summed in smaps_rollup, the others are in status.
  std::ifstream in("/proc/" + std::to_string(pid) + (std::string_view(key) == "Pss:" ? "/smaps_rollup" : "/status"));
  std::string k;
  double kb = 0;
  while (in >> k) {
    // "VmRSS: 204800 kB" gives 200.
    if (k == key && (in >> kb)) return kb / 1024;
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return -1;
}

}  // namespace pos::load
