#pragma once
// Rows of records that list their fields (base/fields.hpp): the SELECT names the columns of
// the list, and a row is read, or a record bound, field by field in the list's order, so the
// columns, the reads and the record cannot drift apart. Each field is read strictly by its
// type (Stmt::i64, opt_text, ...), unless the field names a read of its own; the first column
// that cannot be read fails the row with the database layer's text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/fields.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace pos::db {

// The strict read of a column into a member of type T.
template <class T>
Result<T> read_column(const Stmt& st, int col) {
  if constexpr (std::is_same_v<T, int64_t>) return st.i64(col);
  else if constexpr (std::is_same_v<T, double>) return st.f64(col);
  else if constexpr (std::is_same_v<T, bool>) return st.boolean(col);
  else if constexpr (std::is_same_v<T, std::string>) return st.text(col);
  // Valid until the statement steps again: for row views written out before the next row.
  else if constexpr (std::is_same_v<T, std::string_view>) return st.text_view(col);
  else if constexpr (std::is_same_v<T, std::optional<int64_t>>) return st.opt_i64(col);
  else if constexpr (std::is_same_v<T, std::optional<double>>) return st.opt_f64(col);
  else if constexpr (std::is_same_v<T, std::optional<std::string>>) return st.opt_text(col);
  else static_assert(!sizeof(T), "no column read for this member type");
}

// The strict read of a column into `out`; a text is copied into the storage `out` holds, so
// that a record read row after row keeps its capacity.
template <class T>
Result<void> read_column_into(const Stmt& st, int col, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    POS_TRY_ASSIGN(std::string_view v, st.text_view(col));
    out.assign(v);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    if (st.is_null(col)) {
      out.reset();
      return {};
    }
    POS_TRY_ASSIGN(std::string_view v, st.text_view(col));
    if (out) out->assign(v);
    else out.emplace(v);
  } else {
    POS_TRY_ASSIGN(out, read_column<T>(st, col));
  }
  return {};
}

// "a, b, c": the record's columns for a SELECT list, in the order its rows are read. Made once
// for each record: the statements that name them run on every sale and every list.
template <HasFields R>
const std::string& columns() {
  static const std::string list = [] {
    std::string out;
    for_each_field<R>([&](const auto& f) {
      if (!out.empty()) out += ", ";
      out += f.column_name();
    });
    return out;
  }();
  return list;
}

// "?1, ?2, ...": one parameter for each field, in the order bind_fields binds them.
template <HasFields R>
const std::string& placeholders() {
  static const std::string list = [] {
    std::string out;
    for (size_t i = 1; i <= kFieldCount<R>; ++i) {
      if (i > 1) out += ", ";
      out += "?" + std::to_string(i);
    }
    return out;
  }();
  return list;
}

// Reads the row the statement stands on into `r`, its columns in the list's order.
template <HasFields R>
Result<void> read_fields(const Stmt& st, R& r) {
  int col = 0;
  Result<void> out;
  all_fields<R>([&](const auto& f) {
    using T = std::remove_cvref_t<decltype(r.*f.member)>;
    const int at = col++;
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(f.read)>, StrictColumn>) {
      out = read_column_into<T>(st, at, r.*f.member);
      return out.ok();
    } else {
      Result<T> v = f.read(st, at);
      if (!v) {
        out = std::move(v).take_error();
        return false;
      }
      r.*f.member = std::move(*v);
      return true;
    }
  });
  return out;
}

// The row the statement stands on as a record.
template <HasFields R>
Result<R> read_record(const Stmt& st) {
  R r{};
  POS_TRY(read_fields(st, r));
  return r;
}

// Binds the record's fields to ?1, ?2, ... in the list's order.
template <HasFields R>
void bind_fields(Stmt& st, const R& r) {
  int idx = 1;
  for_each_field<R>([&](const auto& f) { st.bind(idx++, r.*f.member); });
}

}  // namespace pos::db
