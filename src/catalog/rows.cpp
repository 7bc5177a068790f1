#include "catalog/rows.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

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

struct Field {
  std::string_view key;  // with what precedes it
  Put put;
};

// Columns 0, 1, ... as the fields of one object.
template <size_t N>
Result<void> put_object(const Stmt& st, const Field (&fields)[N], std::string& o) {
  for (size_t col = 0; col < N; ++col) {
    o.append(fields[col].key);
    POS_TRY(fields[col].put(st, static_cast<int>(col), o));
  }
  o.push_back('}');
  return {};
}

const Field kProductFields[] = {
    {kProductKeys[0], put_i64},  {kProductKeys[1], put_text}, {kProductKeys[2], put_text},
    {kProductKeys[3], put_text}, {kProductKeys[4], put_text}, {kProductKeys[5], put_f64},
    {kProductKeys[6], put_i64},  {kProductKeys[7], put_text}, {kProductKeys[8], put_bool},
    {kProductKeys[9], put_text}, {kProductKeys[10], put_text}};

const Field kInventoryFields[] = {
    {"{\"product_id\":", put_i64}, {",\"product_pid\":", put_text}, {",\"product_name\":", put_text},
    {",\"sku\":", put_text},       {",\"price\":", put_f64},        {",\"category_id\":", put_i64},
    {",\"quantity\":", put_i64},   {",\"variant_id\":", put_opt_i64}};

}  // namespace

Result<void> put_product(const Stmt& st, std::string& o) { return put_object(st, kProductFields, o); }

Result<void> put_inventory_item(const Stmt& st, std::string& o) { return put_object(st, kInventoryFields, o); }

}  // namespace pos::catalog
