#pragma once
// A record's one list of its fields, from which its JSON form (json/json_out.hpp) and its row
// reading and binding (db/record_rows.hpp) follow, so that a field is added in one place. A
// record lists them in a static member function, in the order of its JSON form:
//
//   struct Setting {
//     std::string key;
//     std::string value;
//     static constexpr auto fields() { return std::tuple{Field{"key", &Setting::key}, Field{"value", &Setting::value}}; }
//   };
//
// A row of a record is read column by column in the same order, from the columns that the
// record's SELECT names through db::columns<R>().
#include <cstddef>
#include <string_view>
#include <tuple>

namespace pos {

// A read of a field's column that differs from the strict read of its type (db/record_rows.hpp).
struct StrictColumn {};

template <class R, class T, class Read = StrictColumn>
struct Field {
  std::string_view key;  // its key in the JSON form, and its column unless `column` names one
  T R::*member;
  // What the record's SELECT reads it from, when that is not `key`: a qualified column
  // ("o.id") or an expression, as the SELECT list writes it.
  std::string_view column = {};
  // How the column is read, when not by the member's type (a callable (const db::Stmt&, int)
  // answering Result<T>).
  Read read = {};
  // Left out of the JSON form while the member holds no value, rather than written as null.
  bool omit_absent = false;

  constexpr std::string_view column_name() const { return column.empty() ? key : column; }
};

template <class R>
concept HasFields = requires { R::fields(); };

// Calls `f` with each field of R, in order.
template <HasFields R, class F>
constexpr void for_each_field(F&& f) {
  std::apply([&](const auto&... field) { (f(field), ...); }, R::fields());
}

// As for_each_field, stopping at the first field for which `f` answers false; answers whether
// every one answered true.
template <HasFields R, class F>
constexpr bool all_fields(F&& f) {
  return std::apply([&](const auto&... field) { return (f(field) && ...); }, R::fields());
}

template <HasFields R>
inline constexpr size_t kFieldCount = std::tuple_size_v<decltype(R::fields())>;

}  // namespace pos
