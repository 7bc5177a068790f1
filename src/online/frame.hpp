#pragma once
// The one frame of the thin backend commands: each command is a Member row of what differs
// (method, token source, time-out, status rule, texts) and a path built from its arguments.
// A call makes exactly one request on a client of its own, holds no DbState lock while it
// is in flight, and stores nothing.
#include <chrono>
#include <string>
#include <string_view>

#include "backend/http.hpp"
#include "base/context.hpp"
#include "base/result.hpp"
#include "json/json_out.hpp"

namespace pos::online {

enum class Token {
  Cashier,  // base URL and bearer token from the token provider
  None,     // base URL only, read under the lock
};

enum class Rule {
  Refused,        // outside 2xx fails with refused_answer
  Body,           // outside 2xx fails with `refusal`, its {} the body
  StatusAndBody,  // outside 2xx fails with `refusal`, its {} the status, then the body
  Own,            // the command judges the answer itself
};

// Without a time-out of its own a member still gives up after this long, so a backend that
// never answers cannot pile up requests while the bell polls.
inline constexpr std::chrono::seconds kDefaultTimeout{30};

// Every member's time-out, kDefaultTimeout included, is multiplied by this (1 unless a test
// shortens them all at once).
void set_timeout_scale(double scale);

struct Member {
  std::string_view method;
  Token token = Token::Cashier;
  // A time-out of its own (whole seconds); 0: kDefaultTimeout.
  int own_timeout_s = 0;
  // Drops every trailing "/" of the base URL before the path is joined (the companion and
  // central-catalog members); the others take the base as given.
  bool trims_base = false;
  Rule rule = Rule::Refused;
  std::string_view refusal{};
  // "{}" placeholders: the request URL and the client's text; empty: the client's text alone.
  std::string_view transport_text{};
  // "{}": the client's text of the JSON reading; empty: that text alone.
  std::string_view json_text{};
};

// How long a member's request may take: its own time-out or kDefaultTimeout, times the scale.
std::chrono::milliseconds request_timeout(const Member& m);

// The base URL a member's path is joined to.
std::string request_base(const Member& m, std::string base);

// Replaces each "{}" of `tmpl` in turn with the next value.
std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> values);

struct Exchange {
  std::string url;
  backend::HttpResponse response;
};

// Base URL and token, the URL (base, then `path`, which carries its query), the request with
// the bearer header and the JSON body when given. Fails with the token provider's text or
// the member's transport text.
Result<Exchange> send(CommandContext& ctx, const Member& m, std::string_view path,
                      const json::Value* body = nullptr);

// The answer body as text for refusals: invalid UTF-8 as U+FFFD, a body that broke off as
// the empty text.
std::string body_text(const backend::HttpResponse& r);

// A refusal in the frame's own words: the status and the backend's JSON, or, when the body
// is no JSON, that the answer could not be read. A refusal is never handed on as data.
std::string refused_answer(const backend::HttpResponse& r);

// The member's refusal for a status outside 2xx under the Refused, Body and StatusAndBody rules.
Result<void> judge(const Member& m, const backend::HttpResponse& r);

// The body as one JSON value; an empty body of a 2xx answer (a done action, 204) is null.
Result<json::Value> read_json(const Member& m, const backend::HttpResponse& r);

// The whole call for members that answer JSON under the Refused, Body or StatusAndBody rules.
Result<json::Value> call_json(CommandContext& ctx, const Member& m, std::string_view path,
                              const json::Value* body = nullptr);

// The body's bytes as a JSON list of byte values; a body that broke off fails with the
// client's text.
Result<json::Raw> read_bytes(const backend::HttpResponse& r);

}  // namespace pos::online
