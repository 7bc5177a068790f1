/*
 * Turns numbers, text and parsed JSON values into compact JSON appended to an output string. The
 * Out methods here let sep() write the comma owed after an earlier value and then append their
 * text, while write() for a Value walks the tree and drives those methods by recursion. Doubles go
 * through append_double, which needs a finite number, so Out::f64 writes null for the others
 * before reaching it.
 */
#include "json/json_out.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace pos::json {

void append_double(std::string& out, double v) {
  // Negative zero also equals 0, so the sign bit decides whether the minus is kept.
  if (v == 0) {
    out.append(std::signbit(v) ? "-0.0" : "0.0");
    return;
  }
  // Shortest round-trip digits in scientific form: d[.ddd]e[+-]x
  char sci[40];
  // A double needs at most 17 significant digits to read back, so the longest text, such as
  // -1.2345678901234567e-308 with 24 characters, fits `sci`, and its bare digits fit `digits`.
  auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
  std::string_view s(sci, static_cast<size_t>(res.ptr - sci));
  bool neg = false;
  if (!s.empty() && s[0] == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  size_t e_pos = s.find('e');
  std::string_view mant = s.substr(0, e_pos);
  int exp10 = 0;
  // from_chars takes a minus but no plus, so the plus of "e+03" is stepped over.
  std::from_chars(s.data() + e_pos + 1 + (s[e_pos + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
  char digits[24];
  size_t n = 0;
  for (char c : mant)
    if (c != '.') digits[n++] = c;
  // value = 0.d1d2...dn * 10^kk
  int kk = exp10 + 1;
  int len = static_cast<int>(n);
  if (neg) out.push_back('-');
  // 1500 has digits 15 and kk 4, so two zeros and ".0" follow: 1500.0. 1e16 has kk 17 and takes
  // the exponent form.
  if (kk >= len && kk <= 16) {
    out.append(digits, n);
    out.append(static_cast<size_t>(kk - len), '0');
    out.append(".0");
  } else if (kk > 0 && kk <= 16) {
    // 1234.5 has kk 4, so the point goes after the fourth digit.
    out.append(digits, static_cast<size_t>(kk));
    out.push_back('.');
    out.append(digits + kk, n - static_cast<size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // 0.00012 has digits 12 and kk -3, hence three zeros after the point.
    out.append("0.");
    out.append(static_cast<size_t>(-kk), '0');
    out.append(digits, n);
  } else {
    // One digit stands before the point, so the exponent is kk - 1; a lone digit gets no point, as
    // in 1e-6.
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits + 1, n - 1);
    }
    out.push_back('e');
    char eb[8];
    auto er = std::to_chars(eb, eb + sizeof eb, kk - 1);
    out.append(eb, static_cast<size_t>(er.ptr - eb));
  }
}

std::string format_double(double v) {
  std::string s;
  append_double(s, v);
  return s;
}

void append_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped as
    // control characters.
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Unescaped bytes are copied in runs: the run before this character goes out now and the next
    // starts after it.
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        out.append("\\u00");
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xf]);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

void Out::i64(int64_t v) {
  sep();
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, v);
  buf.append(b, static_cast<size_t>(r.ptr - b));
}

void Out::u64(uint64_t v) {
  sep();
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, v);
  buf.append(b, static_cast<size_t>(r.ptr - b));
}

void Out::f64(double v) {
  // Tested before sep(), because null() calls sep() itself and a second call would write a second
  // comma.
  if (!std::isfinite(v)) {
    null();
    return;
  }
  sep();
  append_double(buf, v);
}

void write(Out& o, const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded: o.null(); break;
    case Value::value_t::boolean: o.boolean(v.get<bool>()); break;
    case Value::value_t::number_integer: o.i64(v.get<int64_t>()); break;
    case Value::value_t::number_unsigned: o.u64(v.get<uint64_t>()); break;
    case Value::value_t::number_float: o.f64(v.get<double>()); break;
    case Value::value_t::string: o.str(v.get_ref<const std::string&>()); break;
    case Value::value_t::binary: o.null(); break;
    case Value::value_t::array:
      o.begin_array();
      for (const auto& e : v) write(o, e);
      o.end_array();
      break;
    case Value::value_t::object:
      o.begin_object();
      for (auto it = v.begin(); it != v.end(); ++it) {
        // These keys come from data, so they take the escaping form rather than key().
        o.key_text(it.key());
        write(o, it.value());
      }
      o.end_object();
      break;
  }
}

}  // namespace pos::json
