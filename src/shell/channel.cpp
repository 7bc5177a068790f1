/*
 * Turns a page's JSON request text into a dispatcher command and its outcome back into answer
 * text. Refusals made here and command results leave through the same `answer` callback, which
 * call_and_wait turns into a blocking return.
 */
#include "shell/channel.hpp"

#include <future>
#include <memory>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "json/json_read.hpp"
#include "json/nesting.hpp"

namespace pos::shell {

// Nesting is checked before the parser sees the text. Parsing is told not to throw, so malformed
// JSON is refused through `answer` as well.
void CommandChannel::call(std::string_view request, Host* host, Answer answer) {
  if (!json::nesting_within(request)) {
    answer(answer_text({false, json::kTooDeepText}));
    return;
  }
  auto req = nlohmann::json::parse(request, nullptr, false);
  auto cmd = json::text_member(req, "cmd");
  if (!cmd) {
    answer(answer_text({false, "invalid command request"}));
    return;
  }
  std::string name(*cmd);
  nlohmann::json args = req.contains("args") ? std::move(req["args"]) : nlohmann::json::object();

  // The first answer tells that the pages reached the core; later ones are not logged.
  auto done = [this, name, answer = std::move(answer)](Outcome out) {
    // Read before `out` is moved into the answer text.
    bool ok = out.ok;
    answer(answer_text(std::move(out)));
    if (!first_answered_.exchange(true))
      spdlog::info("First page command answered: {} ({})", name, ok ? "ok" : "refused");
  };
  // Shared because both the dispatcher's callback and the not-found path below need it.
  auto shared = std::make_shared<decltype(done)>(std::move(done));
  if (!dispatcher_.invoke(name, std::move(args), [shared](Outcome o) { (*shared)(std::move(o)); }, host))
    (*shared)(not_found(name));
}

std::string CommandChannel::call_and_wait(std::string_view request, Host* host) {
  // std::function needs a copyable callable and a promise can only be moved, hence the shared
  // pointer.
  auto promise = std::make_shared<std::promise<std::string>>();
  auto fut = promise->get_future();
  call(request, host, [promise](std::string a) { promise->set_value(std::move(a)); });
  return fut.get();
}

}  // namespace pos::shell
