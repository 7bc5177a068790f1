#pragma once
// Shared by the printing suites: environment overrides, recording stand-ins for the
// programs the till starts, and a look for zombie children.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell_process.hpp"

namespace pos::test {

// Sets variables for one test and puts the old values back afterwards.
class EnvOverride {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  ~EnvOverride() {
    for (const auto& [k, v] : saved_) {
      if (v) ::setenv(k.c_str(), v->c_str(), 1);
      else ::unsetenv(k.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A program of that name in `dir` that writes its arguments, each ending in a NUL byte, to
// `record` (complete or not at all), then runs `body`.
inline void stand_in(const std::filesystem::path& dir, const std::string& name, const std::filesystem::path& record,
                     const std::string& body = "") {
  std::filesystem::create_directories(dir);
  const auto file = dir / name;
  std::ofstream(file) << "#!/bin/sh\n"
                      << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << record.string() << ".part.$$'\n"
                      << "/bin/mv '" << record.string() << ".part.$$' '" << record.string() << "'\n"
                      << body << "\n";
  ::chmod(file.c_str(), 0755);
}

// The recorded arguments, once the stand-in has run (none after `timeout`).
inline std::optional<std::vector<std::string>> recorded(const std::filesystem::path& record,
                                                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(record)) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string all = slurp(record);
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t nul; (nul = all.find('\0', start)) != std::string::npos; start = nul + 1)
    args.push_back(all.substr(start, nul - start));
  return args;
}

// Children of this process, all or only those that ended and were never reaped.
inline int children(bool zombies_only) {
  int zombies = 0;
  const std::string me = std::to_string(::getpid());
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::string stat = slurp(e.path() / "stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    char state = stat[close + 2];
    size_t ppid_start = close + 4, ppid_end = stat.find(' ', ppid_start);
    if (stat.substr(ppid_start, ppid_end - ppid_start) == me && (state == 'Z' || !zombies_only)) ++zombies;
  }
  return zombies;
}
inline int zombie_children() { return children(true); }

// Programs started in the background finish before their test's folders go.
inline void await_children(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (children(false) > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

inline std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir, const std::string& prefix) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
  return out;
}

inline unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

}  // namespace pos::test
