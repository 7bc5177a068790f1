#include "backend/secrets.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "backend/text.hpp"

namespace pos::backend {

namespace {

// Tokens are replaced about daily; the old ones stay masked for a while after, since an
// answer may still quote them.
constexpr size_t kKept = 32;
// No token the backend issues is this short; masking a word that short would garble every
// refusal that happens to hold it.
constexpr size_t kShortest = 8;

struct Secrets {
  std::mutex mu;
  std::deque<std::string> kept;
};

Secrets& secrets() {
  static Secrets s;
  return s;
}

}  // namespace

void note_secret(std::string_view secret) {
  if (trim_unicode_space(secret).size() < kShortest) return;
  Secrets& s = secrets();
  std::lock_guard lock(s.mu);
  if (std::find(s.kept.begin(), s.kept.end(), secret) != s.kept.end()) return;
  s.kept.emplace_back(secret);
  if (s.kept.size() > kKept) s.kept.pop_front();
}

std::string mask_secrets(std::string text) {
  std::vector<std::string> all;
  {
    Secrets& s = secrets();
    std::lock_guard lock(s.mu);
    all.assign(s.kept.begin(), s.kept.end());
  }
  // A token that holds another one is masked whole before the shorter one can split it.
  std::sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const auto& secret : all) text = redact(std::move(text), secret);
  return text;
}

}  // namespace pos::backend
