// posctl: works with a till's database without the window. Runs the same setup step as the
// till, then answers one JSON request per line of standard input, in order:
//   {"cmd": NAME, "args": {...}}   ->   {"ok": VALUE} | {"err": TEXT[, "code": CODE]}
#include <cstdio>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "json/nesting.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"

int main() {
  auto core = pos::Core::start();
  if (!core) {
    std::fprintf(stderr, "%s\n", core.error().c_str());
    return 1;
  }
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    pos::Outcome out;
    // Checked before anything is parsed, as the till's own hosts do.
    const bool deep = !pos::json::nesting_within(line);
    auto req = deep ? nlohmann::json() : nlohmann::json::parse(line, nullptr, false);
    if (deep) {
      out = {false, pos::json::kTooDeepText};
    } else if (req.is_discarded() || !req.is_object()) {
      out = {false, "invalid request: expected one JSON object per line"};
    } else if (!req.contains("cmd") || !req["cmd"].is_string()) {
      out = {false, "invalid request: \"cmd\" must be a command name"};
    } else {
      nlohmann::json args = req.value("args", nlohmann::json::object());
      if (args.is_null()) args = nlohmann::json::object();
      out = (*core)->dispatcher().dispatch(req["cmd"].get<std::string>(), std::move(args));
    }
    std::string reply = pos::answer_text(std::move(out));
    reply.push_back('\n');
    std::fwrite(reply.data(), 1, reply.size(), stdout);
    std::fflush(stdout);
  }
  return 0;
}
