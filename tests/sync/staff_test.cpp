/*
 * Follows the staff commands from their JSON arguments down to the HTTP requests a fake backend
 * records and the settings rows they leave behind. The fixture stores a device token and loads a
 * shop of two members into the fake; a test can script another answer for a path with on. Device
 * and cashier tokens sit in the same settings table under different keys, and the tests watch
 * which of the two a call carries. Failures are checked twice over: the text shown, and that the
 * stored sign-in did not change.
 */
#include "backend/backend.hpp"
#include "backend/http.hpp"
#include "sync/staff.hpp"
#include "sync_fixture.hpp"

namespace pos::test {
namespace {

using nlohmann::json;

// The device_token matches the one SetUp stores on the till. PINs are strings because "0012" would
// lose its zeros as a number.
const json kShop = {
    {"device_token", "dev-token"},
    {"staff",
     {{{"pid", "u1"}, {"name", "Kovács Anna"}, {"role", "staff"}, {"pin", "0012"}},
      {{"pid", "u2"}, {"name", "Nagy Béla"}, {"role", "manager"}, {"pin", "9999"}}}},
};

// Gives an address where nobody answers: the fake is destroyed on return, after its address has
// been put in the result.
std::string closed_url() {
  FakeBackend gone;
  return gone.url();
}

class Staff : public SyncTest {
 protected:
  // This override replaces the base SetUp, so it must call it: that is what points pos_api_url at
  // the fake.
  void SetUp() override {
    SyncTest::SetUp();
    device_token("dev-token");
    fake.set_shop(kShop);
  }
  json login(const std::string& user, const std::string& pin) {
    return t.ok("pin_login", json{{"userPid", user}, {"pin", pin}}.dump());
  }
  std::string login_fails(const std::string& user, const std::string& pin) {
    return t.fails("pin_login", json{{"userPid", user}, {"pin", pin}}.dump());
  }
  std::string tokens() {
    return setting("backend_token") + " " + setting("backend_refresh_token") + " " + setting("cashier_name");
  }
};

TEST_F(Staff, TheStaffListComesWithTheDeviceToken) {
  // Whole objects are compared, so a pin field passed on from the shop would fail this.
  EXPECT_EQ(t.ok("fetch_staff"), json::parse(R"([{"name":"Kovács Anna","pid":"u1","role":"staff"},
                                                 {"name":"Nagy Béla","pid":"u2","role":"manager"}])"));
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].method, "GET");
  EXPECT_EQ(fake.requests()[0].target, "/api/auth/staff");
  EXPECT_EQ(fake.requests()[0].header("Authorization"), "Bearer dev-token");
}

TEST_F(Staff, StaffListFailures) {
  struct Case {
    const char* name;
    std::vector<FakeResponse> answer;
    std::string text;
  } cases[] = {
      {"404", {FakeResponse::text(404, "no")}, sync::kStaffListFailed},
      {"401", {FakeResponse::json(401, {{"error", "x"}})}, sync::kStaffListFailed},
      {"html", {FakeResponse::text(200, "<html>", "text/html")}, "A háttérszerver válasza nem olvasható (200 OK, text/html)"},
  };
  for (const auto& c : cases) {
    fake.on("GET", "/api/auth/staff", c.answer);
    EXPECT_EQ(t.fails("fetch_staff"), c.text) << c.name;
  }
  fake.on("GET", "/api/auth/staff", FakeResponse::json(200, json::array()));
  // An empty staff list is a valid answer, not a failure.
  EXPECT_EQ(t.ok("fetch_staff"), json::array());

  set("pos_api_url", closed_url());
  std::string text = t.fails("fetch_staff");
  // rfind from position 0 can match only at the start, which makes this a prefix test. The size
  // check then asks for some detail after the fixed text.
  EXPECT_EQ(text.rfind(sync::kConnectionFailed, 0), 0u) << text;
  EXPECT_GT(text.size(), std::string(sync::kConnectionFailed).size());

  set("pos_token_expires", "0");
  // An expiry of 0 is long past. The address still leads nowhere, so getting this text and not the
  // connection error shows that the session is checked before connecting.
  EXPECT_EQ(t.fails("fetch_staff"), backend::kNoDeviceSession);
}

TEST_F(Staff, TheBaseUrlIsUsedAsStored) {
  set("pos_api_url", fake.url() + "/");
  // The stored address ends in a slash and the path begins with one, so the request goes out with
  // two; nothing tidies the address.
  fake.on("GET", "//api/auth/staff", FakeResponse::json(200, json::array()));
  t.ok("fetch_staff");
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].target, "//api/auth/staff");
}

TEST_F(Staff, SignInStoresTheCashierTokensAndName) {
  set("cashier_name", "Előző");
  LogCapture log;
  json answer = login("u1", "0012");
  EXPECT_EQ(answer["token"], "cashier-token-1");
  EXPECT_EQ(answer["user"]["name"], "Kovács Anna");
  EXPECT_EQ(tokens(), "cashier-token-1 cashier-refresh-1 Kovács Anna");
  int64_t expires = std::stoll(setting("backend_token_expires"));
  // The expiry is counted from the moment of sign-in, 82,800 seconds or 23 hours ahead. The margin
  // of 5 covers seconds that pass between the command and this line.
  EXPECT_NEAR(static_cast<double>(expires), static_cast<double>(db::unix_now() + 82'800), 5);

  auto sent = fake.requests_to("POST", "/api/auth/pin-login");
  ASSERT_EQ(sent.size(), 1u);
  // The PIN goes as text with its zeros.
  EXPECT_EQ(sent[0].body, R"({"pin":"0012","user_pid":"u1"})");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer dev-token");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  // A successful sign-in writes no app_lib line at info level or above.
  EXPECT_TRUE(log.lines().empty()) << log.joined();

  // The cashier's token now serves the calls made on the cashier's behalf.
  auto token = backend::get_backend_token(t.core().db());
  ASSERT_TRUE(token.ok());
  EXPECT_EQ(token->token, "cashier-token-1");
}

TEST_F(Staff, ARefusedSignInStoresNothing) {
  const std::string away = sync::kSignInServerAway;
  struct Case {
    const char* name;
    std::optional<FakeResponse> answer;  // none: the shop refuses the wrong PIN
    std::string text;
  } cases[] = {
      {"wrong pin", std::nullopt, sync::kWrongPin},
      {"403", FakeResponse::json(403, {{"error", "device"}}), sync::kWrongPin},
      {"404 unknown member", FakeResponse::json(404, {{"error", "no such user"}}), sync::kWrongPin},
      {"500", FakeResponse::text(500, "boom"), away + " (HTTP 500)"},
      {"503", FakeResponse::text(503, ""), away + " (HTTP 503)"},
      {"429", FakeResponse::json(429, {{"error", "slow down"}}), away + " (HTTP 429)"},
      {"html 200", FakeResponse::text(200, "<html></html>", "text/html"),
       "A háttérszerver válasza nem olvasható (200 OK, text/html)"},
      {"200 without token", FakeResponse::json(200, {{"user", {{"name", "Kovács Anna"}}}}), sync::kSignInNoToken},
      {"200 token null", FakeResponse::json(200, {{"token", nullptr}, {"refresh_token", "r"}}), sync::kSignInNoToken},
      {"200 token empty", FakeResponse::json(200, {{"token", ""}, {"refresh_token", "r"}}), sync::kSignInNoToken},
      {"200 token blank", FakeResponse::json(200, {{"token", " "}}), sync::kSignInNoToken},
      {"200 token a number", FakeResponse::json(200, {{"token", 5}, {"refresh_token", "r4"}}), sync::kSignInNoToken},
  };
  for (const auto& c : cases) {
    fake.set_shop(kShop);
    if (c.answer) fake.on("POST", "/api/auth/pin-login", *c.answer);
    // "1111" is not u1's PIN, so with no scripted answer the shop itself refuses it. The scripted
    // cases answer whatever PIN is sent.
    EXPECT_EQ(login_fails("u1", "1111"), c.text) << c.name;
    // Some of these answers carry a refresh token, such as "r4" beside a numeric token. It must
    // not be stored without a usable token.
    EXPECT_EQ(tokens(), "<none> <none> Pénztáros") << c.name;
    EXPECT_EQ(setting("backend_token_expires"), "<none>") << c.name;
  }

  set("pos_api_url", closed_url());
  std::string text = login_fails("u1", "0012");
  // The connection error stands inside the same brackets that hold the HTTP status in the cases
  // above.
  EXPECT_EQ(text.rfind(away + " (" + sync::kConnectionFailed, 0), 0u) << text;
  EXPECT_EQ(tokens(), "<none> <none> Pénztáros");
}

// A failed attempt at the till, whoever made it, leaves the cashier who is signed in signed
// in: the pages still show that cashier, and calls still carry that cashier's token.
TEST_F(Staff, AFailedSignInKeepsTheSignedInCashier) {
  login("u1", "0012");
  // Taken after a real sign-in, so it holds u1's tokens, name and expiry to compare with after
  // each failure.
  const std::string before = tokens() + " " + setting("backend_token_expires");
  EXPECT_EQ(login_fails("u2", "0000"), sync::kWrongPin);
  // A 200 answer with only a refresh token: "r9" must not displace the one u1 signed in with.
  fake.on("POST", "/api/auth/pin-login", FakeResponse::json(200, {{"refresh_token", "r9"}}));
  EXPECT_EQ(login_fails("u2", "9999"), sync::kSignInNoToken);
  EXPECT_EQ(tokens() + " " + setting("backend_token_expires"), before);

  // A sign-in whose name cannot be written takes none of its tokens either.
  fake.on("POST", "/api/auth/pin-login",
          FakeResponse::json(200, {{"token", "t-new"}, {"refresh_token", "r-new"}, {"user", {{"name", "Nagy Béla"}}}}));
  // Makes just the cashier_name write fail. A BEFORE INSERT trigger also fires when the insert
  // would replace an existing row, which is the case here. Unchanged tokens afterwards show that
  // the writes of a sign-in stand or fall together.
  t.sql("CREATE TRIGGER no_name BEFORE INSERT ON settings WHEN NEW.key = 'cashier_name' "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  EXPECT_EQ(login_fails("u2", "9999"), "disk full");
  t.sql("DROP TRIGGER no_name");
  EXPECT_EQ(tokens() + " " + setting("backend_token_expires"), before);
}

TEST_F(Staff, WhatTheAnswerLacksLeavesStoredValuesAlone) {
  set("backend_refresh_token", "earlier-refresh");
  set("cashier_name", "Előző");
  struct Case {
    json answer;
    std::string stored;
  } cases[] = {
      {{{"token", "t1"}, {"user", {{"name", ""}}}}, "t1 earlier-refresh Előző"},
      {{{"token", "t2"}, {"refresh_token", nullptr}, {"user", "nem objektum"}}, "t2 earlier-refresh Előző"},
      {{{"token", "t4"}, {"refresh_token", "r4"}, {"user", {{"name", "  Szóközös  "}}}}, "t4 r4   Szóközös  "},
  };
  // The cases share one database with no reset, so their order matters: the first two must find
  // "earlier-refresh" still in place, and the last one replaces it. The name is stored with its
  // spaces, hence three blanks after "r4": one separator and two of its own.
  for (const auto& c : cases) {
    fake.on("POST", "/api/auth/pin-login", FakeResponse::json(200, c.answer));
    // The page gets the backend's answer unchanged, even where user is a string and not an object.
    EXPECT_EQ(login("u1", "0012"), c.answer);
    EXPECT_EQ(tokens(), c.stored) << c.answer.dump();
  }
}

TEST_F(Staff, APinChangeGoesWithTheCashierTokenAndTakesEffectAtTheBackend) {
  login("u1", "0012");
  EXPECT_EQ(t.ok("set_cashier_pin", R"({"pin":"4321"})"), json::parse(R"({"success":true})"));
  auto sent = fake.requests_to("POST", "/api/auth/set-pin");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"pin":"4321"})");
  // The cashier's own token goes here, although the device token is stored and valid too.
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer cashier-token-1");
  EXPECT_EQ(login_fails("u1", "0012"), sync::kWrongPin);
  // The number in the token rises with each successful sign-in; the refused one in between did not
  // use up a number.
  EXPECT_EQ(login("u1", "4321")["token"], "cashier-token-2");
}

TEST_F(Staff, PinChangeFailures) {
  login("u1", "0012");
  struct Case {
    const char* name;
    std::optional<FakeResponse> answer;  // none: the shop's own refusal
    std::string pin, text;
  } cases[] = {
      {"422 from the shop", std::nullopt, "12", R"(PIN mentése sikertelen: {"error":"PIN must be 4 to 8 digits"})"},
      {"400 empty", FakeResponse::text(400, ""), "5555", "PIN mentése sikertelen: "},
      {"body kept as it came", FakeResponse::text(500, " hiba \n"), "5555", "PIN mentése sikertelen:  hiba \n"},
      {"PIN echoed", FakeResponse::text(422, "PIN 5555 is too simple"), "5555", "PIN mentése sikertelen: PIN **** is too simple"},
      {"200 empty", FakeResponse::text(200, ""), "5555", "A háttérszerver válasza nem olvasható (200 OK, text/plain)"},
  };
  for (const auto& c : cases) {
    // The first case runs before any answer is scripted, so it is the shop's own length rule that
    // refuses "12".
    if (c.answer) fake.on("POST", "/api/auth/set-pin", *c.answer);
    // The backend's body follows the fixed prefix untrimmed, but the PIN just sent is masked in
    // it: "PIN 5555 is too simple" becomes "PIN **** is too simple". An empty 200 counts as a
    // failure too, because the answer must be readable JSON.
    EXPECT_EQ(t.fails("set_cashier_pin", json{{"pin", c.pin}}.dump()), c.text) << c.name;
  }
  set("pos_api_url", closed_url());
  // Six digits: no port number in the error's address can hold the PIN by chance.
  std::string text = t.fails("set_cashier_pin", R"({"pin":"583916"})");
  EXPECT_FALSE(text.empty());
  // No backend answered, so the prefix used for a refusal must not appear.
  EXPECT_EQ(text.find("PIN mentése"), std::string::npos) << text;
  EXPECT_EQ(text.find("583916"), std::string::npos) << text;
}

TEST_F(Staff, AnExpiredCashierTokenWithoutRefreshFallsBackToTheDeviceToken) {
  set("backend_token", "old");
  set("backend_token_expires", "1");
  fake.on("POST", "/api/auth/set-pin", FakeResponse::json(200, {{"ok", true}}));
  t.ok("set_cashier_pin", R"({"pin":"5555"})");
  // The expiry of 1 lies in 1970 and no refresh token is stored, so "old" can be neither used nor
  // renewed.
  EXPECT_EQ(fake.requests_to("POST", "/api/auth/set-pin").at(0).header("Authorization"), "Bearer dev-token");
}

TEST_F(Staff, SignOutForgetsOnlyTheCashierTokens) {
  login("u2", "9999");
  EXPECT_TRUE(t.ok("cashier_logout").is_null());
  // The name outlives the sign-out; only the tokens and their expiry are removed.
  EXPECT_EQ(tokens(), "<none> <none> Nagy Béla");
  EXPECT_EQ(setting("backend_token_expires"), "<none>");
  EXPECT_EQ(setting("pos_token"), "dev-token");
  EXPECT_EQ(setting("pos_api_url"), fake.url());
  // Signing out with nobody signed in succeeds as well.
  EXPECT_TRUE(t.ok("cashier_logout").is_null());
  // Calls on the cashier's behalf carry the device token again.
  auto token = backend::get_backend_token(t.core().db());
  ASSERT_TRUE(token.ok());
  EXPECT_EQ(token->token, "dev-token");
}

TEST_F(Staff, ArgumentsMustBeText) {
  // A numeric PIN is refused, not converted, since conversion could not bring back leading zeros.
  EXPECT_EQ(t.fails("pin_login", R"({"userPid":"u1","pin":1234})"),
            "invalid args `pin` for command `pin_login`: invalid type: integer `1234`, expected a string");
  EXPECT_EQ(t.fails("set_cashier_pin", "{}"),
            "invalid args `pin` for command `set_cashier_pin`: command set_cashier_pin missing required key pin");
  // Bad arguments are caught before anything is sent.
  EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
}  // namespace pos::test
