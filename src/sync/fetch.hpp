#pragma once
// One JSON document from the backend by GET, tried again when an attempt fails.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backend/http.hpp"
#include "base/result.hpp"

namespace pos::sync {

// Pause after failed attempt k (counting from 1): k times this.
inline constexpr std::chrono::milliseconds kRetryPauseStep{600};

// The first value that arrives whole and parses (any JSON value), or the failure text of the
// last attempt: "Network error: …", "HTTP 404 Not Found: <body>", "Body stream read error: …"
// or backend::unreadable_answer. Never logs. Zero attempts answer the empty text.
Result<nlohmann::json> fetch_json_with_retry(backend::HttpClient& client, const std::string& url,
                                             const std::optional<std::string>& bearer_token, unsigned attempts);

// A failure text of fetch_json_with_retry that says no answer arrived (or broke off), as
// against an answer that was refused or unreadable.
bool is_transport_failure(std::string_view failure);

// How the pauses between attempts are waited. Tests record them instead; nullptr restores
// the real wait.
using RetryPause = void (*)(std::chrono::milliseconds);
void set_retry_pause(RetryPause pause);

}  // namespace pos::sync
