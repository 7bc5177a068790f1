#pragma once
// Child processes of the load runs: the loopback host and posctl, each on a data directory of
// its own.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pos::load {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// This process's environment with the XDG folders and HOME under `root`.
std::vector<std::string> child_env(const fs::path& root);

// Starts `argv` with the given descriptors as its standard input, output and error.
pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in, int out, int err);

struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int fd[2];
    if (pipe2(fd, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    r = fd[0];
    w = fd[1];
  }
};

// Reads until EOF or the deadline; false on the deadline.
bool read_all(int fd, std::string& out, Clock::time_point deadline);

// Reads until `seen` holds `marker`; false on EOF or the deadline.
bool read_until(int fd, std::string& seen, std::string_view marker, Clock::time_point deadline);

struct Host {
  pid_t pid = -1;
  int port = 0;
  std::string token, origin;
  std::thread drain;
};

// Starts `exe --serve` on the data under `root` and waits for its address; its error output
// goes to root/host.log.
Host start_host(const std::string& exe, const fs::path& root, const std::vector<std::string>& env);

// One posctl run: `request` as its one line of input, its errors appended to root/posctl.log.
// A run still going at `deadline` is killed.
struct PosctlRun {
  bool ended = false;  // before the deadline
  int status = 0;      // waitpid's
  std::string output;
};
PosctlRun run_posctl(const std::string& exe, const fs::path& root, const std::vector<std::string>& env,
                     const std::string& request, Clock::time_point deadline);

// The exit status once the child has ended.
std::optional<int> reaped(pid_t pid);

// A process's resident memory in MB, from /proc; -1 once it is gone. "RssAnon:" gives the
// part that is its own, without the shared libraries' pages; "Pss:" all of it with each shared
// page divided among the processes that map it.
double resident_mb(pid_t pid, const char* key = "VmRSS:");

}  // namespace pos::load
