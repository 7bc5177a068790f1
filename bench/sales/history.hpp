#pragma once
// A till with a shop's history behind it, as the data really grows: sales in time order, five
// lines and five stock movements each, one closed shift per 200 sales, some customers, returns
// and drawer movements; then an open shift of 200 sales. Built once per size per process.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "support.hpp"

namespace pos::bench {

using Till = ::bench::Till;

// Five products with one variant each (ids 1..5, variants 10..50), stock to spare; their
// texts are filled as the catalog pull fills them, since rows are read strictly.
void seed_catalog(Till& till);

struct History {
  int64_t orders = 0;           // sales before the open shift
  std::string open_shift_pid;   // the open shift: 200 sales, 2 returns, 2 drawer movements
  std::string day;              // a day of the history, as get_daily_sales takes it
  std::string order_number;     // a stored sale in the middle of the history
};

// The arguments of create_order for the benchmarks' sale: five lines of those products, two of
// them without a variant (the product's first one is taken).
nlohmann::json five_line_sale();

// Fills the till with `orders` sales of history and the open shift.
History seed_history(Till& till, int64_t orders);

// One till per size, built at first use and kept for the process.
struct SizedTill {
  Till till;
  History history;
};
SizedTill& till_with_history(int64_t orders);

}  // namespace pos::bench
