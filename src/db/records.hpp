#pragma once
// Result records the core sends to the pages, each with its JSON writer in declared key order.
#include <string>

#include "db/json_out.hpp"

namespace pos {

struct Setting {
  std::string key;
  std::string value;
};

void write(json::Out& o, const Setting& s);

}  // namespace pos
