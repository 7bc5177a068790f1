#pragma once
// A private CUPS scheduler for the printing tests: its own configuration and spool in a
// temporary directory, listening on a loopback port, with printers whose device is a socket
// on this machine, so the bytes that reach a printer can be read back. Point CUPS_SERVER at
// `server()`.
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell_process.hpp"
#include "temp_dir.hpp"

namespace pos::test {

// An AppSocket printer: every connection is one job, read to its end.
class SocketPrinter {
 public:
  SocketPrinter();
  ~SocketPrinter();
  int port() const { return port_; }
  // The next job's bytes, or none when none arrives in time.
  std::optional<std::string> next_job(std::chrono::milliseconds timeout);

 private:
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> jobs_;
  bool stopping_ = false;
};

class CupsScheduler {
 public:
  CupsScheduler();
  ~CupsScheduler();
  // Why the scheduler could not run here; empty when it runs.
  const std::string& failure() const { return failure_; }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  // Adds an enabled queue on a new socket printer, raw unless `driver` gives lpadmin's driver
  // arguments ({"-P", file.ppd} or {"-m", model}); answers lpadmin's complaint or "".
  std::string add_printer(const std::string& name, SocketPrinter& printer, const std::vector<std::string>& driver = {});
  // Runs a CUPS client program against this scheduler; answers its exit status and output.
  std::pair<int, std::string> client(const std::vector<std::string>& argv) const;
  // A printer attribute's value as text ("" when absent), read over IPP.
  std::string printer_attribute(const std::string& printer, const std::string& attribute) const;

 private:
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<ShellProcess> cupsd_;
  std::string failure_;
};

int free_loopback_port();

// A driver file of tests/support/ppd: office-laser (A4 and Letter), a4-only, label-rolls
// (a QL-700's rolls alone, 62x29mm, 50x30mm and 29x90mm with no custom size, under a maker
// that makes lasers too).
std::filesystem::path test_ppd(const std::string& name);

}  // namespace pos::test
