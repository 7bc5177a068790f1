/*
 * Runs the stock audit commands through the core and compares their answers with the rows left in
 * the database. Opening an audit copies the expected quantity of each countable line into items of
 * its own; counting fills in those items and the audit's discrepancy total; finalising closes the
 * audit. Counting and deleting need an open audit, found by the pid that opening returned. Refused
 * or failed commands must leave the stored audits as they were.
 */
#include <string>

#include "catalog_fixture.hpp"

namespace pos::test {
namespace {

class Audits : public CatalogTest {
 protected:
  // Returns the pid, by which the later commands name the audit; the numeric id serves only in
  // checks on the tables.
  std::string open_audit(const std::string& args = "{}") {
    auto d = t.ok("create_stock_audit", args);
    return d["audit"]["pid"].get<std::string>();
  }
  // note_json is pasted in as raw JSON, because three cases must stay apart: nullptr leaves the
  // argument out, "null" sends a JSON null, and a quoted string sends text, possibly empty.
  nlohmann::json count(const std::string& pid, int64_t product, int64_t counted, const char* note_json = nullptr) {
    std::string args = R"({"auditPid":")" + pid + R"(","productId":)" + std::to_string(product) +
                       R"(,"counted":)" + std::to_string(counted) + (note_json ? std::string(R"(,"note":)") + note_json : "") + "}";
    return t.ok("set_audit_item_count", args);
  }
};

TEST_F(Audits, OpeningSnapshotsTheCountableProducts) {
  // Of the nine products five lines remain. Product 4 is inactive, 5 is dropship, and 6, 7 and 8
  // fall out by the fd-, PT- and TT- start of their sku, in lower case as well. Product 2 shows
  // that a NULL sku or a NULL dropship flag does not exclude. Products 9 and 2 give one line each,
  // product 1 one for each of its two variants, and product 3 one.
  t.sql(R"SQL(
    INSERT INTO products (id, pid, name, sku, is_active, is_dropship) VALUES
      (1, 'p1', 'alma', 'A', 1, 0),
      (2, 'p2', 'Zokni', NULL, 1, NULL),
      (3, 'p3', 'Óra', 'O', 1, 0),
      (4, 'p4', 'Inaktív', 'I', 0, 0),
      (5, 'p5', 'Drop', 'D', 1, 1),
      (6, 'p6', 'Fd', 'fd-6', 1, 0),
      (7, 'p7', 'Pt', 'PT-7', 1, 0),
      (8, 'p8', 'Tt', 'TT-8', 1, 0),
      (9, 'p9', 'Nincs raktár', 'N', 1, 0);
    INSERT INTO product_variants (id, pid, product_id, name) VALUES (20, 'v20', 1, 'a'), (10, 'v10', 1, 'b'), (30, 'v30', 3, 'c');
    INSERT INTO stock_levels (variant_id, quantity) VALUES (10, 7), (20, 99);
  )SQL");
  auto d = t.ok("create_stock_audit", R"({"notes":" heti "})");
  const auto& a = d["audit"];
  EXPECT_EQ(a["status"], "open");
  EXPECT_EQ(a["total_items"], 5);
  EXPECT_EQ(a["discrepancy_items"], 0);
  EXPECT_EQ(a["finished_at"], nullptr);
  EXPECT_EQ(a["notes"], " heti ");
  EXPECT_EQ(a["pid"].get<std::string>().size(), 36u);
  EXPECT_EQ(a["started_at"].get<std::string>().size(), 19u);  // the column default's form
  // One item per inventory line, by name in byte order: each variant with its own stock,
  // 0 without a stock row; a product without a variant with its product's stock.
  EXPECT_EQ(pluck(d["items"], "product_name"), "Nincs raktár,Zokni,a,b,c");
  // A line with a variant bears the variant's name, so products 1 and 3 sort under a, b and c.
  // Byte order puts capitals first, hence Nincs raktár and Zokni ahead of them. Variant 20
  // precedes 10 because the name decides, not the id.
  EXPECT_EQ(pluck(d["items"], "product_id"), "9,2,1,1,3");
  EXPECT_EQ(pluck(d["items"], "variant_id"), "null,null,20,10,30");
  EXPECT_EQ(pluck(d["items"], "expected_quantity"), "0,0,99,7,0");
  EXPECT_EQ(pluck(d["items"], "counted_quantity"), "null,null,null,null,null");
  EXPECT_EQ(pluck(d["items"], "difference"), "null,null,null,null,null");
  EXPECT_EQ(pluck(d["items"], "note"), "null,null,null,null,null");
  EXPECT_EQ(d["items"][0]["audit_id"], a["id"]);
  EXPECT_EQ(q("SELECT count(DISTINCT pid) FROM stock_audit_items"), "5");
  // The answer is the detail in its declared form.
  std::string pid = a["pid"];
  // Compared as raw text because parsing would sort the keys and hide their order. The fixed part
  // is 24 characters long, and the first 4 of the pid make it 28.
  EXPECT_EQ(text("get_stock_audit", R"({"auditPid":")" + pid + R"("})").substr(0, 28), R"({"audit":{"id":1,"pid":")" + pid.substr(0, 4));
}

TEST_F(Audits, OpeningWithoutCountableProductsOrNotes) {
  // With nothing to count the audit is still opened, and its items are an empty array, not null. A
  // null note and an empty one are stored as they came.
  auto d = t.ok("create_stock_audit", R"({"notes":null})");
  EXPECT_EQ(d["audit"]["total_items"], 0);
  EXPECT_EQ(d["audit"]["notes"], nullptr);
  EXPECT_EQ(d["items"], nlohmann::json::array());
  EXPECT_EQ(t.ok("create_stock_audit", R"({"notes":""})")["audit"]["notes"], "");
}

TEST_F(Audits, AFailedOpeningLeavesNoAudit) {
  // The faults strike at three stages: while the products are read, at the item of product 2 when
  // product 1 has raised no objection, and when the total is written at the end, with the items
  // already in.
  struct Case {
    const char* fault;
    const char* error;
  } cases[] = {
      {"UPDATE products SET name = NULL WHERE id = 2", "Invalid column type Null at index: 2, name: name"},
      {"CREATE TRIGGER item_down BEFORE INSERT ON stock_audit_items WHEN NEW.product_id = 2 "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
       "disk full"},
      {"CREATE TRIGGER total_down BEFORE UPDATE OF total_items ON stock_audits "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
       "disk full"},
  };
  for (const auto& c : cases) {
    // Each fault gets a core of its own, since a trigger left behind would also break the next
    // case.
    TestCore fresh;
    fresh.sql("INSERT INTO products (id, pid, name, sku) VALUES (1, 'p1', 'Tok', 'A'), (2, 'p2', 'Zokni', 'B')");
    fresh.sql(c.fault);
    EXPECT_EQ(fresh.fails("create_stock_audit"), c.error) << c.fault;
    // Neither a half-made audit nor the items inserted before the fault.
    EXPECT_EQ(rows(fresh.conn(), "SELECT (SELECT count(*) FROM stock_audits), (SELECT count(*) FROM stock_audit_items)"),
              "0|0")
        << c.fault;
  }
  // Nothing is left open on the connection: the next opening stands.
  t.sql("INSERT INTO products (id, pid, name, sku) VALUES (1, 'p1', NULL, 'A')");
  EXPECT_EQ(t.fails("create_stock_audit"), "Invalid column type Null at index: 2, name: name");
  t.sql("UPDATE products SET name = 'Tok'");
  // Opened on the same connection that has just failed. The single row counted below shows that
  // the failed attempt was undone and the new one kept.
  EXPECT_EQ(t.ok("create_stock_audit")["audit"]["total_items"], 1);
  EXPECT_EQ(q("SELECT count(*), min(total_items) FROM stock_audits"), "1|1");
}

TEST_F(Audits, CountingKeepsDifferenceNoteAndDiscrepancies) {
  t.sql(R"SQL(
    INSERT INTO products (id, pid, name, sku) VALUES (1, 'p1', 'Tok', 'T'), (2, 'p2', 'Kábel', 'K');
    INSERT INTO product_variants (id, pid, product_id, name) VALUES (1, 'v1', 1, 'x'), (2, 'v2', 2, 'y');
    INSERT INTO stock_levels (variant_id, quantity) VALUES (1, 7), (2, 3);
  )SQL");
  const std::string pid = open_audit();
  // The steps build on each other. The difference is counted minus expected: 0 - 7 = -7 for
  // product 1, then 5 - 3 = 2 for product 2, which makes two discrepancies. Counting product 1
  // again as 9 replaces its difference with 2 and the total stays 2; counting it as 7 brings the
  // total back to 1. Items not yet counted are not discrepancies.
  struct Step {
    int64_t product;
    int64_t counted;
    const char* note;  // JSON of the note argument, or none
    const char* item;  // counted|difference|note afterwards
    int discrepancies;
  } steps[] = {
      {1, 7, nullptr, "7|0|null", 0},          // as expected: no discrepancy
      {1, 0, R"("hiányzik")", "0|-7|hiányzik", 1},
      {2, 5, nullptr, "5|2|null", 2},
      {1, 9, nullptr, "9|2|hiányzik", 2},      // no note: the stored one stays
      {1, 7, R"("")", "7|0|", 1},              // back to expected; an empty note clears it
      {2, -4, R"(null)", "-4|-7|null", 1},     // negative counts are taken as they come
  };
  for (const auto& s : steps) {
    auto item = count(pid, s.product, s.counted, s.note);
    std::string got = item["counted_quantity"].dump() + "|" + item["difference"].dump() + "|" +
                      (item["note"].is_null() ? "null" : item["note"].get<std::string>());
    EXPECT_EQ(got, s.item) << s.product << " counted " << s.counted;
    EXPECT_EQ(item["product_id"], s.product);
    // The expected quantity is the one taken at opening; no count changes it.
    EXPECT_EQ(item["expected_quantity"], s.product == 1 ? 7 : 3);
    EXPECT_EQ(t.ok("get_stock_audit", R"({"auditPid":")" + pid + R"("})")["audit"]["discrepancy_items"], s.discrepancies)
        << s.product << " counted " << s.counted;
  }
  // Counting never touches stock.
  EXPECT_EQ(q("SELECT quantity FROM stock_levels ORDER BY variant_id"), "7;3");
  EXPECT_EQ(q("SELECT count(*) FROM stock_movements"), "0");
}

// A case in four colours: a count names its colour's item; naming none counts the product's
// first one. An audit opened before colours were counted apart keeps one item per product.
TEST_F(Audits, CountingAColourCountsThatColour) {
  t.sql(kFourColourCase);
  const std::string pid = open_audit();
  // Each call counts one piece, so the difference shows which item was hit: 1 - 1 = 0 for variant
  // 12, 1 - 5 = -4 for variant 10.
  auto counted = [&](const std::string& extra) {
    auto item = t.ok("set_audit_item_count", R"({"auditPid":")" + pid + R"(","productId":1,"counted":1)" + extra + "}");
    return item["variant_id"].dump() + "|" + item["expected_quantity"].dump() + "|" + item["difference"].dump();
  };
  EXPECT_EQ(counted(R"(,"variantId":12)"), "12|1|0");  // the red one: as expected, no shortfall
  EXPECT_EQ(counted(""), "10|5|-4");                   // no colour named: the first variant's
  EXPECT_EQ(t.fails("set_audit_item_count", R"({"auditPid":")" + pid + R"(","productId":1,"counted":1,"variantId":99})"),
            "Tétel nem található a leltárban");
  // Variants 11 and 13 are still uncounted, and the refused count for variant 99 has left no
  // trace. Only variant 10 differs from its expected stock, hence the single discrepancy.
  EXPECT_EQ(q("SELECT variant_id, ifnull(counted_quantity, '-') FROM stock_audit_items ORDER BY variant_id"),
            "10|1;11|-;12|1;13|-");
  EXPECT_EQ(q("SELECT discrepancy_items FROM stock_audits"), "1");

  // Turns the audit into the older shape, with items that name no variant. The item of variant 10
  // must go as well, so that a count without a variant can only meet items whose variant is null.
  t.sql("UPDATE stock_audit_items SET variant_id = NULL WHERE variant_id <> 10; DELETE FROM stock_audit_items WHERE variant_id = 10");
  EXPECT_EQ(counted(R"(,"variantId":null)"), "null|1|0");
}

TEST_F(Audits, RefusalsOfCountingAndDeleting) {
  // The FD- sku keeps product 2 out of both audits, so counting it finds no item although the
  // product exists.
  t.sql("INSERT INTO products (id, pid, name, sku) VALUES (1, 'p1', 'Tok', 'T'), (2, 'p2', 'Drop', 'FD-2')");
  const std::string open = open_audit();
  const std::string done = open_audit();
  // An audit can be finalised with its item still uncounted.
  EXPECT_EQ(text("finalize_stock_audit", R"({"auditPid":")" + done + R"("})").substr(0, 9), R"({"audit":)");
  // A finalised audit and an unknown pid get the same refusal when counting, as both lookups are
  // for an open audit. Reading has no such condition, and there an unknown pid gives the
  // database's own message. The quantity limit holds in both directions.
  struct Case {
    const char* command;
    std::string args;
    const char* error;
  } cases[] = {
      {"set_audit_item_count", R"({"auditPid":")" + open + R"(","productId":2,"counted":1})", "Tétel nem található a leltárban"},
      {"set_audit_item_count", R"({"auditPid":")" + done + R"(","productId":1,"counted":1})", "Nyitott leltár nem található"},
      {"set_audit_item_count", R"({"auditPid":"nincs","productId":1,"counted":1})", "Nyitott leltár nem található"},
      // A count becomes the stock at finalisation: no more than a shop holds, either way.
      {"set_audit_item_count", R"({"auditPid":")" + open + R"(","productId":1,"counted":1000000000})",
       "A számolt mennyiség legfeljebb 999 999 999 darab lehet"},
      {"set_audit_item_count", R"({"auditPid":")" + open + R"(","productId":1,"counted":-1000000000})",
       "A számolt mennyiség legfeljebb 999 999 999 darab lehet"},
      {"set_audit_item_count", R"({"auditPid":")" + open + R"(","productId":1,"counted":9223372036854775807})",
       "A számolt mennyiség legfeljebb 999 999 999 darab lehet"},
      {"delete_stock_audit", R"({"auditPid":")" + done + R"("})", "Nyitott leltár nem található"},
      {"delete_stock_audit", R"({"auditPid":"nincs"})", "Nyitott leltár nem található"},
      {"finalize_stock_audit", R"({"auditPid":"nincs"})", "Nyitott leltár nem található"},
      {"get_stock_audit", R"({"auditPid":"nincs"})", "Query returned no rows"},
  };
  for (const auto& c : cases) EXPECT_EQ(t.fails(c.command, c.args), c.error) << c.command << " " << c.args;
  // None of the refusals has written anything: the open audit's item is still uncounted. The
  // finalised one shows that finalising does not turn a missing count into 0 or into a
  // discrepancy.
  EXPECT_EQ(q("SELECT status, ifnull(counted_quantity, 'NULL'), discrepancy_items FROM stock_audits a "
              "JOIN stock_audit_items i ON i.audit_id = a.id ORDER BY a.id"),
            "open|NULL|0;finalized|NULL|0");
  // The largest count a shop may hold is taken.
  EXPECT_EQ(t.ok("set_audit_item_count", R"({"auditPid":")" + open + R"(","productId":1,"counted":999999999})")["difference"],
            999999999);
  // A fraction is refused when the arguments are read, before any audit is looked up: the pid "x"
  // does not exist either, yet the error is about counted.
  EXPECT_NE(t.fails("set_audit_item_count", R"({"auditPid":"x","productId":1,"counted":1.5})").find("invalid args `counted`"),
            std::string::npos);
}

TEST_F(Audits, DeletingAnOpenAuditRemovesItsItems) {
  t.sql("INSERT INTO products (id, pid, name, sku) VALUES (1, 'p1', 'Tok', 'T'), (2, 'p2', 'Kábel', 'K')");
  const std::string keep = open_audit();
  const std::string gone = open_audit();
  EXPECT_EQ(text("delete_stock_audit", R"({"auditPid":")" + gone + R"("})"), "null");
  EXPECT_EQ(pluck(t.ok("list_stock_audits"), "pid"), keep);
  // Two items are left, both of audit 1, the one that was kept; the two of the deleted audit went
  // with it.
  EXPECT_EQ(q("SELECT count(*), min(audit_id) FROM stock_audit_items"), "2|1");
}

TEST_F(Audits, ListNewestFirst) {
  // Audits 2 and 3 start in the same second, so the order between them rests on the id, the higher
  // one first.
  t.sql(R"SQL(
    INSERT INTO stock_audits (id, pid, status, started_at, finished_at, total_items, discrepancy_items, notes) VALUES
      (1, 'a1', 'finalized', '2026-01-01 09:00:00', '2026-01-01T10:00:00+00:00', 3, 1, 'régi'),
      (2, 'a2', 'open', '2026-01-02 09:00:00', NULL, 0, 0, NULL),
      (3, 'a3', 'open', '2026-01-02 09:00:00', NULL, 0, 0, NULL);
  )SQL");
  auto list = t.ok("list_stock_audits");
  EXPECT_EQ(pluck(list, "pid"), "a3,a2,a1");
  // Searched in the raw text to pin the order of the fields. The closing bracket in the pattern
  // also says that the oldest audit comes last. The two time stamps are stored in different forms
  // and come back unchanged.
  EXPECT_NE(text("list_stock_audits")
                .find(R"({"id":1,"pid":"a1","status":"finalized","started_at":"2026-01-01 09:00:00",)"
                      R"("finished_at":"2026-01-01T10:00:00+00:00","total_items":3,"discrepancy_items":1,"notes":"régi"}])"),
            std::string::npos);
}

}  // namespace
}  // namespace pos::test
