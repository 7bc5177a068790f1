/*
 * Runs the built posctl as a separate process through the shell and compares its exit status,
 * standard output and standard error. Each test has its own temporary directory, which holds the
 * three stream files and, in most runs, serves as the data home. The database stays there between
 * runs, so a test can call the tool, change the tables directly and call it again.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "json/nesting.hpp"
#include "temp_dir.hpp"

namespace {

struct ToolRun {
  // The tool's exit code, or -1 when the command did not end by a normal exit.
  int status;
  std::string out, err;
};

std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs posctl with a clean environment and the given input lines.
ToolRun posctl(const pos::test::TempDir& tmp, const std::string& env, const std::string& input) {
  auto in = tmp.path() / "in", out = tmp.path() / "out", err = tmp.path() / "err";
  // The unnamed stream closes at the end of this statement, so the input is fully written before
  // the shell opens it.
  std::ofstream(in) << input;
  // env -i drops inherited variables, so the developer's own data directory is not picked up. The
  // paths are not quoted and must hold no spaces or shell characters.
  std::string cmd = "env -i " + env + " " POSCTL_PATH " < " + in.string() + " > " + out.string() + " 2> " + err.string();
  int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(out), slurp(err)};
}

TEST(Posctl, AnswersEachLineInOrder) {
  pos::test::TempDir tmp;
  std::string env = "XDG_DATA_HOME=" + tmp.path().string();
  ToolRun r = posctl(tmp, env,
                 "{\"cmd\":\"save_setting\",\"args\":{\"key\":\"printer_name\",\"value\":\"Zebra\"}}\n"
                 "{\"cmd\":\"get_setting\",\"args\":{\"key\":\"printer_name\"}}\n"
                 "\n"
                 "{\"cmd\":\"get_setting\"}\n"
                 "{\"cmd\":\"nincs_ilyen\",\"args\":{}}\n"
                 "not json\n"
                 "{\"cmd\":\"get_setting\",\"args\":{\"key\":\"cashier_name\"}}\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Seven lines give six answers: the empty one is skipped without a reply. Refused lines neither
  // stop the run nor change the exit status.
  EXPECT_EQ(r.out,
            "{\"ok\":null}\n"
            "{\"ok\":\"Zebra\"}\n"
            "{\"err\":\"invalid args `key` for command `get_setting`: command get_setting missing required key key\"}\n"
            "{\"err\":\"Command nincs_ilyen not found\",\"code\":\"command_not_found\"}\n"
            "{\"err\":\"invalid request: expected one JSON object per line\"}\n"
            "{\"ok\":\"Pénztáros\"}\n");
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / POS_APP_ID / "pos.db"));
}

TEST(Posctl, LogLinesNeverMixIntoTheAnswers) {
  pos::test::TempDir tmp;
  const std::string env = "XDG_DATA_HOME=" + tmp.path().string();
  // A product with one colour to book stock on: stock is booked only on a variant the till knows.
  ASSERT_EQ(posctl(tmp, env, "{\"cmd\":\"get_setting\",\"args\":{\"key\":\"x\"}}\n").status, 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((tmp.path() / POS_APP_ID / "pos.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO products (id, pid, name, price) VALUES (1, 'p1', 'Tok', 1000);"
                         "INSERT INTO product_variants (id, pid, product_id, price) VALUES (1, 'v1', 1, 1000);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The connection is closed before the tool opens the same database.
  sqlite3_close(db);
  ToolRun r = posctl(tmp, env,
                     "{\"cmd\":\"adjust_stock\",\"args\":{\"variantId\":1,\"quantity\":3,\"reason\":\"Bevét\"}}\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"ok\":null}\n");
  // The log line must turn up on standard error, which shows that it was written and did not
  // simply go missing from the answers.
  EXPECT_NE(r.err.find("Stock adjusted for variant 1"), std::string::npos) << r.err;
}

TEST(Posctl, RefusesADeeplyNestedLineAndAnswersTheNext) {
  pos::test::TempDir tmp;
  // The brackets balance, so the line is well-formed JSON and its depth alone is the reason for
  // refusal.
  const std::string deep = "{\"cmd\":\"record_hospitality_payment\",\"args\":{\"payload\":" + std::string(70000, '[') +
                           std::string(70000, ']') + "}}\n";
  ToolRun r = posctl(tmp, "XDG_DATA_HOME=" + tmp.path().string(),
                     deep + "{\"cmd\":\"get_setting\",\"args\":{\"key\":\"tax_rate\"}}\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string("{\"err\":\"") + pos::json::kTooDeepText + "\"}\n{\"ok\":\"27\"}\n");
}

TEST(Posctl, FatalSetupEndsWithItsMessage) {
  pos::test::TempDir tmp;
  // A plain file stands where the second case expects the data directory, so nothing can be
  // created beneath it.
  std::ofstream(tmp.path() / "file") << "x";
  struct Case {
    std::string env;
    std::string prefix;
  } cases[] = {
      {"", "Failed to get app data dir"},
      {"XDG_DATA_HOME=" + (tmp.path() / "file").string(), "Failed to open database: "},
  };
  for (const auto& c : cases) {
    ToolRun r = posctl(tmp, c.env, "{\"cmd\":\"get_settings\"}\n");
    EXPECT_NE(r.status, 0) << c.env;
    // Setup fails before any request is read, so the waiting get_settings line gets no answer at
    // all.
    EXPECT_EQ(r.out, "") << c.env;
    EXPECT_EQ(r.err.rfind(c.prefix, 0), 0u) << c.env << ": " << r.err;
  }
}

}  // namespace
