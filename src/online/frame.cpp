/*
 * Turns a Member row and a path into one backend request, and the answer into a value or a
 * refusal. send() finds the base URL and, for cashier members, the token, then makes the request;
 * judge() applies the status rule and read_json() parses the body. call_json() chains the three,
 * while commands with statuses of their own to handle call the steps themselves.
 */
#include "online/frame.hpp"

#include <atomic>

#include "backend/backend.hpp"
#include "backend/text.hpp"
#include "base/ascii.hpp"
#include "db/state.hpp"

namespace pos::online {

namespace {
std::atomic<double> g_timeout_scale{1.0};
}  // namespace

void set_timeout_scale(double scale) { g_timeout_scale.store(scale); }

std::chrono::milliseconds request_timeout(const Member& m) {
  std::chrono::milliseconds timeout = kDefaultTimeout;
  if (m.own_timeout_s > 0) timeout = std::chrono::seconds(m.own_timeout_s);
  // The count is in milliseconds: 12 s at scale 0.5 is 12000 * 0.5 = 6000. A fraction of a
  // millisecond is cut off.
  return std::chrono::milliseconds(static_cast<int64_t>(timeout.count() * g_timeout_scale.load()));
}

std::string request_base(const Member& m, std::string base) {
  if (m.trims_base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
  }
  return base;
}

std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> values) {
  std::string out;
  auto next = values.begin();
  for (size_t i = 0; i < tmpl.size(); ++i) {
    // Inserted values are not scanned again, so a body that itself contains "{}" is copied as it
    // is. Once the values run out, further placeholders stay in the text.
    if (tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}' && next != values.end()) {
      out.append(*next++);
      ++i;
    } else {
      out.push_back(tmpl[i]);
    }
  }
  return out;
}

Result<Exchange> send(CommandContext& ctx, const Member& m, std::string_view path, const json::Value* body) {
  std::string base;
  std::optional<std::string> bearer;
  if (m.token == Token::Cashier) {
    POS_TRY_ASSIGN(backend::TokenPair pair, backend::get_backend_token(ctx.db));
    base = std::move(pair.base_url);
    bearer = std::move(pair.token);
  } else {
    // The guard ends with this block, so the lock is released before the request is made.
    auto g = ctx.db.lock();
    base = backend::backend_base_url(g.conn());
  }
  Exchange ex;
  ex.url = request_base(m, std::move(base)) + std::string(path);
  auto sent = backend::http_json(m.method, ex.url, bearer, body, request_timeout(m));
  if (!sent) {
    if (m.transport_text.empty()) return std::move(sent).take_error();
    return err(fill(m.transport_text, {ex.url, sent.error()}));
  }
  ex.response = std::move(*sent);
  return ex;
}

std::string body_text(const backend::HttpResponse& r) {
  if (r.body_error) return {};
  return backend::utf8_lossy(r.body);
}

std::string refused_answer(const backend::HttpResponse& r) {
  if (!backend::parse_json_body(r)) return backend::unreadable_answer(r);
  return fill("A háttérszerver elutasította a kérést ({}): {}", {backend::status_display(r.status), body_text(r)});
}

Result<void> judge(const Member& m, const backend::HttpResponse& r) {
  if (backend::is_success(r)) return {};
  if (m.rule == Rule::Refused) return err(refused_answer(r));
  if (m.rule == Rule::Body) return err(fill(m.refusal, {body_text(r)}));
  if (m.rule == Rule::StatusAndBody) return err(fill(m.refusal, {backend::status_display(r.status), body_text(r)}));
  // Rule::Own ends here, so a status outside 2xx passes; such a command must test the status
  // itself.
  return {};
}

Result<json::Value> read_json(const Member& m, const backend::HttpResponse& r) {
  // A body that broke off is not taken for an empty one; it goes on to the parser instead of
  // becoming null.
  if (backend::is_success(r) && !r.body_error &&
      blank(r.body)) {
    return json::Value(nullptr);
  }
  auto parsed = backend::parse_json_body(r);
  if (!parsed && !m.json_text.empty()) return err(fill(m.json_text, {parsed.error()}));
  return parsed;
}

Result<json::Value> call_json(CommandContext& ctx, const Member& m, std::string_view path, const json::Value* body) {
  POS_TRY_ASSIGN(Exchange ex, send(ctx, m, path, body));
  POS_TRY(judge(m, ex.response));
  return read_json(m, ex.response);
}

Result<json::Raw> read_bytes(const backend::HttpResponse& r) {
  if (r.body_error) return err(*r.body_error);
  json::Raw out;
  // At most three digits and a comma per byte, plus the two brackets, so the text never has to
  // grow.
  out.text.reserve(r.body.size() * 4 + 2);
  out.text.push_back('[');
  for (size_t i = 0; i < r.body.size(); ++i) {
    if (i) out.text.push_back(',');
    // Without the cast a byte such as 0xFF could print as -1 where char is signed, not 255.
    out.text.append(std::to_string(static_cast<unsigned char>(r.body[i])));
  }
  out.text.push_back(']');
  return out;
}

}  // namespace pos::online
