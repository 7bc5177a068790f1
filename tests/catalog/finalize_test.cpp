/*
 * Runs finalize_stock_audit through the core and reads the result back with SQL from stock,
 * movements, variants, the audit row and the sync_queue outbox. The Finalize fixture opens an
 * audit, lowers two stock figures as if goods had been sold, and then enters counts, so opening
 * quantity, current stock and count differ on purpose. The tests build on that order: differences
 * are measured against opening, while the count itself becomes the new stock. Triggers that abort
 * one write show that a failed finalisation leaves the audit open and can be repeated.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "catalog_fixture.hpp"

namespace pos::test {
namespace {

// Products at opening: Telefon 10 (one variant), "Kábel" 10, Tok 7, Fólia 4 (never counted),
// Tartó without variant (0). After opening two Telefon and two Kábel are sold.
class Finalize : public CatalogTest {
 protected:
  // Filled by SetUp from the opened audit; count() and finalize() splice it into their arguments,
  // so neither works before that.
  std::string pid;
  int64_t audit_id = 0;

  // The audit must be opened before stock is lowered and counts are entered: opening freezes the
  // expected quantities at 10, 10, 7 and 4, which the differences refer to.
  void SetUp() override {
    t.sql(R"SQL(
      INSERT INTO products (id, pid, name, sku) VALUES
        (1, 'p1', 'Telefon', 'T'), (2, 'p2', 'Kábel "USB"', 'K'), (3, 'p3', 'Tok', 'O'), (4, 'p4', 'Fólia', 'F'),
        (5, 'p5', 'Tartó', 'R');
      INSERT INTO product_variants (id, pid, product_id, name) VALUES
        (1, 'v1', 1, 'Telefon'), (2, 'v2', 2, 'Kábel "USB"'), (3, 'v3', 3, 'Tok'), (4, 'v4', 4, 'Fólia');
      INSERT INTO stock_levels (variant_id, quantity) VALUES (1, 10), (2, 10), (3, 7), (4, 4);
    )SQL");
    auto d = t.ok("create_stock_audit");
    pid = d["audit"]["pid"];
    audit_id = d["audit"]["id"];
    // Written straight to the table, so no sale movements arise and stock_movements later holds
    // just what finalising wrote.
    t.sql("UPDATE stock_levels SET quantity = 8 WHERE variant_id IN (1, 2)");
    count(1, 12);  // +2 against opening, whatever was sold since
    count(2, 10);  // as expected: skipped, keeps 8
    count(3, 0);   // -7
    count(5, 3);   // +3, needs a default variant
  }
  void count(int64_t product, int64_t counted) {
    t.ok("set_audit_item_count", R"({"auditPid":")" + pid + R"(","productId":)" + std::to_string(product) +
                                     R"(,"counted":)" + std::to_string(counted) + "}");
  }
  // Hands back the raw Outcome, since some tests need the error text of a failed call.
  Outcome finalize() { return t.call("finalize_stock_audit", R"({"auditPid":")" + pid + R"("})"); }
  // The LEFT JOINs keep a product without variant or stock row in the list as "none", which tells
  // it apart from a stock of 0: Tartó goes from 5|none to 5|3.
  std::string stock() {
    return q("SELECT p.id, ifnull(s.quantity, 'none') FROM products p LEFT JOIN product_variants v ON v.product_id = p.id "
             "LEFT JOIN stock_levels s ON s.variant_id = v.id ORDER BY p.id");
  }
  // Ordered by id, so the text also fixes the order of writing, which follows the item names:
  // Tartó, Telefon, Tok.
  std::string movements() {
    return q("SELECT product_id, movement_type, quantity_change, reason FROM stock_movements ORDER BY id");
  }
};

TEST_F(Finalize, CountsBecomeTheStockOfRecord) {
  Outcome o = finalize();
  ASSERT_TRUE(o.ok) << o.text;
  auto d = nlohmann::json::parse(o.text);
  EXPECT_EQ(d["audit"]["status"], "finalized");
  // Telefon 12 - 10, Tartó 3 - 0 and Tok 0 - 7 differ; Kábel was counted as expected and Fólia not
  // at all, so neither adds to the figure.
  EXPECT_EQ(d["audit"]["discrepancy_items"], 3);
  EXPECT_EQ(pluck(d["items"], "product_name"), "Fólia,Kábel \"USB\",Tartó,Telefon,Tok");

  // Telefon becomes the counted 12, not 8 + 2 = 10. Kábel keeps 8 although 10 were counted,
  // because a difference of 0 writes no stock.
  EXPECT_EQ(stock(), "1|12;2|8;3|0;4|4;5|3");
  EXPECT_EQ(movements(), "5|audit|3|Leltár korrekció;1|audit|2|Leltár korrekció;3|audit|-7|Leltár korrekció");
  // The variant made for Tartó takes its SKU and name from the product. The outbox item below
  // still has a null variant_id.
  EXPECT_EQ(q("SELECT sku, name, is_active FROM product_variants WHERE product_id = 5"), "R|Tartó|1");

  const std::string finished = d["audit"]["finished_at"];
  EXPECT_EQ(q("SELECT finished_at FROM stock_audits"), finished);
  EXPECT_EQ(finished.substr(finished.size() - 6), "+00:00");
  EXPECT_EQ(q("SELECT action, entity_type, entity_id FROM sync_queue"), "create|stock_audit|" + std::to_string(audit_id));
  // Compact, keys in byte order, items in the order of the item rows (opened by name).
  EXPECT_EQ(q("SELECT data FROM sync_queue"),
            R"({"discrepancy_items":3,"finished_at":")" + finished + R"(","items":[)"
            R"({"counted_quantity":null,"difference":null,"expected_quantity":4,"product_id":4,"product_name":"Fólia",)"
            R"("sku":null,"variant_id":4},)"
            R"({"counted_quantity":10,"difference":0,"expected_quantity":10,"product_id":2,"product_name":"Kábel \"USB\"",)"
            R"("sku":null,"variant_id":2},)"
            R"({"counted_quantity":3,"difference":3,"expected_quantity":0,"product_id":5,"product_name":"Tartó",)"
            R"("sku":null,"variant_id":null},)"
            R"({"counted_quantity":12,"difference":2,"expected_quantity":10,"product_id":1,"product_name":"Telefon",)"
            R"("sku":null,"variant_id":1},)"
            R"({"counted_quantity":0,"difference":-7,"expected_quantity":7,"product_id":3,"product_name":"Tok",)"
            R"("sku":null,"variant_id":3}],)"
            R"("pid":")" + pid + R"(","status":"finalized"})");

  // Final: a second finalisation is refused and changes nothing.
  EXPECT_EQ(t.fails("finalize_stock_audit", R"({"auditPid":")" + pid + R"("})"), "Nyitott leltár nem található");
  // Both counts are those of the first finalisation: one outbox entry and three movements.
  EXPECT_EQ(q("SELECT count(*) FROM sync_queue"), "1");
  EXPECT_EQ(q("SELECT count(*) FROM stock_movements"), "3");
  EXPECT_EQ(t.ok("get_stock_audit", R"({"auditPid":")" + pid + R"("})")["audit"]["finished_at"], finished);
}

// A case in four colours: a count of the red one sets the red stock; the count of a colour
// gone since opening changes no other colour.
TEST(FinalizeColours, EachColourCountSetsItsOwnStock) {
  // Uses its own TestCore, because the Finalize fixture already fills product 1 with other rows
  // than kFourColourCase does.
  TestCore t;
  t.sql(kFourColourCase);
  const std::string pid = t.ok("create_stock_audit")["audit"]["pid"];
  // Unlike Finalize::count this names the variant, as productId 1 alone does not tell the four
  // colours apart.
  auto count = [&](int64_t variant, int64_t counted) {
    t.ok("set_audit_item_count", R"({"auditPid":")" + pid + R"(","productId":1,"counted":)" + std::to_string(counted) +
                                     R"(,"variantId":)" + std::to_string(variant) + "}");
  };
  count(12, 3);  // red: +2
  count(11, 1);  // blue: as expected
  count(13, 0);  // green: -1, but the variant is gone before finalising
  // Removed after counting, so the item still carries a count of 0 and a difference of -1 but has
  // no variant left to write to.
  t.sql("DELETE FROM stock_levels WHERE variant_id = 13; DELETE FROM product_variants WHERE id = 13");
  auto d = t.ok("finalize_stock_audit", R"({"auditPid":")" + pid + R"("})");
  // Red alone is a discrepancy; the -1 of the missing green adds neither to this figure nor to the
  // movements.
  EXPECT_EQ(d["audit"]["discrepancy_items"], 1);
  EXPECT_EQ(t.rows("SELECT variant_id, quantity FROM stock_levels ORDER BY variant_id"), "10|5;11|1;12|3");
  EXPECT_EQ(t.rows("SELECT product_id, quantity_change FROM stock_movements ORDER BY id"), "1|2");

  // One outbox entry per colour, each named by its variant and SKU; the gone one keeps its id.
  auto data = nlohmann::json::parse(t.rows("SELECT data FROM sync_queue"));
  std::vector<std::string> entries;
  // dump() keeps the JSON form, so a null SKU or count cannot be mistaken for an empty text or a
  // 0.
  for (const auto& i : data["items"])
    entries.push_back(i["product_id"].dump() + " " + i["variant_id"].dump() + " " + i["sku"].dump() + " " +
                      i["counted_quantity"].dump());
  // Sorting makes the comparison independent of the order of the items.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{R"(1 10 "TOK-FEK" null)", R"(1 11 "TOK-KEK" 1)", R"(1 12 "TOK-PIR" 3)",
                                               R"(1 13 null 0)"}));
}

TEST_F(Finalize, AuditWithNothingCountedStillFinalises) {
  // A second audit beside the one from SetUp, opened after the sale, so it expects 8 of Telefon
  // and has no counts of its own.
  auto d = t.ok("create_stock_audit");
  Outcome o = t.call("finalize_stock_audit", R"({"auditPid":")" + d["audit"]["pid"].get<std::string>() + R"("})");
  ASSERT_TRUE(o.ok) << o.text;
  EXPECT_EQ(nlohmann::json::parse(o.text)["audit"]["discrepancy_items"], 0);
  EXPECT_EQ(q("SELECT count(*) FROM stock_movements"), "0");
  EXPECT_EQ(stock(), "1|8;2|8;3|7;4|4;5|none");
  std::string data = q("SELECT data FROM sync_queue WHERE entity_id = " + d["audit"]["id"].dump());
  // 23 is the length of the expected prefix; with keys in byte order, discrepancy_items comes
  // first.
  EXPECT_EQ(data.substr(0, 23), R"({"discrepancy_items":0,)");
  // Matches the start of a number, so a 10 or 12 leaking in from the counts of the other audit
  // would be found too.
  EXPECT_EQ(data.find(R"("counted_quantity":1)"), std::string::npos);
  EXPECT_NE(data.find(R"({"counted_quantity":null,"difference":null,"expected_quantity":8,"product_id":1,)"), std::string::npos);
}

TEST_F(Finalize, AFailedOutboxWriteUndoesEverything) {
  const std::string before_stock = stock();
  // Aborts the outbox insert, so the unchanged stock, variants and movements below hold only if
  // they share its transaction. The trigger's message comes back as the error text.
  t.sql("CREATE TRIGGER outbox_down BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'outbox down'); END;");
  Outcome o = finalize();
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.text, "outbox down");
  EXPECT_EQ(stock(), before_stock);
  EXPECT_EQ(q("SELECT count(*) FROM product_variants WHERE product_id = 5"), "0");  // no default variant either
  EXPECT_EQ(q("SELECT count(*) FROM stock_movements"), "0");
  // The 3 discrepancies stand while the audit is open, so they stem from entering the counts and
  // survive the rollback.
  EXPECT_EQ(q("SELECT status, ifnull(finished_at, 'NULL'), discrepancy_items FROM stock_audits"), "open|NULL|3");

  t.sql("DROP TRIGGER outbox_down");
  // The same audit finalises with the same result as in the undisturbed case: the failed attempt
  // lost no counts.
  ASSERT_TRUE(finalize().ok);
  EXPECT_EQ(movements(), "5|audit|3|Leltár korrekció;1|audit|2|Leltár korrekció;3|audit|-7|Leltár korrekció");
  EXPECT_EQ(q("SELECT count(*) FROM sync_queue"), "1");
  EXPECT_EQ(stock(), "1|12;2|8;3|0;4|4;5|3");
}

TEST_F(Finalize, AFailingStockWriteMidwayUndoesTheEarlierItems) {
  // Tok is the last item to write a movement, so Tartó and Telefon have already been booked when
  // this aborts.
  t.sql("CREATE TRIGGER stuck BEFORE INSERT ON stock_movements WHEN NEW.product_id = 3 "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  EXPECT_EQ(finalize().text, "disk full");
  EXPECT_EQ(stock(), "1|8;2|8;3|7;4|4;5|none");
  EXPECT_EQ(q("SELECT count(*) FROM stock_movements"), "0");
  EXPECT_EQ(q("SELECT status FROM stock_audits"), "open");
  // The connection is usable afterwards: no transaction was left open.
  EXPECT_EQ(text("adjust_inventory", R"({"productId":4,"quantityChange":1})"), "5");
}

}  // namespace
}  // namespace pos::test
