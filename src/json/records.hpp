#pragma once
// Result records the core sends to the pages, each with its JSON writer in declared key order.
// Including this header brings every record.
#include <cstdint>
#include <string>

#include "json/json_out.hpp"
#include "json/records_catalog.hpp"
#include "json/records_customers.hpp"
#include "json/records_sales.hpp"

namespace pos {

struct Setting {
  std::string key;
  std::string value;
};

struct SystemPrinter {
  std::string name;
  bool is_default = false;
  std::string status;
};

struct CatalogPullResult {
  uint64_t categories = 0;
  uint64_t products = 0;
  uint64_t customers = 0;
};

void write(json::Out& o, const Setting& s);
void write(json::Out& o, const SystemPrinter& r);
void write(json::Out& o, const CatalogPullResult& r);

}  // namespace pos
