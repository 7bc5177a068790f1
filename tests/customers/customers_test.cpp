/*
 * Checks the customer commands from end to end: listing, searching and look-ups first, then
 * creation and loyalty registration. A customer is spread over a customers row, a loyalty_accounts
 * row and a sync_queue item for the backend, and the write tests count all three to show which
 * writes stand or fall together. The phone is what identifies a customer; it is compared through a
 * normalised key in which 06, +36 and 0036 are the same prefix. Triggers that refuse inserts stand
 * in for failing writes. The read tests share one seeded set of five customers, while the write
 * tests start from empty tables.
 */
#include "customers/customers.hpp"

#include <future>
#include <regex>
#include <set>
#include <vector>

#include "customers_fixture.hpp"
#include "db/phone_key.hpp"

namespace pos::test {
namespace {

using nlohmann::json;

// Joins the names with commas, so one comparison covers which customers came back, their order and
// any repeats.
std::string names(const json& list) {
  std::string out;
  for (const auto& c : list) out += (out.empty() ? "" : ",") + c["name"].get<std::string>();
  return out;
}

class CustomerReads : public CustomersTest {
 protected:
  void SetUp() override {
    // The rows are chosen to collide: c1 and c3 hold one phone in two spellings, c2 and c4 differ
    // in name by letter case, and c5 has 555 both inside its phone and as its loyalty number.
    // Accounts come in three states: filled (c1), present with NULLs (c4) and absent (the others).
    t.sql(R"SQL(
      INSERT INTO customers (id, pid, name, email, phone, address, loyalty_number) VALUES
        (1, 'c1', 'alma bolt', 'alma@example.hu', '+36 30 555 1234', 'Pécs', '10000001'),
        (2, 'c2', 'Zala Trade', 'info@zala.hu', '', '', '20000002'),
        (3, 'c3', 'Ékszer bolt', '', '+36305551234', '', NULL),
        (4, 'c4', 'ZALA TRADE', 'z@x.hu', '0630', '', '30000003'),
        (5, 'c5', 'Érd Trade', 'erd@x.hu', '5550', '', '555');
      INSERT INTO loyalty_accounts (pid, customer_id, points_balance, tier) VALUES ('a1', 1, 320, 'silver'), ('a4', 4, NULL, NULL);
    )SQL");
  }
};

TEST_F(CustomerReads, ListInByteOrderWithAccountFallbacks) {
  Outcome o = t.call("get_customers");
  ASSERT_TRUE(o.ok) << o.text;
  json list = json::parse(o.text);
  // Byte order puts capitals before small letters, so ZALA precedes Zala and both precede alma. É
  // starts with a byte above the ASCII range and so comes last, not next to E.
  EXPECT_EQ(names(list), "ZALA TRADE,Zala Trade,alma bolt,Ékszer bolt,Érd Trade");
  // Both sides pass through the parser, which sorts keys, so this compares the values and leaves
  // the order of the keys to the check on the raw text.
  EXPECT_EQ(list[2].dump(), json::parse(R"({"id":1,"pid":"c1","name":"alma bolt","email":"alma@example.hu",
    "phone":"+36 30 555 1234","address":"Pécs","loyalty_number":"10000001","points_balance":320,"tier":"silver"})").dump());
  // Keys in record order.
  EXPECT_TRUE(o.text.starts_with(R"([{"id":4,"pid":"c4","name":"ZALA TRADE","email":"z@x.hu","phone":"0630",)")) << o.text;
  EXPECT_EQ(list[0]["points_balance"], 0);  // NULL balance of an account
  EXPECT_EQ(list[0]["tier"], "bronze");
  EXPECT_EQ(list[1]["points_balance"], 0);  // no account at all
  EXPECT_EQ(list[3]["loyalty_number"], "");  // NULL number
}

TEST_F(CustomerReads, AccountColumnsOfAnotherKindFallBackSilently) {
  // SQLite keeps a text or a blob in a column of another type. In the account columns such a value
  // reads as 0 or bronze, whereas a customer's own name or email of the wrong type fails the call.
  t.sql("UPDATE loyalty_accounts SET points_balance = 'sok', tier = x'00' WHERE customer_id = 1");
  json c = t.ok("get_customer_by_id", R"({"customerId":1})");
  EXPECT_EQ(c["points_balance"], 0);
  EXPECT_EQ(c["tier"], "bronze");
}

TEST_F(CustomerReads, SearchMatchesAnyOfFourColumnsAsLike) {
  t.sql("INSERT INTO customers (id, pid, name, email, phone, address, loyalty_number) VALUES "
        "(6, 'c6', 'Száz% Kft', 'a_b@x.hu', '', '', ''), (7, 'c7', 'Per\\Vonal', '', '', '', '')");
  // The expected names are in list order, and an empty string means that nobody was found.
  struct Case {
    std::string query;
    std::string names;
  } cases[] = {
      {"555", "alma bolt,Ékszer bolt,Érd Trade"},  // phone, loyalty number
      {"ala", "ZALA TRADE,Zala Trade"},                        // ASCII case ignored
      {"é", ""},                                               // other letters keep their case
      {"É", "Ékszer bolt,Érd Trade"},
      {"", "Per\\Vonal,Száz% Kft,ZALA TRADE,Zala Trade,alma bolt,Ékszer bolt,Érd Trade"},
      // What is typed means itself, LIKE's wildcards and the escape character too.
      {"%", "Száz% Kft"},
      {"_", "Száz% Kft"},
      {"0_0", ""},  // not 10000001, 20000002, 30000003
      {"\\", "Per\\Vonal"},
      {"\\%", ""},
      {"@zala", "Zala Trade"},
      {" alma", ""},                               // not trimmed
      {"nincs ilyen", ""},
      // A number typed as a phone finds the phones that hold it, written any way.
      {"06 30 555", "alma bolt,Ékszer bolt"},
      {"+36-30-555-1234", "alma bolt,Ékszer bolt"},
      {"30 5551", "alma bolt,Ékszer bolt"},
      {"(06) 30", "ZALA TRADE,alma bolt,Ékszer bolt"},
      {"06 20", ""},
  };
  for (const auto& c : cases) {
    // A phone-like query is normalised before it is matched: "06 30 555" becomes 003630555, which
    // lies inside 0036305551234, the key of both c1 and c3. "30 5551" has no prefix to convert and
    // is found as 305551 in the middle of the same key. "(06) 30" becomes 003630, which also
    // matches c4, whose whole phone is 0630.
    EXPECT_EQ(names(t.ok("search_customers", json{{"query", c.query}}.dump())), c.names) << c.query;
  }
  // An overlong query is refused with a message for the user; it is neither cut short nor answered
  // with an empty list.
  EXPECT_EQ(t.fails("search_customers", json{{"query", std::string(100000, 'a')}}.dump()),
            "A keresett szöveg túl hosszú: legfeljebb 256 karakter lehet.");
}

TEST_F(CustomerReads, LookupsCompareWholeNumbers) {
  // Turns a JSON null, the answer when nobody is found, into the word null, so that hits and
  // misses fit in one column of the table.
  auto pid = [](const json& v) { return v.is_null() ? std::string("null") : v["pid"].get<std::string>(); };
  // A look-up wants the whole number where a search takes a part: 3000000 is the start of c4's
  // loyalty number and finds nobody, and "30 555 1234" without its prefix is not c1's phone. "+36
  // 30" does find c4, because 0630 is all that c4 has. An empty phone matches c2, whose stored
  // phone is empty too.
  struct Case {
    const char* command;
    json args;
    std::string pid;
  } cases[] = {
      // c1 and c3 hold one number written two ways: the older customer answers.
      {"lookup_customer_by_phone", {{"phone", "+36305551234"}}, "c1"},
      {"lookup_customer_by_phone", {{"phone", "+36 30 555 1234"}}, "c1"},
      {"lookup_customer_by_phone", {{"phone", "06 30 555 1234"}}, "c1"},
      {"lookup_customer_by_phone", {{"phone", "30 555 1234"}}, "null"},
      {"lookup_customer_by_phone", {{"phone", ""}}, "c2"},
      {"lookup_customer", {{"query", "30000003"}}, "c4"},
      {"lookup_customer", {{"query", "0630"}}, "c4"},
      {"lookup_customer", {{"query", "+36 30"}}, "c4"},
      {"lookup_customer", {{"query", "06-30-555-1234"}}, "c1"},
      {"lookup_customer", {{"query", "3000000"}}, "null"},
      {"get_customer_by_id", {{"customerId", 5}}, "c5"},
      {"get_customer_by_id", {{"customerId", 99}}, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(pid(t.ok(c.command, c.args.dump())), c.pid) << c.command << " " << c.args;
  // A fraction and a quoted number are both refused as arguments; neither is rounded or converted
  // to an id.
  EXPECT_NE(t.fails("get_customer_by_id", R"({"customerId":1.5})").find("expected i64"), std::string::npos);
  EXPECT_NE(t.fails("get_customer_by_id", R"({"customerId":"1"})").find("customerId"), std::string::npos);
  // With c2's empty phone gone, the same empty query finds nobody, so the earlier hit came from
  // the stored value and not from a special case.
  t.sql("UPDATE customers SET phone = 'x' WHERE phone = ''");
  EXPECT_TRUE(t.ok("lookup_customer_by_phone", R"({"phone":""})").is_null());
}

TEST_F(CustomerReads, UnreadableRowFailsTheWholeList) {
  t.sql("UPDATE customers SET name = NULL WHERE id = 5");
  std::string e = t.fails("get_customers");
  EXPECT_EQ(e, "Invalid column type Null at index: 2, name: name");
  // The search for 5550 meets c5 alone and fails just as the full list does, so the broken row is
  // not skipped.
  EXPECT_EQ(t.fails("search_customers", R"({"query":"5550"})"), e);
  // A look-up fails only when the row it finds is the broken one.
  EXPECT_EQ(t.ok("get_customer_by_id", R"({"customerId":1})")["pid"], "c1");
  EXPECT_EQ(t.fails("get_customer_by_id", R"({"customerId":5})"), e);
  // The name is readable again, so the error moves on to the next column: index 3, the email,
  // which now holds a blob.
  t.sql("UPDATE customers SET name = 'Érd', email = x'00' WHERE id = 5");
  EXPECT_EQ(t.fails("get_customers"), "Invalid column type Blob at index: 3, name: email");
}

TEST_F(CustomerReads, TwoAccountRowsListTheCustomerTwice) {
  // The list joins customers to their accounts, so a second account row for customer 1 repeats the
  // customer instead of replacing or adding up the points.
  t.sql("INSERT INTO loyalty_accounts (pid, customer_id, points_balance) VALUES ('a1b', 1, 5)");
  EXPECT_EQ(names(t.ok("get_customers")), "ZALA TRADE,Zala Trade,alma bolt,alma bolt,Ékszer bolt,Érd Trade");
}

TEST_F(CustomersTest, EmptyTable) {
  EXPECT_EQ(t.ok("get_customers"), json::array());
  EXPECT_TRUE(t.ok("lookup_customer", R"({"query":""})").is_null());
}

// ------------------------------------------------------------------ create_customer

std::string payload(const json& c, int64_t points = 0, const std::string& tier = "bronze", int64_t earned = 0) {
  // Builds the exact text expected in the outbox, with its keys in alphabetical order. Strings go
  // through dump() so that quotes are escaped as in real JSON. The default arguments describe an
  // account on which nothing has been earned yet.
  return R"({"email":)" + c["email"].dump() + R"(,"loyalty_number":)" + c["loyalty_number"].dump() +
         R"(,"loyalty_points":)" + std::to_string(points) + R"(,"loyalty_tier":")" + tier +
         R"(","loyalty_total_earned":)" + std::to_string(earned) + R"(,"name":)" + c["name"].dump(-1, ' ', false) +
         R"(,"phone":)" + c["phone"].dump() + R"(,"pid":)" + c["pid"].dump() + "}";
}

TEST_F(CustomersTest, CreateStoresCustomerAccountAndOutboxItem) {
  // The quotes in the name and the spaces around the phone and email are there on purpose: the row
  // and the outbox must keep them, since the text is stored untrimmed.
  json c = create_customer("Kovács \"Kő\" Éva", " +36 1 ", "eva@x.hu ", "");
  // The pattern is that of a random UUID: a 4 opens the third group, and one of 8, 9, a or b opens
  // the fourth.
  EXPECT_TRUE(std::regex_match(c["pid"].get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  // Eight digits with no leading zero, so the number keeps its length even if it is read as an
  // integer.
  EXPECT_TRUE(std::regex_match(c["loyalty_number"].get<std::string>(), std::regex("[1-9][0-9]{7}")));
  EXPECT_EQ(c["points_balance"], 0);
  EXPECT_EQ(c["tier"], "bronze");
  const std::string id = std::to_string(c["id"].get<int64_t>());
  EXPECT_EQ(q("SELECT pid, name, email, phone, address, loyalty_number FROM customers WHERE id = " + id),
            c["pid"].get<std::string>() + "|Kovács \"Kő\" Éva|eva@x.hu | +36 1 ||" + c["loyalty_number"].get<std::string>());
  // In LIKE an underscore stands for one character and the percent sign for the rest, here the
  // fraction of a second if there is one. The time must have a T in the middle and end in +00:00,
  // so it is UTC.
  EXPECT_EQ(q("SELECT points_balance, total_points_earned, total_points_redeemed, tier, created_at = updated_at, "
              "created_at LIKE '____-__-__T__:__:__%+00:00', pid != '' FROM loyalty_accounts WHERE customer_id = " + id),
            "0|0|0|bronze|1|1|1");
  EXPECT_EQ(q("SELECT action, entity_type, entity_id FROM sync_queue"), "create|customer|" + id);
  // Compared as raw text, so the key order, the escaped quotes and the kept spaces all count.
  EXPECT_EQ(q("SELECT data FROM sync_queue"),
            R"({"email":"eva@x.hu ","loyalty_number":")" + c["loyalty_number"].get<std::string>() +
                R"(","loyalty_points":0,"loyalty_tier":"bronze","loyalty_total_earned":0,"name":"Kovács \"Kő\" Éva",)"
                R"("phone":" +36 1 ","pid":")" + c["pid"].get<std::string>() + R"("})");
}

// A phone names one customer: the form sent again, even at the same moment, is answered with
// the customer it made, which is queued for the backend once. Without a phone, two people of
// one name are two customers.
TEST_F(CustomersTest, APhoneMakesOneCustomerHoweverOftenSent) {
  const std::string args =
      json{{"customer", {{"name", "Kiss Anna"}, {"email", "a@x"}, {"phone", "+36201234567"}, {"address", ""}}}}.dump();
  std::vector<std::future<Outcome>> calls;
  // std::launch::async gives each call a thread of its own; the default policy could put them off
  // until get() and run them one after another. Capturing args by reference is sound because the
  // futures are declared after it, and their destructors wait for the threads.
  for (int i = 0; i < 4; ++i) calls.push_back(std::async(std::launch::async, [&] { return t.call("create_customer", args); }));
  std::set<std::string> answers;
  for (auto& c : calls) {
    Outcome o = c.get();
    ASSERT_TRUE(o.ok) << o.text;
    answers.insert(o.text);
  }
  // The set folds equal texts together, so a size of 1 means that the four callers got the same
  // answer, id and loyalty number included.
  EXPECT_EQ(answers.size(), 1u);
  json a = json::parse(*answers.begin());
  EXPECT_EQ(q("SELECT COUNT(*) FROM customers") + "/" + q("SELECT COUNT(*) FROM loyalty_accounts"), "1/1");
  EXPECT_EQ(q("SELECT entity_id, data FROM sync_queue WHERE entity_type = 'customer'"),
            std::to_string(a["id"].get<int64_t>()) + "|" + payload(a));

  // Later, with another name: the customer as stored, nothing written.
  json again = create_customer("Más Név", "+36201234567", "mas@x");
  EXPECT_EQ(again, a);
  EXPECT_EQ(q("SELECT COUNT(*) FROM customers") + "/" + q("SELECT COUNT(*) FROM sync_queue"), "1/1");

  // A customer that came from the backend is answered as it stands, with its points.
  t.sql("INSERT INTO customers (id, pid, name, email, phone, loyalty_number) VALUES (50, 'c50', 'Régi', 'r@x', '111', '12345678');"
        "INSERT INTO loyalty_accounts (pid, customer_id, points_balance, tier, created_at, updated_at) "
        "VALUES ('a50', 50, 300, 'silver', '', '')");
  // The seeded row was written by plain SQL, yet its phone is found, and the new name is ignored.
  // The queue keeps the one item from Kiss Anna, since a customer that is merely found is not sent
  // to the backend.
  json known = create_customer("Régi Vevő", "111");
  EXPECT_EQ(known["id"], 50);
  EXPECT_EQ(known["points_balance"], 300);
  EXPECT_EQ(known["tier"], "silver");
  EXPECT_EQ(q("SELECT COUNT(*) FROM sync_queue"), "1");

  // Neither text holds a digit, so there is nothing to recognise a customer by, and sending the
  // form twice makes two.
  for (const char* phone : {"", " "}) {
    json x = create_customer("Név Nélkül", phone);
    json y = create_customer("Név Nélkül", phone);
    EXPECT_NE(x["id"], y["id"]) << '"' << phone << '"';
  }
}

// However the number is typed, it is the one customer, kept as it was first written.
TEST_F(CustomersTest, APhoneTypedAnotherWayIsTheSameCustomer) {
  json first = create_customer("Kiss Anna", "06301110001", "a@x");
  for (const char* phone : {"06 30 111 0001", "+36 30 111 0001", "+36-30-111-0001", "+36301110001",
                            "0036 30 111 0001", "06 (30) 111/0001", "06.30.111.0001"}) {
    EXPECT_EQ(create_customer("Más Név", phone), first) << phone;
    // Creation and look-up must agree on what counts as the same number; otherwise a customer the
    // form recognises could not be found at the till.
    EXPECT_EQ(t.ok("lookup_customer_by_phone", json{{"phone", phone}}.dump()), first) << phone;
  }
  EXPECT_EQ(q("SELECT COUNT(*), phone FROM customers"), "1|06301110001");
  EXPECT_EQ(q("SELECT COUNT(*) FROM sync_queue"), "1");
  // Other numbers, a digit apart or of another country, are other customers.
  for (const char* phone : {"06301110002", "+43 30 111 0001", "301110001", "06 20 111 0001"}) {
    EXPECT_NE(create_customer("Más", phone)["id"], first["id"]) << phone;
  }
  // One customer plus the four other numbers. "301110001" is among them: without 06, +36 or 0036
  // it is not taken for the domestic number.
  EXPECT_EQ(q("SELECT COUNT(*) FROM customers"), "5");
  // A text without a digit is no number: it names no one.
  EXPECT_NE(create_customer("Név", "-")["id"], create_customer("Név", "-")["id"]);
}

// Each phone's key follows its phone whoever writes it, and the start-up step mends the keys of rows
// written while nothing kept them; the look-up reads the key's index.
TEST_F(CustomersTest, APhonesKeyFollowsItWhoeverWritesIt) {
  t.sql("INSERT INTO customers (id, pid, name, email, phone) VALUES (1, 'c1', 'A', '', '06 30 111 0001'), "
        "(2, 'c2', 'B', '', '+36 20 1'), (3, 'c3', 'C', '', NULL)");
  // The new phone must bring a new key, 0036202220002; the expected NULL of the third row shows
  // that a missing phone gets no key.
  t.sql("UPDATE customers SET phone = '+36 (20) 222-0002' WHERE id = 2");
  // The inner query fixes the order, which group_concat does not promise by itself; ifnull is
  // needed because group_concat skips NULLs.
  EXPECT_EQ(q("SELECT group_concat(ifnull(phone_key, 'NULL')) FROM (SELECT phone_key FROM customers ORDER BY id)"),
            "0036301110001,0036202220002,NULL");
  // With the trigger gone the key goes stale: row 1 has the 70 number but still the key of its old
  // one, so the next look-up misses it.
  t.sql("DROP TRIGGER customers_phone_key_update; UPDATE customers SET phone = '06 70 333 0003' WHERE id = 1");
  EXPECT_EQ(t.ok("lookup_customer_by_phone", R"({"phone":"+36703330003"})"), nullptr);
  db::ensure_phone_keys(t.conn());  // the start-up step
  EXPECT_EQ(t.ok("lookup_customer_by_phone", R"({"phone":"+36703330003"})")["pid"], "c1");
  // The start-up step also puts the dropped trigger back, so later updates keep their keys without
  // another repair.
  EXPECT_EQ(q("SELECT COUNT(*) FROM sqlite_master WHERE name = 'customers_phone_key_update'"), "1");
  // The macro pastes the key expression into the SQL text around the parameter. The plan must name
  // the index, because a wrongly shaped comparison would still give the right rows, but by
  // scanning the table.
  const std::string plan = q("EXPLAIN QUERY PLAN SELECT c.id FROM customers c WHERE c.phone_key = " POS_PHONE_KEY("?1"));
  EXPECT_NE(plan.find("INDEX idx_customers_phone_key (phone_key=?)"), std::string::npos) << plan;
}

TEST_F(CustomersTest, MissingOrNullFieldIsRefusedBeforeAnyWork) {
  // A missing address, a null address and no customer at all are refused alike; an empty string is
  // the way to leave a field blank.
  for (const char* args : {R"({"customer":{"name":"A","email":"","phone":""}})",
                           R"({"customer":{"name":"A","email":"","phone":"","address":null}})", R"({})"}) {
    EXPECT_NE(t.fails("create_customer", args).find("invalid args `customer` for command `create_customer`"),
              std::string::npos) << args;
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM customers"), "0");
}

TEST_F(CustomersTest, WithoutAnAccountTheCustomerStillStands) {
  // The account is optional when a customer is created: its failure is swallowed, and the answer
  // and the outbox item show 0 points and bronze, as for a new account. Registration is stricter
  // and fails as a whole.
  refuse_inserts("loyalty_accounts");
  json c = create_customer("Fiók nélkül");
  EXPECT_EQ(c["points_balance"], 0);
  EXPECT_EQ(q("SELECT COUNT(*) FROM customers") + "/" + q("SELECT COUNT(*) FROM loyalty_accounts"), "1/0");
  EXPECT_EQ(q("SELECT data FROM sync_queue"), payload(c));
}

TEST_F(CustomersTest, AFailedOutboxWriteLeavesNothing) {
  // The outbox item is not optional. When it cannot be written, the customer and the account are
  // undone too, so no customer exists that the backend is never told about.
  refuse_inserts("sync_queue");
  EXPECT_EQ(t.fails("create_customer", R"({"customer":{"name":"A","email":"","phone":"","address":""}})"),
            "refused: sync_queue");
  EXPECT_EQ(q("SELECT COUNT(*) FROM customers") + "/" + q("SELECT COUNT(*) FROM loyalty_accounts"), "0/0");
  // The same call then succeeds and leaves one customer, so the failed attempt left no open
  // transaction or half-made row in the way.
  allow_inserts("sync_queue");
  create_customer("A");
  EXPECT_EQ(q("SELECT COUNT(*) FROM customers") + "/" + q("SELECT COUNT(*) FROM sync_queue"), "1/1");
}

TEST_F(CustomersTest, AnUnreadableCustomerGetsNoOutboxItem) {
  // Customer 7 has a NULL email, 8 has a NULL pid and 99 has no row. Queueing reports success for
  // all three and writes nothing, so a caller cannot tell from the result whether an item was
  // made.
  t.sql("INSERT INTO customers (id, pid, name, email, phone) VALUES (7, 'c7', 'Név', NULL, '1'), (8, NULL, 'Név', '', '1')");
  for (int64_t id : {7, 8, 99}) {
    // The guard holds the database lock for one pass of the loop, as the function works on a bare
    // connection.
    auto g = t.core().db().lock();
    EXPECT_TRUE(customers::queue_customer_sync(g.conn(), id).ok()) << id;
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM sync_queue"), "0");
}

// A state the backend is about to be told is not queued again; a state that comes back after
// another is, so that the backend ends on it.
TEST_F(CustomersTest, TheNewestWaitingStateIsNotQueuedTwice) {
  json c = create_customer("Pont Pál", "5");
  const int64_t id = c["id"].get<int64_t>();
  // Takes the lock for a single call and lets it go on return, before the test runs its next
  // statement.
  auto queue = [&] {
    auto g = t.core().db().lock();
    ASSERT_TRUE(customers::queue_customer_sync(g.conn(), id).ok());
  };
  // Adds nothing, because creation has already queued the state with 0 points. After the change to
  // 40 the first call queues and the second does not. Going back to 0 queues again, since the
  // comparison is with the newest item, 40, and not with the older 0.
  queue();
  t.sql("UPDATE loyalty_accounts SET points_balance = 40");
  queue();
  queue();
  t.sql("UPDATE loyalty_accounts SET points_balance = 0");
  queue();
  EXPECT_EQ(q("SELECT json_extract(data, '$.loyalty_points') FROM sync_queue ORDER BY id"), "0;40;0");
  // Once the backend has it, the same state is news again.
  t.sql("DELETE FROM sync_queue");
  queue();
  EXPECT_EQ(q("SELECT COUNT(*) FROM sync_queue"), "1");
}

// ------------------------------------------------------------------ register_loyalty_customer

json register_args(const std::string& name, const std::string& phone, const std::string& email) {
  // The fields lie at the top level here, while create_customer wants them inside a customer
  // object.
  return {{"name", name}, {"phone", phone}, {"email", email}};
}

TEST_F(CustomersTest, RegistrationIsIdempotentByPhone) {
  json first = t.ok("register_loyalty_customer", register_args("Nagy Béla", "+36201234567", "b@x.hu").dump());
  EXPECT_EQ(first.size(), 2u);
  EXPECT_EQ(first.begin().key(), "account");  // parsed keys sort; the text order is checked below
  const json& c = first["customer"];
  const json& a = first["account"];
  EXPECT_EQ(c["address"], "");
  EXPECT_EQ(c["points_balance"], 0);
  EXPECT_EQ(c["tier"], "bronze");
  EXPECT_EQ(a["customer_id"], c["id"]);
  EXPECT_EQ(a["points_balance"], 0);
  EXPECT_EQ(a["created_at"], a["updated_at"]);

  Outcome again = t.call("register_loyalty_customer", register_args("Más Név", "+36201234567", "mas@x.hu").dump());
  ASSERT_TRUE(again.ok);
  // Twelve characters are exactly the opening brace, the quoted word customer and the colon, which
  // proves on the raw text that the customer comes first.
  EXPECT_EQ(again.text.substr(0, 12), R"({"customer":)");
  json second = json::parse(again.text);
  EXPECT_EQ(second, first);
  EXPECT_EQ(q("SELECT COUNT(*) FROM customers") + "/" + q("SELECT COUNT(*) FROM loyalty_accounts"), "1/1");
  EXPECT_EQ(q("SELECT name, email FROM customers"), "Nagy Béla|b@x.hu");
  // One outbox item: the second registration changed nothing the backend has not been told.
  EXPECT_EQ(q("SELECT COUNT(*), MIN(data) FROM sync_queue WHERE entity_type = 'customer'"), "1|" + payload(c));

  // One number however it is written; the digits without a prefix are not a whole number.
  for (const char* phone : {"+36 20 123 4567", "06201234567", "0036-20-123-4567"}) {
    // The name X and the empty email must not reach the stored customer: the answer equals the
    // first one in full.
    EXPECT_EQ(t.ok("register_loyalty_customer", register_args("X", phone, "").dump()), first) << phone;
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM customers"), "1");
  t.ok("register_loyalty_customer", register_args("X", "201234567", "").dump());
  EXPECT_EQ(q("SELECT COUNT(*) FROM customers"), "2");
}

TEST_F(CustomersTest, RegistrationGivesAnExistingCustomerItsAccount) {
  t.sql("INSERT INTO customers (id, pid, name, email, phone, loyalty_number) VALUES (5, 'c5', 'Régi', 'r@x', '111', '12345678'),"
        " (6, 'c6', 'Üres', 'u@x', '', '')");
  // Customer 5 exists without an account, so registration adds just that. The name sent is ignored
  // and the stored one answered.
  json r = t.ok("register_loyalty_customer", register_args("Új", "111", "").dump());
  EXPECT_EQ(r["customer"]["pid"], "c5");
  EXPECT_EQ(r["customer"]["name"], "Régi");
  EXPECT_EQ(r["account"]["tier"], "bronze");
  EXPECT_EQ(q("SELECT COUNT(*) FROM loyalty_accounts WHERE customer_id = 5"), "1");
  // An account as stored, its timestamps in whatever form they were written.
  t.sql("INSERT INTO loyalty_accounts (pid, customer_id, points_balance, total_points_earned, tier, created_at, updated_at) "
        "VALUES ('a6', 6, 40, 2500, 'silver', '2025-01-01 10:00:00', '2025-02-01 10:00:00')");
  // An empty phone finds customer 6, whose phone is empty as well. This differs from
  // create_customer, which makes a new customer when the phone is blank.
  json e = t.ok("register_loyalty_customer", register_args("", "", "").dump());
  EXPECT_EQ(e["customer"]["pid"], "c6");
  EXPECT_EQ(e["customer"]["points_balance"], 40);
  // The account id is copied from the answer because SQLite assigned it. The insert gave no
  // redeemed total, so the 0 comes from the table. The old timestamps return unchanged, not
  // rewritten in the form used for new accounts.
  EXPECT_EQ(e["account"].dump(), R"({"created_at":"2025-01-01 10:00:00","customer_id":6,"id":)" +
                                     e["account"]["id"].dump() +
                                     R"(,"pid":"a6","points_balance":40,"tier":"silver","total_points_earned":2500,)"
                                     R"("total_points_redeemed":0,"updated_at":"2025-02-01 10:00:00"})");
}

TEST_F(CustomersTest, AFailedRegistrationLeavesNothing) {
  // The two tables fail at different depths: the first when the customer has just been written,
  // the second after the account as well. Both must end at 0/0/0.
  for (const char* table : {"loyalty_accounts", "sync_queue"}) {
    refuse_inserts(table);
    EXPECT_EQ(t.fails("register_loyalty_customer", register_args("A", "1", "").dump()), std::string("refused: ") + table);
    // Lifted before the next round, so that sync_queue is then the one table refusing and the
    // message names the right cause.
    allow_inserts(table);
    EXPECT_EQ(q("SELECT COUNT(*) FROM customers") + "/" + q("SELECT COUNT(*) FROM loyalty_accounts") + "/" +
                  q("SELECT COUNT(*) FROM sync_queue"),
              "0/0/0") << table;
  }
}

}  // namespace
}  // namespace pos::test
