#pragma once
// The stand-in services read a request's optional text members leniently, as a real backend
// does: a missing member, or one of another kind, reads as "".
#include <nlohmann/json.hpp>

#include <string>

namespace pos::test {

inline std::string text_of(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The same, with a number shown as written: documents print what they were sent.
inline std::string text_or_number_of(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it != j.end() && it->is_number()) return it->dump();
  return text_of(j, key);
}

}  // namespace pos::test
