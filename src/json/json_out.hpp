#pragma once
// Compact JSON written straight into one output text. Record writers use it so that long
// lists cross the page boundary without a document tree per row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/fields.hpp"

namespace pos::json {

using Value = nlohmann::json;

// JSON text that is already complete and is copied into the output unchanged.
struct Raw {
  std::string text;
};

// Shortest text that reads back to the same double; whole values keep ".0"; exponent past
// 16 digits before or 5 zeros after the point. Non-finite values have no form here.
void append_double(std::string& out, double v);
std::string format_double(double v);

// A JSON string with only `"`, `\` and control characters escaped; UTF-8 passes unchanged.
void append_string(std::string& out, std::string_view s);

class Out {
 public:
  std::string buf;

  void begin_object() { sep(); buf.push_back('{'); first_ = true; }
  void end_object() { buf.push_back('}'); first_ = false; }
  void begin_array() { sep(); buf.push_back('['); first_ = true; }
  void end_array() { buf.push_back(']'); first_ = false; }
  // Key names are the core's own ASCII identifiers; they need no escaping.
  void key(std::string_view k) {
    if (!first_) buf.push_back(',');
    buf.push_back('"');
    buf.append(k);
    buf.append("\":");
    first_ = true;
  }
  // A key from outside data (a backend object passed on), escaped like any text.
  void key_text(std::string_view k) {
    if (!first_) buf.push_back(',');
    append_string(buf, k);
    buf.push_back(':');
    first_ = true;
  }
  void null() { sep(); buf.append("null"); }
  void boolean(bool v) { sep(); buf.append(v ? "true" : "false"); }
  void i64(int64_t v);
  void u64(uint64_t v);
  void f64(double v);  // null when not finite
  void str(std::string_view v) { sep(); append_string(buf, v); }
  void raw(std::string_view v) { sep(); buf.append(v); }

 private:
  // After an opening bracket or a key the next value needs no comma; after a value it does.
  void sep() {
    if (!first_) buf.push_back(',');
    first_ = false;
  }
  bool first_ = true;
};

// Generic writers; each record adds its own overload of write().
inline void write(Out& o, int64_t v) { o.i64(v); }
inline void write(Out& o, int v) { o.i64(v); }
inline void write(Out& o, uint64_t v) { o.u64(v); }
inline void write(Out& o, double v) { o.f64(v); }
inline void write(Out& o, bool v) { o.boolean(v); }
inline void write(Out& o, std::string_view v) { o.str(v); }
inline void write(Out& o, const std::string& v) { o.str(v); }
inline void write(Out& o, const char* v) { o.str(v); }
inline void write(Out& o, const Raw& v) { o.raw(v.text); }
void write(Out& o, const Value& v);  // objects come out with keys in byte order

template <class T>
void write(Out& o, const std::optional<T>& v) {
  if (v) write(o, *v);
  else o.null();
}

template <class T>
void write(Out& o, const std::vector<T>& v) {
  o.begin_array();
  for (const auto& e : v) write(o, e);
  o.end_array();
}

template <class T>
void field(Out& o, std::string_view k, const T& v) {
  o.key(k);
  write(o, v);
}

template <class T>
constexpr bool holds_none(const T&) { return false; }
template <class T>
constexpr bool holds_none(const std::optional<T>& v) { return !v; }

// A record that lists its fields (base/fields.hpp): an object of them in the list's order.
template <HasFields R>
void write(Out& o, const R& r) {
  o.begin_object();
  for_each_field<R>([&](const auto& f) {
    if (!(f.omit_absent && holds_none(r.*f.member))) field(o, f.key, r.*f.member);
  });
  o.end_object();
}

template <class T>
std::string to_text(const T& v) {
  Out o;
  write(o, v);
  return std::move(o.buf);
}

}  // namespace pos::json
