#pragma once
// The backend reads that the pages wait on (backend::read_timeout) give up after a test's own
// short limit while one of these lives.
#include <chrono>

#include "backend/http.hpp"

namespace pos::test {

struct ShortReadLimit {
  explicit ShortReadLimit(std::chrono::milliseconds limit) { backend::set_read_timeout(limit); }
  ~ShortReadLimit() { backend::set_read_timeout(backend::kReadTimeout); }
  ShortReadLimit(const ShortReadLimit&) = delete;
  ShortReadLimit& operator=(const ShortReadLimit&) = delete;
};

}  // namespace pos::test
