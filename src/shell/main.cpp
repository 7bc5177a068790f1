// dorvo-pos: the till's window, or with --serve the same pages and commands over loopback HTTP.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/loopback.hpp"
#include "shell/window.hpp"

namespace {

int usage() {
  std::fprintf(stderr, "usage: dorvo-pos [--serve [--port N]]\n");
  return 2;
}

int run(int argc, char** argv) {
  bool serve = false;
  for (int i = 1; i < argc; ++i) serve = serve || std::string_view(argv[i]) == "--serve";
  if (!serve) {
    // Everything else is the toolkit's (for example --display).
    for (int i = 1; i < argc; ++i)
      if (std::string_view(argv[i]) == "--port") return usage();
    return pos::shell::run_window(argc, argv);
  }
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--serve") continue;
    if (a != "--port" || i + 1 >= argc) return usage();
    char* end = nullptr;
    long p = std::strtol(argv[++i], &end, 10);
    if (*argv[i] == '\0' || *end || p < 0 || p > 65535) return usage();
    port = static_cast<int>(p);
  }
  return pos::shell::run_loopback(port);
}

}  // namespace

int main(int argc, char** argv) {
  // A catalog answer is a buffer of megabytes, built on a worker and sent from a connection
  // thread. glibc raises its mmap threshold to the largest block freed, so after the first
  // answer these buffers come from each thread's arena, and what is freed there stays
  // resident: hundreds of megabytes after a few dozen calls. A fixed threshold (which also
  // stops the raising) gives every such buffer back to the system when it is freed.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  return run(argc, argv);
}
