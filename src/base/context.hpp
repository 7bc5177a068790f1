#pragma once
// What every command body sees of its call: the database state and the calling host, and
// what a command answers. The dispatcher above builds these; the areas only use them.
#include <functional>
#include <string>

namespace pos {

class DbState;

// What a command answers: the JSON text of its value, or its one error text.
struct Outcome {
  bool ok = false;
  std::string text;
};

using Reply = std::function<void(Outcome)>;

// Services of the host that direct commands may need (the calling window, print hooks).
// Hosts without a window pass none.
class Host {
 public:
  virtual ~Host() = default;
};

struct CommandContext {
  DbState& db;
  Host* host = nullptr;
};

}  // namespace pos
