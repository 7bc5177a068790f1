#include "sync/fetch.hpp"

#include <atomic>
#include <thread>

#include "backend/secrets.hpp"
#include "backend/text.hpp"

namespace pos::sync {

namespace {

std::atomic<RetryPause> g_pause{nullptr};

void pause_for(std::chrono::milliseconds d) {
  if (RetryPause p = g_pause.load()) p(d);
  else std::this_thread::sleep_for(d);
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
  const std::string& body = sent->body;
  auto decode_error = [&](const std::string& why) {
    // The parser's text quotes the body where it stopped.
    return err("JSON decode error (len " + std::to_string(body.size()) + "): " + backend::mask_secrets(why));
  };
  // The parser would stop at a NUL byte and take what precedes it for the whole document.
  if (auto nul = body.find('\0'); nul != std::string::npos) {
    return decode_error("NUL byte at offset " + std::to_string(nul));
  }
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return decode_error(e.what());
  }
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
    if (k < attempts) pause_for(kRetryPauseStep * k);
  }
  return err(std::move(last));
}

}  // namespace pos::sync
