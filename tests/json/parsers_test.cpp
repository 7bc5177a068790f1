/*
 * Tests the step from JSON to typed request records, and the readers for stored tier lists and
 * invoice answers. RecordParser takes an already parsed Value and gives either the record or one
 * error text; read_arg picks an argument out of a command's args and wraps that text. The two text
 * readers start from raw bytes, so they also decide about blanks, trailing bytes and repeated
 * keys. Records come as objects by key or as arrays by position.
 */
#include "json/parsers.hpp"

#include <string>

#include <gtest/gtest.h>

#include "json/json_out.hpp"
#include "app/command.hpp"

namespace pos {
namespace {

using json::Value;

// Gives the error text of a refused input, or "<read>" when parsing succeeds, so a case that is
// wrongly accepted shows up as a plain text mismatch.
template <class R>
std::string failure(const char* text) {
  auto r = RecordParser<R>::parse(Value::parse(text));
  return r ? std::string("<read>") : r.error();
}

// Records a test failure but still returns a default record, so the caller's field checks run on.
// An ASSERT cannot stand here, because gtest allows it only in functions that return void.
template <class R>
R read_ok(const char* text) {
  auto r = RecordParser<R>::parse(Value::parse(text));
  EXPECT_TRUE(r.ok()) << text << ": " << (r ? "" : r.error());
  return r ? std::move(r).value() : R{};
}

constexpr const char* kItem =
    R"({"product_id":7,"product_name":"Tok","quantity":1,"unit_price":1990,"total_price":1990})";

TEST(CreateOrderRequestParser, ObjectFormReadsEveryField) {
  // Whole numbers such as 1000 are accepted for f64 fields. Values are taken as given: quantity -2
  // and total -3980 pass, the blanks around " Tok " stay, and the second item shows that an empty
  // name and zero amounts are no error.
  auto r = read_ok<CreateOrderRequest>(
      R"({"customer_id":5,"subtotal":1000,"tax_amount":212.6,"total":1000.5,"payment_method":"card",
          "items":[{"product_id":7,"variant_id":9,"product_name":" Tok ","quantity":-2,
                    "unit_price":1990,"total_price":-3980},)"
      "{\"product_id\":8,\"product_name\":\"\",\"quantity\":0,\"unit_price\":0,\"total_price\":0}]}");
  EXPECT_EQ(r.customer_id, 5);
  EXPECT_EQ(r.subtotal, 1000.0);
  EXPECT_EQ(r.tax_amount, 212.6);
  EXPECT_EQ(r.total, 1000.5);
  EXPECT_EQ(r.payment_method, "card");
  ASSERT_EQ(r.items.size(), 2u);
  EXPECT_EQ(r.items[0].product_id, 7);
  EXPECT_EQ(r.items[0].variant_id, 9);
  EXPECT_EQ(r.items[0].product_name, " Tok ");
  EXPECT_EQ(r.items[0].quantity, -2);
  EXPECT_EQ(r.items[0].unit_price, 1990.0);
  EXPECT_EQ(r.items[0].total_price, -3980.0);
  EXPECT_EQ(r.items[1].product_id, 8);
  EXPECT_EQ(r.items[1].variant_id, std::nullopt);
  EXPECT_EQ(r.items[1].product_name, "");
}

TEST(CreateOrderRequestParser, CustomerIsNoneOnlyWhenAbsentOrNull) {
  // This text has no braces, and a non-empty extra must bring its own trailing comma; with() puts
  // the braces around both.
  const char* base = R"("subtotal":1000,"tax_amount":0,"total":1000,"payment_method":"cash","items":[])";
  auto with = [&](const std::string& extra) {
    std::string text = "{" + extra + base + "}";
    return read_ok<CreateOrderRequest>(text.c_str());
  };
  auto plain = with("");
  EXPECT_EQ(plain.customer_id, std::nullopt);
  EXPECT_TRUE(plain.items.empty());
  EXPECT_EQ(with(R"("customer_id":null,)").customer_id, std::nullopt);
  // A key in another spelling is an unknown key, which is skipped without an error, so the
  // customer stays empty.
  EXPECT_EQ(with(R"("customerId":5,)").customer_id, std::nullopt);
  EXPECT_EQ(with(R"("customer_id":0,)").customer_id, 0);
  // Both ends of the 64-bit range must come through exactly; a detour through a double would round
  // INT64_MAX up to 9223372036854775808.
  EXPECT_EQ(with(R"("customer_id":-9223372036854775808,)").customer_id, INT64_MIN);
  EXPECT_EQ(with(R"("customer_id":9223372036854775807,)").customer_id, INT64_MAX);
}

TEST(CreateOrderRequestParser, ArrayFormReadsByPosition) {
  // Positions follow the field order: customer, subtotal, tax, total, method, items. The item
  // inside is an array too, with null in the place of variant_id, since a position cannot be left
  // out.
  auto r = read_ok<CreateOrderRequest>(
      R"([null,1000,0,1000,"cash",[[7,null,"Tok",2,1990,3980]]])");
  EXPECT_EQ(r.customer_id, std::nullopt);
  EXPECT_EQ(r.payment_method, "cash");
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.items[0].quantity, 2);
  EXPECT_EQ(r.items[0].total_price, 3980.0);
  EXPECT_EQ(read_ok<CreateOrderRequest>(R"([3,1,2,3,"x",[]])").customer_id, 3);
}

// An input may lack other fields too: {"items":[{}]} also has no subtotal, yet the item's
// product_id is reported, because the item is read before the outer record is checked for gaps.
TEST(CreateOrderRequestParser, FirstProblemFoundIsReported) {
  struct Case {
    const char* input;
    const char* want;
  };
  // Integer limits decide the wording. 9223372036854775808 is one above INT64_MAX but fits an
  // unsigned 64-bit integer, so its value is at fault; 18446744073709551616 fits neither and
  // arrives as floating point, so its type is. 2.0 and 1e2 are floating point as well and are
  // refused although they are whole.
  const Case cases[] = {
      // Not a record at all.
      {"null", "invalid type: null, expected struct CreateOrderRequest"},
      {"true", "invalid type: boolean `true`, expected struct CreateOrderRequest"},
      {"12", "invalid type: integer `12`, expected struct CreateOrderRequest"},
      {R"("a\"b\\c")", R"(invalid type: string "a\"b\\c", expected struct CreateOrderRequest)"},
      // Value kinds.
      {R"({"subtotal":null})", "invalid type: null, expected f64"},
      {R"({"subtotal":"1000"})", R"(invalid type: string "1000", expected f64)"},
      {R"({"payment_method":5})", "invalid type: integer `5`, expected a string"},
      {R"({"payment_method":null})", "invalid type: null, expected a string"},
      {R"({"customer_id":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"customer_id":"5"})", R"(invalid type: string "5", expected i64)"},
      {R"({"items":{}})", "invalid type: map, expected a sequence"},
      {R"({"items":null})", "invalid type: null, expected a sequence"},
      {R"({"items":[5]})", "invalid type: integer `5`, expected struct CreateOrderItem"},
      {R"({"items":[{}]})", "missing field `product_id`"},
      // Item value kinds; the failing element is not named.
      {R"({"items":[{"quantity":1.5}]})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"items":[{"quantity":2.0}]})", "invalid type: floating point `2.0`, expected i64"},
      {R"({"items":[{"quantity":1e2}]})", "invalid type: floating point `100.0`, expected i64"},
      {R"({"items":[{"product_id":9223372036854775808}]})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"items":[{"product_id":18446744073709551615}]})",
       "invalid value: integer `18446744073709551615`, expected i64"},
      {R"({"items":[{"product_id":18446744073709551616}]})",
       "invalid type: floating point `1.8446744073709552e19`, expected i64"},
      {R"({"items":[{"product_id":-9223372036854775809}]})",
       "invalid type: floating point `-9.223372036854776e18`, expected i64"},
      {R"({"items":[)" "{\"product_id\":1,\"product_name\":\"a\",\"quantity\":1,\"unit_price\":1,"
       "\"total_price\":1}" R"(,{"variant_id":true}]})",
       "invalid type: boolean `true`, expected i64"},
      // Missing fields come after every value, the first in field order.
      {"{}", "missing field `subtotal`"},
      {R"({"subtotal":1,"tax_amount":0,"payment_method":"cash"})", "missing field `total`"},
      {R"({"total":true,"subtotal":false})", "invalid type: boolean `false`, expected f64"},
      {R"({"subtotal":1,"tax_amount":0,"total":1,"paymentMethod":"cash","items":[]})",
       "missing field `payment_method`"},
      {R"({"subtotal":1,"tax_amount":0,"Total":1,"payment_method":"cash","items":[]})",
       "missing field `total`"},
      // Keys are visited in byte order, not in the order written.
      {R"({"total":"x","items":5})", "invalid type: integer `5`, expected a sequence"},
      {R"({"subtotal":false,"items":[5]})",
       "invalid type: integer `5`, expected struct CreateOrderItem"},
      {R"({"tax_amount":"t","subtotal":"s"})", R"(invalid type: string "s", expected f64)"},
      // Array form.
      {R"([null,1000,0,1000,"cash"])",
       "invalid length 5, expected struct CreateOrderRequest with 6 elements"},
      {"[]", "invalid length 0, expected struct CreateOrderRequest with 6 elements"},
      {R"([null,1000,0,1000,"cash",[],7])", "invalid length 7, expected fewer elements in array"},
      {R"([null,"x"])", R"(invalid type: string "x", expected f64)"},
      {R"([null,1,2,3,"cash",[],7,8])", "invalid length 8, expected fewer elements in array"},
      {R"([null,1,2,3,"cash",[[1,null,"a",1,1]]])",
       "invalid length 5, expected struct CreateOrderItem with 6 elements"},
  };
  // In array form a wrong value is met before the length is judged, so [null,"x"] complains about
  // the string and not about length 2. Too many elements report the full count, 8 for eight, with
  // no stop at the seventh.
  for (const auto& c : cases) EXPECT_EQ(failure<CreateOrderRequest>(c.input), c.want) << c.input;
}

TEST(CreateOrderRequestParser, DispatcherWrapsTheReason) {
  // An absent key has its own reason, naming command and key, whereas the null below gets the
  // record parser's type error; the same prefix goes in front of both.
  auto absent = detail::read_arg<CreateOrderRequest>(Value::object(), "order", "create_order");
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error(),
            "invalid args `order` for command `create_order`: "
            "command create_order missing required key order");

  auto null = detail::read_arg<CreateOrderRequest>(Value::parse(R"({"order":null})"), "order",
                                                   "create_order");
  ASSERT_FALSE(null.ok());
  EXPECT_EQ(null.error(),
            "invalid args `order` for command `create_order`: "
            "invalid type: null, expected struct CreateOrderRequest");

  // The leading std::string makes the joins with kItem possible, as two C strings cannot be added.
  // The closing "]}}" ends the items, the order and the args object.
  auto ok = detail::read_arg<CreateOrderRequest>(
      Value::parse(std::string(R"({"order":{"subtotal":1,"tax_amount":0,"total":1,"payment_method":"cash","items":[)") +
                   kItem + "]}}"),
      "order", "create_order");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->items.at(0).product_name, "Tok");
}

TEST(CreateCustomerRequestParser, AllFieldsRequiredAndNotNull) {
  // Empty and blank-padded texts pass unchanged: presence and kind are checked, not content.
  auto r = read_ok<CreateCustomerRequest>(
      R"({"name":"Nagy Béla","email":"","phone":" +36 30 ","address":"Győr"})");
  EXPECT_EQ(r.name, "Nagy Béla");
  EXPECT_EQ(r.email, "");
  EXPECT_EQ(r.phone, " +36 30 ");
  EXPECT_EQ(r.address, "Győr");
  EXPECT_EQ(read_ok<CreateCustomerRequest>(R"(["a","b","c","d"])").address, "d");

  struct Case {
    const char* input;
    const char* want;
  };
  // An explicit null differs from a gap: the null email fails on its type, the absent one as a
  // missing field. Neither falls back to an empty text.
  const Case cases[] = {
      {R"({"name":"a","email":null,"phone":"","address":""})", "invalid type: null, expected a string"},
      {R"({"name":"a","phone":"","address":""})", "missing field `email`"},
      {R"({"email":"","phone":"","address":""})", "missing field `name`"},
      {R"(["a","b","c"])", "invalid length 3, expected struct CreateCustomerRequest with 4 elements"},
      {"[]", "invalid length 0, expected struct CreateCustomerRequest with 4 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure<CreateCustomerRequest>(c.input), c.want) << c.input;
}

TEST(IssuePosInvoiceParamsParser, OnlyOrderPidIsRequired) {
  // For optional fields an explicit null and an absent key give the same empty result;
  // client_email covers the first, the other six the second.
  auto r = read_ok<IssuePosInvoiceParams>(R"({"order_pid":"o-1","client_email":null})");
  EXPECT_EQ(r.order_pid, "o-1");
  EXPECT_FALSE(r.client_name || r.client_email || r.client_tax_number || r.client_postal_code ||
               r.client_city || r.client_address || r.payment_method);

  auto full = read_ok<IssuePosInvoiceParams>(
      R"({"order_pid":"o-1","client_name":"n","client_email":"e","client_tax_number":"t",
          "client_postal_code":"9021","client_city":"Győr","client_address":"a","payment_method":"card"})");
  EXPECT_EQ(full.client_name, "n");
  EXPECT_EQ(full.client_email, "e");
  EXPECT_EQ(full.client_tax_number, "t");
  EXPECT_EQ(full.client_postal_code, "9021");
  EXPECT_EQ(full.client_city, "Győr");
  EXPECT_EQ(full.client_address, "a");
  EXPECT_EQ(full.payment_method, "card");

  EXPECT_EQ(failure<IssuePosInvoiceParams>(R"({"client_name":"n"})"), "missing field `order_pid`");
  EXPECT_EQ(failure<IssuePosInvoiceParams>(R"({"order_pid":"o","client_city":9021})"),
            "invalid type: integer `9021`, expected a string");
  // Optional fields still need their place in the array form.
  EXPECT_EQ(failure<IssuePosInvoiceParams>(R"(["o-1"])"),
            "invalid length 1, expected struct IssuePosInvoiceParams with 8 elements");
  // order_pid is the first of 8 places and payment_method the last, so six nulls stand between
  // them.
  EXPECT_EQ(read_ok<IssuePosInvoiceParams>(R"(["o-1",null,null,null,null,null,null,"cash"])")
                .payment_method,
            "cash");
}

TEST(HospitalityPaymentParser, TableNumberIsHeldAsGiven) {
  // The shared tail ends with its own closing brace, so read() adds just the opening one. The
  // first item has no product_id, which is optional here, unlike in CreateOrderItem.
  const std::string rest =
      R"("subtotal":100,"tax_amount":27,"total":127,"payment_method":"card","items":[)"
      R"({"product_name":"Gulyás","quantity":2,"unit_price":63.5,"total_price":127},)"
      R"({"product_id":4,"product_name":"Víz","quantity":1,"unit_price":0,"total_price":0}]})";
  auto read = [&](const std::string& extra) {
    std::string text = "{" + extra + rest;
    return read_ok<RecordHospitalityPaymentPayload>(text.c_str());
  };
  auto number = read(R"("table_number":12,)");
  ASSERT_TRUE(number.table_number);
  // The kind of the number must survive, not just its value: held as a double, 12 would be written
  // as "12.0".
  EXPECT_TRUE(number.table_number->is_number_integer());
  EXPECT_EQ(json::to_text(*number.table_number), "12");
  auto text = read(R"("table_number":"12",)");
  ASSERT_TRUE(text.table_number);
  EXPECT_EQ(*text.table_number, Value("12"));
  EXPECT_EQ(read(R"("table_number":{"b":[1,2.5]},)").table_number, Value::parse(R"({"b":[1,2.5]})"));
  // A null leaves the field empty; it is not held as a null Value.
  EXPECT_EQ(read(R"("table_number":null,)").table_number, std::nullopt);

  auto full = read(
      R"("order_number":"H-1","table_name":"Terasz 2","order_type":"dine_in","tax_rate":0.27,"notes":"",)");
  EXPECT_EQ(full.table_number, std::nullopt);
  EXPECT_EQ(full.order_number, "H-1");
  EXPECT_EQ(full.table_name, "Terasz 2");
  EXPECT_EQ(full.subtotal, 100.0);
  EXPECT_EQ(full.tax_amount, 27.0);
  EXPECT_EQ(full.total, 127.0);
  EXPECT_EQ(full.payment_method, "card");
  EXPECT_EQ(full.order_type, "dine_in");
  EXPECT_EQ(full.tax_rate, 0.27);
  EXPECT_EQ(full.notes, "");
  ASSERT_EQ(full.items.size(), 2u);
  EXPECT_EQ(full.items[0].product_id, std::nullopt);
  EXPECT_EQ(full.items[0].product_name, "Gulyás");
  EXPECT_EQ(full.items[0].quantity, 2);
  EXPECT_EQ(full.items[0].unit_price, 63.5);
  EXPECT_EQ(full.items[1].product_id, 4);

  struct Case {
    const char* input;
    const char* want;
  };
  // A hospitality item has 5 places, so the array with 6 is too long; [null,null,null,1,2,3] is
  // too short, with 6 of 11.
  const Case cases[] = {
      {R"({"tax_rate":"0.27"})", R"(invalid type: string "0.27", expected f64)"},
      {R"({"subtotal":1,"tax_amount":0,"total":1,"payment_method":"card"})", "missing field `items`"},
      {R"({"items":[{"product_name":"a","quantity":1,"unit_price":1}]})", "missing field `total_price`"},
      {R"({"items":[[null,"a",1,1,1,1]]})", "invalid length 6, expected fewer elements in array"},
      {R"({"items":[7]})", "invalid type: integer `7`, expected struct HospitalityOrderItemPayload"},
      {"[null,null,null,1,2,3]",
       "invalid length 6, expected struct RecordHospitalityPaymentPayload with 11 elements"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure<RecordHospitalityPaymentPayload>(c.input), c.want) << c.input;
  }
}

TEST(LoyaltyTiersText, ReadsTheStoredList) {
  // Entries mix object and array form, and blanks around the list are allowed. Unknown keys may
  // repeat, as "extra" does, and so may keys inside an unknown value. The order of the text is
  // kept: gold with 1000 points stays ahead of silver with 500.
  auto tiers = read_loyalty_tiers(
      " \n[{\"name\":\"bronze\",\"display_name\":\"Bronz\",\"min_points\":0,\"discount_percent\":0},"
      "[\"gold\",\"Arany\",1000,7.5],"
      "{\"extra\":1,\"extra\":2,\"discount_percent\":5,\"min_points\":500,\"display_name\":\"Ezüst\","
      "\"name\":\"silver\",\"nested\":{\"name\":1,\"name\":2}}]\t\r\n");
  ASSERT_TRUE(tiers.ok()) << tiers.error();
  ASSERT_EQ(tiers->size(), 3u);
  EXPECT_EQ((*tiers)[0].name, "bronze");
  EXPECT_EQ((*tiers)[0].discount_percent, 0.0);
  EXPECT_EQ((*tiers)[1].display_name, "Arany");
  EXPECT_EQ((*tiers)[1].min_points, 1000);
  EXPECT_EQ((*tiers)[1].discount_percent, 7.5);
  EXPECT_EQ((*tiers)[2].display_name, "Ezüst");

  auto empty = read_loyalty_tiers("[]");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

TEST(LoyaltyTiersText, WrittenFormReadsBack) {
  // The quotes in the name go out escaped and must come back plain, and min_points must be written
  // without a fraction, which the reader refuses.
  std::vector<LoyaltyTierDto> stored{{"bronze", "Bronz", 0, 0}, {"gold", "Arany \"A\"", 1000, 2.5}};
  auto back = read_loyalty_tiers(json::to_text(stored));
  ASSERT_TRUE(back.ok()) << back.error();
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[1].display_name, "Arany \"A\"");
  EXPECT_EQ((*back)[1].min_points, 1000);
  EXPECT_EQ((*back)[1].discount_percent, 2.5);
}

TEST(LoyaltyTiersText, UnreadableTexts) {
  // A valid entry on its own, so the cases built from it fail because of what stands around it or
  // follows it.
  const char* tier = R"({"name":"b","display_name":"B","min_points":0,"discount_percent":0})";
  // Unlike unknown keys, a known key may not repeat: one case gives name twice, another min_points
  // twice in its second entry. The explicit lengths 1 and 3 keep the NUL in the string; taken as a
  // plain literal, "\0 x" would be empty and leave a valid text.
  const std::string cases[] = {
      "",
      "  ",
      R"([{"name":"b","display_name":"B","min_points":0}])",
      R"([{"name":"b","display_name":"B","min_points":0,"discount_percent":"5"}])",
      R"([{"name":"b","display_name":"B","min_points":0.5,"discount_percent":5}])",
      R"([["b","B",0]])",
      std::string("[") + tier + "] x",
      std::string("[") + tier + "][]",
      std::string("[") + tier + ",]",
      std::string("\xEF\xBB\xBF[") + tier + "]",
      // A NUL byte is no blank: nothing may follow the list, whatever comes after it.
      std::string("[") + tier + "]" + std::string("\0", 1),
      std::string("[") + tier + "]" + std::string("\0 x", 3),
      std::string("{\"tiers\":[") + tier + "]}",
      "[5]",
      R"([{"name":"b","name":"c","display_name":"B","min_points":0,"discount_percent":0}])",
      std::string("[") + tier + R"(,{"name":"b","display_name":"B","min_points":0,"discount_percent":1,"min_points":2}])",
  };
  for (const auto& c : cases) EXPECT_FALSE(read_loyalty_tiers(c).ok()) << c;
}

TEST(PosInvoiceResponseText, ReadsTheBackendAnswer) {
  // "id" appears twice inside "extra", and "more" comes twice with different kinds; neither
  // touches the record's own id.
  auto r = read_pos_invoice_response(
      "\r\n {\"status\":\"issued\",\"url\":\"https://x/1\",\"number\":\"E-1\",\"id\":\"inv-1\","
      "\"pdf_url\":\"https://x/1.pdf\",\"extra\":{\"id\":1,\"id\":2},\"more\":1,\"more\":[]} \n");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->id, "inv-1");
  EXPECT_EQ(r->number, "E-1");
  EXPECT_EQ(r->url, "https://x/1");
  EXPECT_EQ(r->pdf_url, "https://x/1.pdf");
  EXPECT_EQ(r->status, "issued");

  // Absent, null and a null in the fourth place must give the same empty pdf_url, and status must
  // still be read.
  for (const char* without : {R"({"id":"i","number":"n","url":"u","status":"s"})",
                              R"({"id":"i","number":"n","url":"u","pdf_url":null,"status":"s"})",
                              R"(["i","n","u",null,"s"])"}) {
    auto w = read_pos_invoice_response(without);
    ASSERT_TRUE(w.ok()) << without << ": " << w.error();
    EXPECT_EQ(w->pdf_url, std::nullopt) << without;
    EXPECT_EQ(w->status, "s") << without;
  }
}

TEST(PosInvoiceResponseText, UnreadableAnswers) {
  // The repeated pdf_url is null both times, so a check for whether the field already holds a
  // value would miss it; the repeat itself must be noticed. The four-element array stops before
  // status, which makes it too short.
  const std::string cases[] = {
      R"({"id":1,"number":"n","url":"u","status":"s"})",
      R"({"id":"i","number":"n","url":"u","status":"s"}x)",
      R"({"id":"i","number":"n","url":"u","status":"s"}{})",
      R"({"id":"i","number":"n","url":"u"})",
      R"({"id":"i","number":"n","url":"u","status":"s","pdf_url":7})",
      R"({"id":"i","number":"n","url":"u","status":"s","id":"j"})",
      R"({"id":"i","number":"n","url":"u","status":"s","pdf_url":null,"pdf_url":null})",
      R"(["i","n","u",null])",
      R"("i")",
      "null",
      "",
      std::string(R"({"id":"i","number":"n","url":"u","status":"s"})") + std::string("\0{}", 3),
  };
  for (const auto& c : cases) EXPECT_FALSE(read_pos_invoice_response(c).ok()) << c;
}

}  // namespace
}  // namespace pos
