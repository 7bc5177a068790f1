#pragma once
// What every command body sees of its call: the database state and the calling host, and
// what a command answers. The dispatcher above builds these; the areas only use them.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace pos {

class DbState;

// What a command answers: the JSON text of its value, or its one error text and the error's
// code (empty when it has none).
struct Outcome {
  Outcome() = default;
  Outcome(bool ok_, std::string text_, std::string code_ = {})
      : ok(ok_), text(std::move(text_)), code(std::move(code_)) {}

  bool ok = false;
  std::string text;
  std::string code;
};

using Reply = std::function<void(Outcome)>;

// A command argument given as a list of byte values 0 … 255.
struct Bytes {
  std::vector<uint8_t> data;
};

// Services of the host that direct commands may need (the calling window, print hooks).
// Hosts without a window pass none. Both run on the window's thread and return once the
// request is handed over, without waiting for a print dialog.
class Host {
 public:
  virtual ~Host() = default;
  // The calling web view's own print flow, dialog included.
  virtual Result<void> print_view() = 0;
  // The one undecorated "label-print" window of the given inner size, showing `url`; refused
  // while one is open.
  virtual Result<void> open_label_window(const std::string& url, uint32_t width_px,
                                         uint32_t height_px) = 0;
};

struct CommandContext {
  DbState& db;
  Host* host = nullptr;
};

}  // namespace pos
