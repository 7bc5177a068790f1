#pragma once
// The core's log lines go to the "app_lib" logger that the host installs. Until a host has
// installed one they go to standard error, never standard output: posctl answers there.
// Every line keeps its shape whatever it carries: the logger's formatter writes the control
// characters of a message (a line break in a reason, a terminal's escape) as visible escapes,
// so no text a cashier or a backend sent can start a line of its own.
#include <spdlog/logger.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pos {

spdlog::logger& app_log();

// The "app_lib" logger over these sinks, at level info, its lines escaped as above and laid
// out by `pattern` (spdlog's default without one); the host installs it. Setting another
// pattern or formatter on it afterwards would drop the escaping.
std::shared_ptr<spdlog::logger> make_app_logger(std::vector<spdlog::sink_ptr> sinks,
                                                std::optional<std::string> pattern = std::nullopt);

// The text with each control character (C0 and DEL) written as \n, \r, \t or \xHH.
std::string escape_controls(std::string_view text);

}  // namespace pos
