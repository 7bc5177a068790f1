#pragma once
// Which backend to call and with which bearer token.
//
// backend_base_url and the two store functions run under the caller's hold of the DbState
// lock. The refresh and the two providers block on the network; the providers take the lock
// themselves and never hold it across a request, so callers must not hold it either.
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "db/state.hpp"

namespace pos::backend {

// Failures of get_device_token, shown to the cashier unchanged.
inline constexpr const char* kNoDeviceSession = "A kasszának nincs eszköz-munkamenete";
inline constexpr const char* kDeviceSessionExpired = "A kassza eszköz-munkamenete lejárt";

// A stored token counts as valid for this long, whatever the backend thinks.
inline constexpr int64_t kTokenValiditySeconds = 82'800;
// A token is used only while more than this is left of it.
inline constexpr int64_t kTokenMarginSeconds = 60;
// Longest a token refresh may take, connecting and answering together.
inline constexpr std::chrono::seconds kRefreshTimeout{30};

struct TokenPair {
  std::string base_url;
  std::string token;
};

struct RefreshedToken {
  std::string token;
  std::optional<std::string> refresh_token;
};

// pos_api_url, else api_url (each trimmed; blank, loopback dev and retired addresses skipped),
// else the built-in default. Slashes are left as stored. Every backend call finds its address
// here, so this also notes the stored tokens for the HTTP client's masking (secrets.hpp).
std::string backend_base_url(sqlite3* db);

// Both URL settings take the base in use, so the next call reaches the same backend.
// A refresh token that is not given leaves the stored one in place. The tokens are noted
// for masking.
Result<void> store_device_tokens(sqlite3* db, std::string_view base_url, std::string_view token,
                                 std::optional<std::string_view> refresh_token);
Result<void> store_backend_tokens(sqlite3* db, std::string_view token,
                                  std::optional<std::string_view> refresh_token);

// POST <base_url>/api/auth/refresh without any Authorization header.
Result<RefreshedToken> refresh_auth_token(std::string_view base_url, std::string_view refresh_token,
                                          std::chrono::milliseconds timeout = kRefreshTimeout);

// A caller's own end for the refreshes below: each one's time-out is cut to what is left.
using TokenDeadline = std::optional<std::chrono::steady_clock::time_point>;

// The till's own token, refreshed when due.
Result<TokenPair> get_device_token(DbState& state, TokenDeadline deadline = std::nullopt);
// The signed-in cashier's token, refreshed when due; else whatever get_device_token answers.
Result<TokenPair> get_backend_token(DbState& state, TokenDeadline deadline = std::nullopt);

// Unix seconds as the token code sees them. Tests pin the clock; nullptr restores the system's.
using UnixClock = int64_t (*)();
void set_token_clock(UnixClock clock);

}  // namespace pos::backend
