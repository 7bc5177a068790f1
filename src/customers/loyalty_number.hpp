#pragma once
#include <sqlite3.h>

#include <string>

#include "base/result.hpp"

namespace pos::customers {

// Eight digits that no customer's loyalty number holds yet.
Result<std::string> generate_loyalty_number(sqlite3* db);

}  // namespace pos::customers
