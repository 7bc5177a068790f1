#pragma once
// The core's HTTPS client: one blocking request per call, run from a worker thread.
// TLS against the system's root store, proxies from the standard environment variables,
// redirects answered as they come (a 3xx is a status like any other). A content type is sent
// only when the caller names one; a request without a body sends none.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace pos::backend {

struct HttpRequest {
  std::string method{};  // "GET", "POST", "PUT", "PATCH", "DELETE", ...
  std::string url{};
  std::vector<std::pair<std::string, std::string>> headers{};
  std::optional<std::string> body{};
  // Total time for the whole exchange; none waits as long as the transport allows.
  std::optional<std::chrono::milliseconds> timeout{};
};

struct HttpResponse {
  long status = 0;
  std::string body;
  // The Content-Type header as sent; empty when there was none.
  std::string content_type;
  // Set when the status arrived but the body broke off (closed, reset, timed out); the body
  // is then empty.
  std::optional<std::string> body_error;
};

// Any answer of the server, whatever its status; the error is the transport's own text
// (the request could not be sent, or no status arrived in time). The body of an answer
// outside 2xx has the request's bearer token and every token noted for masking
// (secrets.hpp) masked wherever it echoes them; so have the transport's texts.
Result<HttpResponse> http_send(const HttpRequest& request);

struct HttpClientOptions {
  // Total time of each request that sets none of its own.
  std::optional<std::chrono::milliseconds> timeout{};
  // A pooled connection idle longer than this is not reused.
  std::optional<std::chrono::seconds> idle_timeout{};
  // TCP keep-alive probes on idle connections at this interval.
  std::optional<std::chrono::seconds> keepalive{};
  // Asked about once a second while a request runs; true ends it at once (the request fails
  // with the transport's text). A stopping process (stop_requests) ends it without being asked.
  std::function<bool()> cancelled{};
  // No request runs past it: each one's time-out is cut to what is left, and one sent after
  // it fails at once with the transport's kind of text.
  std::optional<std::chrono::steady_clock::time_point> deadline{};
};

// What is left of a deadline, in whole milliseconds rounded up (0 or less once it has passed).
inline std::chrono::milliseconds time_left(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
}

// A client for a series of requests to one backend: its connection is kept and reused
// between requests. One request at a time; callers on several threads take turns.
class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // As http_send; the request's own time-out, when set, wins over the client's.
  Result<HttpResponse> send(const HttpRequest& request);
  std::optional<std::chrono::steady_clock::time_point> deadline() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};


// JSON request: `body`, when given, is sent compactly with "Content-Type: application/json",
// its keys in byte order and its numbers in the form of the records (json::write);
// `bearer`, when given, becomes "Authorization: Bearer <token>".
Result<HttpResponse> http_json(std::string_view method, std::string url,
                               std::optional<std::string_view> bearer,
                               const nlohmann::json* body,
                               std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// What callers report when an answer's body cannot be read as they need it (not JSON, a
// portal's page, broken off): in Hungarian, with the status and the content type, never the
// body's words.
std::string unreadable_answer(const HttpResponse& response);

// The answer's body as JSON, or unreadable_answer (a body that broke off included).
Result<nlohmann::json> parse_json_body(const HttpResponse& response);

// The limit of a read the pages wait on (an order by its key, the loyalty settings): the
// cashier is told the backend did not answer rather than left waiting.
inline constexpr std::chrono::seconds kReadTimeout{15};
// kReadTimeout, unless a test shortened it.
std::chrono::milliseconds read_timeout();
void set_read_timeout(std::chrono::milliseconds timeout);

// Whether a transport error (the error of http_send, HttpClient::send) says the request ran
// out of its time.
bool is_time_out(std::string_view transport_error);

// For a process that is stopping: every request under way is broken off within about a
// second, and every later one fails at once, each with kRequestsStoppedText. What the
// requests were for (an outbox item, say) is left as it was.
void stop_requests();
// Tests that stop requests in one process go on with them afterwards.
void resume_requests();
inline constexpr const char* kRequestsStoppedText = "A program leáll: a háttérszerver felé küldött kérés megszakadt.";

// The transport's text when the answer (or the rest of its body) did not come in time, or the
// process is stopping; none for an answer, a refusal or an address that cannot be reached.
// Unlike a refusal, such a request tells nothing about what the backend holds.
std::optional<std::string> no_answer_in_time(const Result<HttpResponse>& sent);

inline bool is_success(const HttpResponse& r) { return r.status >= 200 && r.status <= 299; }

// The status as people read it: the code, a blank and its standard reason phrase
// ("401 Unauthorized"); a code without one gets "<unknown status code>".
std::string status_display(long status);

}  // namespace pos::backend
