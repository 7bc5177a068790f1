/*
 * Checks how the till gets a bearer token for its backend: which base URL the settings yield, when
 * a stored token is reused or refreshed, what a refresh writes back and what a failed one leaves
 * alone. The provider tests write settings rows into a real Core on a temporary folder, call
 * get_device_token or get_backend_token against a scripted FakeBackend, then compare the answer,
 * the requests received and the rows left behind. The clock is pinned first, so expiry limits can
 * be tested to the second. refresh_auth_token, the single request underneath, is also tested
 * alone, without a database.
 */
#include "backend/backend.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <variant>

#include "backend/backend_urls.hpp"
#include "db/helpers.hpp"
#include "backend/http.hpp"
#include "db/sqlite.hpp"
#include "app/core.hpp"
#include "support/fake_backend.hpp"
#include "support/temp_dir.hpp"

namespace pos::backend {
namespace {

using namespace std::chrono_literals;
using test::FakeBackend;
using test::FakeResponse;
using db::read_setting;
using db::write_setting;
using db::Stmt;
using db::exec_batch;
using Opt = std::optional<std::string>;

// Expiries are offsets from this fixed second, so at(60) is "1750000060" however long a test runs,
// and the limit between 60 and 61 seconds cannot drift.
constexpr int64_t kNow = 1'750'000'000;
int64_t pinned_now() { return kNow; }
std::string at(int64_t offset) { return std::to_string(kNow + offset); }
// What a successful refresh must store as expiry: counted from the pinned clock, not from the old
// row.
const std::string kStoredExpiry = at(kTokenValiditySeconds);
constexpr const char* kRefreshPath = "/api/auth/refresh";

// The device credential is also the cashier's fallback, so the two are not independent in
// get_backend_token.
enum class Cred { Device, Cashier };

// The settings rows that together form one credential. The pointers refer to string literals, so
// copies stay valid.
struct Keys {
  const char* token;
  const char* refresh;
  const char* expires;
};
Keys keys(Cred c) {
  return c == Cred::Device ? Keys{"pos_token", "pos_refresh_token", "pos_token_expires"}
                           : Keys{"backend_token", "backend_refresh_token", "backend_token_expires"};
}
const char* name(Cred c) { return c == Cred::Device ? "device" : "cashier"; }

// Without a refresh argument the member is left out of the body; with "" it is sent empty. The
// cases depend on the difference: the first keeps the stored refresh token, the second overwrites
// it.
FakeResponse refresh_ok(const std::string& token, Opt refresh = std::nullopt) {
  nlohmann::json body = {{"token", token}};
  if (refresh) body["refresh_token"] = *refresh;
  return FakeResponse::json(200, body);
}

// The fake is destroyed on return, so the URL leads to a server that is gone and a request fails
// in transport instead of with a status.
std::string closed_url() {
  FakeBackend gone;
  return gone.url();
}

class TokenProviderTest : public ::testing::Test {
 protected:
  // The clock is pinned before Core starts. If the start fails, the ASSERT ends SetUp and
  // googletest skips the test body, so no test goes on to use a null core; TearDown still runs and
  // clears the clock.
  void SetUp() override {
    set_token_clock(&pinned_now);
    auto started = Core::start({.data_dir = dir.path(), .workers = 1, .background_sync = false});
    ASSERT_TRUE(started.ok()) << started.error();
    core = std::move(*started);
    set("pos_api_url", fake.url());
  }
  void TearDown() override { set_token_clock(nullptr); }

  DbState& db() { return core->db(); }

  // nullopt removes the row.
  void set(const std::string& key, const Opt& value) {
    auto g = db().lock();
    // An empty string is stored as a row of its own; it does not delete. The cases tell "empty"
    // from "missing" through this.
    if (value) {
      ASSERT_TRUE(write_setting(g.conn(), key, *value).ok());
    } else {
      auto st = Stmt::prepare(g.conn(), "DELETE FROM settings WHERE key = ?1");
      ASSERT_TRUE(st.ok());
      st->bind(1, key);
      ASSERT_TRUE(st->exec().ok());
    }
  }
  // Gives nullopt for a missing row and "" for an empty one, which lets a snapshot tell them
  // apart.
  Opt get(const std::string& key) {
    auto g = db().lock();
    return read_setting(g.conn(), key);
  }
  // Writes or deletes all three rows, so nothing from the previous case of a loop survives in this
  // credential.
  void credential(Cred c, const Opt& token, const Opt& refresh, const Opt& expires) {
    Keys k = keys(c);
    set(k.token, token);
    set(k.refresh, refresh);
    set(k.expires, expires);
  }
  // Compared as a whole: one EXPECT_EQ notices a change in any of the three rows.
  struct Snapshot {
    Opt token, refresh, expires;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snapshot(Cred c) {
    Keys k = keys(c);
    return {get(k.token), get(k.refresh), get(k.expires)};
  }
  Result<TokenPair> provide(Cred c) {
    return c == Cred::Device ? get_device_token(db()) : get_backend_token(db());
  }
  std::string base_url() {
    // The guard must outlive the call, because backend_base_url reads through the locked
    // connection.
    auto g = db().lock();
    return backend_base_url(g.conn());
  }

  // Members are destroyed in reverse order: core goes first, while the fake server and the data
  // folder it was given still exist.
  test::TempDir dir;
  FakeBackend fake;
  std::unique_ptr<Core> core;
};

// pos_api_url is tried first, then api_url, then the default. A value is trimmed, then skipped if
// it is blank or equals the loopback or retired URL. The comparison is exact: loop + "/" no longer
// matches, so it is used even though api_url holds another address.
TEST_F(TokenProviderTest, BaseUrlPicksTheFirstUsableSetting) {
  // Held as std::string because the table builds variants with +, which two char pointers do not
  // support.
  const std::string loop = kLoopbackDevUrl;
  const std::string retired = kRetiredBackendUrl;
  struct Case {
    const char* name;
    Opt pos_api_url, api_url;
    std::string expected;
  };
  const Case cases[] = {
      {"trimmed", "  https://a.example/pos \t\n", "https://b.example", "https://a.example/pos"},
      {"no-break spaces trimmed", "\xC2\xA0https://a.example\xE3\x80\x80", std::nullopt,
       "https://a.example"},
      {"trailing slash kept", "https://a.example/", std::nullopt, "https://a.example/"},
      {"loopback skipped", loop, "https://b.example", "https://b.example"},
      {"blank-wrapped loopback skipped", " " + loop + " ", "https://b.example", "https://b.example"},
      {"retired skipped", retired, "https://b.example", "https://b.example"},
      {"loopback with slash is a URL", loop + "/", "https://b.example", loop + "/"},
      {"loopback with path is a URL", loop + "/api", std::nullopt, loop + "/api"},
      {"blank falls through", "   ", " https://b.example ", "https://b.example"},
      {"missing falls through", std::nullopt, "https://b.example", "https://b.example"},
      {"both loopback", loop, loop, kDefaultBackendUrl},
      {"api_url retired", std::nullopt, retired, kDefaultBackendUrl},
      {"both empty", "", "", kDefaultBackendUrl},
      {"both missing", std::nullopt, std::nullopt, kDefaultBackendUrl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set("pos_api_url", c.pos_api_url);
    set("api_url", c.api_url);
    EXPECT_EQ(base_url(), c.expected);
  }
}

// A stored token is reused only if it is not blank and its whole expiry text reads as a number
// more than 60 seconds ahead. So "1750000061" is kept and "1750000060" is refreshed. A leading
// plus is accepted; blanks, a fraction or a number beyond 64 bits count as expired.
TEST_F(TokenProviderTest, TokenIsRefreshedOnlyWhenDue) {
  struct Case {
    const char* name;
    Opt token;
    Opt expires;
    bool due;
  };
  const Case cases[] = {
      {"61 s left", "old-t", at(61), false},
      {"60 s left", "old-t", at(60), true},
      {"an hour left", "old-t", at(3600), false},
      {"plus sign", "old-t", "+" + at(3600), false},
      // "Bearer " with nothing after it is never sent: a blank token is refreshed like a missing one.
      {"empty token", "", at(3600), true},
      {"blank token", " \t", at(3600), true},
      {"expired", "old-t", at(-10), true},
      {"negative", "old-t", "-" + at(3600), true},
      {"letters", "old-t", "abc", true},
      {"digits with a blank", "old-t", "17500 03600", true},
      {"leading blank", "old-t", " " + at(3600), true},
      {"trailing blank", "old-t", at(3600) + " ", true},
      {"fraction", "old-t", at(3600) + ".5", true},
      {"sign only", "old-t", "+", true},
      {"two signs", "old-t", "+-" + at(3600), true},
      {"beyond 64 bits", "old-t", "99999999999999999999", true},
      {"empty", "old-t", "", true},
      {"missing", "old-t", std::nullopt, true},
      {"token missing", std::nullopt, at(3600), true},
  };
  fake.on("POST", kRefreshPath, refresh_ok("new-t", "new-r"));
  for (Cred cred : {Cred::Device, Cred::Cashier}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name(cred)) + ": " + c.name);
      // The other credential is unusable, so a wrong fallback shows up as a failure.
      credential(Cred::Device, std::nullopt, std::nullopt, std::nullopt);
      credential(Cred::Cashier, std::nullopt, std::nullopt, std::nullopt);
      // Has to come last: the lines above clear both credentials, this one included.
      credential(cred, c.token, "old-r", c.expires);
      // Drops the requests of earlier cases, so the count below belongs to this case alone.
      fake.clear_requests();

      auto r = provide(cred);
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r->base_url, fake.url());
      auto sent = fake.requests();
      if (c.due) {
        EXPECT_EQ(r->token, "new-t");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].body, R"({"refresh_token":"old-r"})");
        EXPECT_EQ(snapshot(cred), (Snapshot{"new-t", "new-r", kStoredExpiry}));
      } else {
        // The dereference is valid because each case that is not due has a token.
        EXPECT_EQ(r->token, *c.token);
        EXPECT_TRUE(sent.empty());
        // The raw text is compared, so an expiry such as "+1750003600" must also stay as written
        // and not be normalised.
        EXPECT_EQ(snapshot(cred), (Snapshot{c.token, "old-r", c.expires}));
      }
    }
  }
}

// Ways a refresh can fail; none of them may change the stored credential.
struct FailedRefresh {
  const char* name;
  // Scripts the answer on the fake that the whole loop shares, replacing the one from the case
  // before.
  std::function<void(FakeBackend&)> script;
  // Makes the test take its base from closed_url(); the script then has nothing to set up.
  bool unreachable = false;
};
// Several of these answer 200: a good status is not enough, the body must be a JSON object with a
// usable string token.
const FailedRefresh kFailedRefreshes[] = {
    {"401", [](FakeBackend& f) { f.on("POST", kRefreshPath, FakeResponse::json(401, {{"error", "x"}})); }},
    {"500", [](FakeBackend& f) { f.on("POST", kRefreshPath, FakeResponse::text(500, "boom")); }},
    {"redirect",
     [](FakeBackend& f) {
       // A 307 keeps the method, so a client that followed it would post to /elsewhere and come
       // back with the token "wrong". The refresh would then succeed and the tests below would
       // notice.
       FakeResponse moved = FakeResponse::text(307, "");
       moved.headers = {{"Location", "/elsewhere"}};
       f.on("POST", kRefreshPath, moved);
       f.on("POST", "/elsewhere", refresh_ok("wrong"));
     }},
    {"not JSON", [](FakeBackend& f) { f.on("POST", kRefreshPath, FakeResponse::text(200, "<html>")); }},
    {"token a number", [](FakeBackend& f) { f.on("POST", kRefreshPath, FakeResponse::json(200, {{"token", 5}})); }},
    {"no token", [](FakeBackend& f) { f.on("POST", kRefreshPath, FakeResponse::json(200, {{"refresh_token", "r"}})); }},
    {"empty token", [](FakeBackend& f) { f.on("POST", kRefreshPath, refresh_ok("", "r")); }},
    {"array", [](FakeBackend& f) { f.on("POST", kRefreshPath, FakeResponse::json(200, nlohmann::json::array({"t"}))); }},
    {"unreachable", [](FakeBackend&) {}, true},
};

// The cashier token has 30 seconds left, inside the 60-second margin, so a refresh is tried and
// fails. The device token has an hour left and is returned from storage, which is why this works
// even when the backend is unreachable.
TEST_F(TokenProviderTest, FailedCashierRefreshFallsBackToTheDeviceToken) {
  for (const auto& f : kFailedRefreshes) {
    SCOPED_TRACE(f.name);
    // Kept in a variable because it is needed twice, and another closed_url() call could give a
    // different address.
    std::string base = f.unreachable ? closed_url() : fake.url();
    set("pos_api_url", base);
    f.script(fake);
    credential(Cred::Cashier, "old-t", "old-r", at(30));
    credential(Cred::Device, "dev-t", "dev-r", at(3600));
    Snapshot cashier_before = snapshot(Cred::Cashier);

    auto r = get_backend_token(db());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->base_url, base);
    EXPECT_EQ(r->token, "dev-t");
    // The stored refresh token has to survive the failure, or a later call would have nothing to
    // renew with.
    EXPECT_EQ(snapshot(Cred::Cashier), cashier_before);
  }
}

// The device credential is the last resort. Asked for the cashier, the provider finds nothing
// stored, moves on to the device and ends in the same error.
TEST_F(TokenProviderTest, FailedDeviceRefreshReportsAnExpiredSession) {
  for (const auto& f : kFailedRefreshes) {
    SCOPED_TRACE(f.name);
    set("pos_api_url", f.unreachable ? closed_url() : fake.url());
    f.script(fake);
    credential(Cred::Device, "dev-t", "dev-r", at(0));
    credential(Cred::Cashier, std::nullopt, std::nullopt, std::nullopt);
    Snapshot device_before = snapshot(Cred::Device);
    // A successful device refresh rewrites api_url as well, so a failed one is checked for leaving
    // it alone.
    Opt api_url_before = get("api_url");

    // Both passes use the same rows; the second starts from a stale token only because the first
    // failure changed nothing.
    for (Cred via : {Cred::Device, Cred::Cashier}) {
      SCOPED_TRACE(name(via));
      auto r = provide(via);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), kDeviceSessionExpired);
    }
    EXPECT_EQ(snapshot(Cred::Device), device_before);
    EXPECT_EQ(get("api_url"), api_url_before);
  }
}

// Only a string in the answer replaces the stored refresh token. A missing member, null or a
// number keeps "old-r", while an empty string counts as a string and is stored.
TEST_F(TokenProviderTest, RefreshAnswerWithoutRefreshTokenKeepsTheStoredOne) {
  struct Case {
    FakeResponse answer;
    Opt expected_refresh;
  };
  const Case cases[] = {
      {refresh_ok("new-t"), "old-r"},
      {FakeResponse::json(200, {{"token", "new-t"}, {"refresh_token", nullptr}}), "old-r"},
      {FakeResponse::json(200, {{"token", "new-t"}, {"refresh_token", 7}}), "old-r"},
      {refresh_ok("new-t", "new-r"), "new-r"},
      {refresh_ok("new-t", ""), ""},
  };
  for (Cred cred : {Cred::Device, Cred::Cashier}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name(cred)) + ": " + c.answer.body);
      fake.on("POST", kRefreshPath, c.answer);
      // Reset for each case: the one before stored "new-t" with a fresh expiry, which would be
      // reused without any request.
      credential(cred, "old-t", "old-r", at(-1));
      auto r = provide(cred);
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r->token, "new-t");
      EXPECT_EQ(snapshot(cred), (Snapshot{"new-t", c.expected_refresh, kStoredExpiry}));
    }
  }
}

TEST_F(TokenProviderTest, DeviceRefreshPinsBothUrlSettingsToTheBaseInUse) {
  fake.on("POST", kRefreshPath, refresh_ok("new-t"));
  struct Case {
    const char* name;
    Opt pos_api_url, api_url;
  };
  const Case cases[] = {
      {"from pos_api_url, trimmed", "  " + fake.url() + "\n", "https://other.example"},
      {"from api_url", std::string(kLoopbackDevUrl), fake.url()},
      {"pos_api_url missing", std::nullopt, " " + fake.url()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set("pos_api_url", c.pos_api_url);
    set("api_url", c.api_url);
    // With no token and no expiry a refresh is due, and the settings are rewritten as part of it.
    credential(Cred::Device, std::nullopt, "dev-r", std::nullopt);
    auto r = get_device_token(db());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->base_url, fake.url());
    EXPECT_EQ(get("pos_api_url"), fake.url());
    EXPECT_EQ(get("api_url"), fake.url());
  }
}

// Without a refresh token a stale credential cannot be renewed, so no request is sent. The error
// differs from kDeviceSessionExpired, which the tests above get after a refresh was tried and
// failed.
TEST_F(TokenProviderTest, WithoutAnyRenewableCredentialTheTillHasNoSession) {
  struct Case {
    const char* name;
    Cred via;
    Opt cashier_token, cashier_expires;
    Opt device_token, device_expires;
  };
  const Case cases[] = {
      {"device: nothing stored", Cred::Device, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"device: stale token", Cred::Device, std::nullopt, std::nullopt, "dev-t", at(60)},
      {"cashier: nothing stored", Cred::Cashier, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"cashier: both stale", Cred::Cashier, "old-t", at(1), "dev-t", "garbage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clear_requests();
    credential(Cred::Cashier, c.cashier_token, std::nullopt, c.cashier_expires);
    credential(Cred::Device, c.device_token, std::nullopt, c.device_expires);
    auto r = provide(c.via);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), kNoDeviceSession);
    EXPECT_TRUE(fake.requests().empty());
  }
}

// Follows the whole chain: the cashier token has 5 seconds left and cannot be renewed, so the
// device credential is taken; that one ran out 100 seconds ago and is refreshed with "dev-r". One
// request is sent, and the cashier rows stay as they were.
TEST_F(TokenProviderTest, CashierWithoutRefreshTokenUsesTheDeviceCredentialRefreshedIfDue) {
  fake.on("POST", kRefreshPath, refresh_ok("dev-new", "dev-r2"));
  credential(Cred::Cashier, "old-t", std::nullopt, at(5));
  credential(Cred::Device, "dev-t", "dev-r", at(-100));

  auto r = get_backend_token(db());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->token, "dev-new");
  auto sent = fake.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"refresh_token":"dev-r"})");
  EXPECT_EQ(snapshot(Cred::Device), (Snapshot{"dev-new", "dev-r2", kStoredExpiry}));
  EXPECT_EQ(snapshot(Cred::Cashier), (Snapshot{"old-t", std::nullopt, at(5)}));
}

TEST_F(TokenProviderTest, StoringARefreshedTokenFailsOnlyTheDeviceProvider) {
  {
    auto g = db().lock();
    // Makes SQLite refuse new token rows while other settings can still be written. The device
    // provider passes the database error on; the cashier provider returns the token it has just
    // received even though it could not be stored.
    ASSERT_TRUE(exec_batch(g.conn(),
                           "CREATE TRIGGER no_tokens BEFORE INSERT ON settings "
                           "WHEN NEW.key IN ('pos_token', 'backend_token') "
                           "BEGIN SELECT RAISE(ABORT, 'token store refused'); END")
                    .ok());
  }
  fake.on("POST", kRefreshPath, refresh_ok("new-t", "new-r"));

  // The token must be nullopt here: writing one would hit the trigger and fail the setup itself.
  credential(Cred::Device, std::nullopt, "dev-r", std::nullopt);
  auto device = get_device_token(db());
  ASSERT_FALSE(device.ok());
  EXPECT_EQ(device.error(), "token store refused");

  credential(Cred::Cashier, std::nullopt, "old-r", std::nullopt);
  auto cashier = get_backend_token(db());
  ASSERT_TRUE(cashier.ok()) << cashier.error();
  EXPECT_EQ(cashier->token, "new-t");
}

// The refresh is held open at the server while another thread asks for the database lock. A
// provider that kept the lock during the request would block everyone else for as long as the
// network takes.
TEST_F(TokenProviderTest, LockIsFreeWhileTheRefreshIsInFlight) {
  for (Cred cred : {Cred::Device, Cred::Cashier}) {
    SCOPED_TRACE(name(cred));
    FakeBackend gated;
    FakeResponse answer = refresh_ok("new-t");
    answer.wait_for_release = true;
    gated.on("POST", kRefreshPath, answer);
    set("pos_api_url", gated.url());
    credential(cred, std::nullopt, "old-r", std::nullopt);

    auto provider = std::async(std::launch::async, [&] { return provide(cred); });
    // Waits until the request has arrived. Earlier than that, the other thread could get the lock
    // before the provider had even begun, and the test would prove nothing.
    ASSERT_TRUE(gated.wait_for_requests(1, 5s));
    // Runs on its own thread so that a held lock shows as a timeout instead of blocking the test.
    auto other = std::async(std::launch::async, [&] {
      auto g = db().lock();
      return read_setting(g.conn(), "pos_api_url");
    });
    bool lock_was_free = other.wait_for(3s) == std::future_status::ready;
    // Released before any check: the provider waits for this answer, and futures from std::async
    // wait for their thread when destroyed.
    gated.release();
    EXPECT_TRUE(lock_was_free) << "the provider held the lock across the request";
    auto r = provider.get();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->token, "new-t");
    other.get();
  }
}

class RefreshAuthTokenTest : public ::testing::Test {
 protected:
  FakeBackend fake;
};

// The status is judged first: 401, 403, 302 and 500 mean an expired login even if the body holds a
// token or is cut off. With 200 or 201 the body must parse, otherwise the error names status and
// content type; parsed JSON without a non-blank string token at the top level is an invalid
// answer.
TEST_F(RefreshAuthTokenTest, AnswersByStatusAndBody) {
  struct Case {
    const char* name;
    FakeResponse answer;
    // Either the tokens expected on success or the exact error text.
    std::variant<RefreshedToken, std::string> expected;
  };
  const Case cases[] = {
      {"token and refresh", refresh_ok("t", "r"), RefreshedToken{"t", "r"}},
      {"token only", refresh_ok("t"), RefreshedToken{"t", std::nullopt}},
      {"empty token", refresh_ok(""), std::string("Érvénytelen token válasz")},
      {"blank token", refresh_ok("  "), std::string("Érvénytelen token válasz")},
      {"refresh not a string", FakeResponse::json(200, {{"token", "t"}, {"refresh_token", false}}),
       RefreshedToken{"t", std::nullopt}},
      {"extra members", FakeResponse::json(201, {{"token", "t"}, {"expires_in", 3600}}),
       RefreshedToken{"t", std::nullopt}},
      {"JSON under another content type", FakeResponse::text(200, R"({"token":"t"})"),
       RefreshedToken{"t", std::nullopt}},
      {"401", FakeResponse::json(401, {{"token", "t"}}), std::string("A bejelentkezés lejárt")},
      {"403", FakeResponse::text(403, ""), std::string("A bejelentkezés lejárt")},
      {"302", FakeResponse::text(302, ""), std::string("A bejelentkezés lejárt")},
      {"500 with HTML", FakeResponse::text(500, "<html>"), std::string("A bejelentkezés lejárt")},
      {"not JSON", FakeResponse::text(200, "token=t"),
       std::string("A háttérszerver válasza nem olvasható (200 OK, text/plain)")},
      {"empty body", FakeResponse::text(200, ""), std::string("A háttérszerver válasza nem olvasható (200 OK, text/plain)")},
      {"body broken off", refresh_ok("t", "r").cut(),
       std::string("A háttérszerver válasza nem olvasható (200 OK, application/json): a válasz félbeszakadt")},
      {"401 body broken off", FakeResponse::json(401, {{"error", "lejárt"}}).cut(), std::string("A bejelentkezés lejárt")},
      {"token a number", FakeResponse::json(200, {{"token", 5}}), std::string("Érvénytelen token válasz")},
      {"token null", FakeResponse::json(200, {{"token", nullptr}}), std::string("Érvénytelen token válasz")},
      {"empty object", FakeResponse::json(200, nlohmann::json::object()), std::string("Érvénytelen token válasz")},
      {"a JSON string", FakeResponse::json(200, "t"), std::string("Érvénytelen token válasz")},
      {"nested token", FakeResponse::json(200, {{"data", {{"token", "t"}}}}), std::string("Érvénytelen token válasz")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.on("POST", kRefreshPath, c.answer);
    auto r = refresh_auth_token(fake.url(), "r0");
    // get_if gives null when the case holds an error text, which selects the other branch.
    if (auto* want = std::get_if<RefreshedToken>(&c.expected)) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r->token, want->token);
      EXPECT_EQ(r->refresh_token, want->refresh_token);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), std::get<std::string>(c.expected));
    }
  }
}

TEST_F(RefreshAuthTokenTest, SendsOnlyTheRefreshTokenToTheGivenBase) {
  fake.on("POST", kRefreshPath, refresh_ok("t"));
  // Base and path are joined without tidying the slashes, so a base ending in "/" asks for
  // "//api/auth/refresh". That target needs an answer of its own.
  fake.on("POST", std::string("/") + kRefreshPath, refresh_ok("t"));
  // The token contains a quote, a backslash and a non-ASCII letter: the first two must arrive
  // escaped in the JSON, the letter unchanged.
  ASSERT_TRUE(refresh_auth_token(fake.url(), "r\"é\\1").ok());
  ASSERT_TRUE(refresh_auth_token(fake.url() + "/", "r2").ok());

  auto sent = fake.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].target, kRefreshPath);
  EXPECT_EQ(sent[0].body, R"({"refresh_token":"r\"é\\1"})");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_FALSE(sent[0].header("Authorization"));
  EXPECT_EQ(sent[1].target, std::string("/") + kRefreshPath) << "the base is used exactly as given";
}

// Only the fixed prefix is compared. The rest is the client's own wording, so it is merely
// required not to be empty.
TEST_F(RefreshAuthTokenTest, TransportFailureNamesTheClientError) {
  auto r = refresh_auth_token(closed_url(), "r0");
  ASSERT_FALSE(r.ok());
  const std::string prefix = "Token frissítési hiba: ";
  // rfind with position 0 can match only at the start, which makes this a prefix check.
  EXPECT_EQ(r.error().rfind(prefix, 0), 0u) << r.error();
  EXPECT_GT(r.error().size(), prefix.size());
}

}  // namespace
}  // namespace pos::backend
