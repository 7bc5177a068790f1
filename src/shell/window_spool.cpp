#include "shell/window_spool.hpp"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>
#include <utility>

#include <spdlog/spdlog.h>

#include "app/paths.hpp"
#include "shell/channel.hpp"

namespace pos::shell {

namespace {

// An answer the page never came for (it was left mid-call) is dropped after this long.
constexpr gint64 kHeldAnswerUs = 120 * G_USEC_PER_SEC;

// The folder of the spool files, made once; empty when there is none to be had.
const std::string& spool_dir() {
  static const std::string dir = [] {
    const std::string d = std::string(g_get_user_cache_dir()) + "/" + kAppId + "/answers";
    if (g_mkdir_with_parents(d.c_str(), 0700) != 0) {
      spdlog::warn("No folder for large answers at {}; they wait in memory", d);
      return std::string();
    }
    // Left by a window that ended between making a file and unlinking it.
    if (GDir* old = g_dir_open(d.c_str(), 0, nullptr)) {
      while (const char* f = g_dir_read_name(old))
        if (g_str_has_prefix(f, "answer-")) g_unlink((d + "/" + f).c_str());
      g_dir_close(old);
    }
    return d;
  }();
  return dir;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

struct HeldAnswer {
  Answer answer;
  gint64 since;
};
// Touched only on the main thread.
std::unordered_map<std::string, HeldAnswer> held_answers;

}  // namespace

void spool_if_large(Answer& a) {
  if (a.text.size() < kLargeAnswer || spool_dir().empty()) return;
  std::string name = spool_dir() + "/answer-XXXXXX";
  const int fd = g_mkstemp_full(name.data(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return;
  unlink(name.c_str());
  if (!write_all(fd, a.text) || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return;
  }
  a.fd = fd;
  a.size = a.text.size();
  std::string().swap(a.text);
}

std::string hold_if_large(Answer answer) {
  if (answer.fd < 0 && answer.text.size() < kLargeAnswer) return std::move(answer.text);
  const gint64 now = g_get_monotonic_time();
  std::erase_if(held_answers, [now](const auto& h) {
    if (now - h.second.since < kHeldAnswerUs) return false;
    if (h.second.answer.fd >= 0) close(h.second.answer.fd);
    return true;
  });
  gchar* name = g_uuid_string_random();
  std::string reply = std::string(kAnswerMark) + name;
  held_answers.emplace(name, HeldAnswer{std::move(answer), now});
  g_free(name);
  return reply;
}

std::optional<Answer> take_held_answer(std::string_view name) {
  auto held = held_answers.find(std::string(name));
  if (held == held_answers.end()) return std::nullopt;
  Answer a = std::move(held->second.answer);
  held_answers.erase(held);
  return a;
}

}  // namespace pos::shell
