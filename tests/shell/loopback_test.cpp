// The loopback host as users start it: `dorvo-pos --serve`, a child process with its own
// per-user directories.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/paths.hpp"
#include "json/nesting.hpp"
#include "support/cups_scheduler.hpp"
#include "support/raw_connection.hpp"
#include "support/shell_process.hpp"
#include "support/temp_dir.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;

std::map<std::string, std::string> isolated_env(const std::filesystem::path& root) {
  return {{"XDG_DATA_HOME", (root / "data").string()},
          {"XDG_CONFIG_HOME", (root / "config").string()},
          {"XDG_STATE_HOME", (root / "state").string()},
          {"XDG_CACHE_HOME", (root / "cache").string()}};
}

struct Listening {
  int port = 0;
  std::string token;
};

std::optional<Listening> parse_listening(const std::string& line) {
  static const std::regex re(R"(^LISTENING http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64})$)");
  std::smatch m;
  if (!std::regex_match(line, m, re)) return std::nullopt;
  return Listening{std::stoi(m[1]), m[2]};
}

struct Request {
  std::string method = "GET";
  std::string target = "/";
  std::vector<std::pair<std::string, std::string>> headers{};  // Host is added unless given
  std::string body{};
};

const char* kCspPattern =
    R"(^default-src 'self'; (script-src 'self'( 'sha256-[A-Za-z0-9+/]+=*')+; )?)"
    R"(connect-src 'self' http: https: ws: wss:; img-src 'self' data: http: https:; style-src 'self' 'unsafe-inline'$)";

class LoopbackHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    proc_ = new ShellProcess(DORVO_POS_PROBE_PATH, {"--serve"}, isolated_env(dir_->path()),
                             dir_->path() / "stderr.txt");
    auto line = proc_->read_line(30s);
    ASSERT_TRUE(line) << slurp(dir_->path() / "stderr.txt");
    auto l = parse_listening(*line);
    ASSERT_TRUE(l) << *line;
    port_ = l->port;
    token_ = l->token;
  }
  static void TearDownTestSuite() {
    // A stop signal ends the host cleanly.
    EXPECT_EQ(proc_->terminate(), 0);
    delete proc_;
    delete dir_;
  }

  static std::string host() { return "127.0.0.1:" + std::to_string(port_); }

  static HttpResponse send(const Request& r) {
    std::string raw = r.method + " " + r.target + " HTTP/1.1\r\n";
    bool has_host = false;
    for (const auto& [k, v] : r.headers) {
      if (k == "Host") has_host = true;
      if (k == "Host" && v.empty()) continue;  // a request without Host at all
      raw += k + ": " + v + "\r\n";
    }
    if (!has_host) raw += "Host: " + host() + "\r\n";
    if (!r.body.empty() || r.method == "POST") raw += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    raw += "Connection: close\r\n\r\n" + r.body;
    return http_exchange("127.0.0.1", port_, raw);
  }

  static Request invoke(const std::string& body) {
    return Request{"POST", "/__dorvo__/invoke",
                   {{"X-Dorvo-Token", token_}, {"Content-Type", "application/json"}}, body};
  }

  static std::string invoke_head(size_t body_size) {
    return "POST /__dorvo__/invoke HTTP/1.1\r\nHost: " + host() + "\r\nX-Dorvo-Token: " + token_ +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body_size) + "\r\n\r\n";
  }

  // Five ordinary calls, each on a connection of its own, each to be answered within `limit`;
  // answers their times as "N ms" each.
  static std::string timed_calls(std::chrono::milliseconds limit);

  static std::string answer(const std::string& body) {
    auto res = send(invoke(body));
    EXPECT_EQ(res.status, 200) << body;
    return res.body;
  }

  static inline TempDir* dir_ = nullptr;
  static inline ShellProcess* proc_ = nullptr;
  static inline int port_ = 0;
  static inline std::string token_;
};

TEST_F(LoopbackHost, RefusesCommandsWithoutItsTokenAndRequestsFromElsewhere) {
  const std::string p = std::to_string(port_);
  const std::string other = std::to_string(port_ == 65535 ? port_ - 1 : port_ + 1);
  const std::string wrong(64, 'a');
  const std::pair<std::string, std::string> tok{"X-Dorvo-Token", token_};
  const std::pair<std::string, std::string> json{"Content-Type", "application/json"};
  const std::string write = R"({"cmd":"save_setting","args":{"key":"currency","value":"EUR"}})";
  struct Case {
    const char* name;
    Request req;
  };
  const Case cases[] = {
      {"wrong token in the address", {"GET", "/?token=" + wrong}},
      {"token cut short", {"GET", "/?token=" + token_.substr(0, 63)}},
      {"token with more after it", {"GET", "/?token=" + token_ + "0"}},
      {"foreign Host", {"GET", "/", {tok, {"Host", "evil.example:" + p}}}},
      {"foreign Host naming this address", {"GET", "/", {tok, {"Host", "evil.example"}}}},
      {"Host without port", {"GET", "/", {tok, {"Host", "127.0.0.1"}}}},
      {"Host of another port", {"GET", "/", {tok, {"Host", "127.0.0.1:" + other}}}},
      {"no Host", {"GET", "/", {tok, {"Host", ""}}}},
      {"foreign Origin", {"GET", "/", {tok, {"Origin", "http://evil.example"}}}},
      {"Origin of another port", {"GET", "/", {tok, {"Origin", "http://127.0.0.1:" + other}}}},
      {"opaque Origin", {"GET", "/", {tok, {"Origin", "null"}}}},
      {"https Origin", {"GET", "/", {tok, {"Origin", "https://127.0.0.1:" + p}}}},
      {"command without token", {"POST", "/__dorvo__/invoke", {json}, write}},
      {"command with a wrong token", {"POST", "/__dorvo__/invoke", {json, {"X-Dorvo-Token", wrong}}, write}},
      // Cookies go to every port of the machine; the token never travels in one.
      {"command with the token as a cookie",
       {"POST", "/__dorvo__/invoke", {json, {"Cookie", "dorvo_token_" + p + "=" + token_}}, write}},
      {"command with the token in its address", {"POST", "/__dorvo__/invoke?token=" + token_, {json}, write}},
      {"command from a foreign page",
       {"POST", "/__dorvo__/invoke", {tok, json, {"Origin", "http://evil.example"}}, write}},
      {"command through a rebound name",
       {"POST", "/__dorvo__/invoke", {tok, json, {"Host", "evil.example:" + p}}, write}},
  };
  for (const auto& c : cases) {
    auto res = send(c.req);
    EXPECT_EQ(res.status, 403) << c.name;
    EXPECT_EQ(res.body, "Forbidden") << c.name;
    EXPECT_EQ(res.header("set-cookie"), "") << c.name;
  }
  // The refused commands did nothing.
  EXPECT_EQ(answer(R"({"cmd":"get_setting","args":{"key":"currency"}})"), R"({"ok":"HUF"})");
}

TEST_F(LoopbackHost, ServesItsPagesToItsOwnOriginAndCommandsWithTheTokenHeader) {
  const std::string p = std::to_string(port_);
  const std::pair<std::string, std::string> tok{"X-Dorvo-Token", token_};
  struct Case {
    const char* name;
    Request req;
    int status;
  };
  const Case cases[] = {
      {"page without token", {"GET", "/"}, 200},
      {"asset without token", {"GET", "/_app/dep.js"}, 200},
      {"shell script without token", {"GET", "/__dorvo__/shell.js"}, 200},
      {"page by localhost", {"GET", "/stock", {{"Host", "localhost:" + p}}}, 200},
      {"page from its own Origin", {"GET", "/", {{"Origin", "http://127.0.0.1:" + p}}}, 200},
      {"command", {"POST", "/__dorvo__/invoke", {tok, {"Content-Type", "application/json"}}, R"({"cmd":"get_settings"})"}, 200},
      {"command by name from its own Origin",
       {"POST", "/__dorvo__/invoke",
        {tok, {"Content-Type", "application/json"}, {"Host", "localhost:" + p}, {"Origin", "http://localhost:" + p}},
        R"({"cmd":"get_settings"})"}, 200},
      // A form of another site cannot send JSON; the command endpoint takes nothing else.
      {"command as a form post",
       {"POST", "/__dorvo__/invoke", {tok, {"Content-Type", "text/plain"}}, R"({"cmd":"get_settings"})"}, 415},
  };
  for (const auto& c : cases) EXPECT_EQ(send(c.req).status, c.status) << c.name;
}

TEST_F(LoopbackHost, TheFirstLoadServesThePageItselfAndNeverRedirects) {
  const std::string entry = send({"GET", "/"}).body;
  ASSERT_NE(entry, "");
  // Paths that a redirect would send elsewhere ("//host" and "/\host" are other sites to a browser).
  for (std::string path : {"/", "/stock", "/restaurant/planner", "//evil.example/", "/\\evil.example/",
                           "/%2F%2Fevil.example/"}) {
    auto res = send({"GET", path + "?token=" + token_});
    EXPECT_EQ(res.status, 200) << path;
    EXPECT_EQ(res.header("location"), "") << path;
    EXPECT_EQ(res.header("set-cookie"), "") << path << ": the token stays out of cookies";
    EXPECT_EQ(res.header("cache-control"), "no-store") << path;
    EXPECT_EQ(res.body, entry) << path;
  }
  EXPECT_EQ(send({"GET", "/"}).header("cache-control"), "no-cache");
}

TEST_F(LoopbackHost, ServesThePagesWithTheShellScriptAndPolicy) {
  const std::pair<std::string, std::string> tok{"X-Dorvo-Token", token_};
  auto entry = send({"GET", "/", {tok}});
  ASSERT_EQ(entry.status, 200);
  EXPECT_NE(entry.body.find("<title>dorvo-probe-entry</title>"), std::string::npos);
  // The shell object exists before the pages' own first script.
  const auto tag = entry.body.find("<script src=\"/__dorvo__/shell.js\"></script>");
  ASSERT_NE(tag, std::string::npos);
  EXPECT_LT(tag, entry.body.find("<script>"));
  EXPECT_LT(entry.body.find("<head>"), tag);

  // Unknown paths answer the entry page, so that the pages route themselves.
  for (const char* path : {"/no/such/route", "/stock", "/_app/missing.js", "/%2e%2e/%2e%2e/etc/passwd",
                           "/_app/../../index.html"}) {
    auto res = send({"GET", path, {tok}});
    EXPECT_EQ(res.status, 200) << path;
    EXPECT_EQ(res.body, entry.body) << path;
    EXPECT_EQ(res.header("content-type"), "text/html; charset=utf-8") << path;
    EXPECT_TRUE(std::regex_match(res.header("content-security-policy"), std::regex(kCspPattern)))
        << path << ": " << res.header("content-security-policy");
  }

  auto asset = send({"GET", "/_app/dep.js", {tok}});
  EXPECT_EQ(asset.status, 200);
  EXPECT_EQ(asset.header("content-type"), "text/javascript; charset=utf-8");
  EXPECT_NE(asset.body.find("probe-dep"), std::string::npos);
  EXPECT_TRUE(std::regex_match(asset.header("content-security-policy"), std::regex(kCspPattern)));

  // Only the build's content-named files may be kept; every other page is asked for afresh.
  for (const auto& [path, cache] : std::vector<std::pair<std::string, std::string>>{
           {"/_app/immutable/probe.3f9a1c.js", "public, max-age=31536000, immutable"},
           {"/_app/dep.js", "no-cache"},
           {"/stock", "no-cache"},
           {"/_app/immutable/missing.js", "no-cache"}}) {
    EXPECT_EQ(send({"GET", path, {tok}}).header("cache-control"), cache) << path;
  }

  auto script = send({"GET", "/__dorvo__/shell.js", {tok}});
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.header("content-type"), "text/javascript; charset=utf-8");
  EXPECT_NE(script.body.find("'__DORVO_SHELL__'"), std::string::npos);
  EXPECT_NE(script.body.find("'/__dorvo__/invoke'"), std::string::npos);

  // A browser offers compression; on a loopback link the host sends every answer as it stands.
  const std::pair<std::string, std::string> offer{"Accept-Encoding", "br, gzip, deflate"};
  for (const auto& [request, plain] : std::vector<std::pair<Request, std::string>>{
           {{"GET", "/", {tok, offer}}, entry.body},
           {{"GET", "/_app/dep.js", {tok, offer}}, asset.body},
           {{"GET", "/__dorvo__/shell.js", {tok, offer}}, script.body},
           {{"POST", "/__dorvo__/invoke", {tok, offer, {"Content-Type", "application/json"}},
             R"({"cmd":"get_setting","args":{"key":"tax_rate"}})"},
            R"({"ok":"27"})"}}) {
    auto res = send(request);
    EXPECT_EQ(res.status, 200) << request.target;
    EXPECT_EQ(res.header("content-encoding"), "") << request.target;
    EXPECT_EQ(res.body, plain) << request.target;
  }
}

TEST_F(LoopbackHost, CommandAnswersReachTheCallerUnchanged) {
  struct Case {
    const char* request;
    const char* answer;
  };
  const Case cases[] = {
      {R"({"cmd":"get_setting","args":{"key":"tax_rate"}})", R"({"ok":"27"})"},
      {R"({"cmd":"get_setting","args":{"key":"no_such_key"}})", R"({"ok":null})"},
      {R"({"cmd":"no_such_command","args":{}})",
       R"({"err":"Command no_such_command not found","code":"command_not_found"})"},
      {R"({"cmd":"get_setting ","args":{"key":"tax_rate"}})",
       R"({"err":"Command get_setting  not found","code":"command_not_found"})"},
      {R"({"cmd":"","args":{}})", R"({"err":"Command  not found","code":"command_not_found"})"},
      // No shift is open on a fresh till: the refusal carries its code beside the text.
      {R"({"cmd":"create_order","args":{"order":{"subtotal":100,"tax_amount":0,"total":100,"payment_method":"cash",)"
       R"("items":[{"product_id":1,"product_name":"Tok","quantity":1,"unit_price":100,"total_price":100}]}}})",
       R"({"err":"A vásárlás nem rögzíthető: a napi kassza zárva van! Kérjük, nyissa meg a kasszát a Kezdő )"
       R"(készpénz (váltópénz) megadásával.","code":"register_closed"})"},
      {R"({"cmd":"get_setting","args":{}})",
       R"({"err":"invalid args `key` for command `get_setting`: command get_setting missing required key key"})"},
      {R"({"cmd":"get_setting"})",
       R"({"err":"invalid args `key` for command `get_setting`: command get_setting missing required key key"})"},
      {R"({"cmd":"save_setting","args":{"key":"cashier_name"}})",
       R"({"err":"invalid args `value` for command `save_setting`: command save_setting missing required key value"})"},
      {R"({"cmd":"print_window","args":{}})", R"({"err":"print_window needs the till's window; this host has none"})"},
      {R"({"cmd":"print_label_html","args":{"html":"<p>x</p>","labelWidthMm":50,"labelHeightMm":30}})",
       R"({"err":"Failed to open label print window: this host has no windows"})"},
      {R"({"cmd":"print_label_direct","args":{"html":"<p>x</p>","labelWidthMm":50,"labelHeightMm":30,"printerName":""}})",
       R"({"err":"Printer name is empty – cannot print directly"})"},
      {R"(not json)", R"({"err":"invalid command request"})"},
      {R"({"args":{}})", R"({"err":"invalid command request"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(answer(c.request), c.answer) << c.request;

  const std::string wrong_kind = answer(R"({"cmd":"get_setting","args":{"key":12}})");
  EXPECT_EQ(wrong_kind.rfind(R"({"err":"invalid args `key` for command `get_setting`: )", 0), 0u) << wrong_kind;

  // Text with quotes, backslashes, line breaks and non-ASCII letters goes and comes back whole.
  EXPECT_EQ(answer(R"({"cmd":"save_setting","args":{"key":"cashier_name","value":"Árvíz \"tű\" \\ ✓\n"}})"),
            R"({"ok":null})");
  EXPECT_EQ(answer(R"({"cmd":"get_setting","args":{"key":"cashier_name"}})"),
            R"({"ok":"Árvíz \"tű\" \\ ✓\n"})");
}

TEST_F(LoopbackHost, ListensOnLoopbackOnly) {
  // Every listening socket on the port is bound to 127.0.0.1, none to IPv6.
  char hex_port[8];
  std::snprintf(hex_port, sizeof hex_port, "%04X", port_);
  int listeners = 0;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string slot, local, remote, state;
      f >> slot >> local >> remote >> state;
      if (state != "0A" || local.substr(local.find(':') + 1) != hex_port) continue;
      ++listeners;
      EXPECT_EQ(std::string(table), "/proc/net/tcp") << line;
      EXPECT_EQ(local, std::string("0100007F:") + hex_port) << line;
    }
  }
  EXPECT_GE(listeners, 1);

  // And the machine's other addresses do not answer.
  ifaddrs* addrs = nullptr;
  ASSERT_EQ(getifaddrs(&addrs), 0);
  for (ifaddrs* a = addrs; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char ip[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, ip, sizeof ip);
    if (std::string(ip).rfind("127.", 0) == 0) continue;
    EXPECT_THROW(http_exchange(ip, port_, "GET / HTTP/1.1\r\n\r\n"), std::runtime_error) << ip;
  }
  freeifaddrs(addrs);
}

TEST_F(LoopbackHost, TokenStaysOutOfTheLogs) {
  (void)send({"GET", "/?token=" + token_});
  (void)answer(R"({"cmd":"get_setting","args":{"key":"tax_rate"}})");
  const auto log = slurp(dir_->path() / "state" / kAppId / "logs" / "dorvo-pos.log");
  EXPECT_NE(log.find("First page command answered: get_setting"), std::string::npos) << log;
  EXPECT_EQ(log.find(token_), std::string::npos);
  EXPECT_EQ(slurp(dir_->path() / "stderr.txt").find(token_), std::string::npos);
}

// Sends `bytes` to each connection every `period` until it goes out of scope.
class Trickle {
 public:
  Trickle(std::vector<std::unique_ptr<RawConnection>>& conns, std::string bytes, std::chrono::milliseconds period)
      : thread_([this, &conns, bytes, period] {
          while (!done_) {
            for (auto& c : conns) (void)c->send_all(bytes);
            std::this_thread::sleep_for(period);
          }
        }) {}
  ~Trickle() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

std::string LoopbackHost::timed_calls(std::chrono::milliseconds limit) {
  const std::string body = R"({"cmd":"get_setting","args":{"key":"tax_rate"}})";
  std::string figures;
  for (int i = 0; i < 5; ++i) {
    RawConnection caller(port_);
    caller.set_receive_timeout(limit);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(caller.send_all(invoke_head(body.size()) + body));
    auto res = caller.read_answer();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (res.status != 200) {
      ADD_FAILURE() << "call " << i << " was held up";
      break;
    }
    EXPECT_EQ(res.body, R"({"ok":"27"})");
    figures += std::to_string(ms).substr(0, 5) + " ms ";
  }
  return figures;
}

// The host that never draws does not carry the window's toolkit (tens of megabytes resident).
TEST_F(LoopbackHost, ServesWithoutTheWindowLibraries) {
  const std::string proc = "/proc/" + std::to_string(proc_->pid());
  EXPECT_TRUE(std::filesystem::read_symlink(proc + "/exe").string().ends_with("-serve"));
  const std::string maps = slurp(proc + "/maps");
  ASSERT_FALSE(maps.empty());
  for (const char* lib : {"libwebkit2gtk", "libgtk-3", "libjavascriptcoregtk"})
    EXPECT_EQ(maps.find(lib), std::string::npos) << lib;
}

TEST_F(LoopbackHost, IdleAndSlowConnectionsDoNotHoldUpOtherCallers) {
  // Slow clients first, so that they would take every thread of a fixed pool: each sends its
  // request head a byte at a time, never finishing it. Then connections that send nothing.
  std::vector<std::unique_ptr<RawConnection>> slow, idle;
  for (int i = 0; i < 24; ++i) {
    slow.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(slow.back()->send_all("GET / HTTP/1.1\r\nHost: " + host() + "\r\nX-Pad: "));
  }
  for (int i = 0; i < 24; ++i) idle.push_back(std::make_unique<RawConnection>(port_));
  Trickle trickle(slow, "a", 300ms);
  std::this_thread::sleep_for(500ms);  // let the host take them all in
  (void)timed_calls(20s);
}

// Thousands of connections that send nothing, or their head a byte at a time, hold no worker:
// an ordinary call beside them is answered while they are all still open, and the host
// closes each once its time for a whole head is up.
TEST_F(LoopbackHost, ClosesConnectionsThatSendNoWholeHeadInTime) {
  constexpr int kIdle = 1000, kSlow = 300;
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  if (files.rlim_max < kIdle + kSlow + 64) GTEST_SKIP() << "descriptor limit " << files.rlim_max;
  files.rlim_cur = files.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);

  const auto opened = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<RawConnection>> slow, idle;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(slow.back()->send_all("GET / HTTP/1.1\r\nHost: " + host() + "\r\nX-Pad: "));
  }
  for (int i = 0; i < kIdle; ++i) idle.push_back(std::make_unique<RawConnection>(port_));
  Trickle trickle(slow, "a", 300ms);
  std::this_thread::sleep_for(300ms);

  // Bounded by the host's head time (4 s): once that has passed the others are gone anyway.
  const std::string figures = timed_calls(3s);
  RecordProperty("call_ms_beside_idle_and_slow", figures);
  std::printf("an ordinary call beside %d idle and %d slow connections: %s\n", kIdle, kSlow, figures.c_str());

  // Still dripping, the slow ones are closed all the same; so are the idle ones.
  for (auto& c : slow) ASSERT_TRUE(c->closed_by_host()) << "a slow head was kept";
  for (auto& c : idle) ASSERT_TRUE(c->closed_by_host()) << "an idle connection was kept";
  EXPECT_GE(std::chrono::steady_clock::now() - opened, 3s) << "closed before their time";
  EXPECT_EQ(answer(R"({"cmd":"get_setting","args":{"key":"tax_rate"}})"), R"({"ok":"27"})");
}

// A thousand clients that send a whole command head, token and all, and then their body a
// byte at a time hold no worker: ordinary calls beside them are answered while they are
// all still dripping, and the host cuts each once its time for a whole body is up.
TEST_F(LoopbackHost, CutsBodiesThatDoNotArriveInTime) {
  constexpr int kDrippers = 1000;
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  if (files.rlim_max < kDrippers + 64) GTEST_SKIP() << "descriptor limit " << files.rlim_max;
  files.rlim_cur = files.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);

  const std::string body = R"({"cmd":"get_setting","args":{"key":"tax_rate"}})";
  std::vector<std::unique_ptr<RawConnection>> drippers;
  for (int i = 0; i < kDrippers; ++i) {
    drippers.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(drippers.back()->send_all(invoke_head(body.size()) + "{"));
  }
  const auto all_sent = std::chrono::steady_clock::now();
  Trickle drip(drippers, " ", 1s);

  // Well within the host's time for a body (4 s), while every dripper is still connected.
  const std::string figures = timed_calls(3s);
  RecordProperty("call_ms_beside_dripping_bodies", figures);
  std::printf("an ordinary call beside %d dripping bodies: %s\n", kDrippers, figures.c_str());

  // Still dripping, each is cut: no answer, the connection closed.
  for (auto& c : drippers) {
    c->set_receive_timeout(10s);
    ASSERT_TRUE(c->closed_by_host()) << "a dripping body was kept";
  }
  EXPECT_GE(std::chrono::steady_clock::now() - all_sent, 3s) << "cut before their time";
  EXPECT_EQ(answer(body), R"({"ok":"27"})");
}

TEST_F(LoopbackHost, RefusesADeeplyNestedPayloadBeforeParsingIt) {
  // Within the bound a command reads its payload as always and says what is wrong with it.
  const std::string within = R"({"cmd":"record_hospitality_payment","args":{"payload":)" +
                             std::string(500, '[') + std::string(500, ']') + "}}";
  const std::string answered = answer(within);
  EXPECT_EQ(answered.rfind(R"({"err":"invalid args `payload`)", 0), 0u) << answered;

  // With a device session the commands go on to walk their payload.
  const std::pair<const char*, const char*> session[] = {
      {"pos_api_url", "http://127.0.0.1:9"}, {"pos_token", "device"}, {"pos_token_expires", "99999999999"}};
  auto save = [](const std::string& key, const std::string& value) {
    return answer(nlohmann::json{{"cmd", "save_setting"}, {"args", {{"key", key}, {"value", value}}}}.dump());
  };
  for (const auto& [key, value] : session) ASSERT_EQ(save(key, value), R"({"ok":null})");
  const std::string refused = std::string(R"({"err":")") + json::kTooDeepText + "\"}";
  for (const char* cmd : {"create_repair", "quick_create_product", "record_hospitality_payment"}) {
    const std::string deep = std::string(R"({"cmd":")") + cmd + R"(","args":{"payload":)" +
                             std::string(70000, '[') + std::string(70000, ']') + "}}";
    const auto t0 = std::chrono::steady_clock::now();
    auto res = send(invoke(deep));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(res.status, 200) << cmd << ": the host went down";
    EXPECT_EQ(res.body, refused) << cmd;
    std::printf("%s nested 70,000 deep (%zu bytes) refused in %.1f ms\n", cmd, deep.size(), ms);
  }
  EXPECT_EQ(answer(R"({"cmd":"get_setting","args":{"key":"tax_rate"}})"), R"({"ok":"27"})");
  for (const auto& [key, value] : session) ASSERT_EQ(save(key, ""), R"({"ok":null})");
}

TEST_F(LoopbackHost, RefusesAnOversizedBodyWithoutReadingIt) {
  constexpr size_t kTotal = 64u << 20;
  constexpr size_t kChunk = 64u << 10;
  const std::string data(kChunk, 'x');
  struct Case {
    const char* name;
    std::string head;
    std::string chunk;  // what one piece of the body looks like on the wire
  };
  const std::string start = "POST /__dorvo__/invoke HTTP/1.1\r\nHost: " + host() + "\r\nX-Dorvo-Token: " +
                            token_ + "\r\nContent-Type: application/json\r\n";
  const Case cases[] = {
      {"with a length", start + "Content-Length: " + std::to_string(kTotal) + "\r\n\r\n", data},
      {"chunked", start + "Transfer-Encoding: chunked\r\n\r\n", "10000\r\n" + data + "\r\n"},
  };
  for (const auto& c : cases) {
    RawConnection conn(port_);
    ASSERT_TRUE(conn.send_all(c.head)) << c.name;
    // Send the body for as long as the host takes it; stop once its answer is there.
    size_t sent = 0, at = 0;
    while (sent < kTotal) {
      pollfd p{conn.fd(), POLLIN | POLLOUT, 0};
      if (poll(&p, 1, 20000) <= 0 || (p.revents & (POLLIN | POLLERR | POLLHUP))) break;
      ssize_t n = ::send(conn.fd(), c.chunk.data() + at, c.chunk.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EAGAIN) continue;
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
      at = (at + static_cast<size_t>(n)) % c.chunk.size();
    }
    auto res = conn.read_answer();
    EXPECT_EQ(res.status, 413) << c.name;
    EXPECT_EQ(res.body, "Request body too large (at most 8 MB)") << c.name;
    EXPECT_EQ(res.header("connection"), "close") << c.name << ": the rest of the body is no next request";
    EXPECT_LT(sent, kTotal) << c.name << ": the host read the whole body";
  }

  // A large body within the bound still reaches its command, and the host still answers.
  const std::string pad(1u << 20, 'p');
  EXPECT_EQ(answer(R"({"cmd":"get_setting","args":{"key":"tax_rate","pad":")" + pad + "\"}}"),
            R"({"ok":"27"})");
}

TEST(LoopbackStart, TakesTheGivenPortAndANewTokenEachStart) {
  TempDir dir;
  const int port = free_loopback_port();
  ShellProcess a(DORVO_POS_PROBE_PATH, {"--serve", "--port", std::to_string(port)}, isolated_env(dir.path()),
                 dir.path() / "a.txt");
  auto la = a.read_line(30s);
  ASSERT_TRUE(la) << slurp(dir.path() / "a.txt");
  auto first = parse_listening(*la);
  ASSERT_TRUE(first) << *la;
  EXPECT_EQ(first->port, port);

  // The port is taken now: the second start on it fails; on a free port it gets its own token.
  // Each on a data folder of its own: one folder runs one till.
  ShellProcess clash(DORVO_POS_PROBE_PATH, {"--serve", "--port", std::to_string(port)},
                     isolated_env(dir.path() / "clash"), dir.path() / "clash.txt");
  EXPECT_EQ(clash.wait_exit(30s), 1);
  EXPECT_EQ(slurp(dir.path() / "clash.txt").find("Failed to setup app: cannot listen on 127.0.0.1:" +
                                                  std::to_string(port)),
            0u)
      << slurp(dir.path() / "clash.txt");
  EXPECT_FALSE(clash.read_line(1s));

  ShellProcess b(DORVO_POS_PROBE_PATH, {"--serve"}, isolated_env(dir.path() / "b"), dir.path() / "b.txt");
  auto lb = b.read_line(30s);
  ASSERT_TRUE(lb);
  auto second = parse_listening(*lb);
  ASSERT_TRUE(second) << *lb;
  EXPECT_NE(second->token, first->token);
  EXPECT_NE(second->port, first->port);
  EXPECT_EQ(a.terminate(), 0);
  EXPECT_EQ(b.terminate(), 0);
}

// The indexes of the connections the host has closed (each then reads as ended), once `want`
// of them are or `wait` has passed.
std::set<size_t> closed_by_host(const std::vector<std::unique_ptr<RawConnection>>& conns, size_t want,
                                std::chrono::milliseconds wait) {
  std::set<size_t> closed;
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    std::vector<pollfd> fds;
    for (const auto& c : conns) fds.push_back({c->fd(), POLLIN | POLLRDHUP, 0});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    ::poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left.count(), 100))));
    char byte;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents != 0 && ::recv(fds[i].fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) closed.insert(i);
    }
    if (closed.size() >= want || std::chrono::steady_clock::now() >= until) return closed;
  }
}

TEST(LoopbackStart, ClosesTheOldestIdleConnectionsWhenDescriptorsRunShort) {
  TempDir dir;
  // The soft limit is raised to the hard one; that, less a reserve for the core's own files,
  // is how many connections may wait: 700 - 256 = 444 here.
  ShellProcess proc("/usr/bin/prlimit", {"--nofile=300:700", DORVO_POS_PROBE_PATH, "--serve"},
                    isolated_env(dir.path()), dir.path() / "stderr.txt");
  auto line = proc.read_line(30s);
  ASSERT_TRUE(line) << slurp(dir.path() / "stderr.txt");
  auto l = parse_listening(*line);
  ASSERT_TRUE(l) << *line;
  const std::string limits = slurp("/proc/" + std::to_string(proc.pid()) + "/limits");
  EXPECT_TRUE(std::regex_search(limits, std::regex(R"(Max open files +700 +700 )"))) << limits;

  const std::string host = "127.0.0.1:" + std::to_string(l->port);
  std::vector<std::unique_ptr<RawConnection>> kept, idle;
  for (int i = 0; i < 100; ++i) {
    kept.push_back(std::make_unique<RawConnection>(l->port));
    ASSERT_TRUE(kept.back()->send_all("GET /__dorvo__/shell.js HTTP/1.1\r\nHost: " + host + "\r\n\r\n"));
    ASSERT_EQ(kept.back()->read_answer().status, 200);
  }
  for (int i = 0; i < 400; ++i) idle.push_back(std::make_unique<RawConnection>(l->port));

  const std::string body = R"({"cmd":"get_setting","args":{"key":"tax_rate"}})";
  RawConnection caller(l->port);
  ASSERT_TRUE(caller.send_all("POST /__dorvo__/invoke HTTP/1.1\r\nHost: " + host + "\r\nX-Dorvo-Token: " + l->token +
                              "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\n\r\n" + body));
  auto res = caller.read_answer();
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, R"({"ok":"27"})");
  // 501 waited for 444 places: 57 kept-alive ones made room, the oldest first, long before
  // their time was up; the newest that sent nothing yet still wait. Which 57 is the host's
  // order of handing answered connections back, which a loaded machine may shift by one or
  // two, so the count is checked whole and the place only of the oldest.
  auto closed = closed_by_host(kept, 57, 5s);
  EXPECT_EQ(closed.size(), 57u);
  EXPECT_TRUE(closed.count(0)) << "the oldest kept-alive connection still waits";
  EXPECT_TRUE(closed_by_host(idle, 1, 200ms).empty()) << "a connection that sent nothing was closed first";
  EXPECT_EQ(proc.terminate(), 0);
}

TEST(ShellStart, FailuresEndTheProgramWithTheirMessage) {
  TempDir dir;
  std::ofstream(dir.path() / "not-a-dir") << "x";
  auto env = isolated_env(dir.path());
  auto blocked = env;
  blocked["XDG_DATA_HOME"] = (dir.path() / "not-a-dir").string();
  auto headless = env;
  headless["DISPLAY"] = "";
  headless["WAYLAND_DISPLAY"] = "";
  struct Case {
    const char* name;
    std::string exe;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;
    std::string message_start;
  };
  const Case cases[] = {
      {"database cannot be opened", DORVO_POS_PROBE_PATH, {"--serve"}, blocked, 1, "Failed to open database: "},
      {"window without a display", DORVO_POS_PATH, {}, headless, 1, "Failed to setup app: "},
      {"port that is no number", DORVO_POS_PATH, {"--serve", "--port", "http"}, env, 2, "usage: dorvo-pos"},
      {"port without the loopback host", DORVO_POS_PATH, {"--port", "8080"}, env, 2, "usage: dorvo-pos"},
  };
  for (const auto& c : cases) {
    const auto err_file = dir.path() / "stderr.txt";
    ShellProcess p(c.exe, c.args, c.env, err_file);
    EXPECT_FALSE(p.read_line(30s)) << c.name << ": nothing on standard output";
    EXPECT_EQ(p.wait_exit(30s), c.status) << c.name;
    const std::string err = slurp(err_file);
    EXPECT_EQ(err.rfind(c.message_start, 0), 0u) << c.name << ": " << err;
  }
  // Starts refused before the setup step leave no database behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / kAppId / "pos.db"));
}

}  // namespace
}  // namespace pos::test

namespace pos::test {
namespace {

// The printing commands that need no window work through the loopback host as in the window:
// printers from a private scheduler, documents handed to the opener.
TEST(LoopbackPrinting, DocumentsAndPrintersAnswerThroughTheHost) {
  CupsScheduler cups;
  ASSERT_EQ(cups.failure(), "");
  SocketPrinter printer;
  ASSERT_EQ(cups.add_printer("Label_Zebra", printer), "");
  TempDir dir;
  const auto bin = dir.path() / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(dir.path() / "tmp");
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (dir.path() / "opened.part").string()
                                  << "'\n/bin/mv '" << (dir.path() / "opened.part").string() << "' '"
                                  << (dir.path() / "opened").string() << "'\n";
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  auto env = isolated_env(dir.path());
  env["CUPS_SERVER"] = cups.server();
  env["HOME"] = (dir.path() / "home").string();
  env["TMPDIR"] = (dir.path() / "tmp").string();
  env["PATH"] = bin.string() + ":/usr/bin:/bin";
  ShellProcess proc(DORVO_POS_PATH, {"--serve"}, env, dir.path() / "stderr.txt");
  auto line = proc.read_line(30s);
  ASSERT_TRUE(line) << slurp(dir.path() / "stderr.txt");
  auto l = parse_listening(*line);
  ASSERT_TRUE(l) << *line;
  auto answer = [&](const std::string& body) {
    std::string raw = "POST /__dorvo__/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(l->port) +
                      "\r\nX-Dorvo-Token: " + l->token + "\r\nContent-Type: application/json\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return nlohmann::json::parse(http_exchange("127.0.0.1", l->port, raw).body);
  };
  // A raw queue says nothing of its paper: only the cashier's choice makes it the label printer.
  EXPECT_EQ(answer(R"({"cmd":"list_system_printers"})"),
            nlohmann::json::parse(
                R"({"ok":[{"name":"Label_Zebra","is_default":false,"status":"idle","is_label_printer":false}]})"));
  EXPECT_EQ(answer(R"({"cmd":"save_setting","args":{"key":"label_printer","value":"Label_Zebra"}})"),
            nlohmann::json({{"ok", nullptr}}));
  EXPECT_EQ(answer(R"({"cmd":"configure_printer_label_size","args":{"printerName":"Label_Zebra","widthMm":50,"heightMm":30}})"),
            nlohmann::json({{"ok", "Címkeméret beállítva: 50×30 mm → Label_Zebra"}}));
  const auto pdf = answer(R"({"cmd":"save_and_open_pdf","args":{"bytes":[37,80,68,70],"filename":"Jegy: 2/3"}})");
  EXPECT_EQ(pdf, nlohmann::json({{"ok", (dir.path() / "home" / "Downloads" / "Jegy_ 2_3.pdf").string()}}));
  for (int i = 0; i < 500 && !std::filesystem::exists(dir.path() / "opened"); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(slurp(dir.path() / "opened"), pdf.value("ok", ""));
  const auto html = answer(R"({"cmd":"open_html_document","args":{"html":"<p>x</p>"}})");
  EXPECT_EQ(std::filesystem::path(html.value("ok", "")).parent_path(), dir.path() / "home" / "Downloads") << html;
  EXPECT_EQ(proc.terminate(), 0);
}

}  // namespace
}  // namespace pos::test
