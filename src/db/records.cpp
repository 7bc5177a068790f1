/*
 * Writes a setting as one complete JSON object into the caller's output.
 */
#include "db/records.hpp"

namespace pos {

void write(json::Out& o, const Setting& s) {
  o.begin_object();
  json::field(o, "key", s.key);
  json::field(o, "value", s.value);
  o.end_object();
}

}  // namespace pos
