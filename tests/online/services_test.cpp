/*
 * Runs the backend-calling commands against a fake server and pins down the requests they send and
 * the texts they answer with. The table in members() holds one row per command: its arguments, the
 * expected request, and the Rule and templates for a refusal. Tests of shared behaviour loop over
 * that table with one default answer and build the expected text with fill(); tests of single
 * cases script one path with on(). The last test, on the plain fixture, checks that a token echoed
 * by the backend is masked in what the till answers.
 */
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "online/frame.hpp"
#include "online_fixture.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The frame's text for an answer it cannot read, with what the answer said of itself.
std::string unreadable(const std::string& status, const std::string& type, bool broken_off = false) {
  return "A háttérszerver válasza nem olvasható (" + status + ", " + type + ")" +
         (broken_off ? ": a válasz félbeszakadt" : "");
}

// How a member treats an answer outside 2xx. Refused uses the frame's common words, Body quotes
// the body alone, StatusAndBody quotes both. Events and Lookup turn the refusal into a successful
// answer, an empty list or a not_found object, except that Events fails on 404.
enum class Rule { Refused, Body, StatusAndBody, Events, Lookup };

// One row per member: the call, the request it must make, and how it judges the answer.
struct Member {
  const char* name;
  const char* args;
  const char* method;
  // Path and query exactly as they arrive at the backend, compared character by character.
  const char* target;
  std::optional<std::string> body;  // none: no body and no content type
  // True when the command sends the device token; without a token such a command fails and sends
  // nothing.
  bool bearer;
  Rule rule;
  const char* refusal;         // "{}" placeholders: status (when shown), then body
  bool connection_text;        // transport failures read "Kapcsolódási hiba (URL): ..."
  const char* json_text;       // "{}": the JSON reading's text; empty: that text alone
  // Seconds until the client gives up. The value also splits the members in two: those with 30 use
  // the base URL as it stands, the others strip its trailing slashes.
  int timeout_s;
  // The body comes back as an array of byte values instead of parsed JSON. The default lets the
  // other rows leave this field out.
  bool bytes = false;
};

const std::vector<Member>& members() {
  // A row added here is picked up by every loop over the table, so its arguments must pass
  // validation and its refusal must have as many placeholders as its rule fills. The order also
  // matters: the time-out test pairs calls with rows by index.
  static const std::vector<Member> m = {
      {"fetch_notifications", "{}", "GET", "/api/notifications?limit=20", {}, true, Rule::StatusAndBody,
       "Értesítések lekérdezése sikertelen ({}): {}", false, "", 30},
      {"mark_notification_read", R"({"pid":"n1"})", "POST", "/api/notifications/n1/read", {}, true,
       Rule::StatusAndBody, "Olvasottnak jelölés sikertelen ({}): {}", false, "", 30},
      {"mark_all_notifications_read", "{}", "POST", "/api/notifications/read-all", {}, true, Rule::StatusAndBody,
       "Összes olvasottnak jelölése sikertelen ({}): {}", false, "", 30},
      {"pos_companion_session", "{}", "POST", "/api/pos/companion/session",
       R"({"device_name":"Kassza 1","session_id":null})", false, Rule::StatusAndBody, "Szerver hiba ({}): {}", true,
       "JSON hiba: {}", 10},
      {"pos_companion_events", R"({"sessionId":"s1"})", "GET", "/api/pos/companion/events?session_id=s1", {},
       false, Rule::Events, "", false, "", 5},
      {"lookup_catalog_barcode", R"({"barcode":"5991234"})", "POST", "/api/catalog/lookup",
       R"({"barcode":"5991234"})", true, Rule::Lookup, "Központi katalógus válasz ({}): {}", true,
       "JSON dekódolási hiba: {}", 12},
      {"quick_create_product", R"({"payload":{"name":"Tok","price":500}})", "POST", "/api/products",
       R"({"name":"Tok","price":500})", true, Rule::StatusAndBody, "Termék létrehozása sikertelen ({}): {}", true,
       "JSON dekódolási hiba: {}", 12},
      {"fetch_web_orders", "{}", "GET", "/api/orders?limit=100", {}, true, Rule::Refused, "", false, "", 30},
      {"update_web_order_status", R"({"orderPid":"o1","status":"processing"})", "PATCH", "/api/orders/o1/status",
       R"({"status":"processing"})", true, Rule::Refused, "", false, "", 30},
      {"fetch_repairs", "{}", "GET", "/api/repair-notes?limit=100", {}, true, Rule::Refused, "", false, "", 30},
      {"create_repair", R"({"payload":{"customer_name":"Kiss Éva"}})", "POST", "/api/repair-notes",
       R"({"customer_name":"Kiss Éva"})", true, Rule::Body, "Nem sikerült létrehozni a javítási jegyet: {}", false,
       "", 30},
      {"lookup_imei", R"({"imei":"356938035643809"})", "POST", "/api/imei/lookup", R"({"imei":"356938035643809"})",
       true, Rule::Body, "IMEI ellenőrzés sikertelen: {}", false, "", 30},
      {"fetch_repair_history", R"({"repairPid":"r1"})", "GET", "/api/repair-notes/r1/history", {}, true, Rule::Refused,
       "", false, "", 30},
      {"foxpost_create_parcel", R"({"orderPid":"o1"})", "POST", "/api/orders/o1/foxpost/parcel", {}, true,
       Rule::Body, "Foxpost csomag létrehozása sikertelen: {}", false, "", 30},
      {"foxpost_download_label", R"({"orderPid":"o1"})", "GET", "/api/orders/o1/foxpost/label", {}, true,
       Rule::Body, "Foxpost címke letöltése sikertelen: {}", false, "", 30, true},
      {"fetch_web_returns", "{}", "GET", "/api/returns", {}, true, Rule::Refused, "", false, "", 30},
      {"process_web_return", R"({"returnPid":"r1","action":"approve"})", "PATCH", "/api/returns/r1/approve", "{}",
       true, Rule::Body, "Visszaküldés művelet sikertelen: {}", false, "", 30},
  };
  return m;
}

std::string fill(std::string tmpl, const std::vector<std::string>& values) {
  // The search goes on behind the inserted value, so a "{}" inside a value is never filled: "{} /
  // {}" with the values "{}" and "x" gives "{} / x". Surplus values are dropped and surplus
  // placeholders stay.
  size_t at = 0;
  for (const auto& v : values) {
    at = tmpl.find("{}", at);
    if (at == std::string::npos) break;
    tmpl.replace(at, 2, v);
    at += v.size();
  }
  return tmpl;
}

json bytes_of(const std::string& s) {
  json out = json::array();
  // Going through unsigned char keeps high bytes positive: 0xFF becomes 255, where a signed char
  // would give -1.
  for (unsigned char c : s) out.push_back(c);
  return out;
}

class Frame : public OnlineTest {
 protected:
  // Sets one answer for whatever path is asked for, so a loop over the table needs no script per
  // member.
  void answer_all(const FakeResponse& r) { fake.set_default(r); }
};

TEST_F(Frame, EveryMemberMakesItsOneRequest) {
  answer_all(FakeResponse::json(200, {{"ok", true}}));
  for (const auto& m : members()) {
    SCOPED_TRACE(m.name);
    // Clearing before each call makes the count of one below belong to this member alone; a retry
    // or an extra request would raise it.
    fake.clear_requests();
    json answer = t.ok(m.name, m.args);
    // The label is not parsed, so the same body is expected as its eleven character codes,
    // starting with 123 and 34.
    json want = m.bytes ? bytes_of(R"({"ok":true})") : json{{"ok", true}};
    EXPECT_EQ(answer, want);
    auto reqs = fake.requests();
    ASSERT_EQ(reqs.size(), 1u);
    const auto& r = reqs[0];
    EXPECT_EQ(r.method, m.method);
    EXPECT_EQ(r.target, m.target);
    // nullopt demands that the header is absent, which an empty header would not satisfy.
    EXPECT_EQ(r.header("Authorization"), m.bearer ? std::optional<std::string>("Bearer kassza-token") : std::nullopt);
    EXPECT_EQ(r.body, m.body.value_or(""));
    EXPECT_EQ(r.header("Content-Type"),
              m.body ? std::optional<std::string>("application/json") : std::nullopt);
  }
}

// A missing or null limit falls back to the member's own default, 20 or 100, while 0 and negative
// values are sent as given. An empty status adds no query parameter, and neither does unreadOnly
// when false or null.
TEST_F(Frame, ArgumentsBecomePathQueryAndBody) {
  answer_all(FakeResponse::json(200, json::array()));
  struct Case {
    const char* name;
    // Raw strings leave the escapes to the JSON parser, so in the last case a tab and the wide
    // space U+3000 reach the command as real characters. The barcode is trimmed of both; the IMEI
    // keeps its spaces.
    const char* args;
    // In a path even "." and ".." are escaped, to %2E and %2E%2E, since left bare they could be
    // resolved as steps in the path. Two query styles exist: status writes a space as %20,
    // session_id writes it as "+".
    const char* target;
    // Body values are not escaped for a URL: "kész állapot" goes out as it was given. Members
    // without a body are expected to send an empty one.
    std::string body;
  } cases[] = {
      {"fetch_notifications", R"({"unreadOnly":true,"limit":-1})", "/api/notifications?limit=-1&unread_only=true", ""},
      {"fetch_notifications", R"({"unreadOnly":false,"limit":0})", "/api/notifications?limit=0", ""},
      {"fetch_notifications", R"({"unreadOnly":null,"limit":null})", "/api/notifications?limit=20", ""},
      {"fetch_web_orders", R"({"status":"","limit":null})", "/api/orders?limit=100", ""},
      {"fetch_web_orders", R"({"status":"shipped","limit":20})", "/api/orders?limit=20&status=shipped", ""},
      {"fetch_web_orders", R"({"status":"a b&c=d"})", "/api/orders?limit=100&status=a%20b%26c%3Dd", ""},
      {"fetch_repairs", R"({"limit":-5})", "/api/repair-notes?limit=-5", ""},
      {"fetch_repairs", R"({"limit":0})", "/api/repair-notes?limit=0", ""},
      // Every path value stays one segment: no pid or action can move the request elsewhere.
      {"update_web_order_status", R"({"orderPid":"o/1","status":"kész állapot"})", "/api/orders/o%2F1/status",
       R"({"status":"kész állapot"})"},
      {"mark_notification_read", R"({"pid":".."})", "/api/notifications/%2E%2E/read", ""},
      {"fetch_repair_history", R"({"repairPid":"r 1?x#y"})", "/api/repair-notes/r%201%3Fx%23y/history", ""},
      {"foxpost_download_label", R"({"orderPid":"."})", "/api/orders/%2E/foxpost/label", ""},
      {"process_web_return", R"({"returnPid":"r1","action":"../../orders"})", "/api/returns/r1/..%2F..%2Forders",
       "{}"},
      {"process_web_return", R"({"returnPid":"..","action":"."})", "/api/returns/%2E%2E/%2E", "{}"},
      {"pos_companion_events", R"({"sessionId":"a b&c"})", "/api/pos/companion/events?session_id=a+b%26c", ""},
      {"pos_companion_session", R"({"sessionId":"","deviceName":""})", "/api/pos/companion/session",
       R"({"device_name":"","session_id":""})"},
      {"pos_companion_session", R"({"sessionId":"s-9","deviceName":"Pult"})", "/api/pos/companion/session",
       R"({"device_name":"Pult","session_id":"s-9"})"},
      {"lookup_imei", R"({"imei":" 3569 "})", "/api/imei/lookup", R"({"imei":" 3569 "})"},
      {"lookup_catalog_barcode", R"({"barcode":" \t5991234\u3000"})", "/api/catalog/lookup",
       R"({"barcode":"5991234"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    fake.clear_requests();
    t.ok(c.name, c.args);
    auto r = last();
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.body, c.body);
  }
}

// Covers a fraction and a string for a whole number, a missing key, and null for a required one.
// Null is refused for sessionId although it is fine for the optional limit.
TEST_F(Frame, ArgumentErrorsComeBeforeAnyRequest) {
  struct Case {
    const char* name;
    const char* args;
    const char* refusal;
  } cases[] = {
      {"fetch_notifications", R"({"limit":20.5})", "invalid args `limit` for command `fetch_notifications`: "},
      {"fetch_repairs", R"({"limit":"5"})", "invalid args `limit` for command `fetch_repairs`: "},
      {"mark_notification_read", "{}",
       "invalid args `pid` for command `mark_notification_read`: command mark_notification_read missing required key pid"},
      {"pos_companion_events", R"({"sessionId":null})", "invalid args `sessionId` for command `pos_companion_events`: "},
      {"process_web_return", R"({"returnPid":"r1"})", "invalid args `action` for command `process_web_return`: "},
      {"quick_create_product", "{}", "invalid args `payload` for command `quick_create_product`: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // wording after it open.
    EXPECT_EQ(t.fails(c.name, c.args).rfind(c.refusal, 0), 0u);
  }
  // The recorded requests are not cleared between cases, so this one check covers the whole loop.
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(Frame, OnlyTheMembersWithTheirOwnTimeOutTrimTheBase) {
  answer_all(FakeResponse::json(200, json::object()));
  for (const std::string slashes : {"/", "///"}) {
    use_base(fake.url() + slashes);
    for (const auto& m : members()) {
      SCOPED_TRACE(std::string(m.name) + " with " + slashes);
      fake.clear_requests();
      // call() accepts success and failure alike; only the target matters here.
      t.call(m.name, m.args);
      // With "///" as the ending, fetch_web_returns arrives as ////api/returns, while
      // lookup_catalog_barcode still arrives as /api/catalog/lookup.
      std::string want = (m.timeout_s == 30 ? slashes : "") + m.target;
      EXPECT_EQ(last().target, want);
    }
  }
}

TEST_F(Frame, StatusRules) {
  // Valid JSON on purpose: a member that parsed the body without looking at the status would pass
  // it on as its result.
  const std::string refusal = R"({"error":"nincs jogosultság"})";
  answer_all(FakeResponse::text(401, refusal, "application/json"));
  for (const auto& m : members()) {
    SCOPED_TRACE(m.name);
    Outcome o = t.call(m.name, m.args);
    switch (m.rule) {
      case Rule::Refused:
        EXPECT_FALSE(o.ok) << "a refusal worded as JSON is no answer";
        EXPECT_EQ(o.text, "A háttérszerver elutasította a kérést (401 Unauthorized): " + refusal);
        break;
      case Rule::Body:
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.text, fill(m.refusal, {refusal}));
        break;
      case Rule::StatusAndBody:
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.text, fill(m.refusal, {"401 Unauthorized", refusal}));
        break;
      case Rule::Events:
        ASSERT_TRUE(o.ok) << o.text;
        // A refused poll reads as "no events", so the caller sees a success with an empty list.
        EXPECT_EQ(o.text, "[]");
        break;
      case Rule::Lookup:
        ASSERT_TRUE(o.ok) << o.text;
        // The texts are compared as strings. This JSON type keeps object keys sorted, so barcode,
        // message and status come out in that order however they are written here.
        EXPECT_EQ(o.text, json({{"barcode", "5991234"},
                                {"message", fill(m.refusal, {"401 Unauthorized", refusal})},
                                {"status", "not_found"}})
                              .dump());
        break;
    }
  }
}

TEST_F(Frame, StatusAndBodyTexts) {
  struct Case {
    int status;
    std::string body;
    // The body is shown as received, outer white space included, but made valid UTF-8: 0xFF and
    // the lone lead byte 0xC3 each become U+FFFD, the bytes EF BF BD. A status without a known
    // name gets a fixed phrase, and 302 counts as a refusal too.
    std::string text;
  } cases[] = {
      {404, "Not Found", "Olvasottnak jelölés sikertelen (404 Not Found): Not Found"},
      {599, "x", "Olvasottnak jelölés sikertelen (599 <unknown status code>): x"},
      {500, "", "Olvasottnak jelölés sikertelen (500 Internal Server Error): "},
      {502, "  hiba\xFF\xC3\n", "Olvasottnak jelölés sikertelen (502 Bad Gateway):   hiba\xEF\xBF\xBD\xEF\xBF\xBD\n"},
      {302, "{}", "Olvasottnak jelölés sikertelen (302 Found): {}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    fake.on("POST", "/api/notifications/n1/read", FakeResponse::text(c.status, c.body));
    EXPECT_EQ(t.fails("mark_notification_read", R"({"pid":"n1"})"), c.text);
  }
  // With an empty body the Body rule leaves nothing after the colon, and no status is shown in its
  // place.
  fake.on("POST", "/api/repair-notes", FakeResponse::text(500, ""));
  EXPECT_EQ(t.fails("create_repair", R"({"payload":{}})"), "Nem sikerült létrehozni a javítási jegyet: ");
  fake.on("POST", "/api/repair-notes", FakeResponse::text(500, "félbe szakadt").cut());
  EXPECT_EQ(t.fails("create_repair", R"({"payload":{}})"), "Nem sikerült létrehozni a javítási jegyet: ")
      << "a refusal body that breaks off reads as empty";
  // 404 is the one status tried here that makes the poll fail. Its code lets a caller tell a lost
  // session from a poll without events.
  fake.on("GET", "/api/pos/companion/events", FakeResponse::json(404, {{"detail", "expired"}}));
  Outcome gone = t.call("pos_companion_events", R"({"sessionId":"s1"})");
  EXPECT_EQ(gone.text, "SESSION_NOT_FOUND");
  EXPECT_EQ(gone.code, "session_not_found");
  // The same body is sent under 409 and then 422. Only 409 yields parcel_exists, so the code
  // depends on the status as well, while the text quotes the body either way.
  const std::string exists = R"({"error":"Parcel already exists for this order"})";
  fake.on("POST", "/api/orders/o1/foxpost/parcel", FakeResponse::text(409, exists, "application/json"));
  Outcome made = t.call("foxpost_create_parcel", R"({"orderPid":"o1"})");
  EXPECT_EQ(made.text, "Foxpost csomag létrehozása sikertelen: " + exists);
  EXPECT_EQ(made.code, "parcel_exists");
  fake.on("POST", "/api/orders/o1/foxpost/parcel", FakeResponse::text(422, exists, "application/json"));
  EXPECT_EQ(t.call("foxpost_create_parcel", R"({"orderPid":"o1"})").code, "")
      << "the words alone make no code";
  // The body is not even JSON, yet the poll succeeds: for this member the refusing status settles
  // the answer before the body matters.
  fake.on("GET", "/api/pos/companion/events", FakeResponse::text(500, "<html>"));
  EXPECT_EQ(t.ok("pos_companion_events", R"({"sessionId":"s1"})"), json::array());
}

// A done action is no failure: an empty 2xx answer is null (the label: no bytes).
TEST_F(Frame, EmptySuccessIsNull) {
  for (int status : {200, 201, 204}) {
    answer_all(FakeResponse::text(status, ""));
    for (const auto& m : members()) {
      SCOPED_TRACE(std::string(m.name) + " " + std::to_string(status));
      Outcome o = t.call(m.name, m.args);
      ASSERT_TRUE(o.ok) << o.text;
      // The text is the answer's JSON form, hence the word null. pos_companion_events gives null
      // here too, although a refusal gives it [].
      EXPECT_EQ(o.text, m.bytes ? "[]" : "null");
    }
  }
}

TEST_F(Frame, BodiesThatAreNotJson) {
  struct Answer {
    const char* what;
    // The NUL case passes its length, because a plain literal would end at the NUL and leave a
    // valid "{}". A reader that stopped there would accept the body.
    FakeResponse response;
    std::string text;
  } answers[] = {
      {"html", FakeResponse::text(200, "<html>proxy</html>", "text/html"), unreadable("200 OK", "text/html")},
      {"broken off", FakeResponse::json(200, {{"pid", "p-1"}, {"name", "Tok"}}).cut(),
       unreadable("200 OK", "application/json", true)},
      {"NUL inside", FakeResponse::text(200, std::string("{}\0{", 4), "application/json"),
       unreadable("200 OK", "application/json")},
  };
  for (const auto& a : answers) {
    answer_all(a.response);
    for (const auto& m : members()) {
      SCOPED_TRACE(std::string(m.name) + " " + a.what);
      Outcome o = t.call(m.name, m.args);
      // The label skips the JSON reading, so HTML and a NUL come back as bytes. A cut transfer
      // still fails, since half a label must not pass for a whole one.
      if (m.bytes) {
        if (a.response.cut_body) {
          EXPECT_FALSE(o.ok) << o.text;
          EXPECT_FALSE(o.text.empty());
          EXPECT_NE(o.text, a.text) << "the client's own text of the broken transfer";
        } else {
          ASSERT_TRUE(o.ok) << o.text;
          EXPECT_EQ(json::parse(o.text), bytes_of(a.response.body)) << "the label's content is not examined";
        }
        continue;
      }
      EXPECT_FALSE(o.ok) << o.text;
      // Members with a json_text wrap the reading's message in it, for example "JSON hiba: "
      // followed by the whole text; the others show the message alone.
      EXPECT_EQ(o.text, *m.json_text ? fill(m.json_text, {a.text}) : a.text);
    }
  }
  // The cut answer was built with the pid p-1, which would normally be enough to write a row, so
  // it is the failed reading that prevents it.
  EXPECT_EQ(q("SELECT COUNT(*) FROM products"), "0") << "a creation whose answer broke off writes nothing";
}

// Members without refusal texts of their own refuse in the frame's words: the backend's JSON
// with the status, else that the answer could not be read; never the refusal as an answer.
TEST_F(Frame, MembersWithoutTextsOfTheirOwnRefuseInTheFramesWords) {
  answer_all(FakeResponse::text(502, "<html>Bad Gateway</html>", "text/html"));
  EXPECT_EQ(t.fails("fetch_web_returns"), unreadable("502 Bad Gateway", "text/html"));
  answer_all(FakeResponse::text(502, ""));
  EXPECT_EQ(t.fails("fetch_repairs"), unreadable("502 Bad Gateway", "text/plain"))
      << "an empty refusal is not a done action";
  // With an empty type the message has nothing to name, so fixed words stand where the content
  // type would be.
  answer_all(FakeResponse::text(401, "<html>", ""));
  EXPECT_EQ(t.fails("fetch_web_orders"), unreadable("401 Unauthorized", "tartalomtípus nélkül"));
  answer_all(FakeResponse::json(404, {{"error", "no such order"}}));
  EXPECT_EQ(t.fails("update_web_order_status", R"({"orderPid":"x","status":"delivered"})"),
            R"(A háttérszerver elutasította a kérést (404 Not Found): {"error":"no such order"})");
  // A refusal that breaks off is not quoted even in part; status and type are still given. Members
  // with the Body rule show an empty body in the same situation.
  answer_all(FakeResponse::json(403, {{"error", "token expired"}}).cut());
  EXPECT_EQ(t.fails("fetch_repairs"), unreadable("403 Forbidden", "application/json", true));
}

TEST_F(Frame, AnswersPassThrough) {
  // These bytes break text handling: 255 is never valid in UTF-8, 0 ends a C string and 10 is a
  // line feed. The explicit length 5 below keeps the zero in the body.
  json label_bytes = json::array({37, 80, 255, 0, 10});
  fake.on("GET", "/api/orders/o1/foxpost/label", FakeResponse::text(200, std::string("\x25\x50\xFF\x00\x0A", 5), "application/pdf"));
  EXPECT_EQ(t.ok("foxpost_download_label", R"({"orderPid":"o1"})"), label_bytes);

  json found = {{"status", "found"},
                {"product", {{"name", "Üvegfólia"}, {"image_urls", {"a.jpg"}}, {"is_ai_translated", true}}}};
  fake.on("POST", "/api/catalog/lookup", FakeResponse::json(200, found));
  EXPECT_EQ(t.ok("lookup_catalog_barcode", R"({"barcode":"599"})"), found);

  // A top-level null, number or string is as good an answer as an object, and the array keeps its
  // mix of types.
  for (json v : {json(nullptr), json(3), json("szöveg"), json::array({1, 2.5, false})}) {
    fake.on("GET", "/api/returns", FakeResponse::json(200, v));
    EXPECT_EQ(t.ok("fetch_web_returns"), v);
  }
  // The script names the path alone, yet it answers a request that arrives with ?limit=20.
  // Comparing the text also pins the exact form of the JSON.
  fake.on("GET", "/api/notifications", FakeResponse::json(200, {{"notifications", json::array()}, {"unread_count", 3}}));
  EXPECT_EQ(t.call("fetch_notifications").text, R"({"notifications":[],"unread_count":3})");
}

TEST_F(Frame, WithoutATokenOnlyTheCompanionMembersAsk) {
  // The refresh tokens are deleted along with the access tokens, so the till has nothing stored to
  // renew from.
  sign_out();
  answer_all(FakeResponse::json(200, json::object()));
  for (const auto& m : members()) {
    SCOPED_TRACE(m.name);
    fake.clear_requests();
    Outcome o = t.call(m.name, m.args);
    if (m.bearer) {
      EXPECT_FALSE(o.ok);
      EXPECT_EQ(o.text, "A kasszának nincs eszköz-munkamenete");
      EXPECT_TRUE(fake.requests().empty());
    } else {
      EXPECT_TRUE(o.ok) << o.text;
      // Even with no token stored, these members must leave the header out altogether.
      EXPECT_FALSE(last().header("Authorization"));
    }
  }
  // A blank code is answered before any token is asked for.
  EXPECT_EQ(t.call("lookup_catalog_barcode", R"({"barcode":" \t\n"})").text,
            R"({"error":"Üres vonalkód","status":"invalid_barcode"})");
}

TEST_F(Frame, UnreachableBackend) {
  // A second backend is started only to obtain a URL at which nothing listens once it is stopped.
  FakeBackend gone;
  std::string base = gone.url();
  gone.stop();
  use_base(base);
  for (const auto& m : members()) {
    SCOPED_TRACE(m.name);
    // Events and Lookup rows must fail here as well: they are lenient only about a refusal that
    // has arrived, not about a connection that was never made.
    std::string text = t.fails(m.name, m.args);
    std::string prefix = "Kapcsolódási hiba (" + base + m.target + "): ";
    if (m.connection_text) {
      ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
      // What follows the prefix is the client's own wording, so only its presence is checked.
      EXPECT_GT(text.size(), prefix.size());
    } else {
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(text.find("Kapcsolódási hiba"), std::string::npos) << text;
    }
  }
}

// Every time-out at a fifth (30 s -> 6 s), waited out all at once: each member still ends at
// its own, and the members' time-outs stay apart by more than the tolerance.
TEST_F(Frame, AHoldingBackendEndsEveryMemberAtItsTimeOutAndSalesGoOn) {
  // The time-outs of 5, 10, 12 and 30 seconds become 1, 2, 2.4 and 6.
  constexpr double kScale = 0.2;
  online::set_timeout_scale(kScale);
  // Puts the scale back even when an ASSERT returns early. It is declared before `calls` and so
  // destroyed after it; futures from std::async wait in their destructors, which means no call is
  // still running when the scale changes.
  struct Restore {
    ~Restore() { online::set_timeout_scale(1.0); }
  } restore;
  answer_all(FakeResponse::hang());
  // Far beyond the longest scaled time-out of 6 s, so the till has to be the side that gives up.
  fake.set_hold_limit(60s);
  t.ok("open_shift", R"({"openingCash":0,"cashierName":"Kasszás"})");

  struct Ended {
    Outcome outcome;
    std::chrono::steady_clock::duration took;
  };
  // One starting point for all calls: the time a thread needs to start counts towards `took`, and
  // the wide upper margin below has to absorb it.
  auto start = std::chrono::steady_clock::now();
  std::vector<std::future<Ended>> calls;
  for (const auto& m : members()) {
    // The async policy is needed, as the default one may put a call off until get() and run the
    // calls one by one. The row is copied; the other captures outlive the futures.
    calls.push_back(std::async(std::launch::async, [&, m] {
      Outcome o = t.call(m.name, m.args);
      return Ended{o, std::chrono::steady_clock::now() - start};
    }));
  }
  // A member whose scaled time-out is a second may end before a loaded machine sends it; the
  // others must all be held at the backend while the sale runs.
  size_t held = 0;
  // 10 s scales to exactly 2 and counts, 5 s scales to 1 and does not, so 16 of the 17 rows must
  // be waiting.
  for (const auto& m : members()) held += m.timeout_s * kScale >= 2 ? 1 : 0;
  ASSERT_TRUE(fake.wait_for_requests(held, 10s)) << "every member is in flight";

  // The order below refers to this product by its id 1.
  t.sql("INSERT INTO products (id, pid, name, price) VALUES (1, 'p1', 'Tok', 100)");
  auto sale_start = std::chrono::steady_clock::now();
  json order{{"customer_id", nullptr}, {"subtotal", 100}, {"tax_amount", 0}, {"total", 100},
             {"payment_method", "cash"},
             {"items", json::array({{{"product_id", 1}, {"product_name", "Tok"}, {"quantity", 1}, {"unit_price", 100},
                                     {"total_price", 100}}})}};
  t.ok("create_order", json{{"order", order}}.dump());
  t.ok("record_hospitality_payment",
       R"({"payload":{"subtotal":1,"tax_amount":0,"total":1,"payment_method":"card","items":[)"
       R"({"product_name":"Kávé","quantity":1,"unit_price":1,"total_price":1}]}})");
  // The slowest members wait for 6 s, so a sale blocked behind one of them would overrun this
  // limit clearly.
  EXPECT_LT(std::chrono::steady_clock::now() - sale_start, 2s) << "no lock is held while a request waits";

  for (size_t i = 0; i < calls.size(); ++i) {
    const auto& m = members()[i];
    SCOPED_TRACE(m.name);
    // Collecting in table order does not distort the times, because each thread took its own when
    // its call returned.
    Ended e = calls[i].get();
    EXPECT_FALSE(e.outcome.ok) << e.outcome.text;
    if (m.connection_text) {
      EXPECT_EQ(e.outcome.text.rfind("Kapcsolódási hiba (", 0), 0u) << e.outcome.text;
    }
    // For 12 s this gives 12 * 1000 * 0.2 = 2400 ms, so an end from 2200 ms up to just under 3900
    // ms is accepted.
    const auto timeout = std::chrono::milliseconds(static_cast<int64_t>(m.timeout_s * 1000 * kScale));
    EXPECT_GE(e.took, timeout - 200ms);
    EXPECT_LT(e.took, timeout + 1500ms);
  }
}

}  // namespace
}  // namespace pos::test

namespace pos::test {
namespace {

// A backend (or a proxy before it) that echoes the request's Authorization header in its
// refusal: the token never reaches the error texts, the answers or the log.
TEST_F(OnlineTest, ATokenEchoedInARefusalIsMasked) {
  // issue_pos_invoice looks up this order by its pid o1.
  t.sql("INSERT INTO orders (id, pid, order_number, status, subtotal, tax_amount, total, payment_method, created_at) "
        "VALUES (1, 'o1', 'ORD-000001', 'completed', 100, 0, 100, 'cash', '2026-01-01T00:00:00Z')");
  struct Case {
    const char* name;
    const char* args;
    const char* method;
    const char* path;
    std::string masked;  // what the till answers with the echo masked
  } cases[] = {
      {"create_repair", R"({"payload":{"customer_name":"Kiss Éva"}})", "POST", "/api/repair-notes",
       "Nem sikerült létrehozni a javítási jegyet: {}"},
      {"lookup_imei", R"({"imei":"356938035643809"})", "POST", "/api/imei/lookup", "IMEI ellenőrzés sikertelen: {}"},
      {"fetch_notifications", "{}", "GET", "/api/notifications", "Értesítések lekérdezése sikertelen ({}): {}"},
      {"issue_pos_invoice", R"({"params":{"order_pid":"o1"}})", "POST", "/api/orders/o1/invoice",
       "Számla kiállítása sikertelen: {}"},
      {"lookup_catalog_barcode", R"({"barcode":"5991234"})", "POST", "/api/catalog/lookup",
       "Központi katalógus válasz ({}): {}"},
  };
  const struct {
    int status;
    const char* shown;
  } statuses[] = {{401, "401 Unauthorized"}, {502, "502 Bad Gateway"}};
  for (const auto& c : cases) {
    for (const auto& s : statuses) {
      SCOPED_TRACE(std::string(c.name) + " " + s.shown);
      // The token stands in the body twice, once after "Bearer" and once bare, so masking only the
      // header form would not be enough.
      fake.on(c.method, c.path,
              FakeResponse::text(s.status, "no access for Authorization: Bearer kassza-token (kassza-token)"));
      Outcome o = t.call(c.name, c.args);
      const std::string body = "no access for Authorization: Bearer **** (****)";
      // "({})" marks a template that shows the status, which then takes two values; the others
      // take the body alone.
      std::string want = fill(c.masked, std::string(c.masked).find("({})") == std::string::npos
                                            ? std::vector<std::string>{body}
                                            : std::vector<std::string>{s.shown, body});
      // The lookup reports a refusal as a successful answer, so the masked text sits in its
      // message field.
      if (std::string(c.name) == "lookup_catalog_barcode") {
        ASSERT_TRUE(o.ok) << o.text;
        EXPECT_EQ(json::parse(o.text)["message"], want);
      } else {
        ASSERT_FALSE(o.ok);
        EXPECT_EQ(o.text, want);
      }
      // Searches the whole answer, so a token in some other field of the lookup's JSON would be
      // found too.
      EXPECT_EQ(o.text.find("kassza-token"), std::string::npos) << o.text;
      // The request itself must still carry the real token; masking applies to what is shown, not
      // to what is sent.
      EXPECT_EQ(last().header("Authorization"), "Bearer kassza-token");
    }
  }
}

}  // namespace
}  // namespace pos::test
