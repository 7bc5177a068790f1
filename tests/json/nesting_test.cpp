/*
 * Checks the nesting limit for JSON texts, which counts open arrays and objects together and
 * ignores brackets inside strings. A table sets texts against limits at and just past their depth,
 * including texts that are not valid JSON. The last test compares the default limit with what the
 * real parser accepts.
 */
#include "json/nesting.hpp"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pos::json {
namespace {

std::string nested(std::size_t levels, const std::string& inner = "") {
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

TEST(Nesting, CountsArraysAndObjectsOutsideStrings) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
    bool within;
  };
  // In "]]]][[[" a count that ran below zero would go to -4 and end at -1, passing limit 2; held
  // at zero, it reaches 3 and fails.
  const Case cases[] = {
      {"flat object", R"({"cmd":"get_setting","args":{"key":"tax_rate"}})", 2, true},
      {"one level over", R"({"cmd":"x","args":{"a":[1]}})", 2, false},
      {"exactly at the bound", nested(kMaxNesting), kMaxNesting, true},
      {"one over the bound", nested(kMaxNesting + 1), kMaxNesting, false},
      {"objects and arrays mixed", R"({"a":[{"b":[{}]}]})", 5, true},
      {"mixed, one over", R"({"a":[{"b":[{"c":[]}]}]})", 5, false},
      {"siblings do not add up", R"([[[]],[[]],[[]]])", 3, true},
      {"brackets inside a string", R"({"a":"[[[[{{{{"})", 1, true},
      {"closers inside a string do not lower the count", R"([["]]]]",[]])", 3, true},
      {"closers inside a string, one over", R"([["]]]]",[]])", 2, false},
      {"escaped quote keeps the string open", R"({"a":"\"[[[["})", 1, true},
      {"escaped backslash closes the string", R"({"a":"\\","b":[[[]]]})", 3, false},
      {"unicode escape", R"({"a":"\u005b\u007b[{"})", 1, true},
      {"text after an unclosed string", R"(["[[[[)", 1, true},
      {"stray closers never go below zero", R"(]]]][[[)", 2, false},
      {"empty text", "", 0, true},
  };
  for (const auto& c : cases) EXPECT_EQ(nesting_within(c.text, c.limit), c.within) << c.name;
}

TEST(Nesting, ADeepPayloadIsRefusedAndWhatPassesParsesWhole) {
  const std::string payload = R"({"cmd":"create_repair","args":{"payload":)" + nested(70000) + "}}";
  EXPECT_FALSE(nesting_within(payload));
  // The request object takes one of the levels.
  const std::string deepest = R"({"cmd":"x","args":)" + nested(kMaxNesting - 1, "1") + "}";
  ASSERT_TRUE(nesting_within(deepest));
  // With exceptions turned off, a failed parse comes back as a discarded value, so that is what is
  // tested.
  EXPECT_FALSE(nlohmann::json::parse(deepest, nullptr, false).is_discarded());
}

}  // namespace
}  // namespace pos::json
