#pragma once
// The shell as a child process with its own per-user directories, and raw HTTP to it, so
// each request carries exactly the headers a case names.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pos::test {

class ShellProcess {
 public:
  // `env` entries override the inherited environment; an empty value removes the variable.
  // Standard input is /dev/null, or with `input_pipe` a pipe that write_input feeds.
  ShellProcess(const std::string& exe, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, const std::filesystem::path& stderr_file,
               bool input_pipe = false);
  ~ShellProcess();
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;

  // Whether all of `text` went to standard input (a pipe asked for at the start).
  bool write_input(std::string_view text);
  // The next line of standard output, or none when the stream ends or time runs out.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // Exit status, or 128 + signal; none when the process did not end in time.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  // SIGTERM, then the exit status.
  std::optional<int> terminate();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int in_fd_ = -1;
  std::string buffer_;
  std::optional<int> status_;
};

struct HttpResponse {
  int status = 0;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string header(const std::string& lower_name) const;
};

// One request on a fresh connection; `raw` is sent as it stands.
HttpResponse http_exchange(const std::string& address, int port, const std::string& raw);

std::string slurp(const std::filesystem::path& file);

}  // namespace pos::test
