/*
 * Runs fetch_json_with_retry against a fake backend and checks the value or failure text it
 * returns, the requests that arrived and the pauses between tries. Each test first sets the
 * answers for a route, then makes the call, then reads what the backend and the pause recorder
 * hold. The fixture's members are built anew for each test, but the cases inside one test share
 * them and must reset them.
 */
#include "sync/fetch.hpp"

#include "sync_fixture.hpp"

namespace pos::test {
namespace {

using nlohmann::json;
using sync::fetch_json_with_retry;

class Fetch : public ::testing::Test {
 protected:
  FakeBackend fake;
  RecordedPauses pauses;
  backend::HttpClient client{{.timeout = std::chrono::seconds(5)}};
};

TEST_F(Fetch, EveryKindOfFailureIsTriedThreeTimesWithGrowingPauses) {
  std::string closed;
  {
    // Lives only for this block, so its address is real but nothing listens there when the last
    // check below connects to it.
    FakeBackend gone;
    closed = gone.url();
  }
  struct Case {
    const char* name;
    FakeResponse answer;
    std::string prefix;  // of the final text
    bool whole = false;  // the prefix is the whole text
  } cases[] = {
      {"404", FakeResponse::text(404, "nincs ilyen"), "HTTP 404 Not Found: nincs ilyen", true},
      {"401", FakeResponse::json(401, {{"error", "x"}}), R"(HTTP 401 Unauthorized: {"error":"x"})", true},
      {"odd status", FakeResponse::text(599, "?"), "HTTP 599 <unknown status code>: ?", true},
      {"empty 200", FakeResponse::text(200, ""), "A háttérszerver válasza nem olvasható (200 OK, text/plain)", true},
      {"html 200", FakeResponse::text(200, "<html>", "text/html"),
       "A háttérszerver válasza nem olvasható (200 OK, text/html)", true},
      {"cut body", FakeResponse::json(200, json::array({1, 2, 3})).cut(), "Body stream read error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the second case would count 6 requests instead of 3.
    fake.clear_requests();
    fake.on("GET", "/api/x", c.answer);
    pauses.clear();
    auto got = fetch_json_with_retry(client, fake.url() + "/api/x?limit=5", std::nullopt, 3);
    ASSERT_FALSE(got.ok());
    // rfind from position 0 matches only at the start, so the text after the prefix may vary.
    if (c.whole) EXPECT_EQ(got.error(), c.prefix);
    else EXPECT_EQ(got.error().rfind(c.prefix, 0), 0u) << got.error();
    EXPECT_EQ(fake.requests().size(), 3u);
    // Three tries have two gaps: 600 ms, then 1200 ms, with no pause after the last failure.
    EXPECT_EQ(pauses.ms(), (std::vector<int64_t>{600, 1200}));
  }
  auto net = fetch_json_with_retry(client, closed + "/api/x", std::nullopt, 3);
  ASSERT_FALSE(net.ok());
  EXPECT_EQ(net.error().rfind("Network error: ", 0), 0u) << net.error();
}

TEST_F(Fetch, TwoFailuresThenAValueAnswersTheValue) {
  // Answers are used in order; the second is a 200 whose body is broken JSON, which must be
  // retried just like the 503.
  fake.on("GET", "/api/categories",
          {FakeResponse::text(503, "busy"), FakeResponse::text(200, "{"), FakeResponse::json(200, {{"a", 1}})});
  auto got = fetch_json_with_retry(client, fake.url() + "/api/categories", std::string("tok"), 3);
  ASSERT_TRUE(got.ok()) << got.error();
  // Any JSON value: the caller checks the shape.
  EXPECT_EQ(*got, json::parse(R"({"a":1})"));
  EXPECT_EQ(pauses.ms(), (std::vector<int64_t>{600, 1200}));
  for (const auto& r : fake.requests()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.header("Authorization"), "Bearer tok");
  }
}

TEST_F(Fetch, WithoutATokenNoAuthorizationHeaderAtAll) {
  fake.on("GET", "/api/p", FakeResponse::json(200, json::array()));
  ASSERT_TRUE(fetch_json_with_retry(client, fake.url() + "/api/p", std::nullopt, 3).ok());
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_FALSE(fake.requests()[0].header("Authorization").has_value());
  // A first-try success pauses nowhere.
  EXPECT_TRUE(pauses.ms().empty());
}

TEST_F(Fetch, ZeroAttemptsMakeNoRequest) {
  auto got = fetch_json_with_retry(client, fake.url() + "/api/p", std::nullopt, 0);
  ASSERT_FALSE(got.ok());
  // No try was made, so there is no failure text to report.
  EXPECT_EQ(got.error(), "");
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(Fetch, AnEchoedTokenIsMaskedInTheFailureText) {
  fake.on("GET", "/api/p", FakeResponse::text(401, "bad token: tok-123"));
  auto got = fetch_json_with_retry(client, fake.url() + "/api/p", std::string("tok-123"), 1);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "HTTP 401 Unauthorized: bad token: ****");
}

}  // namespace
}  // namespace pos::test
