#include "json/records_sales.hpp"

namespace pos {

using json::field;

void write(json::Out& o, const DailySales& r) {
  o.begin_object();
  field(o, "total", r.total);
  field(o, "count", r.count);
  o.key("by_payment_method");
  o.begin_object();
  // Payment method names are stored data, so they are escaped like any text.
  for (const auto& [method, sum] : r.by_payment_method) {
    o.key_text(method);
    o.f64(sum);
  }
  o.end_object();
  o.end_object();
}

}  // namespace pos
