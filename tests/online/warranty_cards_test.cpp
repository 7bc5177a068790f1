/*
 * Drives the warranty card commands through a TestCore and compares their JSON answers, refusal
 * texts and stored rows. The tests share one complete sample card and change single fields of it,
 * so a different result can be traced to that field. Saving comes first in each flow; the list
 * command or a direct SQL count then shows what was really kept.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_core.hpp"

namespace pos::test {
namespace {

using nlohmann::json;

// GoogleTest builds a new fixture, and with it a new TestCore, for each test; the empty list and
// the exact row counts below rely on that.
class WarrantyCards : public ::testing::Test {
 protected:
  TestCore t;

  // The default id matters: two calls with one number describe the same card, and only passing
  // another id makes a rival for that number.
  static json card(const std::string& number, const std::string& id = "pos-w-1") {
    return {{"card_id", id}, {"card_number", number}, {"customer_name", "Minta Vevő"}, {"customer_email", ""},
            {"customer_phone", "+36 30 123 4567"}, {"product_name", "Galaxy A55"}, {"brand", "Samsung"},
            {"device_type", "Okostelefon"}, {"condition", "new"}, {"imei", "356728115934021"}, {"serial_number", ""},
            {"purchase_price", 129990}, {"purchase_date", "2027-03-10"}, {"invoice_number", "POS-2027/0001"},
            {"warranty_months", 24}, {"warranty_expiry", "2029-03-10"}, {"status", "active"}};
  }
  // Hands back the raw Outcome without asserting success, so refused saves can be examined too.
  Outcome save(const json& c) { return t.call("save_warranty_card", json{{"card", c}}.dump()); }
};

TEST_F(WarrantyCards, StoredAsIssuedAndListedNewestFirst) {
  EXPECT_EQ(t.ok("get_warranty_cards"), json::array());
  Outcome first = save(card("JOT-2027-11111"));
  ASSERT_TRUE(first.ok) << first.text;
  json stored = json::parse(first.text);
  json expected = card("JOT-2027-11111");
  // The sent card has no created_at, so it is taken from the answer to let one comparison cover
  // the remaining fields.
  expected["created_at"] = stored["created_at"];
  EXPECT_EQ(stored, expected);
  // A price of any whole forint, none at all, and a card without the optional texts.
  json bare = {{"card_id", "pos-w-2"}, {"card_number", "JOT-2027-22222"}, {"customer_name", "Kiss Anna"},
               {"product_name", "Powerbank"}, {"condition", "used"}, {"purchase_price", nullptr},
               {"purchase_date", "2027-03-11"}, {"warranty_months", 3}, {"warranty_expiry", "2027-06-11"}};
  ASSERT_TRUE(save(bare).ok);
  json list = t.ok("get_warranty_cards");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["card_number"], "JOT-2027-22222");
  // An explicit null price stays null, whereas the omitted imei is listed as "" and the omitted
  // status as "active".
  EXPECT_TRUE(list[0]["purchase_price"].is_null());
  EXPECT_EQ(list[0]["imei"], "");
  EXPECT_EQ(list[0]["status"], "active");
  EXPECT_EQ(list[1], stored);
}

// The number names the card: saving the same card again answers it as first stored (a carry-
// over or an answer lost on the way), while another card under its number is refused.
TEST_F(WarrantyCards, OneCardPerNumber) {
  json first = t.ok("save_warranty_card", json{{"card", card("JOT-2027-33333")}}.dump());
  json again = card("JOT-2027-33333");
  again["customer_name"] = "Más Név";
  Outcome repeated = save(again);
  ASSERT_TRUE(repeated.ok) << repeated.text;
  EXPECT_EQ(json::parse(repeated.text), first);

  Outcome taken = save(card("JOT-2027-33333", "pos-w-other"));
  EXPECT_EQ(taken.text, "Ez a jótállási jegy sorszám már foglalt: JOT-2027-33333");
  EXPECT_EQ(taken.code, "warranty_number_taken");
  // Count, name and id in one text show that neither the changed name nor the second id was
  // written.
  EXPECT_EQ(t.rows("SELECT COUNT(*) || '/' || customer_name || '/' || card_id FROM warranty_cards"),
            "1/Minta Vevő/pos-w-1");
}

TEST_F(WarrantyCards, RefusesACardNoOneCouldPrint) {
  const std::string bad = "A jótállási jegy adata hiányzik vagy hibás: ";
  struct Case {
    const char* key;
    json value;
    std::string text;
  } cases[] = {
      {"card_number", "  ", bad + "card_number"},
      {"customer_name", nullptr, bad + "customer_name"},
      {"product_name", "", bad + "product_name"},
      {"condition", "broken", bad + "condition"},
      {"warranty_months", 0, bad + "warranty_months"},
      {"purchase_price", -1, bad + "purchase_price"},
      {"purchase_price", "129990", bad + "purchase_price"},
      {"imei", 356728115934021, bad + "imei (invalid type: integer `356728115934021`, expected a string)"},
  };
  // Each round spoils one field of a fresh valid card, so the refusal can only come from that
  // field.
  for (const auto& c : cases) {
    json sent = card("JOT-2027-44444");
    sent[c.key] = c.value;
    EXPECT_EQ(save(sent).text, c.text) << c.key;
  }
  // A missing key must be refused with the same text as the zero months above.
  json no_months = card("JOT-2027-44444");
  no_months.erase("warranty_months");
  EXPECT_EQ(save(no_months).text, bad + "warranty_months");
  // Nine refused saves, eight from the table and this one, leave no row.
  EXPECT_EQ(t.rows("SELECT COUNT(*) FROM warranty_cards"), "0");
}

}  // namespace
}  // namespace pos::test
