#include "catalog/rows.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace pos::catalog {

using db::Stmt;

namespace {

// Whether none of eight bytes is a control character, '"', '\\' or a byte of 0x80 or more.
// (Borrows may flag a byte that needs nothing, never miss one that does.)
bool plain_word(uint64_t w) {
  constexpr uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
  auto zero_byte = [](uint64_t x) { return (x - ones) & ~x & high; };
  return ((w & high) | ((w - ones * 0x20) & ~w & high) | zero_byte(w ^ (ones * 0x22)) | zero_byte(w ^ (ones * 0x5c))) == 0;
}

// What a text holds beyond bytes copied as they stand: bytes of 0x80 or more (`wide`, to be
// checked as UTF-8), and what a JSON string escapes (`plain` false).
void scan(std::string_view s, bool& wide, bool& plain) {
  wide = false;
  plain = true;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size();) {
    if (i + 8 <= s.size()) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (plain_word(w)) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = p[i++];
    if (c >= 0x80) wide = true;
    else if (c < 0x20 || c == '"' || c == '\\') plain = false;
  }
}

template <class R>
Error failure(R&& r) {
  return std::move(r).take_error();
}

}  // namespace

void append_i64(std::string& out, int64_t v) {
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, v);
  out.append(b, static_cast<size_t>(r.ptr - b));
}

bool json_plain(std::string_view s) {
  bool wide = false, plain = true;
  scan(s, wide, plain);
  return plain;
}

// The connection is used by one thread at a time, so the column's value is read directly: one
// call into SQLite for the column, not one for each of its type, bytes and length.
Result<void> put_text(const Stmt& st, int col, std::string& out) {
  sqlite3_value* value = sqlite3_column_value(st.raw(), col);
  if (sqlite3_value_type(value) != SQLITE_TEXT) return failure(st.text_view(col));
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
  const std::string_view v(p ? p : "", p ? static_cast<size_t>(sqlite3_value_bytes(value)) : 0);
  bool wide = false, plain = true;
  scan(v, wide, plain);
  // The strict read words a fault.
  if (wide && !db::utf8_fault(v).empty()) return failure(st.text_view(col));
  if (!plain) {
    json::append_string(out, v);
    return {};
  }
  out.push_back('"');
  out.append(v);
  out.push_back('"');
  return {};
}

Result<void> put_i64(const Stmt& st, int col, std::string& out) {
  sqlite3_value* value = sqlite3_column_value(st.raw(), col);
  if (sqlite3_value_type(value) != SQLITE_INTEGER) return failure(st.i64(col));
  append_i64(out, sqlite3_value_int64(value));
  return {};
}

Result<void> put_f64(const Stmt& st, int col, std::string& out) {
  sqlite3_value* value = sqlite3_column_value(st.raw(), col);
  const int type = sqlite3_value_type(value);
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return failure(st.f64(col));
  // An INTEGER is widened, as the strict read widens it.
  const double v = type == SQLITE_FLOAT ? sqlite3_value_double(value) : static_cast<double>(sqlite3_value_int64(value));
  if (std::isfinite(v)) json::append_double(out, v);
  else out.append("null");
  return {};
}

Result<void> put_bool(const Stmt& st, int col, std::string& out) {
  sqlite3_value* value = sqlite3_column_value(st.raw(), col);
  if (sqlite3_value_type(value) != SQLITE_INTEGER) return failure(st.boolean(col));
  out.append(sqlite3_value_int64(value) != 0 ? "true" : "false");
  return {};
}

Result<void> put_opt_i64(const Stmt& st, int col, std::string& out) {
  if (sqlite3_value_type(sqlite3_column_value(st.raw(), col)) == SQLITE_NULL) {
    out.append("null");
    return {};
  }
  return put_i64(st, col, out);
}

namespace {

using Put = Result<void> (*)(const Stmt&, int, std::string&);

template <class>
inline constexpr bool kNoPut = false;

// The put that writes a member of this type as write() does.
template <class T>
constexpr Put put_of() {
  if constexpr (std::is_same_v<T, int64_t>) return put_i64;
  else if constexpr (std::is_same_v<T, double>) return put_f64;
  else if constexpr (std::is_same_v<T, bool>) return put_bool;
  else if constexpr (std::is_same_v<T, std::string>) return put_text;
  else if constexpr (std::is_same_v<T, std::optional<int64_t>>) return put_opt_i64;
  else static_assert(kNoPut<T>, "no put for this member type");
}

// A record's object as columns 0, 1, ... write it, from the record's field list: each key
// with what precedes it, and the put of its member's type.
template <class R>
struct ObjectLayout {
  static constexpr size_t kCount = kFieldCount<R>;
  std::array<std::string, kCount> keys;
  std::array<Put, kCount> puts{};

  ObjectLayout() {
    size_t i = 0;
    for_each_field<R>([&](const auto& f) {
      keys[i] = (i == 0 ? "{\"" : ",\"") + std::string(f.key) + "\":";
      puts[i] = put_of<std::remove_cvref_t<decltype(std::declval<R&>().*(f.member))>>();
      ++i;
    });
  }

  Result<void> put(const Stmt& st, std::string& o) const {
    for (size_t col = 0; col < kCount; ++col) {
      o.append(keys[col]);
      POS_TRY(puts[col](st, static_cast<int>(col), o));
    }
    o.push_back('}');
    return {};
  }
};

const ObjectLayout<Product> kProductLayout;
const ObjectLayout<InventoryItem> kInventoryLayout;

}  // namespace

Result<void> put_product(const Stmt& st, std::string& o) { return kProductLayout.put(st, o); }

Result<void> put_inventory_item(const Stmt& st, std::string& o) { return kInventoryLayout.put(st, o); }

}  // namespace pos::catalog
