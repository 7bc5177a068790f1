#pragma once
// A value or one error text: the shape of every fallible step of the core. An error may also
// carry a code (base/error_codes.hpp) that callers decide on; most carry none.
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace pos {

struct Error {
  Error() = default;
  Error(std::string message_, std::string code_ = {})
      : message(std::move(message_)), code(std::move(code_)) {}

  std::string message;
  std::string code;  // empty: a refusal told by its text alone
};

inline Error err(std::string message) { return Error{std::move(message), {}}; }
inline Error err(std::string_view code, std::string message) {
  return Error{std::move(message), std::string(code)};
}

template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(v_).message; }
  const std::string& error_code() const { return std::get<1>(v_).code; }
  Error take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error e) : error_(std::move(e)), failed_(true) {}
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_.message; }
  const std::string& error_code() const { return error_.code; }
  Error take_error() && { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace pos

// Propagates the error of a Result-returning expression out of the current function.
#define POS_TRY(expr)                                      \
  do {                                                     \
    auto&& pos_try_r_ = (expr);                            \
    if (!pos_try_r_.ok()) return std::move(pos_try_r_).take_error(); \
  } while (0)

// Binds the value of a Result-returning expression or propagates its error.
#define POS_TRY_ASSIGN(lhs, expr) POS_TRY_ASSIGN_IMPL(lhs, expr, POS_CONCAT(pos_try_v_, __LINE__))
#define POS_CONCAT_INNER(a, b) a##b
#define POS_CONCAT(a, b) POS_CONCAT_INNER(a, b)
#define POS_TRY_ASSIGN_IMPL(lhs, expr, tmp)                \
  auto tmp = (expr);                                       \
  if (!tmp.ok()) return std::move(tmp).take_error();       \
  lhs = std::move(tmp).value()
