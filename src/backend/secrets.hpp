#pragma once
// The tokens the till holds for its backend, known to the HTTP client so that no answer's
// words carry one into an error text or a log line, whichever request the answer came to
// (a refusal may quote the device's refresh token to a cashier's request, or a token to a
// request that sent none).
#include <string>
#include <string_view>

namespace pos::backend {

// Remembers a token for masking; blank ones and those shorter than 8 bytes are ignored. The most recent few dozen are kept.
void note_secret(std::string_view secret);

// The text with every remembered token masked, the longest first.
std::string mask_secrets(std::string text);

}  // namespace pos::backend
