/*
 * Covers create_order: what a sale stores, what is refused, and how orders are numbered, alone and
 * under parallel calls. A sale writes the order, its lines, an outbox item and the stock changes
 * as one unit, so snapshot() reads these tables together to show that a refusal or a failing step
 * left nothing. sale() and line() build good requests, and tests that need another shape build the
 * order object by hand. A sale needs an open shift first. Some tests go below the command, to the
 * numbering functions and the order count kept in the database.
 */
#include "sales/orders.hpp"

#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <set>
#include <vector>

#include "app/core.hpp"
#include "db/order_count.hpp"
#include "sales_fixture.hpp"

namespace pos::test {
namespace {

using nlohmann::json;

// Compared in full, since the same text must come whether no shift was ever opened or the last one
// has been closed.
const std::string kClosed =
    "A vásárlás nem rögzíthető: a napi kassza zárva van! Kérjük, nyissa meg a kasszát a Kezdő készpénz "
    "(váltópénz) megadásával.";

class CreateOrder : public SalesTest {
 protected:
  void SetUp() override {
    // The stocks differ, 3, 8 and 4, so a change shows which variant it hit. Product 3 has neither
    // a variant nor a sku, for the tests where the sale has to create the variant.
    t.sql(R"SQL(
      INSERT INTO products (id, pid, name, sku, price) VALUES (1, 'p1', 'Tok', 'TOK', 2990), (2, 'p2', 'Fólia', 'FOL', 1490),
        (3, 'p3', 'Kábel', NULL, 990);
      INSERT INTO product_variants (id, pid, product_id, name, price) VALUES (10, 'v10', 1, 'Fekete', 2990),
        (11, 'v11', 1, 'Kék', 2990), (20, 'v20', 2, 'Alap', 1490);
      INSERT INTO stock_levels (variant_id, quantity) VALUES (10, 3), (11, 8), (20, 4);
      INSERT INTO customers (id, pid, name, email, phone) VALUES (7, 'c7', 'Kiss Anna', 'anna@example.hu', '+3612345');
    )SQL");
  }
  // Twelve calls made side by side; the distinct values of `key` in their answers, each of
  // which must be a success.
  static std::set<std::string> answered_at_once(const std::function<Outcome(int)>& call, const char* key) {
    // All calls are started before the first get(), so that they overlap. Equal values fall
    // together in the set: size 12 means each call got a value of its own, size 1 that all got the
    // same.
    std::vector<std::future<Outcome>> calls;
    for (int i = 0; i < 12; ++i) calls.push_back(std::async(std::launch::async, call, i));
    std::set<std::string> values;
    for (auto& c : calls) {
      Outcome o = c.get();
      // ASSERT macros need a function that returns void, so a failed call is only noted here and
      // left out of the set.
      EXPECT_TRUE(o.ok) << o.text;
      if (o.ok) values.insert(json::parse(o.text)[key].get<std::string>());
    }
    return values;
  }
  // One text over the tables a sale writes to. Variants are included because a sale may create
  // one. For orders, lines, outbox and movements it holds counts, so an edit inside an existing
  // row of these does not show.
  std::string snapshot() {
    return q("SELECT COUNT(*) FROM orders") + "/" + q("SELECT COUNT(*) FROM order_items") + "/" +
           q("SELECT COUNT(*) FROM sync_queue") + "/" + q("SELECT group_concat(variant_id || ':' || quantity) FROM stock_levels") +
           "/" + q("SELECT COUNT(*) FROM product_variants") + "/" + q("SELECT COUNT(*) FROM stock_movements");
  }
};

TEST_F(CreateOrder, RefusedWhileTheRegisterIsClosed) {
  std::string before = snapshot();
  json order{{"subtotal", 100}, {"tax_amount", 0}, {"total", 100}, {"payment_method", "cash"},
             {"items", json::array({line(1, 1, 100, 10)})}};
  Outcome refused = t.call("create_order", json{{"order", order}}.dump());
  EXPECT_EQ(refused.text, kClosed);
  EXPECT_EQ(refused.code, "register_closed");
  json shift = open_shift();
  t.ok("close_shift", json{{"shiftPid", shift["pid"]}, {"closingCashCounted", 0}}.dump());
  EXPECT_EQ(t.fails("create_order", json{{"order", order}}.dump()), kClosed);
  EXPECT_EQ(snapshot(), before);
}

// Follows a sale of two lines through each table. 2 × 2990 + 1490 gives the total of 7470. The
// second line names no variant and gets 20, the first one of product 2.
TEST_F(CreateOrder, StoresTheSaleItsLinesOutboxItemAndStock) {
  json shift = open_shift();
  json o = sale("card", 7470,
                json::array({line(1, 2, 2990, 10, "Tok"), line(2, 1, 1490, nullptr, "Fólia")}), 7, 1588.1);
  EXPECT_EQ(o["order_number"], "ORD-000001");
  EXPECT_EQ(o["status"], "completed");
  EXPECT_EQ(o["customer_id"], 7);
  EXPECT_EQ(o["customer_name"], "Kiss Anna");
  EXPECT_EQ(o["customer_phone"], "+3612345");
  EXPECT_EQ(o["total"], 7470.0);
  EXPECT_EQ(o["tax_amount"], 1588.0);  // whole forints, as stored
  EXPECT_EQ(o["synced"], false);
  EXPECT_TRUE(o["invoice_number"].is_null());
  EXPECT_EQ(o["items_summary"], "Tok (2 db), Fólia (1 db)");

  const std::string id = std::to_string(o["id"].get<int64_t>());
  EXPECT_EQ(q("SELECT pid, order_number, customer_id, status, subtotal, tax_amount, total, payment_method, synced, "
              "created_at, shift_id, invoice_number, notes, order_type, tax_rate FROM orders"),
            o["pid"].get<std::string>() + "|ORD-000001|7|completed|7470.0|1588.0|7470.0|card|0|" +
                o["created_at"].get<std::string>() + "|" + std::to_string(shift["id"].get<int64_t>()) +
                "|||dine_in|0.0");
  EXPECT_EQ(q("SELECT order_id, product_id, variant_id, product_name, quantity, unit_price, total_price "
              "FROM order_items ORDER BY id"),
            id + "|1|10|Tok|2|2990.0|5980.0;" + id + "|2|20|Fólia|1|1490.0|1490.0");
  // 3 - 2 = 1 and 4 - 1 = 3, while variant 11 was not sold and keeps its 8.
  EXPECT_EQ(q("SELECT variant_id, quantity FROM stock_levels ORDER BY variant_id"), "10|1;11|8;20|3");
  EXPECT_EQ(q("SELECT product_id, movement_type, quantity_change, reason FROM stock_movements ORDER BY id"),
            "1|sale|-2|Rendelés ORD-000001;2|sale|-1|Rendelés ORD-000001");

  // The outbox item: compact, keys in byte order, amounts in floating-point form.
  EXPECT_EQ(q("SELECT action, entity_type, entity_id, created_at FROM sync_queue"),
            "create|order|" + id + "|" + o["created_at"].get<std::string>());
  EXPECT_EQ(q("SELECT data FROM sync_queue"),
            R"({"created_at":")" + o["created_at"].get<std::string>() +
                R"(","customer":{"email":"anna@example.hu","name":"Kiss Anna","phone":"+3612345","pid":"c7"},)"
                R"("items":[{"product_id":1,"product_name":"Tok","quantity":2,"total_price":5980.0,"unit_price":2990.0,"variant_id":10},)"
                R"({"product_id":2,"product_name":"Fólia","quantity":1,"total_price":1490.0,"unit_price":1490.0,"variant_id":20}],)"
                R"("order_number":"ORD-000001","payment_method":"card","pid":")" + o["pid"].get<std::string>() +
                R"(","shipping_cost":0.0,"status":"completed","subtotal":7470.0,"tax_amount":1588.0,"total":7470.0})");
  // The order read back must equal the answer of the sale except for invoice_number, which is null
  // there and an empty text here. The lambda changes that one key in a copy.
  EXPECT_EQ(t.ok("get_order", json{{"pid", o["pid"]}}.dump()), [&] {
    json stored = o;
    stored["invoice_number"] = "";
    return stored;
  }());
}

// Halves go up: 1002.5 gives 1003 and 212.5 gives 213, where rounding halves to even would give
// 1002 and 212. 0.49999999999999994 must give 0, though adding 0.5 and cutting off would give 1,
// because that sum is already 1 in a double. -0.4 is stored as 0.0 without a minus sign, so the
// lower bound applies to the rounded amount.
TEST_F(CreateOrder, AmountsAreStoredInWholeForintsWhateverTheMethod) {
  open_shift();
  struct Case {
    const char* method;
    double subtotal, tax, total;
    const char* stored;  // subtotal|tax_amount|total
  } cases[] = {
      {"card", 161008.36, 34229.33, 161008.36, "161008.0|34229.0|161008.0"},
      {"szep_card", 1002.5, 213.13, 1002.5, "1003.0|213.0|1003.0"},
      {"internal_account", 999.49, 212.5, 999.49, "999.0|213.0|999.0"},
      {"cash", 1002.5, 0.49999999999999994, 1005, "1003.0|0.0|1005.0"},  // the page's 5 Ft payable stays
      {"card", -0.4, 0, -0.4, "0.0|0.0|0.0"},
  };
  for (const auto& c : cases) {
    // Unit prices must be whole forints and the subtotal may not run ahead of the lines, so the
    // line costs the subtotal rounded up: 161009 for 161008.36. max() gives the negative case a
    // price of 0.
    json order{{"customer_id", nullptr}, {"subtotal", c.subtotal}, {"tax_amount", c.tax}, {"total", c.total},
               {"payment_method", c.method}, {"items", json::array({line(1, 1, std::ceil(std::max(0.0, c.subtotal)), 10)})}};
    json o = t.ok("create_order", json{{"order", order}}.dump());
    const std::string id = o["id"].dump();
    EXPECT_EQ(q("SELECT subtotal, tax_amount, total FROM orders WHERE id = " + id), c.stored) << c.method << " " << c.total;
    // The answer and the outbox item carry the same figures.
    EXPECT_EQ(o["total"].dump() + "|" + q("SELECT json_extract(data, '$.total') FROM sync_queue WHERE entity_id = " + id),
              q("SELECT total FROM orders WHERE id = " + id) + "|" + q("SELECT total FROM orders WHERE id = " + id))
        << c.method;
  }
}

TEST_F(CreateOrder, VariantResolution) {
  open_shift();
  // null, absent, 0 and negative all stand for the product's first variant.
  json absent = line(1, 1, 2990);
  // Leaving the key out is a different request from sending null, so both are tried.
  absent.erase("variant_id");
  sale("cash", 0, json::array({line(1, 1, 2990, nullptr), absent, line(1, 1, 2990, 0), line(1, 1, 2990, -3),
                               line(1, 1, 2990, 11)}));
  EXPECT_EQ(q("SELECT group_concat(variant_id) FROM (SELECT variant_id FROM order_items ORDER BY id)"), "10,10,10,10,11");
  // The first variant held 3 and lost 4: clamped at 0; the other variant took its own unit.
  EXPECT_EQ(q("SELECT variant_id, quantity FROM stock_levels WHERE variant_id IN (10, 11) ORDER BY variant_id"),
            "10|0;11|7");
  // The movements record what was sold, one unit for each of the five lines, although the stock of
  // variant 10 stopped at 0.
  EXPECT_EQ(q("SELECT group_concat(quantity_change) FROM stock_movements"), "-1,-1,-1,-1,-1");
}

// A stored line names a variant, so the sale creates one with the product's name and price and its
// missing sku, together with a stock row of 0. Selling 2 leaves that row at 0, as stock is not
// taken below zero, while the movement says -2.
TEST_F(CreateOrder, ProductWithoutVariantGetsOneWithAZeroStockRow) {
  open_shift();
  sale("cash", 990, json::array({line(3, 2, 990, nullptr, "Kábel")}));
  EXPECT_EQ(q("SELECT v.product_id, ifnull(v.sku, 'NULL'), v.name, v.price, s.quantity FROM product_variants v "
              "JOIN stock_levels s ON s.variant_id = v.id WHERE v.product_id = 3"),
            "3|NULL|Kábel|990.0|0");
  EXPECT_EQ(q("SELECT quantity_change FROM stock_movements"), "-2");
}

TEST_F(CreateOrder, StockEdgeCases) {
  open_shift();
  sale("cash", 0, json::array({line(1, 5, 1, 10)}));      // holds 3: clamped, movement keeps -5
  t.sql("INSERT INTO product_variants (id, pid, product_id, name) VALUES (12, 'v12', 1, 'Piros')");
  sale("cash", 0, json::array({line(1, 1, 1, 12)}));      // a variant without a stock row stays without
  // Variant 12 must not show up here: a stock row is made for a variant that the sale itself
  // creates, not for one that was already there.
  EXPECT_EQ(q("SELECT variant_id, quantity FROM stock_levels ORDER BY variant_id"), "10|0;11|8;20|4");
  EXPECT_EQ(q("SELECT quantity_change, reason FROM stock_movements ORDER BY id"),
            "-5|Rendelés ORD-000001;-1|Rendelés ORD-000002");
}

// What no sale can be is refused before anything is written: no order, no line, no outbox
// item, no stock taken or given, no number used up.
TEST_F(CreateOrder, RefusesWhatNoSaleCanBe) {
  open_shift();
  // line() works out its total as quantity × unit price. This one takes the total as given, for
  // lines whose figures disagree.
  auto priced = [](int64_t quantity, double unit, double total, const char* name = "Tok") {
    return json{{"product_id", 1}, {"variant_id", 10}, {"product_name", name}, {"quantity", quantity},
                {"unit_price", unit}, {"total_price", total}};
  };
  const std::string why = "A vásárlás nem rögzíthető: ";
  const std::string bounds = " 0 és 10 000 000 000 Ft között lehet.";
  const std::string units = "a tétel mennyisége (Tok) 1 és 1 000 000 darab között lehet.";
  // The bounds themselves are allowed, and 1e10 + 1 is the first whole forint past the upper one,
  // which a double holds exactly. Where a request breaks several rules the first check decides the
  // text: with subtotal and total both at 1e10 it is the subtotal that is named.
  struct Case {
    const char* name;
    json change;  // merged into a good sale of one Tok at 2990
    std::string error;
  } cases[] = {
      {"no lines", {{"items", json::array()}}, why + "a kosár üres."},
      {"quantity -5", {{"items", json::array({line(1, -5, 3990, 10)})}}, why + units},
      {"quantity 0", {{"items", json::array({line(1, 0, 2990, 10)})}}, why + units},
      {"a million and one", {{"items", json::array({line(1, 1'000'001, 0, 10)})}}, why + units},
      {"the largest quantity", {{"items", json::array({line(1, std::numeric_limits<int64_t>::max(), 0, 10)})}}, why + units},
      {"only the second line bad", {{"items", json::array({line(1, 1, 2990, 10), line(2, -1, 1490, 20, "Fólia")})}},
       why + "a tétel mennyisége (Fólia) 1 és 1 000 000 darab között lehet."},
      {"negative unit price", {{"items", json::array({line(1, 1, -2990, 10)})}}, why + "a tétel egységára (Tok)" + bounds},
      {"negative line total",
       {{"items", json::array({json{{"product_id", 1}, {"variant_id", 10}, {"product_name", "Tok"}, {"quantity", 1},
                                    {"unit_price", 2990}, {"total_price", -19950}}})}},
       why + "a tétel sorösszege (Tok)" + bounds},
      {"unit price of 1e308", {{"items", json::array({line(1, 1, 1e308, 10)})}}, why + "a tétel egységára (Tok)" + bounds},
      {"total of -100,000", {{"total", -100000}}, why + "a végösszeg" + bounds},
      {"total of 1e308", {{"total", 1e308}}, why + "a végösszeg" + bounds},
      {"total just past the bound", {{"total", 1e10 + 1}}, why + "a végösszeg" + bounds},
      {"negative subtotal", {{"subtotal", -1}}, why + "a részösszeg" + bounds},
      {"negative tax", {{"tax_amount", -5}}, why + "az áfa" + bounds},
      {"bitcoin", {{"payment_method", "bitcoin"}}, why + "ismeretlen fizetési mód (bitcoin)."},
      {"no method", {{"payment_method", ""}}, why + "ismeretlen fizetési mód ()."},
      {"a method in capitals", {{"payment_method", "CASH"}}, why + "ismeretlen fizetési mód (CASH)."},
      {"the imported orders' method", {{"payment_method", "web"}}, why + "ismeretlen fizetési mód (web)."},
      // Figures that cannot come from the lines.
      {"a line total of 1 Ft for 1 × 7,990", {{"items", json::array({priced(1, 7990, 1)})}},
       why + "a tétel sorösszege (Tok) 1 Ft, de 1 × 7 990 Ft = 7 990 Ft."},
      {"a line total above its units", {{"items", json::array({priced(3, 2990, 8972)})}},
       why + "a tétel sorösszege (Tok) 8 972 Ft, de 3 × 2 990 Ft = 8 970 Ft."},
      {"a line total of 0 for 2 × 2,990", {{"items", json::array({priced(2, 2990, 0)})}, {"subtotal", 0}, {"total", 0}},
       why + "a tétel sorösszege (Tok) 0 Ft, de 2 × 2 990 Ft = 5 980 Ft."},
      {"a total of 3,000 for 2,990", {{"total", 3000}}, why + "a végösszeg (3 000 Ft) több a tételek összegénél (2 990 Ft)."},
      {"a total of 1e10 for 2,990", {{"total", 1e10}, {"subtotal", 1e10}},
       why + "a részösszeg (10 000 000 000 Ft) több a tételek összegénél (2 990 Ft)."},
      {"a subtotal above the lines", {{"subtotal", 2996}}, why + "a részösszeg (2 996 Ft) több a tételek összegénél (2 990 Ft)."},
      {"the second line's total is wrong",
       {{"items", json::array({line(1, 1, 2990, 10), priced(1, 1490, 149, "Fólia")})}, {"subtotal", 3139}, {"total", 3139}},
       why + "a tétel sorösszege (Fólia) 149 Ft, de 1 × 1 490 Ft = 1 490 Ft."},
      {"VAT of 5,000 on 3,990",
       {{"items", json::array({priced(1, 3990, 3990)})}, {"subtotal", 3990}, {"total", 3990}, {"tax_amount", 5000}},
       why + "az áfa (5 000 Ft) több a végösszegnél (3 990 Ft)."},
      // Prices are whole forints; the sale's own figures are rounded to them.
      {"a unit price of 0.5 Ft", {{"items", json::array({priced(1, 0.5, 0.5)})}, {"subtotal", 0}, {"total", 0}},
       why + "a tétel egységára (Tok) csak egész forint lehet."},
      {"a line total of 2,990.5 Ft", {{"items", json::array({priced(1, 2990, 2990.5)})}},
       why + "a tétel sorösszege (Tok) csak egész forint lehet."},
      // What the sale names must be the till's.
      {"a customer the till does not hold", {{"customer_id", 404}}, why + "a vevő (404) nem található."},
      {"a product the till does not hold", {{"items", json::array({line(99, 1, 2990)})}},
       why + "a tétel terméke (Tok) nem található."},
      {"a product gone, without a variant", {{"items", json::array({line(99, 1, 2990, 0)})}},
       why + "a tétel terméke (Tok) nem található."},
      {"a variant the till does not hold", {{"items", json::array({line(1, 1, 2990, 999)})}},
       why + "a tétel változata (Tok) nem található."},
      {"a variant of another product", {{"items", json::array({line(1, 1, 2990, 20)})}},
       why + "a tétel változata (Tok) egy másik termékhez tartozik."},
      {"the second line's variant is another's",
       {{"items", json::array({line(1, 1, 2990, 10), line(2, 1, 1490, 11, "Fólia")})}, {"subtotal", 4480}, {"total", 4480}},
       why + "a tétel változata (Fólia) egy másik termékhez tartozik."},
  };
  const std::string before = snapshot();
  for (const auto& c : cases) {
    json order{{"subtotal", 2990}, {"tax_amount", 0}, {"total", 2990}, {"payment_method", "cash"},
               {"items", json::array({line(1, 1, 2990, 10)})}};
    // update() replaces whole keys, so a case that gives items swaps the entire list and leaves
    // the other figures as they were. Cases with other prices therefore set subtotal and total
    // too, or an earlier or later check might answer instead.
    order.update(c.change);
    EXPECT_EQ(t.fails("create_order", json{{"order", order}}.dump()), c.error) << c.name;
    EXPECT_EQ(snapshot(), before) << c.name;
  }
  EXPECT_EQ(sale("cash", 2990, json::array({line(1, 1, 2990, 10)}))["order_number"], "ORD-000001");
}

// The counterpart of the refusals: values on a bound, and figures that differ from the lines for a
// good reason. A total may lie below the lines by a discount, and above them by what rounding cash
// to 5 Ft adds: 990 + 2 × 1490 + 503 = 4473 is paid with 4475.
TEST_F(CreateOrder, TakesTheEdgesOfWhatASaleCanBe) {
  open_shift();
  struct Case {
    const char* name;
    std::string method;
    double total;
    json items;
  } cases[] = {
      {"a free line", "cash", 0, json::array({line(3, 1, 0, nullptr, "Ajándék")})},
      {"a line of a million units", "card", 0, json::array({line(1, 1'000'000, 0, 11)})},
      {"the largest total", "card", 1e10, json::array({line(2, 1, 1e10, 20)})},
      {"SZÉP card", "szep_card", 1490, json::array({line(2, 1, 1490, 20)})},
      {"internal account", "internal_account", 1490, json::array({line(2, 1, 1490, 20)})},
      {"the restaurant's short SZÉP name", "szep", 1490, json::array({line(2, 1, 1490, 20)})},
      {"the short internal name", "internal", 1490, json::array({line(2, 1, 1490, 20)})},
      // The tier and points discounts are carried by the totals, never by a line of their own.
      {"a discounted basket", "cash", 2500, json::array({line(1, 1, 2990, 10)})},
      {"points paying all of it", "card", 0, json::array({line(1, 1, 2990, 10)})},
      // Cash to 5 Ft: 2,993 is paid with 2,995.
      {"cash rounded up", "cash", 2995, json::array({line(1, 1, 2993, 10)})},
      {"three lines, rounded up in cash", "cash", 4475,
       json::array({line(1, 1, 990, 10), line(2, 2, 1490, 20), line(3, 1, 503, nullptr, "Kábel")})},
  };
  for (const auto& c : cases) {
    json o = sale(c.method, c.total, c.items);
    // The method is stored as it was sent, so the short names szep and internal stay short.
    EXPECT_EQ(q("SELECT payment_method, total FROM orders WHERE id = " + o["id"].dump()),
              c.method + "|" + json(c.total).dump()) << c.name;
  }
  // Eleven cases leave eleven outbox items. The line of a million units took variant 11 from 8 to
  // 0, not below.
  EXPECT_EQ(q("SELECT COUNT(*) FROM sync_queue") + "/" + q("SELECT quantity FROM stock_levels WHERE variant_id = 11"),
            "11/0");
}

// The outbox carries a customer object only if both e-mail and phone are there; with either of
// them NULL the whole object is null. A NULL name is let through as null. The order itself keeps
// the customer id and whatever name and phone are stored.
TEST_F(CreateOrder, CustomerVariants) {
  t.sql(R"SQL(
    INSERT INTO customers (id, pid, name, email, phone) VALUES (8, 'c8', 'Nagy Béla', NULL, '+3699'),
      (9, 'c9', NULL, 'x@y.hu', '+3611'), (10, 'c10', 'Szabó', 'a@b.hu', NULL);
  )SQL");
  open_shift();
  struct Case {
    json customer_id;
    json name, phone;
    std::string customer_json;
  } cases[] = {
      {nullptr, nullptr, nullptr, "null"},
      {8, "Nagy Béla", "+3699", "null"},           // NULL e-mail: no customer object, name and phone kept
      {9, nullptr, "+3611", R"({"email":"x@y.hu","name":null,"phone":"+3611","pid":"c9"})"},
      {10, "Szabó", nullptr, "null"},
  };
  for (const auto& c : cases) {
    json o = sale("cash", 1, json::array(), c.customer_id);
    EXPECT_EQ(o["customer_id"], c.customer_id);
    EXPECT_EQ(o["customer_name"], c.name) << c.customer_id;
    EXPECT_EQ(o["customer_phone"], c.phone) << c.customer_id;
    // Looked up by entity_id, because the outbox gains an item in each round.
    std::string data = q("SELECT data FROM sync_queue WHERE entity_id = " + std::to_string(o["id"].get<int64_t>()));
    EXPECT_NE(data.find(R"("customer":)" + c.customer_json + ","), std::string::npos) << data;
  }
}

// The statements of a sale, in the order they must run (stock movements are the catalog's).
TEST_F(CreateOrder, RunsItsStatementsInOrder) {
  open_shift();
  // The trace callback is a plain C function pointer, so the lambda cannot capture and gets its
  // state through ctx. It runs on the thread that executes the statement, which need not be this
  // one, hence the mutex.
  struct Trace {
    std::mutex m;
    std::vector<std::string> sql;
  } trace;
  // sqlite3_sql() returns the text as it was prepared, with ?1 and the like in place of values, so
  // it can be compared whatever pid or time the sale got.
  sqlite3_trace_v2(t.conn(), SQLITE_TRACE_STMT, [](unsigned, void* ctx, void* stmt, void*) {
    auto* tr = static_cast<Trace*>(ctx);
    std::lock_guard<std::mutex> l(tr->m);
    tr->sql.emplace_back(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
    return 0;
  }, &trace);
  sale("cash", 2990, json::array({line(1, 1, 2990, 10)}), 7);
  // Turned off before the list is read without the lock, and before `trace` goes out of scope,
  // since the connection would go on using its address.
  sqlite3_trace_v2(t.conn(), 0, nullptr, nullptr);

  // The count and the open shift are read before the first write. The outbox item is built from
  // the lines as read back from the table, not from the request, and the stock comes after it.
  const char* expected[] = {
      "SELECT n, (SELECT COUNT(*) FROM orders WHERE id > last_id), (SELECT MAX(id) FROM orders), "
      "schema IS (SELECT schema_version FROM pragma_schema_version) FROM order_count WHERE id = 1",
      "SELECT id FROM cash_register_shifts WHERE status = 'open' ORDER BY id DESC LIMIT 1",
      "INSERT INTO orders (pid, order_number, customer_id, status, subtotal, tax_amount, total, payment_method, "
      "synced, created_at, shift_id, basket_id, notes, tax_rate) VALUES (?1, ?2, ?3, 'completed', ?4, ?5, ?6, ?7, 0, "
      "?8, ?9, ?10, ?11, ?12)",
      "INSERT INTO order_items (order_id, product_id, variant_id, product_name, quantity, unit_price, total_price) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      "SELECT product_id, product_name, quantity, total_price, unit_price, variant_id FROM order_items WHERE "
      "order_id = ?1 ORDER BY id",
      "SELECT email, name, phone, pid FROM customers WHERE id = ?1",
      "INSERT INTO sync_queue (action, entity_type, entity_id, data, created_at) VALUES ('create', ?1, ?2, ?3, ?4)",
      "SELECT quantity FROM stock_levels WHERE variant_id = ?1",
      "UPDATE stock_levels SET quantity = ?1 WHERE variant_id = ?2",
      "SELECT name, phone FROM customers WHERE id = ?1",
  };
  // Searches for the expected texts as a subsequence. Other statements in between are passed over,
  // and `at` only moves forward, so a statement that ran too early is not found again.
  size_t at = 0;
  for (const char* want : expected) {
    while (at < trace.sql.size() && trace.sql[at] != want) ++at;
    ASSERT_LT(at, trace.sql.size()) << "not run, or out of order: " << want;
    // Steps past the match, so that it cannot serve for the next expected text as well.
    ++at;
  }
}

// The first candidate is the count of all orders plus one, raised while it is taken. After one
// sale and three imports the count is 4, so the next number is 5, and the 2 that nobody holds
// stays unused.
TEST_F(CreateOrder, NumbersCountEveryOrderAndSkipTakenOnes) {
  open_shift();
  EXPECT_EQ(sale("cash", 1)["order_number"], "ORD-000001");
  // Orders imported from elsewhere count, and may already hold the numbers just above the count.
  t.sql(R"SQL(
    INSERT INTO orders (pid, order_number, status, payment_method, synced, created_at) VALUES
      ('w1', 'ORD-000003', 'completed', 'web', 1, ''), ('w2', 'ORD-000004', 'completed', 'web', 1, ''),
      ('w3', 'WEB-17', 'completed', 'web', 1, '');
  )SQL");
  EXPECT_EQ(sale("cash", 1)["order_number"], "ORD-000005");
  EXPECT_EQ(sale("cash", 1)["order_number"], "ORD-000006");
  t.sql("DELETE FROM orders WHERE pid = 'w3'");  // count 5 -> the free number 6 is taken: go on
  EXPECT_EQ(sale("cash", 1)["order_number"], "ORD-000007");
}

TEST_F(CreateOrder, ConcurrentSalesGetDistinctNumbers) {
  open_shift();
  const json args = {{"order", {{"subtotal", 1}, {"tax_amount", 0}, {"total", 1}, {"payment_method", "cash"},
                                {"items", json::array({line(1, 1, 1, 10)})}}}};
  const std::set<std::string> numbers =
      answered_at_once([&](int) { return t.call("create_order", args.dump()); }, "order_number");
  EXPECT_EQ(numbers.size(), 12u);
  // Twelve different numbers with 12 as the largest leave no gap. Zero padding makes the last
  // string of the set the highest number too.
  EXPECT_EQ(*numbers.rbegin(), "ORD-000012");
  // Twelve lines over twelve orders: no line ended up under another sale's order.
  EXPECT_EQ(q("SELECT COUNT(*), COUNT(DISTINCT order_id) FROM order_items"), "12|12");
}

// A basket asked for twice (a second press, a reload mid-sale) is one sale: the second call
// answers the first one's Order and writes nothing.
TEST_F(CreateOrder, ABasketIdRecordsOneSale) {
  json order{{"customer_id", 7}, {"subtotal", 2990}, {"tax_amount", 635.7}, {"total", 2990},
             {"payment_method", "cash"}, {"items", json::array({line(1, 1, 2990, 11)})}};
  const json args{{"order", order}, {"basketId", "basket-1"}};
  EXPECT_EQ(t.fails("create_order", args.dump()), kClosed);  // nothing recorded, so a retry records
  open_shift();
  json first = t.ok("create_order", args.dump());
  const std::string after_first = snapshot();
  // The whole answer is compared, so a caller cannot tell the repeat from the first call.
  EXPECT_EQ(t.ok("create_order", args.dump()), first);
  EXPECT_EQ(snapshot(), after_first);
  EXPECT_EQ(q("SELECT basket_id FROM orders"), "basket-1");
  // The same id with another total or method is a changed basket whose first answer was lost:
  // refused, naming the sale on record, rather than answered with it.
  for (const auto& [key, value] : {std::pair<std::string, json>{"total", 2500}, {"payment_method", "card"}}) {
    // Each round changes one field of the original request. A discounted total of 2500 or a card
    // payment would pass in a new basket, so it is the id that brings the refusal.
    json changed = args;
    changed["order"][key] = value;
    const std::string refused = t.fails("create_order", changed.dump());
    EXPECT_NE(refused.find(first["order_number"].get<std::string>()), std::string::npos) << refused;
    // This is the recorded total. The request with the total of 2500 must not see its own figure
    // given as the one on record.
    EXPECT_NE(refused.find("2 990 Ft"), std::string::npos) << refused;
  }
  EXPECT_EQ(snapshot(), after_first);

  // Another basket, and calls without an id (or with an empty one), each record a sale.
  EXPECT_NE(t.ok("create_order", json{{"order", order}, {"basketId", "basket-2"}}.dump())["id"], first["id"]);
  // Without an id each call stands alone, so even two equal orders are two sales. Together with
  // the two baskets that makes five, and 8 - 5 = 3 units are left.
  for (const json& call : {json{{"order", order}}, json{{"order", order}}, json{{"order", order}, {"basketId", ""}}}) {
    t.ok("create_order", call.dump());
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM orders") + "/" + q("SELECT COUNT(*) FROM sync_queue") + "/" +
                q("SELECT COUNT(*) FROM stock_movements") + "/" + q("SELECT quantity FROM stock_levels WHERE variant_id = 11"),
            "5/5/5/3");
}

// The same basket from many callers at once, through two processes on one pos.db: one sale,
// and every caller is answered with it.
TEST_F(CreateOrder, ABasketSentAtOnceFromEverywhereIsOneSale) {
  open_shift();
  // The second core has its own connection to the same database. A lock held inside one core does
  // not bind the other, so the rule of one sale per basket has to hold in the database.
  auto beside = Core::start(CoreOptions{.data_dir = t.dir(), .workers = 2, .background_sync = false});
  ASSERT_TRUE(beside.ok()) << beside.error();
  const json args = {{"order", {{"subtotal", 2990}, {"tax_amount", 0}, {"total", 2990}, {"payment_method", "card"},
                                {"items", json::array({line(1, 1, 2990, 11)})}}},
                     {"basketId", "basket-at-once"}};
  // Every call must succeed and name the same pid: a caller that comes second is answered with the
  // recorded sale, not refused.
  const std::set<std::string> answers = answered_at_once(
      [&](int i) {
        // Odd calls go to the second core and even ones to the first, six each.
        Core& core = i % 2 ? **beside : t.core();
        return core.dispatcher().dispatch("create_order", args);
      },
      "pid");
  EXPECT_EQ(answers.size(), 1u);
  // One order, one outbox item and 8 - 1 = 7: the stock was taken once as well.
  EXPECT_EQ(q("SELECT COUNT(*) FROM orders") + "/" + q("SELECT COUNT(*) FROM sync_queue") + "/" +
                q("SELECT quantity FROM stock_levels WHERE variant_id = 11"),
            "1/1/7");
}

// What the cashier typed about the payment stays with the sale and is answered with it; the
// outbox item keeps its form.
TEST_F(CreateOrder, NotesAreStoredAndAnswered) {
  open_shift();
  const std::string notes = "SZÉP Kártya szolgáltató: OTP (Eng: 849201)";
  json order{{"subtotal", 100}, {"tax_amount", 0}, {"total", 100}, {"payment_method", "szep_card"},
             {"items", json::array({line(1, 1, 100, 10)})}};
  // The notes travel beside the order object, as an argument of their own.
  json o = t.ok("create_order", json{{"order", order}, {"notes", notes}}.dump());
  EXPECT_EQ(o["notes"], notes);
  // A sale without notes leaves the key out of its answer instead of setting it to null.
  EXPECT_FALSE(sale("card", 50).contains("notes"));
  // Two rows: nothing stands behind the semicolon because the second sale has no notes.
  EXPECT_EQ(q("SELECT notes FROM orders ORDER BY id"), notes + ";");
  for (const json& listed : t.ok("get_orders")) {
    if (listed["pid"] == o["pid"]) EXPECT_EQ(listed["notes"], notes);
    else EXPECT_FALSE(listed.contains("notes"));
  }
  EXPECT_EQ(t.ok("get_order", json{{"pid", o["pid"]}}.dump())["notes"], notes);
  // instr() gives 0 when the text does not occur, so the notes did not reach the outbox item.
  EXPECT_EQ(q("SELECT instr(data, 'Eng:') FROM sync_queue WHERE entity_id = " + std::to_string(o["id"].get<int64_t>())), "0");
}

// The rate a sale's VAT was worked out at is stored with it, and the shift's VAT classes sum
// the stored figures: a sale of 7 478 Ft after its tier discount, 103 points off, 7 375 Ft paid.
TEST_F(CreateOrder, StoresTheVatRateBesideItsVat) {
  open_shift();
  // The VAT is contained in the amount paid: 7375 × 27 / 127 = 1567.9, sent as 1568, which leaves
  // 5807 net. A rate that is left out is stored as 0, the same as one given as 0.
  struct Case {
    json rate;  // null: the argument left out, as older callers do
    double tax;
    const char* stored;
  } cases[] = {{27, 1568, "1568.0|27.0"}, {0, 0, "0.0|0.0"}, {nullptr, 0, "0.0|0.0"}};
  for (const Case& c : cases) {
    json order{{"subtotal", 7478}, {"tax_amount", c.tax}, {"total", 7375}, {"payment_method", "cash"},
               {"items", json::array({line(1, 1, 7478, 10)})}};
    json args{{"order", order}};
    if (!c.rate.is_null()) args["taxRate"] = c.rate;
    const std::string id = std::to_string(t.ok("create_order", args.dump())["id"].get<int64_t>());
    EXPECT_EQ(q("SELECT tax_amount, tax_rate FROM orders WHERE id = " + id), c.stored) << c.rate;
    // The backend's copy carries the same VAT.
    EXPECT_EQ(json::parse(q("SELECT data FROM sync_queue WHERE entity_id = " + id))["tax_amount"], c.tax) << c.rate;
  }
  json s = t.ok("get_shift_summary");
  EXPECT_EQ(s["vat_27_tax"], 1568.0);
  EXPECT_EQ(s["vat_27_net"], 5807.0);
  EXPECT_EQ(s["vat_27_gross"], 7375.0);
  // Both the sale at rate 0 and the one without a rate fall into this class, hence twice 7375.
  EXPECT_EQ(s["vat_aam_gross"], 2 * 7375.0);

  const std::string before = snapshot();
  // Rates are percentages, so 0.27 is as unknown as 12. The last case has a known rate, but its
  // 100 Ft of VAT contradicts the rate of 0.
  struct Refusal {
    json rate;
    double tax;
    const char* text;
  } refusals[] = {{12, 100, "A vásárlás nem rögzíthető: ismeretlen áfakulcs (12%)."},
                  {0.27, 100, "A vásárlás nem rögzíthető: ismeretlen áfakulcs (0.27%)."},
                  {0, 100, "A vásárlás nem rögzíthető: adómentes eladás nem tartalmazhat áfát (100 Ft)."}};
  for (const Refusal& r : refusals) {
    json order{{"subtotal", 1000}, {"tax_amount", r.tax}, {"total", 1000}, {"payment_method", "card"},
               {"items", json::array({line(1, 1, 1000, 10)})}};
    EXPECT_EQ(t.fails("create_order", json{{"order", order}, {"taxRate", r.rate}}.dump()), r.text) << r.rate;
  }
  EXPECT_EQ(snapshot(), before);
}

// posctl recording sales while the till sells: two cores, two connections on one pos.db.
TEST_F(CreateOrder, SalesOfTwoProcessesAtOnceAllRecordedWithDistinctNumbers) {
  open_shift();
  auto script = Core::start(CoreOptions{.data_dir = t.dir(), .workers = 2, .background_sync = false});
  ASSERT_TRUE(script.ok()) << script.error();
  const json args = {{"order", {{"subtotal", 1}, {"tax_amount", 0}, {"total", 1}, {"payment_method", "cash"},
                                {"items", json::array({line(1, 1, 1, 10)})}}}};
  constexpr int kEach = 40;
  // Failures are gathered and handed back, so one failed sale does not end the loop and the main
  // thread does the reporting.
  auto sell = [&](Core& core) {
    std::vector<std::string> failures;
    for (int i = 0; i < kEach; ++i) {
      Outcome o = core.dispatcher().dispatch("create_order", args);
      if (!o.ok) failures.push_back(o.text);
    }
    return failures;
  };
  // Each side sells 40 times in a row on a thread of its own, which gives the two many chances to
  // meet while a number is being taken.
  auto till = std::async(std::launch::async, [&] { return sell(t.core()); });
  auto beside = std::async(std::launch::async, [&] { return sell(**script); });
  for (auto* side : {&till, &beside}) {
    auto failures = side->get();
    // The streamed part is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(failures.empty()) << failures.size() << " sales failed, the first: " << failures.front();
  }
  EXPECT_EQ(q("SELECT COUNT(*), COUNT(DISTINCT order_number) FROM orders"), "80|80");
  EXPECT_EQ(q("SELECT COUNT(*), COUNT(DISTINCT order_id) FROM order_items"), "80|80");
}

// Six digits is the least width, not a limit: 1000000 is printed in full.
TEST_F(CreateOrder, NumberFormat) {
  EXPECT_EQ(sales::format_order_number(1), "ORD-000001");
  EXPECT_EQ(sales::format_order_number(42), "ORD-000042");
  EXPECT_EQ(sales::format_order_number(999999), "ORD-999999");
  EXPECT_EQ(sales::format_order_number(1000000), "ORD-1000000");
  // Neither number has the ORD- form, yet both rows count, so the next number is 3.
  t.sql("INSERT INTO orders (pid, order_number) VALUES ('a', 'X-1'), ('b', 'X-2')");
  auto g = t.core().db().lock();
  EXPECT_EQ(sales::next_order_number(g.conn()), "ORD-000003");
  // With the table gone there is nothing to count, and numbering falls back to the first number
  // instead of failing.
  sqlite3_exec(g.conn(), "DROP TABLE orders", nullptr, nullptr, nullptr);
  EXPECT_EQ(sales::next_order_number(g.conn()), "ORD-000001");
}

// The number the count of every stored order gives, as a sale numbered before the count was
// kept: the count plus one, or the first free number above it.
std::string counted_number(sqlite3* db) {
  // The yardstick for the kept count, and so a plain COUNT(*) on each call. With 5 orders and
  // ORD-000006 taken, n starts at 6 and ends at 7.
  int64_t n = std::stoll(rows(db, "SELECT COUNT(*) FROM orders")) + 1;
  while (rows(db, "SELECT COUNT(*) FROM orders WHERE order_number = '" + sales::format_order_number(n) + "'") != "0") ++n;
  return sales::format_order_number(n);
}

// The kept count follows every way a row comes and goes, those that fire no delete trigger
// included, so a sale gets the number that counting the orders gives. Rows lie on both sides
// of its mark: a history below it, and the rows written since above it.
TEST_F(CreateOrder, KeptCountGivesTheNumbersOfCountingEveryOrder) {
  open_shift();
  // The recursive query writes 300 rows, which get the ids 1 to 300 in the empty table. Their H-
  // numbers cannot clash with the ORD- ones.
  t.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO orders (pid, order_number, total) SELECT 'h-' || i, 'H-' || i, 5 FROM n");
  {
    // Taking a number moves the mark up to the last row.
    auto g = t.core().db().lock();
    EXPECT_EQ(sales::next_order_number(g.conn()), "ORD-000301");
    // n covers the rows up to last_id, and rows with a higher id are counted on top of it when a
    // number is wanted. Moving the mark to 300 keeps that second count short.
    EXPECT_EQ(rows(g.conn(), "SELECT n || ' ' || last_id FROM order_count"), "300 300");
  }
  // A write that may collide with a stored key drops the count until the next number is taken;
  // every other keeps it.
  struct Write {
    // An empty text leaves the table as it is, SALE makes a sale through the command, and a
    // leading ! marks a statement that has to fail.
    const char* sql;
    // True where kept_order_count() must give nullopt right after the write.
    bool drops;
  } writes[] = {
      {"", false},
      {"SALE", false},
      {"SALE", false},
      // Orders of the backend and of other tills, one with a number above the count.
      {"INSERT OR IGNORE INTO orders (pid, order_number, total) VALUES ('web-1', 'W-1', 5), ('web-2', 'ORD-000305', 5)", false},
      {"INSERT OR IGNORE INTO orders (pid, order_number, total) VALUES ('web-1', 'W-1b', 5), ('web-3', 'W-1', 5)", true},
      {"SALE", false},
      {"DELETE FROM orders WHERE order_number IN ('ORD-000302', 'H-2', 'H-3')", false},
      // An id freed below the mark taken again, and rows moved across it and back.
      {"INSERT INTO orders (id, pid, order_number) VALUES (2, 'again-2', 'A-2')", false},
      {"UPDATE orders SET id = id + 100000 WHERE id IN (4, 5)", false},
      {"UPDATE orders SET id = -4 WHERE id = 100004", false},
      {"INSERT INTO orders (pid, order_number) VALUES (NULL, NULL), (NULL, NULL)", false},
      // REPLACE removes the rows it collides with, by id, by pid, by number, two at once.
      {"INSERT OR REPLACE INTO orders (id, pid, order_number) VALUES (1, 'r-1', 'R-1')", true},
      {"INSERT OR REPLACE INTO orders (pid, order_number) VALUES ('web-2', 'R-2')", true},
      {"INSERT OR REPLACE INTO orders (pid, order_number) VALUES ('r-3', 'W-1')", true},
      {"INSERT OR REPLACE INTO orders (pid, order_number) VALUES ('r-1', 'R-2')", true},
      {"INSERT OR REPLACE INTO orders (pid, order_number) VALUES ('h-9', 'H-10')", true},
      {"UPDATE OR REPLACE orders SET order_number = 'W-1' WHERE pid = 'r-1'", true},
      {"UPDATE OR REPLACE orders SET pid = 'r-3', id = id + 100 WHERE order_number = 'W-1'", false},
      {"REPLACE INTO orders (id, pid, order_number) VALUES (7, 'r-7', 'R-7')", true},
      {"SALE", false},
      // A statement that fails part-way keeps its first rows under FAIL; one rolled back keeps none.
      {"!INSERT OR FAIL INTO orders (pid, order_number) VALUES ('f-1', 'F-1'), ('f-2', 'R-7')", true},
      {"BEGIN; INSERT INTO orders (pid, order_number) VALUES ('gone', 'G-1'); ROLLBACK", false},
      {"SALE", false},
      {"DELETE FROM orders", false},
      {"SALE", false},
  };
  // The writes build on one another, so their order matters: later ones collide with keys that
  // earlier ones left. For example, R-2 is stored by one REPLACE and hit by a later one.
  for (const auto& [w, drops] : writes) {
    if (std::string(w) == "SALE") {
      sale("cash", 100, json::array({line(1, 1, 100, 10)}));
    } else if (*w == '!') {
      // Run on the connection directly because an error is the expected result here; w + 1 skips
      // the mark.
      auto g = t.core().db().lock();
      EXPECT_NE(sqlite3_exec(g.conn(), w + 1, nullptr, nullptr, nullptr), SQLITE_OK) << w;
    } else if (*w) {
      // A fatal failure inside t.sql() ends only that function. The wrapper turns it into one of
      // this test, which would otherwise go on with a table that is not as planned.
      ASSERT_NO_FATAL_FAILURE(t.sql(w)) << w;
    }
    auto g = t.core().db().lock();
    // Counted afresh and under the same lock as the checks below, so that no write of this core
    // can come in between.
    const int64_t counted = std::stoll(rows(g.conn(), "SELECT COUNT(*) FROM orders"));
    // Has to be asked before next_order_number(), which restores a dropped count and would hide
    // that it was gone.
    if (drops) EXPECT_EQ(db::kept_order_count(g.conn()), std::nullopt) << w;
    else EXPECT_EQ(db::kept_order_count(g.conn()), counted) << w;
    EXPECT_EQ(sales::next_order_number(g.conn()), counted_number(g.conn())) << w;
    // Whatever the write did, taking a number leaves a count that agrees with the table.
    EXPECT_EQ(db::kept_order_count(g.conn()), counted) << w;
  }
  // The last DELETE emptied the table, so the sale after it is the only row and starts again at 1.
  EXPECT_EQ(q("SELECT order_number FROM orders"), "ORD-000001");
}

// The count is trusted only while its triggers stand: a schema change makes it look again, and
// a count whose trigger is gone gives way to counting until a start builds it anew.
TEST_F(CreateOrder, KeptCountOnlyWhileItsTriggersStand) {
  open_shift();
  sale("cash", 100, json::array({line(1, 1, 100, 10)}));
  sale("cash", 100, json::array({line(1, 1, 100, 10)}));
  // Holds the lock for this one read and releases it on return, so that the statements in between
  // can run.
  auto kept = [&] {
    auto g = t.core().db().lock();
    return db::kept_order_count(g.conn());
  };
  // An index on orders changes the schema version but touches no trigger, so the count has to
  // survive the second look.
  t.sql("CREATE INDEX scratch ON orders(total)");
  EXPECT_EQ(kept(), 2);
  // With the trigger gone the DELETE goes unnoticed, and the stored figure would be one too high.
  t.sql("DROP TRIGGER order_count_delete; DELETE FROM orders WHERE order_number = 'ORD-000001'");
  EXPECT_EQ(kept(), std::nullopt);
  // One left: ORD-000002, taken, and the next free number above it.
  EXPECT_EQ(sale("cash", 100, json::array({line(1, 1, 100, 10)}))["order_number"], "ORD-000003");
  EXPECT_EQ(kept(), std::nullopt);
  auto again = Core::start(CoreOptions{.data_dir = t.dir(), .workers = 1, .background_sync = false});
  ASSERT_TRUE(again.ok()) << again.error();
  // Read through the first core: what the second one rebuilt at its start lies in the database
  // they share. The two rows are ORD-000002 and ORD-000003.
  EXPECT_EQ(kept(), 2);
}

// A failure anywhere after the order row leaves nothing of the sale behind, and the failing
// step's text is the answer.
TEST_F(CreateOrder, AllOrNothing) {
  // Each trigger strikes after other writes of the sale, and the items are arranged for that. When
  // the stock movement of product 3 fails, the order, its three lines and the new variant of
  // product 3 are already written, and all of them have to go.
  struct Case {
    const char* name;
    const char* fault;
    json items;
  } cases[] = {
      {"last stock movement",
       "CREATE TRIGGER fault BEFORE INSERT ON stock_movements WHEN NEW.product_id = 3 BEGIN SELECT RAISE(ABORT, 'raktár hiba'); END",
       json::array({line(1, 1, 1, 10), line(2, 1, 1, nullptr), line(3, 1, 1, nullptr)})},
      {"second line",
       "CREATE TRIGGER fault BEFORE INSERT ON order_items WHEN NEW.product_id = 2 BEGIN SELECT RAISE(ABORT, 'raktár hiba'); END",
       json::array({line(3, 1, 1, nullptr), line(2, 1, 1, nullptr)})},
      {"outbox item",
       "CREATE TRIGGER fault BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'raktár hiba'); END",
       json::array({line(3, 1, 1, nullptr)})},
      {"stock update",
       "CREATE TRIGGER fault BEFORE UPDATE ON stock_levels WHEN NEW.variant_id = 20 BEGIN SELECT RAISE(ABORT, 'raktár hiba'); END",
       json::array({line(1, 1, 1, 10), line(2, 1, 1, 20)})},
      {"default variant",
       "CREATE TRIGGER fault BEFORE INSERT ON stock_levels BEGIN SELECT RAISE(ABORT, 'raktár hiba'); END",
       json::array({line(1, 1, 1, 10), line(3, 1, 1, nullptr)})},
  };
  open_shift();
  for (const auto& c : cases) {
    t.sql(c.fault);
    std::string before = snapshot();
    // The figures of 3 Ft stand over baskets that add up to 3, 2 or 1 Ft. The gap is small enough
    // to pass the check against the lines, so the sale gets as far as the trigger.
    json order{{"subtotal", 3}, {"tax_amount", 0}, {"total", 3}, {"payment_method", "cash"}, {"items", c.items}};
    // The trigger's own text is the answer, without the prefix that refused sales get.
    EXPECT_EQ(t.fails("create_order", json{{"order", order}}.dump()), "raktár hiba") << c.name;
    EXPECT_EQ(snapshot(), before) << c.name;
    // The next case creates its trigger under the same name.
    t.sql("DROP TRIGGER fault");
  }
  // The till goes on afterwards with the next number.
  EXPECT_EQ(sale("cash", 1, json::array({line(3, 1, 1, nullptr)}))["order_number"], "ORD-000001");
}

// Here the order row itself cannot be written. The database's text is passed on as it is, just as
// for a failure in a later step.
TEST_F(CreateOrder, OrderInsertFailureIsTheDatabaseText) {
  open_shift();
  t.sql("CREATE TRIGGER fault BEFORE INSERT ON orders BEGIN SELECT RAISE(ABORT, 'nincs hely'); END");
  json order{{"subtotal", 1}, {"tax_amount", 0}, {"total", 1}, {"payment_method", "cash"},
             {"items", json::array({line(1, 1, 1, 10)})}};
  EXPECT_EQ(t.fails("create_order", json{{"order", order}}.dump()), "nincs hely");
}

TEST_F(CreateOrder, ArgumentRefusals) {
  // With the register open, the refusal for a closed one cannot be what stops these calls.
  open_shift();
  const std::string ok_item = R"({"product_id":1,"product_name":"Tok","quantity":1,"unit_price":1,"total_price":1})";
  // The cases leave out a required key, put null or text in place of an object or number, or give
  // a fraction where a whole number is needed. The last one has a good line first, so the second
  // line has to be read as well.
  struct Case {
    std::string args;
  } cases[] = {
      {"{}"},
      {R"({"order":null})"},
      {R"({"order":{"tax_amount":0,"total":1,"payment_method":"cash","items":[]}})"},
      {R"({"order":{"subtotal":"1","tax_amount":0,"total":1,"payment_method":"cash","items":[]}})"},
      {R"({"order":{"subtotal":1,"tax_amount":0,"total":1,"payment_method":"cash"}})"},
      {R"({"order":{"customer_id":1.5,"subtotal":1,"tax_amount":0,"total":1,"payment_method":"cash","items":[]}})"},
      {R"({"order":{"subtotal":1,"tax_amount":0,"total":1,"payment_method":"cash","items":[{"product_id":1,"product_name":"Tok","quantity":1.5,"unit_price":1,"total_price":1}]}})"},
      {R"({"order":{"subtotal":1,"tax_amount":0,"total":1,"payment_method":"cash","items":[{"product_name":"Tok","quantity":1,"unit_price":1,"total_price":1}]}})"},
      {R"({"order":{"subtotal":1,"tax_amount":0,"total":1,"payment_method":"cash","items":[)" + ok_item +
       R"(,{"product_id":1,"variant_id":"10","product_name":"Tok","quantity":1,"unit_price":1,"total_price":1}]}})"},
  };
  for (const auto& c : cases) {
    std::string text = t.fails("create_order", c.args);
    // The message names `order` even when the trouble lies in one of its lines. What follows the
    // prefix differs and is not compared.
    EXPECT_EQ(text.rfind("invalid args `order` for command `create_order`: ", 0), 0u) << c.args << ": " << text;
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM orders"), "0");
}

}  // namespace
}  // namespace pos::test
