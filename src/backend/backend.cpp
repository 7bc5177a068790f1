#include "backend/backend.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>

#include <nlohmann/json.hpp>

#include "backend/backend_urls.hpp"
#include "db/helpers.hpp"
#include "backend/http.hpp"
#include "backend/secrets.hpp"
#include "backend/text.hpp"
#include "json/json_read.hpp"

namespace pos::backend {

using db::read_setting;
using db::unix_now;
using db::write_setting;

namespace {

std::atomic<UnixClock> g_clock{nullptr};

// The settings that hold a token or a refresh token for the backend.
constexpr const char* kTokenKeys[] = {"pos_token", "pos_refresh_token", "backend_token", "backend_refresh_token"};

int64_t now_seconds() {
  UnixClock c = g_clock.load();
  return c ? c() : unix_now();
}

std::optional<std::string> usable_url(sqlite3* db, std::string_view key) {
  auto v = read_setting(db, key);
  if (!v) return std::nullopt;
  // A pasted address may carry a no-break space as well as blanks and line ends.
  std::string_view t = trim_unicode_space(*v);
  if (t.empty() || t == kLoopbackDevUrl || t == kRetiredBackendUrl) return std::nullopt;
  return std::string(t);
}

// Optional sign, then digits only; anything else (blanks included) is 0, i.e. due.
int64_t parse_expiry(const std::optional<std::string>& text) {
  if (!text) return 0;
  std::string_view s = *text;
  // from_chars takes a "-" but not a "+".
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') return 0;
  }
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return 0;
  return v;
}

// A blank token is none: "Bearer " with nothing after it would be sent in place of a usable one.
bool is_fresh(const std::optional<std::string>& token, const std::optional<std::string>& expires) {
  return token && !trim_unicode_space(*token).empty() && parse_expiry(expires) > now_seconds() + kTokenMarginSeconds;
}

std::string expiry_text() { return std::to_string(now_seconds() + kTokenValiditySeconds); }

struct Credential {
  std::string base_url;
  std::optional<std::string> token, refresh_token, expires;
};

// The three settings of one sign-in: the till's own (device) or the cashier's (backend).
struct TokenKeys {
  const char* token;
  const char* refresh;
  const char* expires;
};
constexpr TokenKeys kDeviceKeys{"pos_token", "pos_refresh_token", "pos_token_expires"};
constexpr TokenKeys kCashierKeys{"backend_token", "backend_refresh_token", "backend_token_expires"};

Credential read_credential(DbState& state, const TokenKeys& keys) {
  auto guard = state.lock();
  sqlite3* db = guard.conn();
  return Credential{backend_base_url(db), read_setting(db, keys.token), read_setting(db, keys.refresh),
                    read_setting(db, keys.expires)};
}

Result<void> store_tokens(sqlite3* db, const TokenKeys& keys, std::string_view token,
                          std::optional<std::string_view> refresh_token) {
  note_secret(token);
  if (refresh_token) note_secret(*refresh_token);
  POS_TRY(write_setting(db, keys.token, token));
  POS_TRY(write_setting(db, keys.expires, expiry_text()));
  if (refresh_token) POS_TRY(write_setting(db, keys.refresh, *refresh_token));
  return {};
}

std::optional<std::string_view> refresh_of(const RefreshedToken& r) {
  if (r.refresh_token) return *r.refresh_token;
  return std::nullopt;
}

Result<RefreshedToken> refresh_within(std::string_view base_url, std::string_view refresh_token,
                                      TokenDeadline deadline) {
  auto timeout = std::chrono::milliseconds(kRefreshTimeout);
  if (deadline) {
    const auto left = time_left(*deadline);
    if (left.count() <= 0) return err("Token frissítési hiba: nincs több idő a frissítésre");
    timeout = std::min(timeout, left);
  }
  return refresh_auth_token(base_url, refresh_token, timeout);
}

// Every call finds its backend through backend_base_url, so the tokens stored now (however
// they got there) are known to the client before any answer arrives.
void note_stored_tokens(sqlite3* db) {
  for (const char* key : kTokenKeys) {
    if (auto v = read_setting(db, key)) note_secret(*v);
  }
}

}  // namespace

void set_token_clock(UnixClock clock) { g_clock.store(clock); }

std::string backend_base_url(sqlite3* db) {
  note_stored_tokens(db);
  if (auto u = usable_url(db, "pos_api_url")) return *u;
  if (auto u = usable_url(db, "api_url")) return *u;
  return kDefaultBackendUrl;
}

Result<void> store_device_tokens(sqlite3* db, std::string_view base_url, std::string_view token,
                                 std::optional<std::string_view> refresh_token) {
  POS_TRY(write_setting(db, "pos_api_url", base_url));
  POS_TRY(write_setting(db, "api_url", base_url));
  return store_tokens(db, kDeviceKeys, token, refresh_token);
}

Result<void> store_backend_tokens(sqlite3* db, std::string_view token,
                                  std::optional<std::string_view> refresh_token) {
  return store_tokens(db, kCashierKeys, token, refresh_token);
}

Result<RefreshedToken> refresh_auth_token(std::string_view base_url, std::string_view refresh_token,
                                          std::chrono::milliseconds timeout) {
  nlohmann::json body = {{"refresh_token", std::string(refresh_token)}};
  // Bounded: a stalled refresh would otherwise hold its caller, the background push among
  // them, for as long as the connection stays open.
  auto sent = http_json("POST", std::string(base_url) + "/api/auth/refresh", std::nullopt, &body, timeout);
  if (!sent) return err("Token frissítési hiba: " + sent.error());
  if (!is_success(*sent)) return err("A bejelentkezés lejárt");
  POS_TRY_ASSIGN(nlohmann::json answer, parse_json_body(*sent));
  if (!answer.is_object()) return err("Érvénytelen token válasz");
  auto token = json::text_member(answer, "token");
  if (!token || trim_unicode_space(*token).empty()) return err("Érvénytelen token válasz");
  RefreshedToken out{std::string(*token), std::nullopt};
  if (auto refresh = json::text_member(answer, "refresh_token")) out.refresh_token = std::string(*refresh);
  return out;
}

Result<TokenPair> get_device_token(DbState& state, TokenDeadline deadline) {
  Credential cred = read_credential(state, kDeviceKeys);
  if (is_fresh(cred.token, cred.expires)) return TokenPair{cred.base_url, *cred.token};
  if (!cred.refresh_token) return err(kNoDeviceSession);

  auto refreshed = refresh_within(cred.base_url, *cred.refresh_token, deadline);
  if (!refreshed) return err(kDeviceSessionExpired);

  {
    auto guard = state.lock();
    POS_TRY(store_device_tokens(guard.conn(), cred.base_url, refreshed->token, refresh_of(*refreshed)));
  }
  return TokenPair{cred.base_url, std::move(refreshed->token)};
}

Result<TokenPair> get_backend_token(DbState& state, TokenDeadline deadline) {
  Credential cred = read_credential(state, kCashierKeys);
  if (is_fresh(cred.token, cred.expires)) return TokenPair{cred.base_url, *cred.token};

  if (cred.refresh_token) {
    auto refreshed = refresh_within(cred.base_url, *cred.refresh_token, deadline);
    if (refreshed) {
      {
        auto guard = state.lock();
        // The new token is good even when it could not be kept for next time.
        (void)store_backend_tokens(guard.conn(), refreshed->token, refresh_of(*refreshed));
      }
      return TokenPair{cred.base_url, std::move(refreshed->token)};
    }
  }
  return get_device_token(state, deadline);
}

}  // namespace pos::backend
