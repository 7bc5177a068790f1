#include "sync/staff.hpp"

#include <chrono>
#include <optional>

#include "json/json_read.hpp"
#include "backend/backend.hpp"
#include "backend/http.hpp"
#include "backend/text.hpp"
#include "db/helpers.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"

namespace pos::sync {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr auto kSignInTimeout = 10s;
// The PIN change had no limit of its own; a stalled backend must not hold the page for ever.
constexpr auto kSetPinTimeout = 30s;

// Answers of a backend that could not judge the PIN: time-out, too many requests, its own fault.
bool server_side(long status) { return status == 408 || status == 429 || status >= 500; }

}  // namespace

Result<json> fetch_staff(CommandContext& ctx) {
  POS_TRY_ASSIGN(backend::TokenPair device, backend::get_device_token(ctx.db));
  auto sent = backend::http_json("GET", device.base_url + "/api/auth/staff", device.token, nullptr, kSignInTimeout);
  if (!sent) return err(kConnectionFailed + sent.error());
  if (!backend::is_success(*sent)) return err(kStaffListFailed);
  return backend::parse_json_body(*sent);
}

Result<json> pin_login(CommandContext& ctx, std::string user_pid, std::string pin) {
  POS_TRY_ASSIGN(backend::TokenPair device, backend::get_device_token(ctx.db));
  json body = {{"user_pid", user_pid}, {"pin", pin}};
  auto sent = backend::http_json("POST", device.base_url + "/api/auth/pin-login", device.token, &body, kSignInTimeout);
  if (!sent) return err(std::string(kSignInServerAway) + " (" + kConnectionFailed + sent.error() + ")");
  if (!backend::is_success(*sent)) {
    if (server_side(sent->status)) return err(std::string(kSignInServerAway) + " (HTTP " + std::to_string(sent->status) + ")");
    return err(kWrongPin);
  }
  POS_TRY_ASSIGN(json answer, backend::parse_json_body(*sent));

  // Without a token nobody is signed in: an empty one would stand in for the device token.
  std::string token = pos::json::text_or_empty(answer, "token");
  if (backend::trim_unicode_space(token).empty()) return err(kSignInNoToken);
  std::optional<std::string_view> refresh = pos::json::text_member(answer, "refresh_token");
  std::string name;
  if (const json* user = pos::json::member(answer, "user")) name = pos::json::text_or_empty(*user, "name");

  auto g = ctx.db.lock();
  // All or nothing: a sign-in that fails half-way must leave the earlier cashier's session whole.
  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(g.conn()));
  POS_TRY(backend::store_backend_tokens(g.conn(), token, refresh));
  if (!name.empty()) POS_TRY(db::write_setting(g.conn(), "cashier_name", name));
  POS_TRY(tx.commit());
  return answer;
}

Result<json> set_cashier_pin(CommandContext& ctx, std::string pin) {
  POS_TRY_ASSIGN(backend::TokenPair token, backend::get_backend_token(ctx.db));
  json body = {{"pin", pin}};
  auto sent = backend::http_json("POST", token.base_url + "/api/auth/set-pin", token.token, &body, kSetPinTimeout);
  if (!sent) return err(sent.error());
  if (!backend::is_success(*sent)) {
    // A backend that quotes the refused PIN back must not put it on the screen.
    return err(kPinSaveFailed + backend::redact(backend::utf8_lossy(sent->body), pin));
  }
  return backend::parse_json_body(*sent);
}

Result<void> cashier_logout(CommandContext& ctx) {
  auto g = ctx.db.lock();
  POS_TRY(db::exec(g.conn(),
      "DELETE FROM settings WHERE key IN ('backend_token','backend_refresh_token','backend_token_expires')"));
  return {};
}

}  // namespace pos::sync
