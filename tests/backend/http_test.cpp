/*
 * Drives http_send, http_json and HttpClient over real connections and checks both ends of each
 * exchange. FakeBackend gives the answer registered for a method and path and records the requests
 * that reach it; SilentListener takes connections and never answers. A Result is ok as soon as a
 * status has arrived, whatever that status is, and holds an error text when the transport failed,
 * ran out of time or was stopped. The stop switch is shared by the bare function and the clients,
 * so the test that throws it must also lift it.
 */
#include "backend/http.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <limits>

#include "support/fake_backend.hpp"
#include "support/silent_listener.hpp"

namespace pos::backend {
namespace {

using namespace std::chrono_literals;
using test::FakeBackend;
using test::SilentListener;
using test::FakeResponse;

// A refusal is still an ok Result: ok() speaks of the transport, and the caller has to look at the
// status itself. The 500 case comes back ok with "boom" as its body, the 204 case ok with an empty
// one.
TEST(HttpSend, AnswersEveryStatusWithItsBody) {
  struct Case {
    int status;
    std::string body;
  };
  const Case cases[] = {
      {200, R"({"ok":true})"}, {201, "created"}, {204, ""}, {400, "bad"},
      {401, R"({"error":"expired"})"}, {404, ""}, {500, "boom"}, {503, "later"},
  };
  FakeBackend fake;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // The loop relies on the newest registration for a path being the one that answers.
    fake.on("GET", "/s", FakeResponse::text(c.status, c.body));
    auto r = http_send({.method = "GET", .url = fake.url() + "/s"});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->body, c.body);
  }
}

// A refusal's body becomes an error text: the bearer token it echoes is masked there. An answer
// in 2xx is data and comes as sent.
TEST(HttpSend, MasksTheBearerTokenEchoedByARefusal) {
  // The headers go out with the request and the body is what the caller should get back; the
  // server sends the same echo in each case.
  struct Case {
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
  };
  const std::string echo = "Bearer tok-123 denied; token=tok-123";
  // Only the token this request itself sent is masked, wherever it stands: "token=tok-123" has no
  // "Bearer" before it and still becomes "token=****". Header name and scheme match in lower case
  // too, and a 302 counts as a refusal because it lies outside 2xx. With "Bearer other" sent, or
  // nothing, tok-123 is just text and stays.
  const Case cases[] = {
      {401, {{"Authorization", "Bearer tok-123"}}, "Bearer **** denied; token=****"},
      {500, {{"authorization", "bearer tok-123"}}, "Bearer **** denied; token=****"},
      {302, {{"Authorization", "Bearer tok-123"}}, "Bearer **** denied; token=****"},
      {200, {{"Authorization", "Bearer tok-123"}}, echo},
      {403, {{"Authorization", "Bearer other"}}, echo},
      {403, {}, echo},
  };
  FakeBackend fake;
  HttpClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    fake.on("GET", "/s", FakeResponse::text(c.status, echo));
    const HttpRequest req{.method = "GET", .url = fake.url() + "/s", .headers = c.headers};
    // One client serves all the cases, so the last one also shows that a token sent earlier is not
    // remembered: without a header of its own, the echo comes back unmasked.
    for (bool pooled : {false, true}) {
      auto r = pooled ? client.send(req) : http_send(req);
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r->body, c.body) << (pooled ? "client" : "single request");
    }
  }
  // What http_json sends is masked the same way.
  fake.on("GET", "/s", FakeResponse::text(401, echo));
  // The token is given as an argument here and http_json makes the header of it, so masking must
  // work on the headers as sent, not on those a caller wrote.
  auto r = http_json("GET", fake.url() + "/s", "tok-123", nullptr);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->body, "Bearer **** denied; token=****");
}

TEST(HttpSend, DoesNotFollowRedirects) {
  FakeBackend fake;
  FakeResponse moved = FakeResponse::text(302, "moved");
  moved.headers = {{"Location", "/elsewhere"}};
  fake.on("POST", "/start", moved);
  // The target of the redirect would answer 200, so following it would show twice: in the status
  // and as a second recorded request.
  fake.on("POST", "/elsewhere", FakeResponse::text(200, "followed"));

  auto r = http_send({.method = "POST", .url = fake.url() + "/start", .body = "x"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(fake.requests().size(), 1u);
}

TEST(HttpSend, SendsMethodHeadersAndBodyAsGiven) {
  struct Case {
    std::string method;
    std::optional<std::string> body;
  };
  const Case cases[] = {
      {"GET", std::nullopt},   {"POST", "p-body"},        {"POST", std::nullopt},
      {"PUT", "u-body"},       {"PATCH", "{\"a\":1}"},   {"DELETE", std::nullopt},
      {"DELETE", "d-body"},
  };
  FakeBackend fake;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.body.value_or("(none)"));
    // Drops what earlier cases recorded, so that seen[0] is this case's request and the count of 1
    // also rules out a repeated send.
    fake.clear_requests();
    auto r = http_send({.method = c.method,
                        .url = fake.url() + "/echo?x=1&y=%C3%A9",
                        .headers = {{"X-Till", "3"}, {"Content-Type", "text/plain"}},
                        .body = c.body});
    ASSERT_TRUE(r.ok()) << r.error();
    auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.method);
    // The target arrives byte for byte: %C3%A9 is neither decoded to é nor escaped again to
    // %25C3%25A9.
    EXPECT_EQ(seen[0].target, "/echo?x=1&y=%C3%A9");
    // On the server's side a missing body and an empty one look alike, so nullopt is compared as
    // "".
    EXPECT_EQ(seen[0].body, c.body.value_or(""));
    EXPECT_EQ(seen[0].header("X-Till"), "3");
    EXPECT_FALSE(seen[0].header("Expect")) << "no 100-continue round trip";
  }
}

// A request without a body sends none and names no content type; a body goes out with the
// content type its caller names and no other (libcurl would add a form-encoding type).
TEST(HttpSend, ContentTypeOnlyAsGiven) {
  struct Case {
    std::string method;
    std::optional<std::string> body;
    std::optional<std::string> content_type;
  };
  const Case cases[] = {
      {"POST", std::nullopt, std::nullopt},
      {"PUT", std::nullopt, std::nullopt},
      {"PATCH", std::nullopt, std::nullopt},
      {"POST", "raw", std::nullopt},
      {"POST", "{}", "application/json"},
  };
  FakeBackend fake;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.body.value_or("(no body)"));
    fake.clear_requests();
    HttpRequest req{.method = c.method, .url = fake.url() + "/ct", .body = c.body};
    if (c.content_type) req.headers.emplace_back("Content-Type", *c.content_type);
    auto r = http_send(req);
    ASSERT_TRUE(r.ok()) << r.error();
    auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, c.body.value_or(""));
    // Both sides are optionals: nullopt asks for the header to be absent, which an empty value
    // would not satisfy.
    EXPECT_EQ(seen[0].header("Content-Type"), c.content_type);
  }
}

TEST(HttpJson, SendsCompactSortedBodyAndBearerOnlyWhenGiven) {
  FakeBackend fake;
  nlohmann::json body = {{"zeta", 1}, {"alpha", "é"}, {"mid", {{"b", true}, {"a", nullptr}}}};

  auto with = http_json("POST", fake.url() + "/j", "tok-123", &body);
  ASSERT_TRUE(with.ok()) << with.error();
  // A null body pointer means no body at all, and with it no content type; a JSON null would need
  // a pointer to a null value.
  auto without = http_json("GET", fake.url() + "/j", std::nullopt, nullptr);
  ASSERT_TRUE(without.ok()) << without.error();

  auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].body, R"({"alpha":"é","mid":{"a":null,"b":true},"zeta":1})");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok-123");
  EXPECT_FALSE(seen[1].header("Authorization"));
  EXPECT_FALSE(seen[1].header("Content-Type"));
}

// A body the core assembles carries its numbers in the one form the core writes.
TEST(HttpJson, BodyNumbersHaveTheCoresForm) {
  FakeBackend fake;
  // The library's own dump() would write 1e+16 and 1e-05, so it cannot stand in for the core's
  // writer. A whole double keeps its .0 (1500.0) while an integer has none (3), and NaN, which
  // JSON cannot express, becomes null.
  nlohmann::json body = {{"big", 1e16}, {"small", 1e-5}, {"whole", 1500.0}, {"count", 3},
                         {"nan", std::numeric_limits<double>::quiet_NaN()}};
  auto sent = http_json("POST", fake.url() + "/n", std::nullopt, &body);
  ASSERT_TRUE(sent.ok()) << sent.error();
  auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, R"({"big":1e16,"count":3,"nan":null,"small":0.00001,"whole":1500.0})");
}

TEST(HttpSend, TimeOutCoversTheWholeExchange) {
  FakeBackend fake;
  fake.on("GET", "/hang", FakeResponse::hang());
  FakeResponse slow = FakeResponse::text(200, "late");
  slow.delay = 300ms;
  fake.on("GET", "/slow", slow);

  auto start = std::chrono::steady_clock::now();
  auto hung = http_send({.method = "GET", .url = fake.url() + "/hang", .timeout = 200ms});
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(hung.ok());
  EXPECT_FALSE(hung.error().empty());
  // The lower bound shows that the request really waited for its limit: an immediate failure, such
  // as a refused connection, would also give an error. It sits below 200 ms to leave room for
  // timer slack, and the upper bound is wide for a busy machine.
  EXPECT_GE(waited, 150ms);
  EXPECT_LT(waited, 5s);

  auto too_slow = http_send({.method = "GET", .url = fake.url() + "/slow", .timeout = 100ms});
  EXPECT_FALSE(too_slow.ok()) << "an answer that starts late still exceeds the total limit";

  // The same 300 ms delay fits into 5 s, so the failure above came from the 100 ms limit and not
  // from the path.
  auto in_time = http_send({.method = "GET", .url = fake.url() + "/slow", .timeout = 5s});
  ASSERT_TRUE(in_time.ok()) << in_time.error();
  EXPECT_EQ(in_time->body, "late");

  // Without a time-out no default limit steps in.
  auto unlimited = http_send({.method = "GET", .url = fake.url() + "/slow"});
  ASSERT_TRUE(unlimited.ok()) << unlimited.error();
}

TEST(HttpClient, ACancelledRequestEndsWithoutWaitingForItsTimeOut) {
  FakeBackend fake;
  fake.on("GET", "/hang", FakeResponse::hang());
  fake.on("GET", "/page", FakeResponse::text(200, "<html></html>", "text/html; charset=utf-8"));
  // Written by the stopper thread while the client's callback reads it, hence atomic.
  std::atomic<bool> cancel{false};
  HttpClient client({.timeout = std::chrono::minutes(10), .cancelled = [&] { return cancel.load(); }});
  // Not cancelled: answers as any client, its content type with it.
  auto page = client.send({.method = "GET", .url = fake.url() + "/page"});
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->content_type, "text/html; charset=utf-8");

  std::thread stopper([&] {
    // The page request was the first, so the second is /hang. Waiting for it makes sure the flag
    // is raised on a transfer under way and not before it has started.
    if (fake.wait_for_requests(2, 5s)) cancel = true;
  });
  auto hung = client.send({.method = "GET", .url = fake.url() + "/hang"});
  // Joined before the assertions: a failing ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the process.
  stopper.join();
  ASSERT_FALSE(hung.ok());
  EXPECT_FALSE(hung.error().empty());
}

TEST(HttpSend, ARequestThatRunsOutOfTimeIsToldFromOneThatWasRefused) {
  SilentListener silent;
  // The deadline is a fixed point in time, unlike the time-out, which is a length. One that lies
  // in the past must still be reported as running out of time.
  HttpClient past({.deadline = std::chrono::steady_clock::now() - 1ms});
  // The requests run while this array is being filled; the loop below only judges their results.
  // The two that must not count as time-outs carry a 2 s limit and still have to fail for their
  // own reason: nobody listening on the port, and an address whose bracket is never closed.
  struct Case {
    const char* name;
    Result<HttpResponse> sent;
    bool time_out;
  } cases[] = {
      {"taken and never answered", http_send({.method = "GET", .url = silent.url() + "/x", .timeout = 200ms}), true},
      {"a deadline already passed", past.send({.method = "GET", .url = silent.url() + "/x"}), true},
      {"refused", http_send({.method = "GET", .url = "http://127.0.0.1:1/x", .timeout = 2s}), false},
      {"no such address", http_send({.method = "GET", .url = "http://[::1/x", .timeout = 2s}), false},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.sent.ok()) << c.name;
    EXPECT_EQ(is_time_out(c.sent.error()), c.time_out) << c.name << ": " << c.sent.error();
  }
}

TEST(StopRequests, BreaksOffEveryTransferUnderWayAndRefusesTheNextOnes) {
  SilentListener silent;
  FakeBackend fake;
  fake.on("GET", "/ok", FakeResponse::text(200, "ok"));
  // Neither has a limit or a cancel of its own: only the stop ends them.
  auto bare = std::async(std::launch::async, [&] { return http_send({.method = "GET", .url = silent.url() + "/a"}); });
  HttpClient client;
  auto kept = std::async(std::launch::async, [&] { return client.send({.method = "GET", .url = silent.url() + "/b"}); });
  // Both transfers must have reached the listener before the stop. Otherwise it could come before
  // they began, and the test would see only the refusal of new requests.
  ASSERT_TRUE(silent.wait_for_requests(2, 5s));

  stop_requests();
  for (auto* f : {&bare, &kept}) {
    // Asked before get(), which would block for as long as a transfer that ignored the stop.
    ASSERT_EQ(f->wait_for(5s), std::future_status::ready) << "a transfer went on after the stop";
    auto sent = f->get();
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), kRequestsStoppedText);
  }
  auto later = http_send({.method = "GET", .url = fake.url() + "/ok"});
  // Lifted before the result is checked: the stop reaches requests from anywhere in the process,
  // and a failing ASSERT returns at once, leaving it in force for the tests that follow.
  resume_requests();
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error(), kRequestsStoppedText);
  // The refused request was never sent: the server recorded nothing, although it had an answer
  // ready for /ok.
  EXPECT_TRUE(fake.requests().empty());

  auto again = http_send({.method = "GET", .url = fake.url() + "/ok"});
  ASSERT_TRUE(again.ok()) << again.error();
}

// Once the status has arrived the server has answered: a body that breaks off afterwards is
// an unreadable body of that answer, not a failed request.
TEST(HttpSend, BodyThatBreaksOffKeepsTheStatus) {
  FakeBackend fake;
  struct Case {
    const char* path;
    int status;
    std::string body;
  } cases[] = {
      {"/ok", 200, R"({"token":"t","refresh_token":"r"})"},
      {"/failed", 500, "belső hiba"},
      {"/empty", 201, ""},
  };
  // The part that did arrive is dropped, and body_error tells this empty body from one the server
  // meant to be empty. The /empty case has no bytes to lose and must be marked as broken off all
  // the same.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    fake.on("GET", c.path, FakeResponse::text(c.status, c.body, "application/json").cut());
    auto r = http_send({.method = "GET", .url = fake.url() + c.path, .timeout = 5s});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->body, "") << "half a body is no body";
    ASSERT_TRUE(r->body_error);
    EXPECT_FALSE(r->body_error->empty());
    // parse_json_body looks at body_error as well: the usual text with status and content type
    // gets the reason added after a colon, so a broken transfer reads differently from bad JSON.
    auto parsed = parse_json_body(*r);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), "A háttérszerver válasza nem olvasható (" + status_display(c.status) +
                                  ", application/json): a válasz félbeszakadt");
  }
  // A whole answer has no body error.
  fake.on("GET", "/whole", FakeResponse::text(200, "{}"));
  auto whole = http_send({.method = "GET", .url = fake.url() + "/whole", .timeout = 5s});
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_FALSE(whole->body_error);
  EXPECT_TRUE(parse_json_body(*whole).ok());
}

TEST(ParseJsonBody, WholeBodyOrNothing) {
  using namespace std::string_literals;
  // Anything after the first complete value makes the whole body unreadable, even when that value
  // could be used. In the case with the zero byte the s suffix matters: it keeps the full length,
  // where a plain literal would end at the zero and leave valid JSON.
  struct Case {
    std::string body;
    bool readable;
  } cases[] = {
      {R"({"token":"t"})", true},
      {" [1, 2]\n", true},
      {R"({"token":"t"} x)", false},
      {"{\"token\":\"t\"}\0{\"token\":\"u\"}"s, false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json_body(HttpResponse{.status = 200, .body = c.body, .content_type = "application/json", .body_error = std::nullopt});
    EXPECT_EQ(parsed.ok(), c.readable) << c.body;
    if (!parsed.ok()) {
      EXPECT_EQ(parsed.error(), "A háttérszerver válasza nem olvasható (200 OK, application/json)");
    }
  }
}

TEST(HttpSend, TransportFailuresCarryTheClientsText) {
  std::string closed;
  {
    // The server lives only in this block, so the address kept from it afterwards points to a port
    // that has been given up.
    FakeBackend gone;
    closed = gone.url();
  }
  // One URL for each way to fail before any answer: nobody listening, a scheme other than HTTP
  // (libcurl itself can read file URLs), no host, and no URL at all.
  const std::string urls[] = {closed + "/x", "file:///etc/hostname", "http://", "not a url"};
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    auto r = http_send({.method = "GET", .url = url, .timeout = 2s});
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
    EXPECT_NE(r.error().back(), '\n');
  }
}

TEST(StatusDisplay, CodeAndStandardPhrase) {
  EXPECT_EQ(status_display(401), "401 Unauthorized");
  EXPECT_EQ(status_display(404), "404 Not Found");
  EXPECT_EQ(status_display(500), "500 Internal Server Error");
  // A code without a standard phrase gets the placeholder and borrows nothing from its class: 299
  // is not shown as OK.
  EXPECT_EQ(status_display(599), "599 <unknown status code>");
  EXPECT_EQ(status_display(299), "299 <unknown status code>");
}

}  // namespace
}  // namespace pos::backend
