/*
 * Turns a plain function into a table entry whose arguments are looked up in a JSON object,
 * converted, and passed on as typed C++ values. The parameter types are taken from the function's
 * signature at compile time, and each one selects the reader for its key. At run time the entry's
 * function pointer reads the arguments from left to right, calls the body only if all of them
 * could be read, and turns the result or the error into an Outcome. Nothing is kept between calls.
 */
#pragma once
// Builds a command table entry from a body and its argument keys: the kind of each argument
// is the type of the body's parameter, so keys, kinds and body cannot drift apart.
//
//   Result<T> body(CommandContext&, A1, A2, ...)
//
// Kinds: std::string (text), double (number), int64_t (whole number), bool (flag),
// std::vector<int64_t> (list of whole numbers), Bytes, std::optional<K>, json::Value (any
// JSON value) and every record with a RecordParser.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/json_out.hpp"
#include "json/json_read.hpp"
#include "json/record_parser.hpp"
#include "app/dispatcher.hpp"
#include "base/result.hpp"

namespace pos {

// A string literal usable as a template argument, which needs the public array member. N counts
// the terminating zero, so "pid" gives N = 4 and sv() returns the 3 characters before it. As a
// template argument the object lives for the whole program, so views into it stay valid.
template <size_t N>
struct Key {
  char v[N]{};
  constexpr Key(const char (&s)[N]) { std::copy_n(s, N, v); }
  constexpr std::string_view sv() const { return {v, N - 1}; }
};

namespace detail {

// Declared without a definition: a body parameter of a type with no specialisation below stops the
// build instead of failing at run time.
template <class T>
struct ArgKind;

template <>
struct ArgKind<std::string> {
  static Result<std::string> read(const json::Value& v) { return json::read_text(v); }
};
template <>
struct ArgKind<double> {
  static Result<double> read(const json::Value& v) { return json::read_number(v); }
};
template <>
struct ArgKind<int64_t> {
  static Result<int64_t> read(const json::Value& v) { return json::read_integer(v); }
};
template <>
struct ArgKind<bool> {
  static Result<bool> read(const json::Value& v) { return json::read_flag(v); }
};
template <>
struct ArgKind<std::vector<int64_t>> {
  static Result<std::vector<int64_t>> read(const json::Value& v) { return json::read_integer_list(v); }
};
template <>
struct ArgKind<Bytes> {
  // POS_TRY_ASSIGN leaves with the reader's error, so the wrapping runs only on bytes that were
  // read.
  static Result<Bytes> read(const json::Value& v) {
    POS_TRY_ASSIGN(auto b, json::read_bytes(v));
    return Bytes{std::move(b)};
  }
};
template <>
struct ArgKind<json::Value> {
  // Accepts whatever is there, so a key present with null passes as a value; only an absent key is
  // refused.
  static Result<json::Value> read(const json::Value& v) { return v; }
};
template <ParsableRecord R>
struct ArgKind<R> {
  static Result<R> read(const json::Value& v) { return RecordParser<R>::parse(v); }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Reads one argument or explains the refusal. An absent "query" for search_products gives: invalid
// args `query` for command `search_products`: command search_products missing required key query.
template <class T>
Result<T> read_arg(const json::Value& args, std::string_view key, std::string_view cmd) {
  auto refuse = [&](const std::string& reason) {
    return err("invalid args `" + std::string(key) + "` for command `" + std::string(cmd) +
               "`: " + reason);
  };
  auto it = args.is_object() ? args.find(std::string(key)) : args.end();
  // Arguments that are not an object count as having no keys, so a command with only optional
  // arguments still runs. The object test comes first, so the iterator is compared only when
  // find() produced it.
  bool missing = !args.is_object() || it == args.end();
  if constexpr (IsOptional<T>::value) {
    using Inner = typename T::value_type;
    // Absent and null both mean an empty optional. A value of the wrong kind is still refused
    // below, not treated as absent.
    if (missing || it->is_null()) return T{};
    auto r = ArgKind<Inner>::read(*it);
    if (!r) return refuse(r.error());
    return T(std::move(r).value());
  } else {
    if (missing) {
      return refuse("command " + std::string(cmd) + " missing required key " + std::string(key));
    }
    auto r = ArgKind<T>::read(*it);
    if (!r) return refuse(r.error());
    return std::move(r).value();
  }
}

inline Outcome refused(Error e) { return Outcome{false, std::move(e.message), std::move(e.code)}; }

// Consumes the result, so a large text is moved into the Outcome and not copied. A json::Raw
// already holds JSON text and goes out as it is; encoding it again would turn it into a quoted
// string.
template <class T>
Outcome serialise(Result<T>&& r) {
  if (!r.ok()) return refused(std::move(r).take_error());
  if constexpr (std::is_same_v<T, json::Raw>) {
    return Outcome{true, std::move(r.value().text)};
  } else {
    return Outcome{true, json::to_text(r.value())};
  }
}

// A body without a value still answers valid JSON, which the dispatcher wraps as {"ok":null}.
inline Outcome serialise(Result<void>&& r) {
  if (!r.ok()) return refused(std::move(r).take_error());
  return Outcome{true, "null"};
}

template <class F>
struct BodyTraits;
// Matches only plain functions that take CommandContext& first; that parameter is not counted in
// arity. References and const are stripped, so a const std::string& parameter is read as a
// std::string.
template <class Ret, class... Args>
struct BodyTraits<Ret (*)(CommandContext&, Args...)> {
  using Decayed = std::tuple<std::remove_cvref_t<Args>...>;
  static constexpr size_t arity = sizeof...(Args);
};

template <auto Body, Key Name, Key... Keys, size_t... I>
Outcome run_body(CommandContext& ctx, const json::Value& args, std::index_sequence<I...>) {
  using Decayed = typename BodyTraits<decltype(Body)>::Decayed;
  // Each slot starts empty, so argument types need no default constructor. The slots outlive the
  // call, so a body may take its arguments by const reference.
  std::tuple<std::optional<std::tuple_element_t<I, Decayed>>...> values;
  std::optional<Error> failure;
  // Arguments are read in declaration order; the first that cannot be read refuses the call.
  (
      [&] {
        // The fold visits every key even after a failure; this return keeps later keys from being
        // read and the first error from being overwritten.
        if (failure) return;
        auto r = read_arg<std::tuple_element_t<I, Decayed>>(args, Keys.sv(), Name.sv());
        if (!r) failure = std::move(r).take_error();
        else std::get<I>(values).emplace(std::move(r).value());
      }(),
      ...);
  if (failure) return refused(std::move(*failure));
  // Every slot is filled here, since an unread argument would have set failure. With no keys the
  // packs are empty and the body gets the context alone.
  return serialise(Body(ctx, std::move(*std::get<I>(values))...));
}

}  // namespace detail

template <Key Name, Mode M, auto Body, Key... Keys>
constexpr CommandEntry command() {
  // Compares counts only. Keys are matched by position, so two keys of the same kind listed in the
  // wrong order still compile and swap their values.
  static_assert(detail::BodyTraits<decltype(Body)>::arity == sizeof...(Keys),
                "one key per body argument");
  // The lambda captures nothing, so it converts to the plain function pointer in CommandEntry;
  // body and keys are part of its type.
  return CommandEntry{Name.sv(), M, [](CommandContext& ctx, const json::Value& args) {
                        return detail::run_body<Body, Name, Keys...>(
                            ctx, args, std::make_index_sequence<sizeof...(Keys)>{});
                      }};
}

}  // namespace pos
