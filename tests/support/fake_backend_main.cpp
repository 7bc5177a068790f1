// The fake backend as its own process, for tests that drive the pages in a browser.
//
//   fake_backend [--port N] [--script routes.json] [--shop shop.json] [--till-db pos.db]
//
// Listens on 127.0.0.1 (a free port unless --port is given), loads the routes of the script
// (format: FakeBackend::load_script in fake_backend.hpp) and the shop (catalog, customers,
// staff with PINs: FakeBackend::set_shop; its members "hospitality", "ticketing" and "web_shop"
// seed those services as their control routes do), prints "LISTENING <url>" and runs
// until its standard input closes or it gets SIGTERM/SIGINT. Its document routes answer PDFs
// (fake_documents.hpp); with --till-db its invoices name the seller of that till's settings.
// The control routes under
// /__fake/ are on: read the request log, change the script, release held requests.
// The server reads a POST without Content-Length until the connection closes, so POST the
// control routes with a body (an empty one will do).
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "support/fake_backend.hpp"
#include "support/fake_documents.hpp"
#include "support/fake_web_shop.hpp"

namespace {

int usage() {
  std::fprintf(stderr, "usage: fake_backend [--port N] [--script routes.json] [--shop shop.json] [--till-db pos.db]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string script_path, shop_path, till_db;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
      if (port <= 0 || port > 65535) return usage();
    } else if (a == "--script" && i + 1 < argc) {
      script_path = argv[++i];
    } else if (a == "--shop" && i + 1 < argc) {
      shop_path = argv[++i];
    } else if (a == "--till-db" && i + 1 < argc) {
      till_db = argv[++i];
    } else {
      return usage();
    }
  }

  // Blocked before any thread starts, so only the signalfd below sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  int sfd = signalfd(-1, &signals, SFD_CLOEXEC);
  if (sfd < 0) {
    std::perror("fake_backend: signalfd");
    return 1;
  }

  try {
    pos::test::use_documents(pos::test::pdf_documents(till_db));
    pos::test::FakeBackend backend(port);
    backend.enable_control_routes();
    if (!script_path.empty()) {
      std::ifstream in(script_path);
      if (!in) throw std::runtime_error("cannot read " + script_path);
      backend.load_script(nlohmann::json::parse(in));
    }
    if (!shop_path.empty()) {
      std::ifstream in(shop_path);
      if (!in) throw std::runtime_error("cannot read " + shop_path);
      auto shop = nlohmann::json::parse(in);
      backend.set_shop(shop);
      // A demo shop may open its restaurant, venue and web shop too.
      if (shop.contains("hospitality")) backend.set_hospitality(shop["hospitality"]);
      if (shop.contains("ticketing")) backend.set_ticketing(shop["ticketing"]);
      if (shop.contains("web_shop")) backend.web_shop().set(shop["web_shop"]);
    }
    std::printf("LISTENING %s\n", backend.url().c_str());
    std::fflush(stdout);

    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sfd, POLLIN, 0}};
    char buf[4096];
    for (;;) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents) break;
      if (fds[0].revents) {
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) break;  // closed: the test that started us is gone
      }
    }
    backend.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake_backend: %s\n", e.what());
    return 1;
  }
  return 0;
}
