#include "app/dispatcher.hpp"

#include <unordered_map>

#include "app/runtime.hpp"
#include "base/error_codes.hpp"
#include "db/state.hpp"
#include "json/json_out.hpp"

namespace pos {

const CommandEntry* find_command(std::string_view name) {
  static const auto index = [] {
    std::unordered_map<std::string_view, const CommandEntry*> m;
    for (const auto& e : command_table()) m.emplace(e.name, &e);
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

std::string not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

Outcome not_found(std::string_view name) {
  return Outcome{false, not_found_text(name), std::string(error_code::kCommandNotFound)};
}

std::string answer_text(Outcome outcome) {
  if (outcome.ok) {
    // Wrapped in place: the long lists leave room for it, and a copy would hold a catalog
    // answer twice while it is made.
    std::string out = std::move(outcome.text);
    out.reserve(out.size() + 7);
    out.insert(0, "{\"ok\":");
    out.push_back('}');
    return out;
  }
  std::string out = "{\"err\":";
  json::append_string(out, outcome.text);
  if (!outcome.code.empty()) {
    out += ",\"code\":";
    json::append_string(out, outcome.code);
  }
  out.push_back('}');
  return out;
}

Outcome Dispatcher::run_guarded(const CommandEntry& cmd, const nlohmann::json& args, Host* host) {
  CommandContext ctx{db_, host};
  try {
    return cmd.run(ctx, args);
  } catch (const std::exception& e) {
    // A body must never leave a call unanswered.
    return Outcome{false, e.what()};
  }
}

bool Dispatcher::invoke(std::string_view name, nlohmann::json args, Reply reply, Host* host) {
  const CommandEntry* cmd = find_command(name);
  if (!cmd) return false;
  if (cmd->mode == Mode::Direct) {
    reply(run_guarded(*cmd, args, host));
    return true;
  }
  rt_.spawn([this, cmd, args = std::move(args), reply = std::move(reply), host]() mutable {
    reply(run_guarded(*cmd, args, host));
  });
  return true;
}

Outcome Dispatcher::dispatch(std::string_view name, nlohmann::json args, Host* host) {
  // The caller waits for the answer anyway: the command runs on its thread, which spares the
  // wake-up of a worker and of the caller again (a tenth of a millisecond or more a call on a
  // busy machine, as much as a sale's own work).
  const CommandEntry* cmd = find_command(name);
  if (!cmd) return not_found(name);
  return run_guarded(*cmd, args, host);
}

}  // namespace pos
