// The five-line sale through posctl beside its peer, a plain Node till on better-sqlite3
// (sale_peer.mjs), on the same history, timed the same way: both are long-running processes
// that read one request line and write one answer line, and each sale is the time from
// writing the request to reading its answer. The two take turns in rounds, so that whatever
// else the machine does falls on both. Then the same sale in-process: the till's dispatcher
// call, and the peer's own function as it timed itself.
//
//   pos_sale_peer [--history N[,N...]] [--sales N] [--rounds N] [--no-peer] [--keep]
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "sales/history.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Options {
  std::vector<int64_t> histories{10000, 100000};
  int sales = 1000;
  int rounds = 10;
  bool peer = true;
  bool keep = false;
};

// A long-running program spoken to in lines on its standard input and output.
class LineProgram {
 public:
  LineProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err, 2);
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, a[0], &fa, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    close(err);
    to_ = in[1];
    from_ = out[0];
    name_ = argv[0];
    if (rc != 0) throw std::runtime_error("cannot start " + name_ + ": " + std::strerror(rc));
  }
  ~LineProgram() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  LineProgram(const LineProgram&) = delete;
  LineProgram& operator=(const LineProgram&) = delete;

  void send(const std::string& line) {
    for (size_t done = 0; done < line.size();) {
      const ssize_t n = write(to_, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error(name_ + " stopped reading");
      done += static_cast<size_t>(n);
    }
  }
  // The next line, waiting up to the time given (the first answer waits for the start-up).
  std::string receive(std::chrono::seconds wait = std::chrono::seconds(30)) {
    const auto deadline = Clock::now() + wait;
    for (;;) {
      if (auto nl = buf_.find('\n'); nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{from_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) == 0) throw std::runtime_error(name_ + " did not answer in time");
      char chunk[65536];
      const ssize_t n = read(from_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error(name_ + " ended before answering");
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Ends its input; what it writes afterwards, up to its end.
  std::string finish() {
    close(to_);
    to_ = -1;
    std::string rest = std::move(buf_);
    char chunk[65536];
    for (ssize_t n; (n = read(from_, chunk, sizeof chunk)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      rest.append(chunk, static_cast<size_t>(n));
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(name_ + " ended with a failure");
    return rest;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string name_, buf_;
};

// One side of the comparison: how it records one sale (answering its answer line), the
// database it writes and the times of its sales.
struct Side {
  std::string label;
  fs::path db;
  std::function<std::string()> sale;
  std::vector<double> ms = {};
  std::optional<double> frames = {};
};

double since_ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void sell(Side& side, int n, bool timed) {
  for (int i = 0; i < n; ++i) {
    const auto t0 = Clock::now();
    const std::string answer = side.sale();
    if (timed) side.ms.push_back(since_ms(t0));
    if (answer.rfind("{\"ok\":", 0) != 0) throw std::runtime_error(side.label + ": " + answer.substr(0, 300));
  }
}

// WAL frames per sale: with the log emptied first, a few sales leave exactly their own frames
// in it (fewer than the thousand at which a writer checkpoints by itself).
std::optional<double> wal_frames_per_sale(Side& side) {
  constexpr int kSales = 20;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(side.db.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return std::nullopt;
  }
  sqlite3_busy_timeout(db, 5000);
  // A connection learns that the file is in WAL mode when it first reads it.
  sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  std::optional<double> out;
  int log = -1, done = -1;
  if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &done) == SQLITE_OK && log == 0) {
    sell(side, kSales, false);
    if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &done) == SQLITE_OK && log > 0 &&
        log < 1000) {
      out = static_cast<double>(log) / kSales;
    }
  }
  sqlite3_close(db);
  return out;
}

struct Figures {
  double median, p95, mean;
};

Figures figures(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  double sum = 0;
  for (double x : v) sum += x;
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)], sum / static_cast<double>(v.size())};
}

std::vector<std::string> child_env(const fs::path& root) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    bool ours = false;
    for (const char* k : {"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_STATE_HOME=", "HOME="}) ours = ours || v.rfind(k, 0) == 0;
    if (!ours) env.emplace_back(v);
  }
  for (const char* k : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "HOME"}) {
    env.push_back(std::string(k) + "=" + (root / k).string());
  }
  return env;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> long {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return std::stol(argv[++i]);
    };
    if (a == "--history") {
      // One size, or several separated by commas: a table for each.
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      o.histories.clear();
      std::string list = argv[++i];
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        o.histories.push_back(std::stoll(list.substr(at, comma - at)));
        at = comma + 1;
      }
    }
    else if (a == "--sales") o.sales = static_cast<int>(value());
    else if (a == "--rounds") o.rounds = static_cast<int>(value());
    else if (a == "--no-peer") o.peer = false;
    else if (a == "--keep") o.keep = true;
    else throw std::runtime_error("usage: pos_sale_peer [--history N[,N...]] [--sales N] [--rounds N] [--no-peer] [--keep]");
  }
  o.rounds = std::max(1, std::min(o.rounds, o.sales));
  return o;
}

void print_row(const char* what, const Figures& f, std::optional<double> frames) {
  std::printf("%-58s %8.3f %8.3f %8.3f", what, f.median, f.p95, f.mean);
  if (frames) std::printf(" %10.1f\n", *frames);
  else std::printf(" %10s\n", "-");
}

void print_ratio(const char* what, const Figures& till, const Figures& peer) {
  std::printf("%-58s %7.2fx %7.2fx %7.2fx\n", what, till.median / peer.median, till.p95 / peer.p95, till.mean / peer.mean);
}

int run(const Options& o, int64_t history) {
  char tmpl[] = "/tmp/pos-sale-peer-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  const fs::path root = tmpl;
  const auto env = child_env(root);
  const fs::path data_dir = root / "XDG_DATA_HOME" / "hu.dorvo.pos";
  const fs::path core_dir = root / "in-process";
  const json args = pos::bench::five_line_sale();
  const std::string request = json{{"cmd", "create_order"}, {"args", args}}.dump() + "\n";

  std::printf("seeding %lld sales of history for each side in %s\n", static_cast<long long>(history), root.c_str());
  std::fflush(stdout);
  {
    pos::bench::Till till(data_dir);
    pos::bench::seed_history(till, history);
    // Nothing the run leaves in the outbox may go anywhere.
    till.sql("INSERT OR REPLACE INTO settings (key, value) VALUES ('api_url', 'http://127.0.0.1:9');");
  }
  // The in-process till sells on a copy of the same history.
  fs::create_directories(core_dir);
  fs::copy_file(data_dir / "pos.db", core_dir / "pos.db");

  LineProgram posctl({POS_SALE_POSCTL}, env, root / "posctl.log");
  std::unique_ptr<LineProgram> peer_program;
  if (o.peer) {
    peer_program = std::make_unique<LineProgram>(
        std::vector<std::string>{"node", std::string(POS_SALE_PEER_DIR) + "/sale_peer.mjs", "--db",
                                 (root / "peer.db").string(), "--history", std::to_string(history)},
        env, root / "peer.log");
  }
  pos::bench::Till core(core_dir);
  auto over = [&request](LineProgram& p) {
    return [&request, &p] {
      p.send(request);
      return p.receive();
    };
  };
  Side till{"till: posctl", data_dir / "pos.db", over(posctl)};
  Side peer{"peer: node sale_peer.mjs", root / "peer.db", nullptr};
  if (o.peer) peer.sale = over(*peer_program);
  Side dispatcher{"till in-process", core_dir / "pos.db", [&] { return "{\"ok\":" + core.call("create_order", args).text + "}"; }};
  std::vector<Side*> sides{&till, &dispatcher};
  if (o.peer) sides.push_back(&peer);

  for (Side* s : sides) {
    if (s == &peer) {
      // The first answer waits for the peer's start, which seeds its history.
      peer_program->send(request);
      if (peer_program->receive(std::chrono::seconds(300)).rfind("{\"ok\":", 0) != 0) {
        throw std::runtime_error("the peer refused the sale (see " + (root / "peer.log").string() + ")");
      }
    }
    sell(*s, 50, false);
  }
  const int per_round = o.sales / o.rounds;
  for (int r = 0; r < o.rounds; ++r) {
    for (Side* s : sides) sell(*s, per_round, true);
  }
  for (Side* s : sides) s->frames = wal_frames_per_sale(*s);
  (void)posctl.finish();
  std::vector<double> peer_inprocess;
  if (o.peer) {
    // Its own times of every sale: the first, the warm-up, then those of the rounds.
    const auto all = json::parse(peer_program->finish()).at("inprocess_ms").get<std::vector<double>>();
    for (size_t i = 51; i < 51 + till.ms.size() && i < all.size(); ++i) peer_inprocess.push_back(all[i]);
  }

  std::printf("\nThe 5-line sale on %lld sales of history: %d sales each, in %d rounds taking turns\n",
              static_cast<long long>(history), per_round * o.rounds, o.rounds);
  std::printf("%-58s %8s %8s %8s %10s\n", "per sale (ms)", "median", "p95", "mean", "WAL frames");
  const Figures till_pipe = figures(till.ms);
  print_row("till: posctl, request line in to answer line out", till_pipe, till.frames);
  if (o.peer) {
    const Figures peer_pipe = figures(peer.ms);
    print_row("peer: node + better-sqlite3, request line to answer line", peer_pipe, peer.frames);
    print_ratio("  till / peer", till_pipe, peer_pipe);
  }
  const Figures till_core = figures(dispatcher.ms);
  print_row("till in-process: dispatcher call (args in, answer text out)", till_core, dispatcher.frames);
  if (o.peer) {
    const Figures peer_core = figures(peer_inprocess);
    print_row("peer in-process: its sale function (object in, JSON out)", peer_core, std::nullopt);
    print_ratio("  till / peer", till_core, peer_core);
  } else {
    std::printf("the peer was skipped: better-sqlite3 is not installed in bench/peer\n");
  }
  if (!o.keep) {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options o = parse(argc, argv);
    // The core's log would bury the table: it goes to a file beside the program.
    const fs::path log_path = fs::absolute(fs::path(argv[0]).parent_path() / "pos_sale_peer.log");
    auto log = std::make_shared<spdlog::logger>(
        "app_lib", std::make_shared<spdlog::sinks::basic_file_sink_mt>(log_path.string(), true));
    spdlog::register_logger(log);
    for (int64_t history : o.histories) {
      if (int rc = run(o, history); rc != 0) return rc;
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pos_sale_peer: %s\n", e.what());
    return 1;
  }
}
