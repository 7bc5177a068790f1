#include "catalog/rows.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace pos::catalog {

using db::Stmt;

size_t utf8_sequence(const unsigned char* p, size_t n) {
  const unsigned char c = p[0];
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xbf;
  if (c >= 0xc2 && c <= 0xdf) {
    len = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    len = 3;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    len = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  if (len > n || p[1] < lo || p[1] > hi) return 0;
  for (size_t k = 2; k < len; ++k) {
    if (p[k] < 0x80 || p[k] > 0xbf) return 0;
  }
  return len;
}

bool plain_text(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size();) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const size_t len = utf8_sequence(p + i, s.size() - i);
    if (len == 0) return false;
    if (len == 3 && p[i] == 0xef && p[i + 1] == 0xbf && p[i + 2] >= 0xbe) return false;
    i += len;
  }
  return true;
}

namespace {

// Whether none of eight bytes is a control character, '"', '\\' or a byte of 0x80 or more.
// (Borrows may flag a byte that needs nothing, never miss one that does.)
bool plain_word(uint64_t w) {
  constexpr uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
  auto zero_byte = [](uint64_t x) { return (x - ones) & ~x & high; };
  return ((w & high) | ((w - ones * 0x20) & ~w & high) | zero_byte(w ^ (ones * 0x22)) | zero_byte(w ^ (ones * 0x5c))) == 0;
}

// Whether the text is valid UTF-8; `plain` is set when it holds nothing that JSON escapes.
bool scan_text(const unsigned char* p, size_t n, bool& plain) {
  plain = true;
  size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (plain_word(w)) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = p[i];
    if (c >= 0x80) {
      const size_t len = utf8_sequence(p + i, n - i);
      if (len == 0) return false;
      i += len;
      continue;
    }
    if (c < 0x20 || c == '"' || c == '\\') plain = false;
    ++i;
  }
  return true;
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
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == '"' || c == '\\') return false;
  }
  return true;
}

Result<void> put_text(const Stmt& st, int col, std::string& out) {
  sqlite3_stmt* raw = st.raw();
  if (sqlite3_column_type(raw, col) != SQLITE_TEXT) return failure(st.text_view(col));
  const auto* p = sqlite3_column_text(raw, col);
  const auto n = static_cast<size_t>(sqlite3_column_bytes(raw, col));
  const std::string_view v(p ? reinterpret_cast<const char*>(p) : "", p ? n : 0);
  bool plain = true;
  if (!scan_text(reinterpret_cast<const unsigned char*>(v.data()), v.size(), plain)) {
    // The strict read words the fault.
    auto checked = st.text_view(col);
    if (!checked) return failure(std::move(checked));
    plain = false;
  }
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
  if (sqlite3_column_type(st.raw(), col) != SQLITE_INTEGER) return failure(st.i64(col));
  append_i64(out, sqlite3_column_int64(st.raw(), col));
  return {};
}

Result<void> put_f64(const Stmt& st, int col, std::string& out) {
  const int type = sqlite3_column_type(st.raw(), col);
  double v = 0;
  if (type == SQLITE_FLOAT) v = sqlite3_column_double(st.raw(), col);
  else if (type == SQLITE_INTEGER) v = static_cast<double>(sqlite3_column_int64(st.raw(), col));
  else return failure(st.f64(col));
  if (std::isfinite(v)) json::append_double(out, v);
  else out.append("null");
  return {};
}

Result<void> put_bool(const Stmt& st, int col, std::string& out) {
  if (sqlite3_column_type(st.raw(), col) != SQLITE_INTEGER) return failure(st.boolean(col));
  out.append(sqlite3_column_int64(st.raw(), col) != 0 ? "true" : "false");
  return {};
}

Result<void> put_opt_i64(const Stmt& st, int col, std::string& out) {
  if (st.is_null(col)) {
    out.append("null");
    return {};
  }
  return put_i64(st, col, out);
}

Result<void> put_product(const Stmt& st, std::string& o) {
  const std::string_view* key = kProductKeys;
  o.append(key[0]);
  POS_TRY(put_i64(st, 0, o));
  for (int col = 1; col <= 4; ++col) {
    o.append(key[col]);
    POS_TRY(put_text(st, col, o));
  }
  o.append(key[5]);
  POS_TRY(put_f64(st, 5, o));
  o.append(key[6]);
  POS_TRY(put_i64(st, 6, o));
  o.append(key[7]);
  POS_TRY(put_text(st, 7, o));
  o.append(key[8]);
  POS_TRY(put_bool(st, 8, o));
  o.append(key[9]);
  POS_TRY(put_text(st, 9, o));
  o.append(key[10]);
  POS_TRY(put_text(st, 10, o));
  o.push_back('}');
  return {};
}

Result<void> put_inventory_item(const Stmt& st, std::string& o) {
  o.append("{\"product_id\":");
  POS_TRY(put_i64(st, 0, o));
  o.append(",\"product_pid\":");
  POS_TRY(put_text(st, 1, o));
  o.append(",\"product_name\":");
  POS_TRY(put_text(st, 2, o));
  o.append(",\"sku\":");
  POS_TRY(put_text(st, 3, o));
  o.append(",\"price\":");
  POS_TRY(put_f64(st, 4, o));
  o.append(",\"category_id\":");
  POS_TRY(put_i64(st, 5, o));
  o.append(",\"quantity\":");
  POS_TRY(put_i64(st, 6, o));
  o.append(",\"variant_id\":");
  POS_TRY(put_opt_i64(st, 7, o));
  o.push_back('}');
  return {};
}

Result<void> text_into(const Stmt& st, int col, std::string& out) {
  POS_TRY_ASSIGN(std::string_view v, st.text_view(col));
  out.assign(v);
  return {};
}

Result<void> opt_text_into(const Stmt& st, int col, std::optional<std::string>& out) {
  if (st.is_null(col)) {
    out.reset();
    return {};
  }
  POS_TRY_ASSIGN(std::string_view v, st.text_view(col));
  if (out) out->assign(v);
  else out.emplace(v);
  return {};
}

Result<void> read_product(const Stmt& st, Product& r) {
  POS_TRY_ASSIGN(r.id, st.i64(0));
  POS_TRY(text_into(st, 1, r.pid));
  POS_TRY(text_into(st, 2, r.name));
  POS_TRY(text_into(st, 3, r.slug));
  POS_TRY(text_into(st, 4, r.sku));
  POS_TRY_ASSIGN(r.price, st.f64(5));
  POS_TRY_ASSIGN(r.category_id, st.i64(6));
  POS_TRY(text_into(st, 7, r.image_url));
  POS_TRY_ASSIGN(r.is_active, st.boolean(8));
  POS_TRY(text_into(st, 9, r.barcode));
  POS_TRY(text_into(st, 10, r.updated_at));
  return {};
}

Result<void> read_variant(const Stmt& st, ProductVariant& r) {
  POS_TRY_ASSIGN(r.id, st.i64(0));
  POS_TRY(text_into(st, 1, r.pid));
  POS_TRY_ASSIGN(r.product_id, st.i64(2));
  POS_TRY(text_into(st, 3, r.sku));
  POS_TRY(text_into(st, 4, r.name));
  POS_TRY_ASSIGN(r.price, st.f64(5));
  POS_TRY_ASSIGN(r.stock_quantity, st.i64(6));
  POS_TRY_ASSIGN(r.is_active, st.boolean(7));
  return {};
}

Result<void> read_category(const Stmt& st, Category& r) {
  POS_TRY_ASSIGN(r.id, st.i64(0));
  POS_TRY(text_into(st, 1, r.pid));
  POS_TRY(text_into(st, 2, r.name));
  POS_TRY(text_into(st, 3, r.slug));
  POS_TRY_ASSIGN(r.parent_id, st.opt_i64(4));
  return {};
}

Result<void> read_stock_level(const Stmt& st, StockLevel& r) {
  POS_TRY_ASSIGN(r.id, st.i64(0));
  POS_TRY_ASSIGN(r.variant_id, st.i64(1));
  POS_TRY_ASSIGN(r.quantity, st.i64(2));
  POS_TRY_ASSIGN(r.reserved, st.i64(3));
  return {};
}

Result<void> read_inventory_item(const Stmt& st, InventoryItem& r) {
  POS_TRY_ASSIGN(r.product_id, st.i64(0));
  POS_TRY(text_into(st, 1, r.product_pid));
  POS_TRY(text_into(st, 2, r.product_name));
  POS_TRY(text_into(st, 3, r.sku));
  POS_TRY_ASSIGN(r.price, st.f64(4));
  POS_TRY_ASSIGN(r.category_id, st.i64(5));
  POS_TRY_ASSIGN(r.quantity, st.i64(6));
  POS_TRY_ASSIGN(r.variant_id, st.opt_i64(7));
  return {};
}

Result<void> read_stock_audit(const Stmt& st, StockAudit& r) {
  POS_TRY_ASSIGN(r.id, st.i64(0));
  POS_TRY(text_into(st, 1, r.pid));
  POS_TRY(text_into(st, 2, r.status));
  POS_TRY(text_into(st, 3, r.started_at));
  POS_TRY(opt_text_into(st, 4, r.finished_at));
  POS_TRY_ASSIGN(r.total_items, st.i64(5));
  POS_TRY_ASSIGN(r.discrepancy_items, st.i64(6));
  POS_TRY(opt_text_into(st, 7, r.notes));
  return {};
}

Result<void> read_stock_audit_item(const Stmt& st, StockAuditItem& r) {
  POS_TRY_ASSIGN(r.id, st.i64(0));
  POS_TRY(text_into(st, 1, r.pid));
  POS_TRY_ASSIGN(r.audit_id, st.i64(2));
  POS_TRY_ASSIGN(r.product_id, st.i64(3));
  POS_TRY(text_into(st, 4, r.product_name));
  POS_TRY_ASSIGN(r.expected_quantity, st.i64(5));
  POS_TRY_ASSIGN(r.counted_quantity, st.opt_i64(6));
  POS_TRY_ASSIGN(r.difference, st.opt_i64(7));
  POS_TRY(opt_text_into(st, 8, r.note));
  POS_TRY_ASSIGN(r.variant_id, st.opt_i64(9));
  return {};
}

}  // namespace pos::catalog
