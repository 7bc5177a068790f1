#include "json/parsers.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <type_traits>
#include <utility>

namespace pos {

namespace {

using json::Value;

// How one field value is read, chosen by the member's type.
template <class T>
struct Kind;

template <>
struct Kind<std::string> {
  static constexpr bool required = true;
  static Result<std::string> read(const Value& v) { return json::read_text(v); }
};
template <>
struct Kind<int64_t> {
  static constexpr bool required = true;
  static Result<int64_t> read(const Value& v) { return json::read_integer(v); }
};
template <>
struct Kind<double> {
  static constexpr bool required = true;
  static Result<double> read(const Value& v) { return json::read_number(v); }
};
template <>
struct Kind<Value> {
  static constexpr bool required = true;
  static Result<Value> read(const Value& v) { return v; }
};
template <class T>
struct Kind<std::optional<T>> {
  static constexpr bool required = false;
  static Result<std::optional<T>> read(const Value& v) {
    if (v.is_null()) return std::optional<T>{};
    POS_TRY_ASSIGN(T x, Kind<T>::read(v));
    return std::optional<T>(std::move(x));
  }
};
template <class R>
struct Kind<std::vector<R>> {
  static constexpr bool required = true;
  static Result<std::vector<R>> read(const Value& v) {
    if (!v.is_array()) return json::invalid_type(v, json::kExpectSequence);
    std::vector<R> out;
    out.reserve(v.size());
    for (const auto& e : v) {
      POS_TRY_ASSIGN(R x, RecordParser<R>::parse(e));
      out.push_back(std::move(x));
    }
    return out;
  }
};

// A field's value by the member's type.
template <class R, class F>
Result<void> read_field(const F& f, const Value& v, R& into) {
  using T = std::remove_cvref_t<decltype(into.*f.member)>;
  POS_TRY_ASSIGN(into.*f.member, Kind<T>::read(v));
  return {};
}

template <class R, class F>
constexpr bool is_required(const F& f) {
  return Kind<std::remove_cvref_t<decltype(std::declval<R&>().*f.member)>>::required;
}

template <class R>
bool is_field_key(std::string_view k) {
  return !all_fields<R>([&](const auto& f) { return f.key != k; });
}

Error invalid_length(size_t given, std::string_view expected) {
  return err("invalid length " + std::to_string(given) + ", expected " + std::string(expected));
}

// The record from an object, its keys in any order, or from an array of its fields in the
// list's order.
template <class R>
Result<R> read_record(const Value& v) {
  constexpr size_t n = kFieldCount<R>;
  R r{};
  if (v.is_object()) {
    // Object keys are held in byte order, which is the order the keys are visited in.
    std::array<bool, n> seen{};
    for (auto it = v.begin(); it != v.end(); ++it) {
      size_t i = 0;
      Result<void> read;
      all_fields<R>([&](const auto& f) {
        if (f.key != it.key()) return ++i, true;
        read = read_field(f, it.value(), r);
        seen[i] = true;
        return false;
      });
      POS_TRY(std::move(read));
    }
    std::optional<std::string_view> missing;
    size_t i = 0;
    all_fields<R>([&](const auto& f) {
      if (!seen[i++] && is_required<R>(f)) missing = f.key;
      return !missing;
    });
    if (missing) return err("missing field `" + std::string(*missing) + "`");
    return r;
  }
  if (v.is_array()) {
    const size_t given = v.size();
    size_t i = 0;
    Result<void> read;
    all_fields<R>([&](const auto& f) {
      if (i >= given) {
        read = invalid_length(given, "struct " + std::string(R::kName) + " with " + std::to_string(n) +
                                         " elements");
        return false;
      }
      read = read_field(f, v[i++], r);
      return bool(read);
    });
    POS_TRY(std::move(read));
    if (given > n) return invalid_length(given, "fewer elements in array");
    return r;
  }
  return json::invalid_type(v, "struct " + std::string(R::kName));
}

// Parses one JSON text. The DOM keeps only the last of repeated keys, so a field key of R
// repeated in an object at `record_depth` (where R's objects sit) is caught while parsing.
template <class R>
Result<Value> parse_record_text(std::string_view text, int record_depth) {
  // The parser would skip a byte-order mark; only blanks may precede the value.
  if (text.starts_with("\xEF\xBB\xBF")) return err("unexpected byte-order mark");
  // The parser takes a NUL byte for the end of the text and would ignore what follows it; a
  // JSON text never holds one (strings escape it).
  if (text.find('\0') != std::string_view::npos) return err("unexpected NUL byte");
  struct Open {
    int depth;
    std::vector<std::string> keys;
  };
  std::vector<Open> open;
  std::optional<std::string> duplicate;
  json::Value::parser_callback_t cb = [&](int depth, json::Value::parse_event_t event,
                                           Value& parsed) {
    switch (event) {
      case json::Value::parse_event_t::object_start: open.push_back({depth, {}}); break;
      case json::Value::parse_event_t::object_end:
        if (!open.empty()) open.pop_back();
        break;
      case json::Value::parse_event_t::key: {
        if (open.empty() || open.back().depth != record_depth || duplicate) break;
        const auto& k = parsed.get_ref<const std::string&>();
        if (!is_field_key<R>(k)) break;
        auto& keys = open.back().keys;
        if (std::find(keys.begin(), keys.end(), k) != keys.end()) duplicate = k;
        else keys.push_back(k);
        break;
      }
      default: break;
    }
    return true;
  };
  Value v = Value::parse(text.begin(), text.end(), cb, /*allow_exceptions=*/false);
  if (v.is_discarded()) return err("not one JSON value");
  if (duplicate) return err("duplicate field `" + *duplicate + "`");
  return v;
}

}  // namespace

template <NamedRecord R>
Result<R> RecordParser<R>::parse(const json::Value& v) {
  return read_record<R>(v);
}

template struct RecordParser<CreateOrderRequest>;
template struct RecordParser<CreateOrderItem>;
template struct RecordParser<CreateCustomerRequest>;
template struct RecordParser<IssuePosInvoiceParams>;
template struct RecordParser<RecordHospitalityPaymentPayload>;
template struct RecordParser<HospitalityOrderItemPayload>;
template struct RecordParser<LoyaltyTierDto>;
template struct RecordParser<PosInvoiceResponse>;

Result<std::vector<LoyaltyTierDto>> read_loyalty_tiers(std::string_view text) {
  // The tiers are the elements of the outer array, one level down.
  POS_TRY_ASSIGN(Value v, parse_record_text<LoyaltyTierDto>(text, 1));
  return Kind<std::vector<LoyaltyTierDto>>::read(v);
}

Result<PosInvoiceResponse> read_pos_invoice_response(std::string_view body) {
  POS_TRY_ASSIGN(Value v, parse_record_text<PosInvoiceResponse>(body, 0));
  return read_record<PosInvoiceResponse>(v);
}

}  // namespace pos
