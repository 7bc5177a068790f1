#pragma once
// The pages' command channel, shared by the window and the loopback host: one request text
// in, one answer text out, whatever carries them.
//
//   request: {"cmd": NAME, "args": VALUE}       answer: pos::answer_text's form
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "app/dispatcher.hpp"

namespace pos::shell {

// Name of the window's script message handler and the loopback host's endpoints.
inline constexpr const char* kMessageHandler = "dorvo";
inline constexpr const char* kInvokePath = "/__dorvo__/invoke";
inline constexpr const char* kScriptPath = "/__dorvo__/shell.js";
// The loopback host's commands carry its token in this header; the page keeps it in its
// session storage under kTokenStoreKey.
inline constexpr const char* kTokenHeader = "X-Dorvo-Token";
inline constexpr const char* kTokenStoreKey = "dorvo_session_token";
// The window replies to a large answer with this mark and a name; the page then reads the
// answer from kAnswerPath + name.
inline constexpr const char* kAnswerMark = "@answer:";
inline constexpr const char* kAnswerPath = "/__dorvo__/answer/";

enum class Transport { WindowMessages, LoopbackHttp };

// The script that defines window.__DORVO_SHELL__ over the given transport; it runs before
// any script of the pages.
std::string shell_script(Transport transport);

using pos::answer_text;

class CommandChannel {
 public:
  using Answer = std::function<void(std::string answer)>;

  explicit CommandChannel(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}

  // `answer` is called exactly once: before returning for refusals and direct commands, later
  // from a worker thread for task commands.
  void call(std::string_view request, Host* host, Answer answer);

  // Blocking form for hosts that answer each request on its own thread.
  std::string call_and_wait(std::string_view request, Host* host);

 private:
  Dispatcher& dispatcher_;
  std::atomic<bool> first_answered_{false};
};

}  // namespace pos::shell
