/*
 * Sends HTTP requests through libcurl and hands back either a response or an error text. One-off
 * requests get a handle of their own, while HttpClient keeps one handle behind a mutex so that its
 * connection can be reused; both end in perform, which sets up the handle, runs the transfer and
 * sorts out the outcome. A refusal by the server is still a response, so callers check the status
 * themselves; an error means that no status arrived. A process-wide stop flag is read before each
 * transfer and during it. Transport error texts and the bodies of refusals are masked before they
 * leave perform.
 */
#include "backend/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "backend/secrets.hpp"
#include "backend/text.hpp"
#include "base/ascii.hpp"
#include "json/json_out.hpp"

namespace pos::backend {

namespace {

void global_init_once() {
  // curl_global_init is not thread-safe itself; the first request of any worker runs it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl calls this once for each piece of the body that arrives. Returning less than size * count
// would make curl break off the transfer with a write error.
size_t append_body(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Shared by all threads: perform reads it before connecting, check_cancelled while a transfer
// runs, and no_answer_in_time afterwards to tell a stop from other failures.
std::atomic<bool> g_stopped{false};
std::atomic<std::chrono::milliseconds::rep> g_read_timeout_ms{std::chrono::milliseconds(kReadTimeout).count()};

// perform puts this in front of every time-out text and is_time_out looks for it, so the wording
// is a contract between the two and not just a message.
constexpr std::string_view kTimedOut = "Operation timed out";

// Every transfer is asked, so that a stopping process breaks off what waits on a backend that
// does not answer, whoever sent it.
int check_cancelled(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // Any value but 0 makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK.
  if (g_stopped.load()) return 1;
  // The pointer is the client's `cancelled` option, set in set_connection. An empty std::function
  // is tested for first, since calling it would throw through curl's C code.
  const auto* own = static_cast<const std::function<bool()>*>(cancelled);
  return *own && (*own)() ? 1 : 0;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// A refusal's body ends up in error texts, the log and the pages: a backend (or a proxy in
// front of it) that echoes the request's bearer token must not carry it there. Answers in
// 2xx are data and stay as sent.
void mask_bearer(const HttpRequest& request, HttpResponse& response) {
  if (response.status >= 200 && response.status <= 299) return;
  constexpr std::string_view kScheme = "Bearer ";
  for (const auto& [name, value] : request.headers) {
    // A value no longer than the scheme holds no token, so there would be nothing to look for in
    // the body.
    if (!ascii_iequals(name, "Authorization") || value.size() <= kScheme.size()) continue;
    if (!ascii_iequals(std::string_view(value).substr(0, kScheme.size()), kScheme)) continue;
    // Only the token is redacted, not the scheme: for "Bearer abc" the body is searched for "abc",
    // which also catches an echo without the word in front.
    response.body = redact(std::move(response.body), std::string_view(value).substr(kScheme.size()));
  }
}

// Where the request goes, over what, and for how long.
void set_connection(CURL* c, const HttpRequest& request, const HttpClientOptions& client,
                    std::optional<std::chrono::milliseconds> timeout) {
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // Worker threads: no signals for DNS time-outs.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(c, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
#ifdef _WIN32
  curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
  // Without a time-out curl sets no limit on the whole transfer, and check_cancelled is then what
  // can end one that stalls.
  if (timeout) {
    // 0 would mean "no limit" to curl.
    long ms = std::max<long>(1, static_cast<long>(timeout->count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, ms);
  }
  // An idle connection older than this is not reused; the next request opens a new one.
  if (client.idle_timeout) curl_easy_setopt(c, CURLOPT_MAXAGE_CONN, static_cast<long>(client.idle_timeout->count()));
  if (client.keepalive) {
    long secs = std::max<long>(1, static_cast<long>(client.keepalive->count()));
    curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(c, CURLOPT_TCP_KEEPIDLE, secs);
    curl_easy_setopt(c, CURLOPT_TCP_KEEPINTVL, secs);
  }

  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, check_cancelled);
  // curl keeps the bare pointer, so the options must outlive curl_easy_perform. The temporary in
  // http_send does, as it lives until its call to perform has returned.
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &client.cancelled);
  // curl leaves the progress callback uncalled unless this is 0, and neither stop_requests nor
  // `cancelled` could then end a running transfer.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
}

// The method, and the body for those that send one.
void set_method(CURL* c, const HttpRequest& request) {
  const std::string& m = request.method;
  // POST, PUT and PATCH send a body even when none is given: an empty one, with length 0.
  bool sends_body = request.body.has_value() || m == "POST" || m == "PUT" || m == "PATCH";
  if (m == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (m == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else {
    // This replaces only the method word. POST needs no such override, because setting POSTFIELDS
    // below already selects it.
    if (m != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, m.c_str());
  }
  // A body given with GET or HEAD is dropped, since POSTFIELDS would turn the request into a POST.
  if (sends_body && m != "GET" && m != "HEAD") {
    static const char kEmpty[] = "";
    const std::string* b = request.body ? &*request.body : nullptr;
    // The explicit size lets a body with NUL bytes go out whole. curl does not copy the data, so
    // request.body must stay unchanged until the transfer ends. kEmpty stands in for a missing
    // body because a null pointer would make curl ask its read callback for one.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(b ? b->size() : 0));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, b ? b->data() : kEmpty);
  }
}

// A name with a colon and nothing after it tells curl to leave out the header it would add by
// itself. curl_slist_append copies the string, so the temporaries may go at once.
std::unique_ptr<curl_slist, SlistDeleter> header_list(const HttpRequest& request) {
  curl_slist* raw_headers = nullptr;
  bool has_expect = false, has_content_type = false;
  for (const auto& [name, value] : request.headers) {
    if (ascii_iequals(name, "Expect")) has_expect = true;
    if (ascii_iequals(name, "Content-Type")) has_content_type = true;
    raw_headers = curl_slist_append(raw_headers, (name + ": " + value).c_str());
  }
  // A "100-continue" round trip only delays small JSON bodies.
  if (!has_expect) raw_headers = curl_slist_append(raw_headers, "Expect:");
  // libcurl labels every POSTFIELDS body as a form, an empty one included; only the caller
  // names a content type.
  if (!has_content_type) raw_headers = curl_slist_append(raw_headers, "Content-Type:");
  return std::unique_ptr<curl_slist, SlistDeleter>(raw_headers);
}

Result<HttpResponse> perform(CURL* c, const HttpRequest& request, const HttpClientOptions& client) {
  char errbuf[CURL_ERROR_SIZE];
  // Stays empty when curl has no detail to give, which is how the error path below knows to use
  // the general text for the code.
  errbuf[0] = '\0';
  HttpResponse response;

  if (g_stopped.load()) return err(kRequestsStoppedText);
  auto timeout = request.timeout ? request.timeout : client.timeout;
  // The request's own time-out goes before the client's, and the deadline can only shorten it: 30
  // s with 12 s left becomes 12 s. With no time left nothing is sent, and the text begins like any
  // other time-out.
  if (client.deadline) {
    const auto left = time_left(*client.deadline);
    if (left.count() <= 0) return err(std::string(kTimedOut) + ": the time for these requests has run out");
    if (!timeout || *timeout > left) timeout = left;
  }
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  set_connection(c, request, client, timeout);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &response.body);
  set_method(c, request);
  // curl does not copy the list, so it is held here until the transfer is over.
  const auto headers = header_list(request);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  CURLcode rc = curl_easy_perform(c);
  // Stays 0 when no status line came, which separates "no answer" from "an answer that broke off"
  // below.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  char* content_type = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type) {
    response.content_type = content_type;
  }
  if (rc != CURLE_OK) {
    std::string text = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The callback also aborts for the client's own `cancelled`; that case keeps curl's text, and
    // only a process-wide stop gets this one.
    if (rc == CURLE_ABORTED_BY_CALLBACK && g_stopped.load()) text = kRequestsStoppedText;
    // One beginning for every time-out (curl words a slow connect differently), so that
    // callers can tell it from a refusal.
    if (rc == CURLE_OPERATION_TIMEDOUT && !text.starts_with(kTimedOut)) text = std::string(kTimedOut) + ": " + text;
    // The server did answer: its status stands, and the body that broke off counts as none.
    if (response.status > 0) {
      // If the connection drops halfway through a 200, the caller gets status 200, an empty body
      // and body_error. A check of the status alone does not notice this; parse_json_body does.
      response.body.clear();
      response.body_error = mask_secrets(std::move(text));
      return response;
    }
    return err(mask_secrets(std::move(text)));
  }
  // First the token this request carried, whether or not it was noted as a secret, then the noted
  // ones.
  mask_bearer(request, response);
  if (!is_success(response)) response.body = mask_secrets(std::move(response.body));
  return response;
}

}  // namespace

std::chrono::milliseconds read_timeout() { return std::chrono::milliseconds(g_read_timeout_ms.load()); }
// A transfer already under way keeps the limit it started with.
void set_read_timeout(std::chrono::milliseconds timeout) { g_read_timeout_ms.store(timeout.count()); }

bool is_time_out(std::string_view transport_error) { return transport_error.starts_with(kTimedOut); }

// Looks in both places a broken transfer can leave its text: the error when no status came,
// body_error when one did. A time-out or a stop yields that text; a refused connection or a
// complete answer of any status yields nothing.
std::optional<std::string> no_answer_in_time(const Result<HttpResponse>& sent) {
  std::optional<std::string> broke_off = !sent ? std::optional<std::string>(sent.error()) : sent->body_error;
  if (broke_off && (is_time_out(*broke_off) || g_stopped.load())) return broke_off;
  return std::nullopt;
}

void stop_requests() { g_stopped.store(true); }
void resume_requests() { g_stopped.store(false); }

Result<HttpResponse> http_send(const HttpRequest& request) {
  global_init_once();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return err("failed to initialise the HTTP client");
  return perform(curl.get(), request, HttpClientOptions{});
}

// A curl handle must not be used by two threads at once, so `mu` guards it. The options are set in
// the constructor and only read afterwards, which is why deadline() takes no lock.
struct HttpClient::Impl {
  HttpClientOptions options;
  std::mutex mu;
  std::unique_ptr<CURL, CurlDeleter> curl;
};

HttpClient::HttpClient(HttpClientOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
}

HttpClient::~HttpClient() = default;

// The lock is held for the whole transfer, so requests on one client run one after another.
// Waiting for it uses up the client's deadline, which perform checks only once the lock is held,
// but not the request's own time-out.
Result<HttpResponse> HttpClient::send(const HttpRequest& request) {
  global_init_once();
  std::lock_guard lock(impl_->mu);
  if (!impl_->curl) {
    impl_->curl.reset(curl_easy_init());
    if (!impl_->curl) return err("failed to initialise the HTTP client");
  } else {
    // Options go back to their defaults; the open connection stays for reuse.
    curl_easy_reset(impl_->curl.get());
  }
  return perform(impl_->curl.get(), request, impl_->options);
}

std::optional<std::chrono::steady_clock::time_point> HttpClient::deadline() const { return impl_->options.deadline; }

// A null body adds neither content nor a content type, though a POST still goes out with an empty
// body. Any status comes back as a result, so callers test it with is_success before they read the
// answer.
Result<HttpResponse> http_json(std::string_view method, std::string url,
                               std::optional<std::string_view> bearer, const nlohmann::json* body,
                               std::optional<std::chrono::milliseconds> timeout) {
  HttpRequest req;
  req.method = std::string(method);
  req.url = std::move(url);
  req.timeout = timeout;
  if (bearer) req.headers.emplace_back("Authorization", "Bearer " + std::string(*bearer));
  if (body) {
    // The core's own writer: compact, keys in byte order, numbers as every record writes them.
    req.body = json::to_text(*body);
    req.headers.emplace_back("Content-Type", "application/json");
  }
  return http_send(req);
}

// Names the status and content type but quotes nothing from the body. A proxy's HTML page, for
// example, shows up as "502 Bad Gateway, text/html".
std::string unreadable_answer(const HttpResponse& response) {
  std::string text = "A háttérszerver válasza nem olvasható (" + status_display(response.status) + ", " +
                     (response.content_type.empty() ? std::string("tartalomtípus nélkül") : response.content_type) +
                     ")";
  if (response.body_error) text += ": a válasz félbeszakadt";
  return text;
}

Result<nlohmann::json> parse_json_body(const HttpResponse& response) {
  if (response.body_error) return err(unreadable_answer(response));
  // The parser stops at a NUL byte and would take what precedes it for the whole answer.
  if (response.body.find('\0') != std::string::npos) return err(unreadable_answer(response));
  // With exceptions turned off, bad JSON comes back as a discarded value. An empty body counts as
  // bad too, so a 204 must not be passed here when it is a valid answer.
  auto parsed = nlohmann::json::parse(response.body, nullptr, false);
  if (parsed.is_discarded()) return err(unreadable_answer(response));
  return parsed;
}

}  // namespace pos::backend

namespace pos::backend {

std::string status_display(long status) {
  // The IANA registry's phrases.
  static const std::pair<long, const char*> kPhrases[] = {
      {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non-Authoritative Information"},
      {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"},
      {208, "Already Reported"}, {226, "IM Used"},
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
      {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
      {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
      {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Content Too Large"},
      {414, "URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"}, {421, "Misdirected Request"}, {422, "Unprocessable Content"},
      {423, "Locked"}, {424, "Failed Dependency"}, {425, "Too Early"}, {426, "Upgrade Required"},
      {428, "Precondition Required"}, {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
      {510, "Not Extended"}, {511, "Network Authentication Required"},
  };
  for (const auto& [code, phrase] : kPhrases) {
    if (code == status) return std::to_string(status) + " " + phrase;
  }
  // A code outside the table keeps its number: 599 gives "599 <unknown status code>".
  return std::to_string(status) + " <unknown status code>";
}

}  // namespace pos::backend
