#pragma once
// The core's one command boundary: a name, one JSON object of named arguments, and one
// answer, either a JSON text or an error text with its code, if any.
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/context.hpp"

namespace pos {

class DbState;
class Runtime;

enum class Mode { Task, Direct };

struct CommandEntry {
  std::string_view name;
  Mode mode;
  Outcome (*run)(CommandContext&, const nlohmann::json& args);
};

// The fixed command table, in declaration order.
std::span<const CommandEntry> command_table();
const CommandEntry* find_command(std::string_view name);

std::string not_found_text(std::string_view name);
// The refusal of a name that is no command.
Outcome not_found(std::string_view name);

// An answer's one written form, the same over every host:
//   {"ok": VALUE} | {"err": TEXT} | {"err": TEXT, "code": CODE}
// The code is left out when the error has none. Consumes the outcome: a catalog answer runs
// to megabytes, and each copy of it stays in the allocator of the thread that made it.
std::string answer_text(Outcome outcome);

class Dispatcher {
 public:
  Dispatcher(DbState& db, Runtime& rt) : db_(db), rt_(rt) {}

  // false: the name is not a command (the host answers not_found). Otherwise the call
  // is taken over and `reply` is called exactly once: before returning for direct commands,
  // later from a worker thread for task commands.
  bool invoke(std::string_view name, nlohmann::json args, Reply reply, Host* host = nullptr);

  // Blocking form for hosts that answer one request at a time (posctl): the command runs on
  // the calling thread.
  Outcome dispatch(std::string_view name, nlohmann::json args, Host* host = nullptr);

 private:
  Outcome run_guarded(const CommandEntry& cmd, const nlohmann::json& args, Host* host);
  DbState& db_;
  Runtime& rt_;
};

}  // namespace pos
