#pragma once
// posctl on one data folder as a process of its own, a second writer on the till's pos.db as
// a script beside the till is: command lines written to its input, its answers read back.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell_process.hpp"

namespace pos::test {

class PosctlProcess {
 public:
  // The data folder is the one under `xdg_data_home`; its standard error goes to `stderr_file`.
  PosctlProcess(const std::filesystem::path& xdg_data_home, const std::filesystem::path& stderr_file)
      : proc_(POSCTL_PATH, {}, {{"XDG_DATA_HOME", xdg_data_home.string()}}, stderr_file, true) {}

  void send(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object()) {
    ASSERT_TRUE(proc_.write_input(nlohmann::json{{"cmd", cmd}, {"args", args}}.dump() + "\n"));
  }
  // The next answer, or null when none comes in time.
  nlohmann::json answer(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto line = proc_.read_line(limit);
    return line ? nlohmann::json::parse(*line) : nlohmann::json();
  }
  // As the kernel ends it on kill -9: nothing of its own runs after.
  void kill_hard() {
    ::kill(proc_.pid(), SIGKILL);
    ASSERT_TRUE(proc_.wait_exit(std::chrono::seconds(10)).has_value());
  }

 private:
  ShellProcess proc_;
};

}  // namespace pos::test
