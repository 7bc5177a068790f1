/*
 * Runs search_orders and issue_pos_invoice against a fake HTTP backend and checks the answer, the
 * request that reached the backend and the rows left in the database. The shared fixture points
 * pos_api_url at the fake, stores a token and opens a shift. A search answers the local matches
 * and may add one order from the backend, whose failures it keeps to itself. An invoice sends the
 * stored order, and only a readable success changes the order row and the outbox. Answers have to
 * be set on the fake before the command that meets them.
 */
#include <chrono>
#include <future>

#include "db/helpers.hpp"
#include "fake_backend.hpp"
#include "read_limit.hpp"
#include "sales_fixture.hpp"
#include "silent_listener.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Base of both suites. The expiry of 99999999999 keeps the token from falling due, so no refresh
// request mixes with the requests a test counts; a test that wants a refresh sets it to 0.
class BackendOrders : public SalesTest {
 protected:
  FakeBackend fake;
  void SetUp() override {
    t.sql("INSERT OR REPLACE INTO settings (key, value) VALUES ('pos_api_url', '" + fake.url() +
          "'), ('backend_token', 'kassza-token'), ('backend_token_expires', '99999999999')");
    // create_order refuses a sale while no shift is open, so seed_orders() and the invoice fixture
    // depend on this call.
    open_shift();
  }
  // Sells one after another, so on an empty table the orders are numbered from ORD-000001 up to n
  // and the last one made is the newest.
  void seed_orders(int n, double total = 100) {
    for (int i = 0; i < n; ++i) sale("cash", total);
  }
  // Gives an empty string when no request came, because back() must not be called on an empty
  // list.
  std::string last_target() {
    auto r = fake.requests();
    return r.empty() ? "" : r.back().target;
  }
};

class SearchOrders : public BackendOrders {};

// White space alone counts as no query. 52 orders against a limit of 50 show the cut and its
// direction: the list starts with the 52nd order, not the first.
TEST_F(SearchOrders, BlankQueryListsTheNewestWithoutAskingTheBackend) {
  seed_orders(52);
  // U+3000 is the ideographic space, so trimming has to know Unicode white space and not only the
  // ASCII kind.
  json list = t.ok("search_orders", json{{"query", " \t\u3000"}}.dump());
  EXPECT_EQ(list.size(), 50u);
  EXPECT_EQ(list[0]["order_number"], "ORD-000052");
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(SearchOrders, LocalMatching) {
  // Ids and creation times rise together, so newest first runs from row 105 down to 101. In this
  // raw string the backslash in 'tok\B' is one stored character, which the escaping cases search
  // for.
  t.sql(R"SQL(
    INSERT INTO customers (id, pid, name, email, phone) VALUES (1, 'c1', 'Kiss Éva', 'eva@example.hu', '+36301112222');
    INSERT INTO orders (id, pid, order_number, customer_id, status, subtotal, tax_amount, total, payment_method, synced, created_at, invoice_number) VALUES
      (101, 'a', 'ORD-000123', NULL, 'completed', 0, 0, 5, 'cash', 0, '2026-01-01T01:00:00+00:00', ''),
      (102, 'b', 'X-1', 1, 'completed', 0, 0, 12990, 'card', 0, '2026-01-01T02:00:00+00:00', 'SZ-77'),
      (103, 'c', 'X-2', NULL, 'completed', 0, 0, 112990.4, 'card', 0, '2026-01-01T03:00:00+00:00', NULL),
      (104, 'd', 'X-3', NULL, 'completed', 0, 0, 0, 'card', 0, '2026-01-01T04:00:00+00:00', ''),
      (105, 'e', 'Y-9', NULL, 'completed', 0, 0, NULL, 'card', 0, '2026-01-01T05:00:00+00:00', '');
    INSERT INTO order_items (order_id, product_name, quantity) VALUES (104, 'Üvegfólia', 1), (103, '100% pamut_tok\B', 1);
  )SQL");
  // A query that is not blank also goes to the backend; a 404 adds nothing, so the list holds
  // local matches alone.
  fake.set_default(FakeResponse::text(404, "nincs"));
  // The wildcard cases are picked so that an unescaped pattern would answer differently: X_ would
  // match X-1, X-2 and X-3, and \_ would match the underscore in row 103. For "12 990 Ft" the
  // total 112990.4 is rounded to 112990, which contains 12990, so c is found along with b.
  struct Case {
    std::string query;
    std::string pids;  // newest first
  } cases[] = {
      {"ORD-000123", "a"},          // number; pattern 2 %000123% finds no total
      {"sz-77", "b"},               // invoice number, ASCII case ignored
      {"kiss", "b"},                // customer name
      {"éva", ""},                  // non-ASCII letters keep their case: "Éva" is not "éva"
      {"3011122", "b"},             // phone
      {"EVA@EXAMPLE", "b"},         // e-mail
      {"12 990 Ft", "c,b"},         // digits of the rounded total, anywhere in its text
      {"0", "d,c,b,a"},             // every total's text ends in ".0"; the unreadable NULL total never matches
      {"vegf", "d"},                // item name
      {"  X-3  ", "d"},             // trimmed
      // What is typed means itself, LIKE's wildcards and the escape character too.
      {"X_", ""},
      {"_", "c"},
      {"%", "c"},
      {"% pamut", "c"},
      {"\\b", "c"},
      {"\\_", ""},
  };
  for (const auto& c : cases) {
    json list = t.ok("search_orders", json{{"query", c.query}}.dump());
    std::string pids;
    // Joined in list order, so a wrong order fails as well as a wrong set, and no match gives the
    // empty string used in the cases.
    for (const auto& o : list) pids += (pids.empty() ? "" : ",") + o["pid"].get<std::string>();
    EXPECT_EQ(pids, c.pids) << c.query;
  }
}

// A text over the limit is an error for the caller, unlike a backend failure, which still ends in
// a list.
TEST_F(SearchOrders, OverlongTextIsRefusedInHungarianWithoutAskingTheBackend) {
  seed_orders(1);
  EXPECT_EQ(t.fails("search_orders", json{{"query", std::string(100000, '1')}}.dump()),
            "A keresett szöveg túl hosszú: legfeljebb 256 karakter lehet.");
  EXPECT_TRUE(fake.requests().empty());
}

// The trimmed query becomes one path segment. ASCII letters, digits and - . _ ~ stay, other bytes
// become %XX: ó is C3 B3 in UTF-8, hence F%C3%B3lia. A segment of only dots is encoded as well,
// since . and .. mean the current and the parent level of a path and would lead elsewhere.
TEST_F(SearchOrders, AsksTheBackendWithTheEncodedKeyAndBearer) {
  fake.set_default(FakeResponse::text(404, ""));
  struct Case {
    std::string query, target;
  } cases[] = {
      {"ORD-000123", "/api/orders/ORD-000123"},
      {" a/b?c#d %x ", "/api/orders/a%2Fb%3Fc%23d%20%25x"},
      {"..", "/api/orders/%2E%2E"},
      {".", "/api/orders/%2E"},
      {"v1.2~_", "/api/orders/v1.2~_"},
      {"Fólia", "/api/orders/F%C3%B3lia"},
  };
  for (const auto& c : cases) {
    // Without this the size check below would count the requests of earlier cases too.
    fake.clear_requests();
    t.ok("search_orders", json{{"query", c.query}}.dump());
    auto reqs = fake.requests();
    ASSERT_EQ(reqs.size(), 1u) << c.query;
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, c.target) << c.query;
    EXPECT_EQ(reqs[0].header("Authorization"), "Bearer kassza-token");
    EXPECT_EQ(reqs[0].body, "");
  }
}

TEST_F(SearchOrders, BackendFailuresAnswerTheLocalMatches) {
  seed_orders(2);
  // Whole, the cut order would be imported.
  for (const auto& [name, answer] : failed_answers({{"pid", "web-9"}, {"order_number", "WEB-9"}})) {
    // An answer accepted by mistake would show as a second list entry here and as a third row in
    // the count at the end.
    fake.on("GET", "/api/orders/ORD-000001", answer);
    json list = t.ok("search_orders", R"({"query":"ORD-000001"})");
    ASSERT_EQ(list.size(), 1u) << name;
    EXPECT_EQ(list[0]["order_number"], "ORD-000001");
  }
  // Nothing is expected to listen on port 1, so here the connection itself fails and there is no
  // answer to judge.
  t.sql("UPDATE settings SET value = 'http://127.0.0.1:1' WHERE key = 'pos_api_url'");
  EXPECT_EQ(t.ok("search_orders", R"({"query":"ORD-000001"})").size(), 1u);
  t.sql("DELETE FROM settings WHERE key LIKE 'backend_token%'");  // no token at all
  EXPECT_EQ(t.ok("search_orders", R"({"query":"ORD-000001"})").size(), 1u);
  EXPECT_EQ(q("SELECT COUNT(*) FROM orders"), "2");
}

// The read limit is 300 ms and the check allows 3 s, so a slow machine does not fail the test
// while a wait without a limit does.
TEST_F(SearchOrders, ABackendThatNeverAnswersLeavesTheLocalMatchesWithinTheLimit) {
  seed_orders(2);
  ShortReadLimit limit(300ms);
  SilentListener silent;
  t.sql("UPDATE settings SET value = '" + silent.url() + "' WHERE key = 'pos_api_url'");
  // The order's request, then a due token whose refresh is never answered: the refresh counts
  // within the same limit.
  for (const char* due : {"99999999999", "0"}) {
    SCOPED_TRACE(due);
    // Expiry 0 makes the stored token due and the refresh token gives the command something to
    // renew it with.
    t.sql(std::string("UPDATE settings SET value = '") + due + "' WHERE key = 'backend_token_expires';"
          "INSERT OR REPLACE INTO settings (key, value) VALUES ('backend_refresh_token', 'r')");
    const auto asked = std::chrono::steady_clock::now();
    json list = t.ok("search_orders", R"({"query":"ORD-000001"})");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["order_number"], "ORD-000001");
  }
  // Two rounds leave two requests in all: the first asks for the order, and in the second no order
  // request follows the unanswered refresh.
  EXPECT_EQ(silent.request_lines(), (std::vector<std::string>{"GET /api/orders/ORD-000001 HTTP/1.1",
                                                              "POST /api/auth/refresh HTTP/1.1"}));
}

// Either key makes an order known. The first body has the local pid under another number, the
// second another pid under the local number, and both must lead to the one stored row.
TEST_F(SearchOrders, KnownOrdersAreNotImportedAgain) {
  json local = sale("cash", 100);
  for (json body : {json{{"pid", local["pid"]}, {"order_number", "OTHER"}}, json{{"pid", "other"}, {"order_number", "ORD-000001"}}}) {
    fake.on("GET", "/api/orders/ORD-000001", FakeResponse::json(200, body));
    json list = t.ok("search_orders", R"({"query":"ORD-000001"})");
    ASSERT_EQ(list.size(), 1u) << body;
    EXPECT_EQ(list[0]["id"], local["id"]);
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM orders"), "1");
}

TEST_F(SearchOrders, UnknownOrderIsImportedAndAppended) {
  fake.on("GET", "/api/orders/WEB-9", FakeResponse::json(200, json::parse(R"({
    "pid":"bp-9","order_number":"WEB-9","status":"shipped","subtotal":1000,"tax":270,"total":1270,
    "created_at":"2026-02-01T10:00:00Z","items":[{"product_name":"Tok","quantity":2,"unit_price":500},{"quantity":1}]})")));
  json list = t.ok("search_orders", R"({"query":"WEB-9"})");
  ASSERT_EQ(list.size(), 1u);
  // The backend's tax becomes tax_amount, the payment method is set to web, the time is kept as
  // the text it came in, and the item without a name is listed as Termék.
  EXPECT_EQ(list[0], json::parse(R"J({"id":1,"pid":"bp-9","order_number":"WEB-9","customer_id":null,"customer_name":null,
    "customer_phone":null,"status":"shipped","subtotal":1000.0,"tax_amount":270.0,"total":1270.0,"payment_method":"web",
    "synced":true,"created_at":"2026-02-01T10:00:00Z","invoice_number":null,"items_summary":"Tok (2 db), Termék (1 db)"})J"));
  // q() joins columns with | and rows with a semicolon.
  EXPECT_EQ(q("SELECT pid, payment_method, synced FROM orders"), "bp-9|web|1");
  EXPECT_EQ(q("SELECT COUNT(*) FROM order_items"), "2");
  // From now on it is found locally and not imported a second time.
  json again = t.ok("search_orders", R"({"query":"WEB-9"})");
  ASSERT_EQ(again.size(), 1u);
  // The answer of the import has null for the missing invoice number, while the stored row reads
  // back as an empty string.
  EXPECT_EQ(again[0]["invoice_number"], "");
  EXPECT_EQ(q("SELECT COUNT(*) FROM order_items"), "2");
}

// An empty object is still a usable answer. The trimmed query stands in for pid and number, the
// status falls back to completed and the time to an empty text, and without items the summary is
// null.
TEST_F(SearchOrders, AnswerWithoutKeysIsImportedUnderTheQuery) {
  fake.on("GET", "/api/orders/K-1", FakeResponse::json(200, json::object()));
  json list = t.ok("search_orders", R"({"query":" K-1 "})");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["pid"], "K-1");
  EXPECT_EQ(list[0]["order_number"], "K-1");
  EXPECT_TRUE(list[0]["items_summary"].is_null());
  EXPECT_EQ(q("SELECT pid, order_number, status, created_at FROM orders"), "K-1|K-1|completed|");
}

// The backend knows an order that the till holds too. The answer combines the local id with the
// backend's values, while the stored number and total stay; B-1 against ORD-000001 and 99 against
// 100 show which side a value came from.
TEST_F(SearchOrders, OwnSaleFoundByPidAnswersTheBackendValues) {
  json local = sale("cash", 100, json::array({line(1, 1, 100, nullptr, "Tok")}));
  const std::string pid = local["pid"];
  fake.on("GET", "/api/orders/" + pid,
          FakeResponse::json(200, {{"pid", pid}, {"order_number", "B-1"}, {"total", 99},
                                   {"items", json::array({{{"product_name", "Tok"}}, {{"product_name", "Díj"}}})}}));
  json list = t.ok("search_orders", json{{"query", pid}}.dump());
  ASSERT_EQ(list.size(), 1u);  // a pid is not searched locally
  EXPECT_EQ(list[0]["id"], local["id"]);
  EXPECT_EQ(list[0]["order_number"], "B-1");
  EXPECT_EQ(list[0]["payment_method"], "web");
  EXPECT_EQ(list[0]["total"], 99.0);
  EXPECT_EQ(q("SELECT order_number, total FROM orders"), "ORD-000001|100.0");
  // Díj is added, and the Tok line that was already stored does not appear twice.
  EXPECT_EQ(q("SELECT product_name FROM order_items ORDER BY id"), "Tok;Díj");
}

// The limit of 50 holds for local matches alone, so the import comes behind them at index 50. All
// 55 orders match by their total, as none of the numbers up to ORD-000055 contains 777.
TEST_F(SearchOrders, FiftyLocalMatchesAndAnImportMake51) {
  seed_orders(55, 777);
  fake.on("GET", "/api/orders/777", FakeResponse::json(200, {{"pid", "new"}, {"order_number", "NEW"}}));
  json list = t.ok("search_orders", R"({"query":"777"})");
  ASSERT_EQ(list.size(), 51u);
  EXPECT_EQ(list[50]["pid"], "new");
}

TEST_F(SearchOrders, TheLockIsFreeWhileTheBackendAnswers) {
  FakeResponse slow = FakeResponse::json(200, {{"pid", "p"}, {"order_number", "N"}});
  slow.wait_for_release = true;
  fake.on("GET", "/api/orders/N", slow);
  auto pending = std::async(std::launch::async, [&] { return t.call("search_orders", R"({"query":"N"})"); });
  // Once the request has arrived the search is waiting on the network. Checking earlier could pass
  // before it had even started.
  ASSERT_TRUE(fake.wait_for_requests(1, 5s));
  EXPECT_TRUE(t.ok("get_orders").is_array());  // another command reaches the database meanwhile
  // The held answer has to be let go before get(), which waits for the search to end.
  fake.release();
  Outcome o = pending.get();
  ASSERT_TRUE(o.ok) << o.text;
  EXPECT_EQ(json::parse(o.text).size(), 1u);
}

// Starts from one card sale of 2 × 1250 Ft to customer 7, named by pid. Its tax of 531.5 is stored
// as 532, and that is the figure the request body must carry.
class IssueInvoice : public BackendOrders {
 protected:
  json order;
  std::string pid;
  void SetUp() override {
    // Has to come first: it opens the shift that the sale below needs.
    BackendOrders::SetUp();
    t.sql("INSERT INTO customers (id, pid, name, email, phone) VALUES (7, 'c7', 'Kiss Anna', 'anna@example.hu', '+36')");
    order = sale("card", 2500, json::array({line(1, 2, 1250, 10, "Tok")}), 7, 531.5);
    pid = order["pid"];
  }
  // A good answer with two traits to cope with: pdf_url is absent, and extra is a key the command
  // does not pass on.
  FakeResponse invoice_answer(const std::string& number = "SZ-1") {
    return FakeResponse::json(201, {{"id", "inv-1"}, {"number", number}, {"url", "https://szamla/1"}, {"status", "kiállítva"}, {"extra", 1}});
  }
  std::string invoice_path(const std::string& p) { return "/api/orders/" + p + "/invoice"; }
  // order_pid is set last and from the member, so a test that changes pid gets matching arguments
  // without further steps.
  std::string args(json params = json::object()) {
    params["order_pid"] = pid;
    return json{{"params", params}}.dump();
  }
};

// The body is compared as a whole. Client fields left out are sent as null, but the empty
// client_city stays an empty text. The invoice's payment method, transfer, stands beside the
// order's own card and does not replace it.
TEST_F(IssueInvoice, SendsTheStoredOrderAndRecordsTheNumber) {
  // Puts a second entry in the outbox, to show at the end that only the invoiced order's entry
  // goes.
  json other = sale("cash", 1);
  fake.on("POST", invoice_path(pid), invoice_answer());
  json r = t.ok("issue_pos_invoice", args({{"client_name", "Kiss Kft."}, {"client_email", nullptr}, {"client_city", ""},
                                           {"payment_method", "transfer"}}));
  EXPECT_EQ(r.dump(), R"({"id":"inv-1","number":"SZ-1","pdf_url":null,"status":"kiállítva","url":"https://szamla/1"})");
  EXPECT_EQ(r["id"], "inv-1");
  EXPECT_EQ(r["number"], "SZ-1");
  EXPECT_TRUE(r["pdf_url"].is_null());

  auto reqs = fake.requests_to("POST", invoice_path(pid));
  ASSERT_GE(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer kassza-token");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[0].body,
            R"({"client_address":null,"client_city":"","client_email":null,"client_name":"Kiss Kft.",)"
            R"("client_postal_code":null,"client_tax_number":null,"order_data":{"created_at":")" +
                order["created_at"].get<std::string>() +
                R"(","customer":{"email":"anna@example.hu","name":"Kiss Anna","phone":"+36","pid":"c7"},)"
                R"("items":[{"product_id":1,"product_name":"Tok","quantity":2,"total_price":2500.0,"unit_price":1250.0,"variant_id":10}],)"
                R"("order_number":"ORD-000001","payment_method":"card","pid":")" + pid +
                R"(","shipping_cost":0.0,"status":"completed","subtotal":2500.0,"tax_amount":532.0,"total":2500.0},)"
                R"("payment_method":"transfer"})");
  // The request carried the whole order, so the order now counts as synced and needs no outbox
  // entry any more.
  EXPECT_EQ(q("SELECT synced, invoice_number FROM orders WHERE pid = '" + pid + "'"), "1|SZ-1");
  EXPECT_EQ(q("SELECT group_concat(entity_id) FROM sync_queue"), std::to_string(other["id"].get<int64_t>()));
}

// The answers in the vector are given in turn, one for each request.
TEST_F(IssueInvoice, InvoicedAgainTheNewNumberWins) {
  fake.on("POST", invoice_path(pid), std::vector<FakeResponse>{invoice_answer("SZ-1"), invoice_answer("SZ-2")});
  t.ok("issue_pos_invoice", args());
  json r = t.ok("issue_pos_invoice", args());
  EXPECT_EQ(r["number"], "SZ-2");
  EXPECT_EQ(q("SELECT invoice_number FROM orders WHERE pid = '" + pid + "'"), "SZ-2");
}

TEST_F(IssueInvoice, PidIsOnePathSegment) {
  for (std::string odd : {"../admin", "..", "a b/c?d"}) {
    // The row and the pid member change together: args() names the order by the member, and the
    // command looks it up in the table.
    t.sql("UPDATE orders SET pid = '" + odd + "' WHERE id = 1");
    pid = odd;
    fake.clear_requests();
    fake.set_default(FakeResponse::json(200, {{"id", "i"}, {"number", "N"}, {"url", "u"}, {"pdf_url", "p"}, {"status", "s"}}));
    json r = t.ok("issue_pos_invoice", args());
    EXPECT_EQ(r["pdf_url"], "p");
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(last_target(), std::string("/api/orders/") +
                                 (odd == "../admin" ? "..%2Fadmin" : odd == ".." ? "%2E%2E" : "a%20b%2Fc%3Fd") + "/invoice");
  }
}

// Without an e-mail the whole customer is sent as null, not as an object with a gap, and the
// invoice still goes out.
TEST_F(IssueInvoice, CustomerObjectDegradesToNull) {
  t.sql("UPDATE customers SET email = NULL");
  fake.on("POST", invoice_path(pid), invoice_answer());
  t.ok("issue_pos_invoice", args());
  EXPECT_NE(fake.requests()[0].body.find(R"("customer":null,)"), std::string::npos);
}

TEST_F(IssueInvoice, Failures) {
  const std::string untouched = q("SELECT synced, invoice_number FROM orders") + "/" + q("SELECT COUNT(*) FROM sync_queue");
  // An answer outside 2xx is quoted with its body, an unreadable 2xx answer is described by status
  // and content type. The byte FF cannot occur in UTF-8 and is replaced by U+FFFD, in bytes EF BF
  // BD. A broken-off error body is not quoted, so that message ends after the colon.
  struct Case {
    const char* name;
    FakeResponse answer;
    std::string text;
  } cases[] = {
      {"non-2xx with body", FakeResponse::text(422, "Hiányzó adószám"), "Számla kiállítása sikertelen: Hiányzó adószám"},
      {"non-2xx empty", FakeResponse::text(500, ""), "Számla kiállítása sikertelen: "},
      {"non-2xx invalid UTF-8", FakeResponse::text(502, "rossz \xff"), "Számla kiállítása sikertelen: rossz \xEF\xBF\xBD"},
      {"not JSON", FakeResponse::text(200, "<html>"),
       "Érvénytelen számla válasz: A háttérszerver válasza nem olvasható (200 OK, text/plain)"},
      {"no number", FakeResponse::json(200, {{"id", "i"}, {"url", "u"}, {"status", "s"}}),
       "Érvénytelen számla válasz: A háttérszerver válasza nem olvasható (200 OK, application/json)"},
      {"number not text", FakeResponse::json(200, {{"id", "i"}, {"number", 5}, {"url", "u"}, {"status", "s"}}),
       "Érvénytelen számla válasz: A háttérszerver válasza nem olvasható (200 OK, application/json)"},
      // The backend answered, but its body broke off: unreadable, not a network failure.
      {"2xx body cut", FakeResponse::json(200, {{"id", "i"}, {"number", "SZ-1"}, {"url", "u"}, {"status", "s"}}).cut(),
       "Érvénytelen számla válasz: A háttérszerver válasza nem olvasható (200 OK, application/json): a válasz "
       "félbeszakadt"},
      {"non-2xx body cut", FakeResponse::text(422, "Hiányzó adószám").cut(), "Számla kiállítása sikertelen: "},
  };
  for (const auto& c : cases) {
    fake.on("POST", invoice_path(pid), c.answer);
    const Outcome o = t.call("issue_pos_invoice", args());
    EXPECT_EQ(o.text, c.text) << c.name;
    // Only an answer that cannot be read is coded: asking again could issue a second invoice.
    EXPECT_EQ(o.code, c.text.starts_with("Érvénytelen") ? "invoice_unreadable" : "") << c.name;
    EXPECT_EQ(q("SELECT synced, invoice_number FROM orders") + "/" + q("SELECT COUNT(*) FROM sync_queue"), untouched) << c.name;
  }
  // The refusals that follow must send nothing, and the check on that needs a list that starts
  // empty.
  fake.clear_requests();
  EXPECT_EQ(t.fails("issue_pos_invoice", R"({"params":{"order_pid":"nincs"}})"),
            "Helyi rendelés nem található: Query returned no rows");
  // Lines of an imported order carry no product and cannot be sent.
  t.sql("INSERT INTO orders (id, pid, order_number, status, subtotal, tax_amount, total, payment_method, created_at) "
        "VALUES (50, 'imp', 'WEB-1', 'completed', 1, 0, 1, 'web', '')");
  t.sql("INSERT INTO order_items (order_id, product_id, product_name, quantity, unit_price, total_price) VALUES (50, NULL, 'x', 1, 1, 1)");
  EXPECT_EQ(t.fails("issue_pos_invoice", R"({"params":{"order_pid":"imp"}})"),
            "Invalid column type Null at index: 0, name: product_id");
  // Now reading the order row itself fails, before its lines are reached, so the message gets the
  // prefix of an order not found.
  t.sql("UPDATE orders SET status = NULL WHERE pid = 'imp'");
  EXPECT_EQ(t.fails("issue_pos_invoice", R"({"params":{"order_pid":"imp"}})"),
            "Helyi rendelés nem található: Invalid column type Null at index: 4, name: status");
  EXPECT_TRUE(fake.requests().empty());

  t.sql("UPDATE settings SET value = 'http://127.0.0.1:1' WHERE key = 'pos_api_url'");
  std::string transport = t.fails("issue_pos_invoice", args());
  // The rest of the text comes from the failed connection and is not fixed, so the test asks only
  // for the prefix and something behind it.
  EXPECT_EQ(transport.rfind("Számlázási hálózati hiba: ", 0), 0u) << transport;
  EXPECT_GT(transport.size(), std::string("Számlázási hálózati hiba: ").size());

  t.sql("DELETE FROM settings WHERE key LIKE 'backend_token%' OR key LIKE 'pos_token%' OR key = 'pos_refresh_token'");
  EXPECT_EQ(t.fails("issue_pos_invoice", args()), "A kasszának nincs eszköz-munkamenete");
  // Order 50 has been added since `untouched` was taken, so the query is narrowed to the first
  // order.
  EXPECT_EQ(q("SELECT synced, invoice_number FROM orders WHERE id = 1") + "/" + q("SELECT COUNT(*) FROM sync_queue"), untouched);
}

// No case names a stored order, yet the answer is about the arguments: they are read before any
// lookup.
TEST_F(IssueInvoice, ArgumentRefusals) {
  for (const char* bad : {"{}", R"({"params":{}})", R"({"params":{"order_pid":5}})",
                          R"({"params":{"order_pid":"x","client_name":1}})"}) {
    EXPECT_EQ(t.fails("issue_pos_invoice", bad).rfind("invalid args `params` for command `issue_pos_invoice`: ", 0), 0u) << bad;
  }
  EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
}  // namespace pos::test
