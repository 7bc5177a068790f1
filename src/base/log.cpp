#include "base/log.hpp"

#include <memory>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace pos {

spdlog::logger& app_log() {
  if (auto installed = spdlog::get("app_lib")) return *installed;
  static const auto fallback = [] {
    auto l = std::make_shared<spdlog::logger>("app_lib", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    l->set_level(spdlog::level::info);
    return l;
  }();
  return *fallback;
}

}  // namespace pos
