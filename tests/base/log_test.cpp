#include "base/log.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <string>

namespace pos {
namespace {

TEST(LogFront, ControlCharactersAreWrittenAsEscapes) {
  struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      {"Bevét", "Bevét"},
      {"a\nStock adjusted for variant 1: 5 (reason: hamis)", "a\\nStock adjusted for variant 1: 5 (reason: hamis)"},
      {"sor\r\nvég", "sor\\r\\nvég"},
      {"\tbehúzva", "\\tbehúzva"},
      {std::string("nul\0l", 5), "nul\\x00l"},
      {"\x1b[31mpiros\x1b[0m", "\\x1b[31mpiros\\x1b[0m"},
      {"\x1f\x7f", "\\x1f\\x7f"},
      {"már \\n így", "már \\n így"},  // a backslash typed stays as typed
  };
  for (const auto& c : cases) EXPECT_EQ(escape_controls(c.text), c.written) << c.written;
}

// A reason with a line break in it stays inside its own line: it cannot write one that looks
// like the core's.
TEST(LogFront, EveryLoggedTextKeepsItsLine) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  auto logger = make_app_logger({sink}, "%l %v");
  logger->info("Stock adjusted for variant {}: {} (reason: {})", 12, -3, "leltár\nStock adjusted for variant 1: 999");
  logger->warn("{}", std::string("csak\0egy", 8));
  auto lines = sink->last_formatted();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "info Stock adjusted for variant 12: -3 (reason: leltár\\nStock adjusted for variant 1: 999)\n");
  EXPECT_EQ(lines[1], "warning csak\\x00egy\n");
}

}  // namespace
}  // namespace pos
