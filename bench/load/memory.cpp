// pos_memory: what the till holds in memory on a big shop. Seeds a catalog, then for the
// loopback host and for the window (when a display is there) has concurrent clients make the
// catalog's heavy reads, and prints the process's resident memory at start, after its first
// search (which builds the search's index, kept from then on), at its peak, as the calls end
// and after a quiet while. Beside the window, a bare window of the same toolkit and web view.
//
//   pos_memory [--products N] [--clients N] [--calls N] [--idle S] [--host PATH] [--window PATH]
//              [--posctl PATH] [--bare PATH]
// --calls is the number of get_products calls and of search_products calls, over all clients.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app/paths.hpp"
#include "catalog/catalog_fixture.hpp"
#include "load/child.hpp"
#include "load/flags.hpp"
#include "sales/history.hpp"

namespace {

using namespace pos::load;
using nlohmann::json;

struct Options {
  int products = 50000;
  int clients = 8;
  int calls = 200;
  double idle = 10;
  std::string host = POS_MEMORY_HOST;
  std::string window = POS_MEMORY_WINDOW;
  std::string posctl = POS_MEMORY_POSCTL;
  std::string bare = POS_MEMORY_BARE;
};

constexpr Usage kUsage{"pos_memory",
                       "[--products N] [--clients N] [--calls N] [--idle S] [--host PATH] [--window PATH] "
                       "[--posctl PATH] [--bare PATH]"};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) kUsage.fail("missing value for " + a);
    const char* v = argv[++i];
    auto whole = [&](int least) { return kUsage.whole(a, v, least); };
    if (a == "--products") o.products = whole(100);
    else if (a == "--clients") o.clients = whole(1);
    else if (a == "--calls") o.calls = whole(1);
    else if (a == "--idle") o.idle = whole(0);
    else if (a == "--host") o.host = v;
    else if (a == "--window") o.window = v;
    else if (a == "--posctl") o.posctl = v;
    else if (a == "--bare") o.bare = v;
    else kUsage.fail("unknown flag " + a);
  }
  return o;
}

// What cashiers type: a common word, a rarer one, a code off the box, a scan.
std::vector<std::string> search_terms(int products) {
  return {"tok", "Töltő", "kábel", "szíj", pos::bench::catalog_sku(products / 3),
          pos::bench::catalog_barcode(products / 2)};
}

struct Memory {
  double rss = 0, pss = 0, anon = 0;
  static Memory of(pid_t pid) { return {resident_mb(pid), resident_mb(pid, "Pss:"), resident_mb(pid, "RssAnon:")}; }
  void most(const Memory& m) {
    rss = std::max(rss, m.rss);
    pss = std::max(pss, m.pss);
    anon = std::max(anon, m.anon);
  }
};

struct Figures {
  Memory start, warm, peak, end, later;
  double seconds = 0;
  int failed = 0;
  std::string error;
};

// Samples `pid`'s resident memory into `peak` until `stop`.
std::thread sampler(pid_t pid, const std::atomic<bool>& stop, Memory& peak) {
  return std::thread([pid, &stop, &peak] {
    while (!stop.load()) {
      peak.most(Memory::of(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Loads the first page as a tab does: the headers its calls then carry.
httplib::Headers session_headers(httplib::Client& cli, const Host& host) {
  (void)cli.Get(("/?token=" + host.token).c_str());
  return {{"X-Dorvo-Token", host.token}, {"Origin", host.origin}};
}

Figures run_host(const Options& o, const fs::path& root, const std::vector<std::string>& env) {
  Host host = start_host(o.host, root, env);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Figures f;
  f.start = Memory::of(host.pid);
  const auto terms = search_terms(o.products);
  {
    // The index is built on the catalog's second search; the first answers by the full scan.
    httplib::Client cli("127.0.0.1", host.port);
    const httplib::Headers headers = session_headers(cli, host);
    const json body = {{"cmd", "search_products"}, {"args", {{"query", terms[0]}}}};
    for (int k = 0; k < 2; ++k) cli.Post("/__dorvo__/invoke", headers, body.dump(), "application/json");
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  f.warm = f.peak = Memory::of(host.pid);
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::mutex mu;
  auto peak = sampler(host.pid, stop, f.peak);
  const auto t0 = Clock::now();
  std::vector<std::thread> clients;
  for (int k = 0; k < o.clients; ++k) {
    clients.emplace_back([&] {
      httplib::Client cli("127.0.0.1", host.port);
      cli.set_keep_alive(true);
      cli.set_tcp_nodelay(true);
      cli.set_read_timeout(60, 0);
      const httplib::Headers headers = session_headers(cli, host);
      // Calls are numbered over all clients: even ones read the catalog, odd ones search it.
      for (int i; (i = next.fetch_add(1)) < 2 * o.calls;) {
        json body = i % 2 == 0 ? json{{"cmd", "get_products"}, {"args", json::object()}}
                               : json{{"cmd", "search_products"}, {"args", {{"query", terms[(i / 2) % terms.size()]}}}};
        auto res = cli.Post("/__dorvo__/invoke", headers, body.dump(), "application/json");
        if (!res || res->status != 200 || res->body.rfind("{\"ok\":", 0) != 0) {
          std::lock_guard lk(mu);
          ++f.failed;
          if (f.error.empty())
            f.error = res ? "HTTP " + std::to_string(res->status) + ": " + res->body.substr(0, 200)
                          : httplib::to_string(res.error());
        }
      }
    });
  }
  for (auto& c : clients) c.join();
  f.seconds = seconds_since(t0);
  stop.store(true);
  peak.join();
  f.end = Memory::of(host.pid);
  std::this_thread::sleep_for(std::chrono::duration<double>(o.idle));
  f.later = Memory::of(host.pid);
  kill(host.pid, SIGTERM);
  waitpid(host.pid, nullptr, 0);
  host.drain.join();
  return f;
}

// One posctl call; its answer's text.
std::string posctl(const Options& o, const fs::path& root, const std::vector<std::string>& env, const json& call) {
  return run_posctl(o.posctl, root, env, call.dump(), Clock::now() + std::chrono::seconds(30)).output;
}

// The sum of the resident memory of `pid`'s children: the web view's own processes.
double children_mb(pid_t pid) {
  double sum = 0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (pid_t c; in >> c;) sum += std::max(0.0, resident_mb(c)) + children_mb(c);
  return sum;
}

// Starts a window program with its output on `out` and its errors in `log`.
pid_t start_window(const std::string& exe, const fs::path& log_file, const std::vector<std::string>& env, Pipe& out) {
  int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int log = open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  std::vector<std::string> wenv = env;
  wenv.push_back("NO_AT_BRIDGE=1");
  const pid_t pid = start({exe}, wenv, devnull, out.w, log);
  close(out.w);
  close(devnull);
  close(log);
  return pid;
}

// The window with the memory page: it waits for the setting "memory_bench_go", makes the calls
// through the window's own channel and leaves its result in "memory_bench_done".
Figures run_window(const Options& o, const fs::path& root, const std::vector<std::string>& env, double& web_mb) {
  Pipe out;
  const pid_t pid = start_window(o.window, root / "window.log", env, out);
  Figures f;
  std::string seen;
  if (!read_until(out.r, seen, "First page command answered", Clock::now() + std::chrono::seconds(60))) {
    f.error = "the window answered no page command within 60 s (see " + (root / "window.log").string() + ")";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out.r);
    return f;
  }
  std::thread drain([fd = out.r] {
    char b[4096];
    while (read(fd, b, sizeof b) > 0) {
    }
    close(fd);
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  f.start = Memory::of(pid);
  const auto terms = search_terms(o.products);
  auto setting = [&](const char* key) -> std::optional<std::string> {
    const json answer =
        json::parse(posctl(o, root, env, {{"cmd", "get_setting"}, {"args", {{"key", key}}}}), nullptr, false);
    if (answer.is_object() && answer.contains("ok") && answer["ok"].is_string()) return answer["ok"].get<std::string>();
    return std::nullopt;
  };
  auto say = [&](const char* key, const json& value) {
    posctl(o, root, env, {{"cmd", "save_setting"}, {"args", {{"key", key}, {"value", value.dump()}}}});
  };
  say("memory_bench_go", {{"warm", terms[0]}});
  for (const auto t = Clock::now(); !setting("memory_bench_warmed") && seconds_since(t) < 60;)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  f.warm = f.peak = Memory::of(pid);
  const json go = {{"clients", o.clients}, {"calls", o.calls}, {"terms", terms}};
  std::atomic<bool> stop{false};
  auto peak = sampler(pid, stop, f.peak);
  const auto t0 = Clock::now();
  say("memory_bench_go", go);
  json done;
  while (seconds_since(t0) < 300) {
    if (auto text = setting("memory_bench_done")) {
      done = json::parse(*text, nullptr, false);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  f.seconds = seconds_since(t0);
  stop.store(true);
  peak.join();
  f.end = Memory::of(pid);
  web_mb = children_mb(pid);
  if (!done.is_object()) {
    f.error = "the memory page did not finish within 300 s";
  } else {
    f.failed = done.value("failed", 0);
    f.error = done.value("error", "");
    if (done.contains("seconds")) f.seconds = done["seconds"].get<double>();
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(o.idle));
  f.later = Memory::of(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  drain.join();
  return f;
}

// The bare window once its page is shown: the least any window of this web view holds.
std::optional<Memory> run_bare(const Options& o, const fs::path& root, const std::vector<std::string>& env) {
  Pipe out;
  const pid_t pid = start_window(o.bare, root / "bare.log", env, out);
  std::string seen;
  std::optional<Memory> m;
  if (read_until(out.r, seen, "loaded", Clock::now() + std::chrono::seconds(60))) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    m = Memory::of(pid);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(out.r);
  return m;
}

void print_row(const char* what, const Figures& f) {
  std::printf("%-22s %8.0f %10.0f %8.0f %9.0f %9.0f %8.1f %7d\n", what, f.start.rss, f.warm.rss, f.peak.rss,
              f.end.rss, f.later.rss, f.seconds, f.failed);
  std::printf("%-22s %8.0f %10.0f %8.0f %9.0f %9.0f\n", "  shared pages divided", f.start.pss, f.warm.pss,
              f.peak.pss, f.end.pss, f.later.pss);
  std::printf("%-22s %8.0f %10.0f %8.0f %9.0f %9.0f\n", "  its own (anonymous)", f.start.anon, f.warm.anon,
              f.peak.anon, f.end.anon, f.later.anon);
  if (!f.error.empty()) std::printf("  %s: %s\n", what, f.error.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  try {
    char tmpl[] = "/tmp/pos-memory-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    const fs::path root = tmpl;
    const fs::path data_dir = root / "data" / pos::kAppId;
    for (const char* d : {"config", "state", "home"}) fs::create_directories(root / d);
    fs::create_directories(data_dir);
    {
      pos::bench::Till till(data_dir);
      auto g = till.db().lock();
      pos::bench::fill_catalog(g.conn(), {.products = o.products, .movements = o.products});
    }
    const auto env = child_env(root);
    std::printf("== resident memory on %d products: %d get_products and %d search_products calls from %d clients\n",
                o.products, o.calls, o.calls, o.clients);
    std::printf("%-22s %8s %10s %8s %9s %9s %8s %7s\n", "resident (MB)", "start", "1st search", "peak", "at end",
                ("+" + std::to_string(static_cast<int>(o.idle)) + " s").c_str(), "seconds", "failed");
    std::fflush(stdout);
    const Figures host = run_host(o, root, env);
    print_row("loopback host", host);
    std::fflush(stdout);
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
      double web = 0;
      const Figures window = run_window(o, root, env, web);
      print_row("window", window);
      std::printf("  (the window's web view runs in processes of its own: %.0f MB as the calls end)\n", web);
      if (auto bare = run_bare(o, root, env)) {
        std::printf("%-22s %8.0f\n%-22s %8.0f\n%-22s %8.0f\n", "bare web view window", bare->rss,
                    "  shared pages divided", bare->pss, "  its own (anonymous)", bare->anon);
        std::printf("%-22s %8.0f %10.0f %8.0f %9.0f %9.0f\n", "window less bare", window.start.rss - bare->rss,
                    window.warm.rss - bare->rss, window.peak.rss - bare->rss, window.end.rss - bare->rss,
                    window.later.rss - bare->rss);
      } else {
        std::printf("%-22s did not show its page (see bare.log)\n", "bare web view window");
      }
    } else {
      std::printf("%-22s skipped: no display\n", "window");
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return host.failed == 0 && host.error.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pos_memory: %s\n", e.what());
    return 1;
  }
}
