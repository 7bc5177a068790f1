/*
 * Builds the "app_lib" logger and escapes control characters in its messages. Each line passes
 * through EscapingFormatter, which rewrites only the payload and leaves the layout to an inner
 * spdlog pattern formatter. Callers reach the logger through app_log, which falls back to standard
 * error while none is registered.
 */
#include "base/log.hpp"

#include <optional>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace pos {

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The message part of a line escaped, the rest as the usual pattern writes it.
class EscapingFormatter final : public spdlog::formatter {
 public:
  explicit EscapingFormatter(std::optional<std::string> pattern)
      : pattern_(std::move(pattern)),
        inner_(pattern_ ? std::make_unique<spdlog::pattern_formatter>(*pattern_)
                        : std::make_unique<spdlog::pattern_formatter>()) {}

  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    const std::string_view text(msg.payload.data(), msg.payload.size());
    bool clean = true;
    for (char c : text) clean = clean && !is_control(static_cast<unsigned char>(c));
    // An ordinary message is formatted directly, without building a second string.
    if (clean) return inner_->format(msg, dest);
    const std::string escaped = escape_controls(text);
    spdlog::details::log_msg copy = msg;
    // The payload is only a view, so `escaped` must live until the inner formatter has returned;
    // level, time and logger name stay those of the original.
    copy.payload = spdlog::string_view_t(escaped.data(), escaped.size());
    inner_->format(copy, dest);
  }

  // spdlog clones a formatter to give each sink its own. The inner one is held by unique_ptr and
  // cannot be copied, so the clone is rebuilt from the kept pattern.
  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<EscapingFormatter>(pattern_); }

 private:
  std::optional<std::string> pattern_;
  std::unique_ptr<spdlog::formatter> inner_;
};

}  // namespace

std::string escape_controls(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 8);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!is_control(c)) {
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      // Always two digits, high half first: an escape character (0x1b) is written as \x1b.
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

std::shared_ptr<spdlog::logger> make_app_logger(std::vector<spdlog::sink_ptr> sinks,
                                                std::optional<std::string> pattern) {
  auto l = std::make_shared<spdlog::logger>("app_lib", sinks.begin(), sinks.end());
  l->set_formatter(std::make_unique<EscapingFormatter>(std::move(pattern)));
  l->set_level(spdlog::level::info);
  return l;
}

spdlog::logger& app_log() {
  // Looked up on every call, so a logger registered later takes over from the fallback. The
  // reference outlives the local shared_ptr only while the registry or another owner holds the
  // logger.
  if (auto installed = spdlog::get("app_lib")) return *installed;
  static const auto fallback = make_app_logger({std::make_shared<spdlog::sinks::stderr_sink_mt>()});
  return *fallback;
}

}  // namespace pos
