/*
 * Builds typed records from JSON values, using one compile-time table of fields per record. A
 * RecordReader::read call goes to read_record, which walks the record's Shape table; its entries
 * read a member through the Kind for that member's type, and a Kind for a list calls RecordReader
 * again for the elements. The two functions at the end start from text instead: parse_record_text
 * first checks and parses it, and the resulting value then takes the same path. The first failure
 * found ends the read, so no partly filled record is returned.
 */
#include "json/readers.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace pos {

namespace {

using json::Value;

// How one field value is read, chosen by the member's type.
template <class T>
struct Kind;

// Text is taken only from a JSON string; a number is not converted. The `required` flag here and
// in the other kinds tells read_record whether an absent key is a failure.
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
// Keeps the value in whatever shape it came. Inside an optional, null is caught earlier and
// becomes an empty optional.
template <>
struct Kind<Value> {
  static constexpr bool required = true;
  static Result<Value> read(const Value& v) { return v; }
};
// Null and an absent key both end as an empty optional, but a present value of the wrong kind
// still fails: "5" for an optional integer is an error, not none.
template <class T>
struct Kind<std::optional<T>> {
  static constexpr bool required = false;
  static Result<std::optional<T>> read(const Value& v) {
    if (v.is_null()) return std::optional<T>{};
    POS_TRY_ASSIGN(T x, Kind<T>::read(v));
    return std::optional<T>(std::move(x));
  }
};
// For lists of records only, since the elements are read through RecordReader. An empty array is
// accepted; null or an absent key is not, because the list itself is required.
template <class R>
struct Kind<std::vector<R>> {
  static constexpr bool required = true;
  static Result<std::vector<R>> read(const Value& v) {
    if (!v.is_array()) return json::invalid_type(v, json::kExpectSequence);
    std::vector<R> out;
    out.reserve(v.size());
    for (const auto& e : v) {
      POS_TRY_ASSIGN(R x, RecordReader<R>::read(e));
      out.push_back(std::move(x));
    }
    return out;
  }
};

// One row of a Shape table. `read` is a plain function pointer that stores the value into the
// given record, so rows for members of different types can share one array.
template <class R>
struct FieldDesc {
  std::string_view key;
  bool required;
  Result<void> (*read)(const Value& v, R& into);
};

// Splits a pointer to member into its record and its value type, which lets field() need nothing
// but the member and its key.
template <class M>
struct MemberTraits;
template <class R, class T>
struct MemberTraits<T R::*> {
  using record = R;
  using type = T;
};

// Makes the row for one member. The member is a template argument, so the lambda captures nothing
// and can convert to the function pointer that FieldDesc holds.
template <auto Member>
constexpr FieldDesc<typename MemberTraits<decltype(Member)>::record> field(std::string_view key) {
  using R = typename MemberTraits<decltype(Member)>::record;
  using T = typename MemberTraits<decltype(Member)>::type;
  return {key, Kind<T>::required, [](const Value& v, R& into) -> Result<void> {
            POS_TRY_ASSIGN(into.*Member, Kind<T>::read(v));
            return {};
          }};
}

// Each record's name as shown in failures and its fields in field order.
template <class R>
struct Shape;

// Row order matters in the tables below: it is the position of a field in the array form and the
// order in which missing fields are looked for. Here [null, 10, 2, 12, "cash", []] reads as an
// order with no customer and no items.
template <>
struct Shape<CreateOrderRequest> {
  using R = CreateOrderRequest;
  static constexpr std::string_view name = "CreateOrderRequest";
  static constexpr FieldDesc<R> fields[] = {
      field<&R::customer_id>("customer_id"),
      field<&R::subtotal>("subtotal"),
      field<&R::tax_amount>("tax_amount"),
      field<&R::total>("total"),
      field<&R::payment_method>("payment_method"),
      field<&R::items>("items"),
  };
};

// Only variant_id may be absent or null. The reader does not compare total_price with quantity
// times unit_price.
template <>
struct Shape<CreateOrderItem> {
  using R = CreateOrderItem;
  static constexpr std::string_view name = "CreateOrderItem";
  static constexpr FieldDesc<R> fields[] = {
      field<&R::product_id>("product_id"),
      field<&R::variant_id>("variant_id"),
      field<&R::product_name>("product_name"),
      field<&R::quantity>("quantity"),
      field<&R::unit_price>("unit_price"),
      field<&R::total_price>("total_price"),
  };
};

// All four texts must be present, though they may be empty. An object holding only `name` fails
// with "missing field `email`", the next row.
template <>
struct Shape<CreateCustomerRequest> {
  using R = CreateCustomerRequest;
  static constexpr std::string_view name = "CreateCustomerRequest";
  static constexpr FieldDesc<R> fields[] = {
      field<&R::name>("name"),
      field<&R::email>("email"),
      field<&R::phone>("phone"),
      field<&R::address>("address"),
  };
};

// An object needs only order_pid. The array form still needs all eight places, with null for the
// optional ones.
template <>
struct Shape<IssuePosInvoiceParams> {
  using R = IssuePosInvoiceParams;
  static constexpr std::string_view name = "IssuePosInvoiceParams";
  static constexpr FieldDesc<R> fields[] = {
      field<&R::order_pid>("order_pid"),
      field<&R::client_name>("client_name"),
      field<&R::client_email>("client_email"),
      field<&R::client_tax_number>("client_tax_number"),
      field<&R::client_postal_code>("client_postal_code"),
      field<&R::client_city>("client_city"),
      field<&R::client_address>("client_address"),
      field<&R::payment_method>("payment_method"),
  };
};

// Required are subtotal, tax_amount, total, payment_method and items; the other six may be absent
// or null. table_number accepts 5 as well as "5" and keeps the difference.
template <>
struct Shape<RecordHospitalityPaymentPayload> {
  using R = RecordHospitalityPaymentPayload;
  static constexpr std::string_view name = "RecordHospitalityPaymentPayload";
  static constexpr FieldDesc<R> fields[] = {
      field<&R::order_number>("order_number"),
      field<&R::table_number>("table_number"),
      field<&R::table_name>("table_name"),
      field<&R::subtotal>("subtotal"),
      field<&R::tax_amount>("tax_amount"),
      field<&R::total>("total"),
      field<&R::payment_method>("payment_method"),
      field<&R::order_type>("order_type"),
      field<&R::tax_rate>("tax_rate"),
      field<&R::notes>("notes"),
      field<&R::items>("items"),
  };
};

// Unlike CreateOrderItem, a line here may come without a product_id, and it has no variant.
template <>
struct Shape<HospitalityOrderItemPayload> {
  using R = HospitalityOrderItemPayload;
  static constexpr std::string_view name = "HospitalityOrderItemPayload";
  static constexpr FieldDesc<R> fields[] = {
      field<&R::product_id>("product_id"),
      field<&R::product_name>("product_name"),
      field<&R::quantity>("quantity"),
      field<&R::unit_price>("unit_price"),
      field<&R::total_price>("total_price"),
  };
};

// Also gives parse_record_text the keys that may not repeat within one tier.
template <>
struct Shape<LoyaltyTierDto> {
  using R = LoyaltyTierDto;
  static constexpr std::string_view name = "LoyaltyTierDto";
  static constexpr FieldDesc<R> fields[] = {
      field<&R::name>("name"),
      field<&R::display_name>("display_name"),
      field<&R::min_points>("min_points"),
      field<&R::discount_percent>("discount_percent"),
  };
};

// The keys that may not repeat in the top-level object of an invoice answer.
template <>
struct Shape<PosInvoiceResponse> {
  using R = PosInvoiceResponse;
  static constexpr std::string_view name = "PosInvoiceResponse";
  static constexpr FieldDesc<R> fields[] = {
      field<&R::id>("id"),
      field<&R::number>("number"),
      field<&R::url>("url"),
      field<&R::pdf_url>("pdf_url"),
      field<&R::status>("status"),
  };
};

// Tells the record's own keys from others, so a repeated key that the record does not use is no
// failure.
template <class R>
bool is_field_key(std::string_view k) {
  return std::any_of(std::begin(Shape<R>::fields), std::end(Shape<R>::fields),
                     [&](const FieldDesc<R>& f) { return f.key == k; });
}

Error invalid_length(size_t given, std::string_view expected) {
  return err("invalid length " + std::to_string(given) + ", expected " + std::string(expected));
}

// Reads a record from an object or an array. Unknown object keys are ignored, while extra array
// elements are refused. Values are read before absent keys are looked for, so an object with a bad
// `total` and no `items` reports `total`.
template <class R>
Result<R> read_record(const Value& v) {
  constexpr auto& fields = Shape<R>::fields;
  constexpr size_t n = std::size(fields);
  // Members whose optional key is absent keep the value they get here.
  R r{};
  if (v.is_object()) {
    // Object keys are held in byte order, which is the order the keys are visited in.
    std::array<bool, n> seen{};
    for (auto it = v.begin(); it != v.end(); ++it) {
      for (size_t i = 0; i < n; ++i) {
        if (fields[i].key != it.key()) continue;
        // With several bad values, the one whose key sorts first is reported, whatever the order
        // in the source text or the table.
        POS_TRY(fields[i].read(it.value(), r));
        seen[i] = true;
        break;
      }
    }
    // Runs in table order, so the first absent required field of the table is the one named.
    for (size_t i = 0; i < n; ++i) {
      if (!seen[i] && fields[i].required) {
        return err("missing field `" + std::string(fields[i].key) + "`");
      }
    }
    return r;
  }
  if (v.is_array()) {
    const size_t given = v.size();
    for (size_t i = 0; i < n; ++i) {
      // Must come before v[i], since indexing a const array past its end is undefined. An optional
      // field gets no leniency here: one element for IssuePosInvoiceParams gives "invalid length
      // 1, expected struct IssuePosInvoiceParams with 8 elements".
      if (i >= given) {
        return invalid_length(given, "struct " + std::string(Shape<R>::name) + " with " +
                                         std::to_string(n) + " elements");
      }
      POS_TRY(fields[i].read(v[i], r));
    }
    // Tested last, so a wrong value among the first n elements is reported ahead of the surplus.
    if (given > n) return invalid_length(given, "fewer elements in array");
    return r;
  }
  return json::invalid_type(v, "struct " + std::string(Shape<R>::name));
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
  // One entry per object still open. Each has its own key list, so two tiers that both hold `name`
  // do not count as a repeat, and a nested object does not disturb the keys of the one around it.
  struct Open {
    int depth;
    std::vector<std::string> keys;
  };
  std::vector<Open> open;
  std::optional<std::string> duplicate;
  json::Value::parser_callback_t cb = [&](int depth, json::Value::parse_event_t event,
                                           Value& parsed) {
    switch (event) {
      // The depth is noted at the opening brace: 0 for a top-level object, 1 for an object
      // directly inside the outer array. Key events report a deeper level, so they are matched
      // through this entry.
      case json::Value::parse_event_t::object_start: open.push_back({depth, {}}); break;
      case json::Value::parse_event_t::object_end:
        if (!open.empty()) open.pop_back();
        break;
      case json::Value::parse_event_t::key: {
        // Only the first repeat is kept for the message; later keys are then passed over.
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
    // True keeps the parsed part; false would drop it from the result.
    return true;
  };
  // Without exceptions a syntax error, an empty text or anything but blanks after the value yields
  // a discarded value.
  Value v = Value::parse(text.begin(), text.end(), cb, /*allow_exceptions=*/false);
  // Comes before the duplicate test, so a text that is both malformed and repeats a key is
  // reported as malformed.
  if (v.is_discarded()) return err("not one JSON value");
  if (duplicate) return err("duplicate field `" + *duplicate + "`");
  return v;
}

}  // namespace

// The `items` list leads from here through Kind into RecordReader<CreateOrderItem>, so one bad
// line fails the whole order.
Result<CreateOrderRequest> RecordReader<CreateOrderRequest>::read(const json::Value& v) {
  return read_record<CreateOrderRequest>(v);
}
Result<CreateOrderItem> RecordReader<CreateOrderItem>::read(const json::Value& v) {
  return read_record<CreateOrderItem>(v);
}
Result<CreateCustomerRequest> RecordReader<CreateCustomerRequest>::read(const json::Value& v) {
  return read_record<CreateCustomerRequest>(v);
}
Result<IssuePosInvoiceParams> RecordReader<IssuePosInvoiceParams>::read(const json::Value& v) {
  return read_record<IssuePosInvoiceParams>(v);
}
Result<RecordHospitalityPaymentPayload> RecordReader<RecordHospitalityPaymentPayload>::read(
    const json::Value& v) {
  return read_record<RecordHospitalityPaymentPayload>(v);
}
// Reached for the elements of `items` in a hospitality payment.
Result<HospitalityOrderItemPayload> RecordReader<HospitalityOrderItemPayload>::read(
    const json::Value& v) {
  return read_record<HospitalityOrderItemPayload>(v);
}
Result<LoyaltyTierDto> RecordReader<LoyaltyTierDto>::read(const json::Value& v) {
  return read_record<LoyaltyTierDto>(v);
}
Result<PosInvoiceResponse> RecordReader<PosInvoiceResponse>::read(const json::Value& v) {
  return read_record<PosInvoiceResponse>(v);
}

// "[]" gives an empty list; a top-level object fails as a map where a sequence is expected. One
// bad tier fails them all.
Result<std::vector<LoyaltyTierDto>> read_loyalty_tiers(std::string_view text) {
  // The tiers are the elements of the outer array, one level down.
  POS_TRY_ASSIGN(Value v, parse_record_text<LoyaltyTierDto>(text, 1));
  return Kind<std::vector<LoyaltyTierDto>>::read(v);
}

// Depth 0, because the record is the top-level value itself; repeats inside nested objects are not
// looked at.
Result<PosInvoiceResponse> read_pos_invoice_response(std::string_view body) {
  POS_TRY_ASSIGN(Value v, parse_record_text<PosInvoiceResponse>(body, 0));
  return read_record<PosInvoiceResponse>(v);
}

}  // namespace pos
