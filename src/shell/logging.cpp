/*
 * Builds a logger over a console sink and a file sink and installs it as spdlog's default last,
 * once the directory and file are there; an exception before that comes back as an error.
 */
#include "shell/logging.hpp"

#include <filesystem>
#include <memory>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "app/paths.hpp"
#include "base/log.hpp"

namespace pos::shell {

Result<void> init_logging(bool console_is_stderr) {
  POS_TRY_ASSIGN(auto dir, app_log_dir());
  try {
    std::filesystem::create_directories(dir);
    std::vector<spdlog::sink_ptr> sinks;
    if (console_is_stderr) sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    else sinks.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>());
    // Opened without the truncate flag, so it appends and the lines of earlier starts stay.
    sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>((dir / "dorvo-pos.log").string()));
    auto logger = make_app_logger(std::move(sinks));
    // Few lines, and each may be the last before the process ends without unwinding.
    logger->flush_on(spdlog::level::info);
    spdlog::set_default_logger(logger);
  } catch (const std::exception& e) {
    return err(e.what());
  }
  return {};
}

}  // namespace pos::shell
