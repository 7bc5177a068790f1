#pragma once
// The window's large answers. A large answer does not travel back to the page as a script
// value: the UI process would keep each as a JavaScript string (twice its size) until its own
// collector ran, hundreds of megabytes after a few catalog reads. The reply names it instead,
// and the page reads it once as a resource (kAnswerPath). Until then it waits in an unlinked
// file of the cache directory, written by the thread that made it: the web process reads
// catalog answers slower than the core makes them, and a few 10 MB answers waiting in this
// process's own memory were most of the window's peak. The file's pages are the kernel's to
// write back or drop. Without a usable file the answer waits in memory.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pos::shell {

// Answers from this size on are held rather than sent as a script value.
inline constexpr size_t kLargeAnswer = 64 * 1024;

// An answer on its way to the page: its text, or the spool file holding it (`size` bytes, read
// from its start; whoever takes the answer closes the file).
struct Answer {
  std::string text;
  int fd = -1;
  size_t size = 0;
};

// Moves a large answer's text into a spool file; a failed write leaves it as it was. Any
// thread.
void spool_if_large(Answer& a);

// The reply to send for `answer`: its text, or the mark and the name it is held under. Held
// answers the page never came for are dropped after two minutes. Main thread only.
std::string hold_if_large(Answer answer);

// The answer held under `name`, taken out: each is read once. Main thread only.
std::optional<Answer> take_held_answer(std::string_view name);

}  // namespace pos::shell
