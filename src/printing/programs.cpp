/*
 * Finds programs on PATH and starts them with posix_spawnp, either run to the end with their
 * output collected or watched for a short time only. Both ways give the child an empty standard
 * input and close its descriptors from 3 up. run_program reads two pipes until both end, then
 * collects the exit status; start_program_watched leaves the waiting to a detached thread, which
 * hands the status back through a promise.
 */
#include "printing/programs.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

extern char** environ;

namespace pos::printing {

namespace {

class SpawnSetup {
 public:
  SpawnSetup() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnSetup() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The pointers borrow the strings of `argv`, which must stay unchanged until the spawn returns.
// The null at the end marks where the arguments stop.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::optional<std::filesystem::path> find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    // An empty entry means the current directory: "/a::/b" looks in /a, "." and /b. The last entry
    // has no colon, and substr then takes all that is left.
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : std::string(dir)) / std::string(name);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

Result<ProgramRun> run_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return err(std::strerror(EINVAL));
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps a program started meanwhile on another thread from inheriting a write end,
  // which would hold off the end of file awaited below.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return err(std::strerror(errno));
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return err(std::strerror(e));
  }
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(setup.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(setup.get(), out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(setup.get(), err_pipe[1], 2);
  // File actions run in the order added, so this must follow the dup2 calls: it closes the pipe
  // descriptors they copy from.
  posix_spawn_file_actions_addclosefrom_np(setup.get(), 3);
  auto args = c_argv(argv);
  pid_t pid = -1;
  // The error comes back as the return value, not in errno. The parent's write ends are closed
  // next, or the reads would never meet the end of file.
  int rc = posix_spawnp(&pid, args[0], setup.get(), nullptr, args.data(), environ);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  int fds[2] = {out_pipe[0], err_pipe[0]};
  if (rc != 0) {
    close_fd(fds[0]);
    close_fd(fds[1]);
    return err(std::strerror(rc));
  }

  ProgramRun run;
  std::string* sinks[2] = {&run.out, &run.err};
  char buf[8192];
  // Both pipes are served together: reading one to its end first could block for good once the
  // child fills the other. poll skips a descriptor of -1, so a finished stream drops out.
  while (fds[0] >= 0 || fds[1] >= 0) {
    pollfd p[2];
    for (int i = 0; i < 2; ++i) p[i] = {fds[i], POLLIN, 0};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i], buf, sizeof buf);
      if (n > 0) sinks[i]->append(buf, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR) close_fd(fds[i]);
    }
  }
  close_fd(fds[0]);
  close_fd(fds[1]);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return run;
}

namespace {

// The caller must reap the returned pid, or the ended child stays a zombie.
Result<pid_t> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return err(std::strerror(EINVAL));
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(setup.get(), 0, "/dev/null", O_RDONLY, 0);
  // posctl answers on standard output; whatever the program says must not mix in.
  posix_spawn_file_actions_adddup2(setup.get(), 2, 1);
  posix_spawn_file_actions_addclosefrom_np(setup.get(), 3);
  auto args = c_argv(argv);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], setup.get(), nullptr, args.data(), environ);
  if (rc != 0) return err(std::strerror(rc));
  return pid;
}

int reap(pid_t pid) {
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return st;
}

}  // namespace

Result<void> start_program_watched(const std::vector<std::string>& argv, std::chrono::milliseconds watch) {
  POS_TRY_ASSIGN(pid_t pid, spawn_detached(argv));
  // Shared with the thread, which may outlive this call: when the watch runs out first, the
  // promise must still be there for the late status.
  auto ended = std::make_shared<std::promise<int>>();
  std::future<int> status = ended->get_future();
  try {
    std::thread([pid, ended] { ended->set_value(reap(pid)); }).detach();
  } catch (const std::system_error&) {
    return {};  // started, though it cannot be watched
  }
  if (status.wait_for(watch) != std::future_status::ready) return {};
  const int st = status.get();
  if (WIFEXITED(st) && WEXITSTATUS(st) == 0) return {};
  if (WIFEXITED(st)) return err("kilépési kód " + std::to_string(WEXITSTATUS(st)));
  return err("jelzés állította le");
}

}  // namespace pos::printing
