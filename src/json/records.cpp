/*
 * Turns small result records into JSON objects on the caller's json::Out, keys in a fixed order;
 * the keys are literals here, separate from those in the records' fields() lists.
 */
#include "json/records.hpp"

namespace pos {

using json::field;

void write(json::Out& o, const Setting& s) {
  o.begin_object();
  field(o, "key", s.key);
  field(o, "value", s.value);
  o.end_object();
}

void write(json::Out& o, const SystemPrinter& r) {
  o.begin_object();
  field(o, "name", r.name);
  field(o, "is_default", r.is_default);
  field(o, "status", r.status);
  o.end_object();
}

void write(json::Out& o, const CatalogPullResult& r) {
  o.begin_object();
  field(o, "categories", r.categories);
  field(o, "products", r.products);
  field(o, "customers", r.customers);
  o.end_object();
}

}  // namespace pos
