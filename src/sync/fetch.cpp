#include "sync/fetch.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

#include "backend/text.hpp"

namespace pos::sync {

namespace {

std::atomic<RetryPause> g_pause{nullptr};

void pause_for(std::chrono::milliseconds d) {
  if (RetryPause p = g_pause.load()) p(d);
  else std::this_thread::sleep_for(d);
}

// A pause ends with the client's deadline: the attempt after it then fails at once, as one
// that ran out of time.
std::chrono::milliseconds pause_within(const backend::HttpClient& client, std::chrono::milliseconds pause) {
  const auto deadline = client.deadline();
  if (!deadline) return pause;
  const auto left = backend::time_left(*deadline);
  return std::clamp(left, std::chrono::milliseconds(0), pause);
}

constexpr std::string_view kNetworkError = "Network error: ";
constexpr std::string_view kBodyError = "Body stream read error: ";

Result<nlohmann::json> attempt(backend::HttpClient& client, const std::string& url,
                               const std::optional<std::string>& bearer) {
  backend::HttpRequest req;
  req.method = "GET";
  req.url = url;
  if (bearer) req.headers.emplace_back("Authorization", "Bearer " + *bearer);
  auto sent = client.send(req);
  if (!sent) return err(std::string(kNetworkError) + sent.error());
  if (!backend::is_success(*sent)) {
    // The client has masked a token the refusal echoed.
    return err("HTTP " + backend::status_display(sent->status) + ": " + backend::utf8_lossy(sent->body));
  }
  if (sent->body_error) return err(std::string(kBodyError) + *sent->body_error);
  // A portal's page or a broken document: said as every command says it, never the parser's
  // words (which quote the body where it stopped).
  auto parsed = backend::parse_json_body(*sent);
  if (!parsed) return err(parsed.error());
  return parsed;
}

}  // namespace

bool is_transport_failure(std::string_view failure) {
  return failure.starts_with(kNetworkError) || failure.starts_with(kBodyError);
}

void set_retry_pause(RetryPause pause) { g_pause.store(pause); }

Result<nlohmann::json> fetch_json_with_retry(backend::HttpClient& client, const std::string& url,
                                             const std::optional<std::string>& bearer_token, unsigned attempts) {
  std::string last;
  for (unsigned k = 1; k <= attempts; ++k) {
    auto got = attempt(client, url, bearer_token);
    if (got) return got;
    last = got.error();
    if (k < attempts) pause_for(pause_within(client, kRetryPauseStep * k));
  }
  return err(std::move(last));
}

}  // namespace pos::sync
