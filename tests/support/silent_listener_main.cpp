// The silent listener on its own, for the tests of whole programs: prints "LISTENING PORT",
// then "REQUEST <first line>" for each request it reads, and runs until it is signalled.
#include <unistd.h>

#include <cstdio>

#include "silent_listener.hpp"

int main() {
  pos::test::SilentListener listener;
  std::printf("LISTENING %d\n", listener.port());
  std::fflush(stdout);
  std::thread([&listener] {
    for (size_t seen = 0;; ++seen) {
      while (!listener.wait_for_requests(seen + 1, std::chrono::seconds(1))) {
      }
      std::printf("REQUEST %s\n", listener.request_lines()[seen].c_str());
      std::fflush(stdout);
    }
  }).detach();
  for (;;) ::pause();
}
