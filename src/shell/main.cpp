// dorvo-pos: the till's window, or with --serve the same pages and commands over loopback HTTP.
// Built without the window as dorvo-pos-serve, which --serve starts in its place.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/loopback.hpp"
#ifdef DORVO_WITH_WINDOW
#include "shell/window.hpp"
#endif

namespace {

int usage() {
#ifdef DORVO_WITH_WINDOW
  std::fprintf(stderr, "usage: dorvo-pos [--serve [--port N]]\n");
#else
  std::fprintf(stderr, "usage: dorvo-pos-serve --serve [--port N]\n");
#endif
  return 2;
}

#ifdef DORVO_WITH_WINDOW
// Becomes the build beside this program that serves without the window's libraries; returns
// when there is none, and this process serves itself.
void become_lean_host(char** argv) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  const std::string lean = std::string(self, static_cast<size_t>(n)) + "-serve";
  if (access(lean.c_str(), X_OK) != 0) return;
  execv(lean.c_str(), argv);
}
#endif

int run(int argc, char** argv) {
  bool serve = false;
  for (int i = 1; i < argc; ++i) serve = serve || std::string_view(argv[i]) == "--serve";
  if (!serve) {
#ifdef DORVO_WITH_WINDOW
    // Everything else is the toolkit's (for example --display).
    for (int i = 1; i < argc; ++i)
      if (std::string_view(argv[i]) == "--port") return usage();
    return pos::shell::run_window(argc, argv);
#else
    return usage();
#endif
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
#ifdef DORVO_WITH_WINDOW
  become_lean_host(argv);
#endif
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
