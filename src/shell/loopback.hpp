#pragma once
// The loopback host: the pages and their command channel over HTTP on 127.0.0.1, for
// machines without a display. Every command must carry the token of this start; the pages
// are served without it. A browser may keep only the build's content-named files under
// _app/immutable/, so a new build is never shown with an old page.
#include <memory>
#include <string>

#include "base/result.hpp"
#include "shell/channel.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
}

namespace pos::shell {

// 32 bytes from the operating system's random source, as hex.
std::string random_token();

// Puts the script tag of the shell object first into the page's <head>.
std::string with_shell_script_tag(std::string_view html);

class LoopbackHost {
 public:
  LoopbackHost(CommandChannel& channel, std::string token);
  ~LoopbackHost();

  // 127.0.0.1 only; port 0 takes a free one. Answers the bound port.
  Result<int> bind(int port);
  // The address to open, token included; never logged.
  std::string address() const;
  void serve();  // until stop()
  void stop();
  bool running() const;

 private:
  void routes();
  // Answers a request this host takes no part of (another site, no token, too large) and
  // says so; the handlers see only the rest.
  bool refused(const httplib::Request& req, httplib::Response& res) const;
  void answer_command(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read);
  bool allowed(const std::string& host, const std::string& origin) const;
  bool token_matches(std::string_view presented) const;

  CommandChannel& channel_;
  std::string token_;
  int port_ = 0;
  std::unique_ptr<httplib::Server> server_;
};

// The whole `--serve` mode of the program; answers the exit status.
int run_loopback(int port);

}  // namespace pos::shell
