// The sync and sign-in commands through posctl against the standalone fake backend, as a
// browser test would run them.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "shell_process.hpp"
#include "sync_fixture.hpp"
#include "temp_dir.hpp"

namespace pos::test {
namespace {

using nlohmann::json;

// The standalone fake backend, alive while its standard input stays open.
class StandaloneBackend {
 public:
  // Starts the backend and blocks until it has printed its first line, so a constructed object
  // already has a usable address and port. A child that ends without printing gives end of file
  // here, and the constructor throws.
  explicit StandaloneBackend(const std::filesystem::path& shop) {
    int in[2], out[2];
    // O_CLOEXEC keeps these ends out of programs started later. If the child kept its own copy of
    // in[1], closing stdin_ would never give it end of file. The dup2 copies below do not carry
    // the flag, so descriptors 0 and 1 survive the exec.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      std::string shop_arg = shop.string();
      execl(FAKE_BACKEND_PATH, FAKE_BACKEND_PATH, "--shop", shop_arg.c_str(), static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit leaves without running the test runner's exit
      // handlers or flushing its copied buffers a second time.
      _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    FILE* f = fdopen(out[0], "r");
    char line[256] = {};
    if (!f || !fgets(line, sizeof line, f)) throw std::runtime_error("fake backend did not start");
    fclose(f);
    std::string l = line;
    if (l.rfind("LISTENING ", 0) != 0) throw std::runtime_error("fake backend: " + l);
    // The prefix takes 10 characters, so with the last character before the line end at index p
    // the length is p - 10 + 1. For "LISTENING abc\n" p is 12 and 3 characters are kept.
    url_ = l.substr(10, l.find_last_not_of("\r\n") - 9);
    port_ = std::stoi(url_.substr(url_.rfind(':') + 1));
  }
  // The close has to come before the wait: end of file on its input is what makes the backend
  // leave, and waitpid has no time limit.
  ~StandaloneBackend() {
    ::close(stdin_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  const std::string& url() const { return url_; }
  json get(const std::string& path) const {
    auto r = http_exchange("127.0.0.1", port_, "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    return json::parse(r.body);
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
  std::string url_;
};

TEST(PosctlAgainstStandaloneBackend, SignInPullSellPushPinChangeAndSignOut) {
  TempDir tmp;
  const json shop = {
      {"device_token", "dev-token"},
      {"categories", {{{"id", 1}, {"pid", "cat-1"}, {"name", "Tokok"}}}},
      {"products", {{{"pid", "p-1"}, {"name", "Tok"}, {"sku", "TOK-1"}, {"store_price", 2990}, {"category_id", 1},
                     {"total_stock", 5}}}},
      {"customers", {{{"pid", "k-1"}, {"name", "Kiss Anna"}, {"phone", "+36301112222"}}}},
      {"staff", {{{"pid", "u1"}, {"name", "Kovács Anna"}, {"role", "staff"}, {"pin", "1234"}}}},
  };
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // backend is started on it.
  std::ofstream(tmp.path() / "shop.json") << shop.dump();
  StandaloneBackend backend(tmp.path() / "shop.json");

  auto line = [](const std::string& cmd, const json& args) { return json{{"cmd", cmd}, {"args", args}}.dump() + "\n"; };
  // posctl answers one line per command in this order, and the checks below pick answers by
  // position: 0 to 2 are the settings, 4 the wrong PIN, 8 the sale, 14 the token after sign-out.
  // Inserting a command shifts the indexes after it.
  std::string in = line("save_setting", {{"key", "pos_api_url"}, {"value", backend.url()}}) +
                   line("save_setting", {{"key", "pos_token"}, {"value", "dev-token"}}) +
                   line("save_setting", {{"key", "pos_token_expires"}, {"value", std::to_string(db::unix_now() + 82'800)}}) +
                   line("fetch_staff", json::object()) +
                   line("pin_login", {{"userPid", "u1"}, {"pin", "0000"}}) +
                   line("pin_login", {{"userPid", "u1"}, {"pin", "1234"}}) +
                   line("pull_catalog", json::object()) +
                   line("open_shift", {{"openingCash", 0}, {"cashierName", "Kovács Anna"}}) +
                   line("create_order", {{"order", {{"subtotal", 2990.0}, {"tax_amount", 0.0}, {"total", 2990.0},
                                                    {"payment_method", "cash"},
                                                    {"items", {{{"product_id", 1}, {"product_name", "Tok"}, {"quantity", 1},
                                                                {"unit_price", 2990.0}, {"total_price", 2990.0}}}}}}}) +
                   line("sync_with_server", json::object()) +
                   line("get_pending_sync_count", json::object()) +
                   line("set_cashier_pin", {{"pin", "12"}}) +
                   line("set_cashier_pin", {{"pin", "5678"}}) +
                   line("cashier_logout", json::object()) +
                   line("get_setting", {{"key", "backend_token"}});
  std::ofstream(tmp.path() / "in") << in;
  // env -i leaves posctl no environment but a data folder inside the temporary one, so no setting
  // of the user running the tests gets in. The log goes to a file of its own, to be searched at
  // the end.
  std::string cmd = "env -i XDG_DATA_HOME=" + tmp.path().string() + " " POSCTL_PATH " < " + (tmp.path() / "in").string() +
                    " > " + (tmp.path() / "out").string() + " 2> " + (tmp.path() / "err").string();
  // Commands answered with err, such as the wrong PIN, do not change the exit status.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(tmp.path() / "err");

  std::vector<json> answers;
  std::istringstream out(slurp(tmp.path() / "out"));
  for (std::string l; std::getline(out, l);) answers.push_back(json::parse(l));
  ASSERT_EQ(answers.size(), 15u) << slurp(tmp.path() / "out");
  EXPECT_EQ(answers[3], json::parse(R"({"ok":[{"name":"Kovács Anna","pid":"u1","role":"staff"}]})"));
  EXPECT_EQ(answers[4], json::parse(R"({"err":"Hibás PIN-kód"})"));
  EXPECT_EQ(answers[5]["ok"]["user"]["name"], "Kovács Anna");
  EXPECT_EQ(answers[6], json::parse(R"({"ok":{"categories":1,"products":1,"customers":1}})"));
  ASSERT_TRUE(answers[8].contains("ok")) << answers[8];
  EXPECT_EQ(answers[9], json::parse(R"({"ok":{"failed":0,"synced":1}})"));
  EXPECT_EQ(answers[10], json::parse(R"({"ok":0})"));
  EXPECT_EQ(answers[11], json::parse(R"({"err":"PIN mentése sikertelen: {\"error\":\"PIN must be 4 to 8 digits\"}"})"));
  EXPECT_EQ(answers[12], json::parse(R"({"ok":{"success":true}})"));
  EXPECT_EQ(answers[13], json::parse(R"({"ok":null})"));
  EXPECT_EQ(answers[14], json::parse(R"({"ok":null})"));

  json synced = backend.get("/__fake/synced");
  ASSERT_EQ(synced.size(), 1u);
  EXPECT_EQ(synced[0]["entity_type"], "order");
  // The push went out with the token gained by pin_login, not with the device token saved at the
  // start.
  EXPECT_EQ(synced[0]["authorization"], "Bearer cashier-token-1");
  EXPECT_EQ(synced[0]["body"]["pid"], answers[8]["ok"]["pid"]);
  EXPECT_EQ(backend.get("/__fake/staff")[0]["pin"], "5678");
  // Neither a PIN nor a token reaches the log.
  std::string err = slurp(tmp.path() / "err");
  // The cashier token names are prefixes, so they match whatever number the backend adds, as in
  // cashier-token-1.
  for (const char* secret : {"1234", "5678", "dev-token", "cashier-token", "cashier-refresh"}) {
    EXPECT_EQ(err.find(secret), std::string::npos) << secret << " in " << err;
  }
}

}  // namespace
}  // namespace pos::test
