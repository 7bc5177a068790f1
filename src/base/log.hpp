#pragma once
// The core's log lines go to the "app_lib" logger that the host installs. Until a host has
// installed one they go to standard error, never standard output: posctl answers there.
#include <spdlog/logger.h>

namespace pos {

spdlog::logger& app_log();

}  // namespace pos
