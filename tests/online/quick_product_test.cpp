/*
 * Checks what the till's own database holds after a product is created through the backend: one
 * product, one variant and one stock row, or nothing at all. Each test scripts the backend's
 * answer, runs the command through create() or directly, and compares the rows as pipe-joined
 * text. The answer handed back and the rows written are judged apart, because a local write that
 * is skipped or fails must not change what the caller gets.
 */
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "online_fixture.hpp"

namespace pos::test {
namespace {

using nlohmann::json;

class QuickProduct : public OnlineTest {
 protected:
  // The backend answers `created`; the command must hand it back unchanged.
  void create(const json& created, const json& payload = {{"name", "Tok"}}) {
    fake.on("POST", "/api/products", FakeResponse::json(201, created));
    EXPECT_EQ(t.ok("quick_create_product", json{{"payload", payload}}.dump()), created);
  }
  std::string product() {
    return q("SELECT pid, name, slug, sku, price, category_id, image_url, is_active, barcode, is_dropship FROM products");
  }
  // The second column is a comparison, 1 when the variant's product_id points at the product that
  // shares its pid.
  std::string variant() {
    return q("SELECT v.pid, v.product_id = p.id, v.sku, v.name, v.price, v.stock_quantity, v.is_active "
             "FROM product_variants v JOIN products p ON p.pid = v.pid");
  }
  std::string stock() {
    return q("SELECT s.quantity, s.reserved FROM stock_levels s JOIN product_variants v ON v.id = s.variant_id");
  }
  std::string counts() {
    return q("SELECT (SELECT COUNT(*) FROM products), (SELECT COUNT(*) FROM product_variants), "
             "(SELECT COUNT(*) FROM stock_levels), (SELECT COUNT(*) FROM stock_movements), "
             "(SELECT COUNT(*) FROM sync_queue)");
  }
};

// The answer has no slug, so the pid fills that column; the category stays NULL, and the backend's
// id 9 shows up in none of the compared rows.
TEST_F(QuickProduct, WritesOneProductVariantAndStockRow) {
  create({{"pid", "p-1"}, {"id", 9}, {"name", "Üvegfólia"}, {"sku", "UF-1"}, {"price", 2990}, {"stock_quantity", 4},
          {"is_active", false}},
         {{"name", "Üvegfólia"}, {"is_active", false}});
  EXPECT_EQ(product(), "p-1|Üvegfólia|p-1|UF-1|2990.0|NULL||1||0") << "active whatever the payload said";
  EXPECT_EQ(variant(), "p-1|1|UF-1|Üvegfólia|2990.0|4|1") << "the variant carries the product's own pid";
  EXPECT_EQ(stock(), "4|0");
  EXPECT_EQ(counts(), "1|1|1|0|0") << "no stock movement, no outbox item";
  EXPECT_NE(q("SELECT updated_at FROM products"), "");
}

// A numeric store_price wins over price, and zero is a number too: 0 beats 500. Null or the string
// "100" falls through to price, and with neither the price is 0.0.
TEST_F(QuickProduct, PriceAndStockReadOnlyFromTheirJsonTypes) {
  struct Case {
    json fields;
    // Stock is taken only from a JSON integer that fits 64 signed bits. 2.0 and 1e3 parse as
    // floats and give the default 1; 9223372036854775807 is kept, while one more gives 1.
    std::string price_and_stock;
  } cases[] = {
      {{{"store_price", 0}, {"price", 500}}, "0.0|1"},
      {{{"store_price", nullptr}, {"price", 500}}, "500.0|1"},
      {{{"store_price", "100"}, {"price", 7.5}}, "7.5|1"},
      {json::object(), "0.0|1"},
      {{{"stock_quantity", 3}}, "0.0|3"},
      {{{"stock_quantity", -2}}, "0.0|-2"},
      {{{"stock_quantity", 2.0}}, "0.0|1"},
      {{{"stock_quantity", 1e3}}, "0.0|1"},
      {{{"stock_quantity", "5"}}, "0.0|1"},
      {{{"stock_quantity", nullptr}}, "0.0|1"},
      {{{"stock_quantity", 9223372036854775807LL}}, "0.0|9223372036854775807"},
      {{{"stock_quantity", 9223372036854775808ULL}}, "0.0|1"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    json created = c.fields;
    // A new pid makes each case an insert; under a repeated one the variant would keep its first
    // price.
    created["pid"] = "p-" + std::to_string(++n);
    create(created);
    EXPECT_EQ(q("SELECT p.price, s.quantity FROM products p JOIN product_variants v ON v.pid = p.pid "
                "JOIN stock_levels s ON s.variant_id = v.id WHERE p.pid = '" + created["pid"].get<std::string>() + "'"),
              c.price_and_stock);
  }
}

// Only a non-empty string under "pid" in an object counts; create() still expects each of these
// answers back unchanged.
TEST_F(QuickProduct, NoUsablePidWritesNothing) {
  for (json created : {json{{"name", "Tok"}}, json{{"pid", 12}}, json{{"pid", ""}}, json::array({1}), json("p-1")}) {
    SCOPED_TRACE(created.dump());
    create(created);
  }
  EXPECT_EQ(counts(), "0|0|0|0|0");
}

TEST_F(QuickProduct, TheSamePidAgainUpdatesInPlace) {
  create({{"pid", "p-1"}, {"name", "Tok"}, {"sku", "T-1"}, {"price", 1000}, {"stock_quantity", 2}});
  // Plants local values the second answer does not mention, to see which survive. Slug, category,
  // image, barcode, dropship and the reserved count stay; both active flags return to 1 and the
  // old updated_at is replaced.
  t.sql("UPDATE products SET slug = 'tok', category_id = 5, image_url = 'x.jpg', barcode = '599', is_dropship = 1, "
        "is_active = 0, updated_at = 'régi'; UPDATE product_variants SET is_active = 0; UPDATE stock_levels SET reserved = 1");
  create({{"pid", "p-1"}, {"name", "Tok 2"}, {"sku", "T-2"}, {"store_price", 1200}, {"stock_quantity", 7}});
  EXPECT_EQ(product(), "p-1|Tok 2|tok|T-2|1200.0|5|x.jpg|1|599|1");
  EXPECT_NE(q("SELECT updated_at FROM products"), "régi");
  EXPECT_EQ(variant(), "p-1|1|T-1|Tok|1000.0|7|1") << "only the stock and the active flag of a known variant change";
  EXPECT_EQ(stock(), "7|1");
  EXPECT_EQ(counts(), "1|1|1|0|0");
}

TEST_F(QuickProduct, FailedCreationWritesNothing) {
  fake.on("POST", "/api/products", FakeResponse::json(409, {{"error", "sku exists"}}));
  EXPECT_EQ(t.fails("quick_create_product", R"({"payload":{}})"),
            R"(Termék létrehozása sikertelen (409 Conflict): {"error":"sku exists"})");
  // An empty 204 is a success without a pid, so the answer is null and no row follows.
  fake.on("POST", "/api/products", FakeResponse::text(204, ""));
  EXPECT_EQ(t.ok("quick_create_product", R"({"payload":{}})"), nullptr);
  EXPECT_EQ(counts(), "0|0|0|0|0");
}

TEST_F(QuickProduct, AFailingLocalWriteLeavesNothingAndStillAnswers) {
  // Only the stock insert is refused, so zero counts prove that the inserts made before it were
  // rolled back.
  t.sql("CREATE TRIGGER refuse_stock BEFORE INSERT ON stock_levels BEGIN SELECT RAISE(ABORT, 'lemez megtelt'); END");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  auto logger = std::make_shared<spdlog::logger>("app_lib", sink);
  logger->set_pattern("%l %v");
  // Must be registered before the command logs. It is dropped again afterwards because registering
  // a name twice throws.
  spdlog::register_logger(logger);
  create({{"pid", "p-1"}, {"name", "Tok"}, {"stock_quantity", 3}});
  spdlog::drop("app_lib");
  EXPECT_EQ(counts(), "0|0|0|0|0") << "the product and variant written before the failure are gone too";
  auto lines = sink->last_formatted();
  // The ring has room for eight lines, so a second message would show up here.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("warning "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("lemez megtelt"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace pos::test
