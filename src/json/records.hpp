#pragma once
// Result records the core sends to the pages, each with its JSON writer in declared key order.
// Including this header brings every record.
#include <cstdint>
#include <string>
#include <tuple>

#include "json/json_out.hpp"
#include "json/records_catalog.hpp"
#include "json/records_customers.hpp"
#include "json/records_sales.hpp"

namespace pos {

struct Setting {
  std::string key;
  std::string value;

  static constexpr auto fields() { return std::tuple{Field{"key", &Setting::key}, Field{"value", &Setting::value}}; }
};

struct SystemPrinter {
  std::string name;
  bool is_default = false;
  std::string status;
  // Its model or its paper list says it prints labels (its name alone does not).
  bool is_label_printer = false;

  static constexpr auto fields() {
    using P = SystemPrinter;
    return std::tuple{Field{"name", &P::name}, Field{"is_default", &P::is_default}, Field{"status", &P::status},
                      Field{"is_label_printer", &P::is_label_printer}};
  }
};

struct CatalogPullResult {
  uint64_t categories = 0;
  uint64_t products = 0;
  uint64_t customers = 0;

  static constexpr auto fields() {
    using C = CatalogPullResult;
    return std::tuple{Field{"categories", &C::categories}, Field{"products", &C::products},
                      Field{"customers", &C::customers}};
  }
};

}  // namespace pos
