// Documents and PDFs handed to the desktop's opener: a recording stand-in for xdg-open sits
// first on PATH, so the exact argument vector can be checked.
#include <regex>

#include <gtest/gtest.h>

#include "print_support.hpp"
#include "printing/documents.hpp"
#include "test_core.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Names a shell would take apart: quotes, separators, substitutions and line breaks.
const std::vector<std::string> kHostileNames = {
    "Számla 2024 ügyfél",
    "nyugta 'egy' \"kettő\"",
    "a;touch pwned;b",
    "a & touch pwned &",
    "$(touch pwned)`touch pwned`",
    "első sor\nmásodik sor",
    "-n",
};

// Gives each test its own HOME, TMPDIR, PATH and working directory under `scratch`, so the
// commands run as they would on a till without touching the machine's folders. A test calls a
// command through `answer`, then reads `record` to see what the opener was given.
class Documents : public ::testing::Test {
 protected:
  // The home folder gets a path but is not created, so a save has to make the folders it needs.
  void SetUp() override {
    env.set("TMPDIR", (scratch.path() / "tmp").string());
    fs::create_directories(scratch.path() / "tmp");
    env.set("HOME", (scratch.path() / "home").string());
    // The machine's own folders stay out of it; the cases that want them set them.
    env.set("XDG_CONFIG_HOME", std::nullopt);
    env.set("XDG_DOWNLOAD_DIR", std::nullopt);
    env.set("PATH", (scratch.path() / "bin").string() + ":/usr/bin:/bin");
    stand_in(scratch.path() / "bin", "xdg-open", record);
    old_cwd = fs::current_path();
    fs::create_directories(scratch.path() / "cwd");
    // A relative `touch pwned` lands in the working directory, so it has to be a folder the test
    // can look into.
    fs::current_path(scratch.path() / "cwd");
  }
  void TearDown() override {
    await_children();
    fs::current_path(old_cwd);
  }

  // An answer that is not a string becomes "", so the path checks in the tests fail instead of the
  // JSON conversion throwing.
  std::string answer(const std::string& cmd, const nlohmann::json& args) {
    auto v = t.ok(cmd, args.dump());
    return v.is_string() ? v.get<std::string>() : "";
  }
  // Looks in the three folders a started shell might plausibly have as its working directory.
  void expect_nothing_ran_a_shell() {
    for (const auto& d : {scratch.path() / "cwd", scratch.path() / "tmp", scratch.path() / "home"})
      EXPECT_FALSE(fs::exists(d / "pwned")) << d;
  }

  TestCore t;
  TempDir scratch;
  EnvOverride env;
  // Built from `scratch`, so it must be declared after it.
  fs::path record = scratch.path() / "xdg-open.args";
  fs::path old_cwd;
};

TEST_F(Documents, HtmlDocumentIsSavedPrivateUnderDownloadsAndHandedToTheOpenerAsOneArgument) {
  const std::string html = "<!doctype html><p>Jótállási jegy – Kovács Éva</p>";
  struct Case {
    std::optional<std::string> prefix;
    std::string file_prefix;
  };
  // Without a prefix the argument is left out entirely and the default name is expected. Slash,
  // backslash and colon each become an underscore, so a/b\c:d gives a_b_c_d, while accented
  // letters stay.
  std::vector<Case> cases = {{std::nullopt, "dokumentum"}, {"a/b\\c:d", "a_b_c_d"}, {"Cimkék", "Cimkék"}};
  // The hostile names hold none of the three replaced characters, so they must come back
  // unchanged, line break included.
  for (const auto& n : kHostileNames) cases.push_back({n, n});
  for (const auto& c : cases) {
    // `recorded` waits for this file to appear. A record left from the case before would be taken
    // for this one's.
    fs::remove(record);
    nlohmann::json args = {{"html", html}};
    if (c.prefix) args["filenamePrefix"] = *c.prefix;
    const fs::path path = answer("open_html_document", args);
    EXPECT_EQ(path.parent_path(), scratch.path() / "home" / "Downloads");
    const std::string name = path.filename().string();
    // The prefix is compared as plain text because several of them hold characters that mean
    // something in a regular expression. A mismatch stops the test here, before the `substr` below
    // could run past a shorter name.
    ASSERT_EQ(name.rfind(c.file_prefix + "-", 0), 0u) << name;
    // What follows the prefix is a hyphen, a random (version 4) UUID in lower case and the
    // extension. The 4 and the [89ab] are the version and variant digits.
    EXPECT_TRUE(std::regex_match(name.substr(c.file_prefix.size()),
                                 std::regex("-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.html")))
        << name;
    EXPECT_EQ(slurp(path), html);
    EXPECT_EQ(mode_of(path), 0600u);
    auto argv = recorded(record);
    ASSERT_TRUE(argv) << "the opener was not started for " << name;
    EXPECT_EQ(*argv, std::vector<std::string>{path.string()});
  }
  expect_nothing_ran_a_shell();
}

TEST_F(Documents, OpenerIsNotWaitedForAndLeavesNoZombie) {
  stand_in(scratch.path() / "bin", "xdg-open", record, "/bin/sleep 1");
  const auto start = std::chrono::steady_clock::now();
  answer("open_html_document", {{"html", "<p>x</p>"}});
  // The limit lies below the opener's one second of sleep: a command that waited for it would need
  // at least 1000 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
  ASSERT_TRUE(recorded(record));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (zombie_children() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(zombie_children(), 0);
}

// The file stays saved, and the failure says where, so that the cashier can find it; the
// till's own recording opener (first on PATH in every suite) stands in for one that fails.
TEST_F(Documents, AnOpenerThatFailsIsReportedWithTheSavedPath) {
  const fs::path support_bin = TEST_SUPPORT_BIN;
  // Without this file the search would go on to /usr/bin and could start the desktop's real
  // opener.
  ASSERT_TRUE(fs::exists(support_bin / "xdg-open"));
  const fs::path opened = scratch.path() / "opened.txt";
  env.set("DORVO_OPENED_LOG", opened.string());
  env.set("DORVO_OPENER_FAILS", "1");
  struct Case {
    const char* name;
    std::string path_var;
    std::string reason;
  } cases[] = {
      {"opener ends with a failing status", support_bin.string() + ":/usr/bin:/bin", "kilépési kód 3"},
      {"no opener at all", (scratch.path() / "empty").string(), "No such file or directory"},
  };
  const fs::path downloads = scratch.path() / "home" / "Downloads";
  // Both cases expect the same message up to the reason. The first opener starts and exits with 3;
  // in the second, PATH names a folder that was not created, so the start itself fails with the
  // system's text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.set("PATH", c.path_var);
    fs::remove(opened);
    // `call` is used here because the error code is checked as well as the text.
    const Outcome pdf = t.call("save_and_open_pdf", R"({"bytes":[37,80,68,70],"filename":"jegy-1.pdf"})");
    EXPECT_EQ(pdf.code, "saved_not_opened");
    const std::string pdf_text = pdf.text;
    EXPECT_EQ(pdf_text, "A fájl elmentve: " + (downloads / "jegy-1.pdf").string() + ", de nem sikerült megnyitni: " + c.reason);
    EXPECT_EQ(slurp(downloads / "jegy-1.pdf"), "%PDF");

    // The HTML file's name has a random part, so the message is checked from both ends and the
    // path is cut out of the middle.
    const std::string html_text = t.fails("open_html_document", R"({"html":"<p>x</p>","filenamePrefix":"Kasszazaras"})");
    const std::string head = "A fájl elmentve: " + downloads.string() + "/Kasszazaras-";
    ASSERT_EQ(html_text.rfind(head, 0), 0u) << html_text;
    const std::string tail = ", de nem sikerült megnyitni: " + c.reason;
    // Makes sure a name stands between head and tail, and keeps the subtraction in the next line
    // from wrapping below zero.
    ASSERT_GT(html_text.size(), head.size() + tail.size());
    EXPECT_EQ(html_text.substr(html_text.size() - tail.size()), tail);
    // Taking off the tail and then the opening words leaves the path. Reading that file proves the
    // message names the one really saved.
    const fs::path html = html_text.substr(0, html_text.size() - tail.size()).substr(std::string("A fájl elmentve: ").size());
    EXPECT_EQ(slurp(html), "<p>x</p>");
  }
  // The failing opener was asked for both files.
  env.set("PATH", support_bin.string() + ":/usr/bin:/bin");
  // The loop's last case removed the log and had no opener to write a new one, so one more failing
  // call is needed to fill it.
  t.fails("save_and_open_pdf", R"({"bytes":[37],"filename":"x.pdf"})");
  EXPECT_NE(slurp(opened).find((downloads / "x.pdf").string()), std::string::npos);

  // An opener that succeeds answers the path as before.
  env.set("DORVO_OPENER_FAILS", std::nullopt);
  EXPECT_EQ(answer("save_and_open_pdf", {{"bytes", std::vector<int>{37}}, {"filename", "x.pdf"}}),
            (downloads / "x.pdf").string());
}

TEST_F(Documents, PdfIsSavedUnderDownloadsAlwaysAsPdf) {
  struct Case {
    std::string given, saved;
  };
  // Only the end of the name counts, in any letter case: Jegy.PDF is kept, but szamla.pdf.desktop
  // gets another .pdf. Replacing the slashes turns ../../etc/passwd into a plain name that cannot
  // leave Downloads, and an empty name becomes just ".pdf".
  std::vector<Case> cases = {
      {"szamla-2024-001.pdf", "szamla-2024-001.pdf"},
      {"a/b\\c:d", "a_b_c_d.pdf"},
      {"Jegy.PDF", "Jegy.PDF"},
      {"foxpost.Pdf", "foxpost.Pdf"},
      {"run.sh", "run.sh.pdf"},
      {"szamla.pdf.desktop", "szamla.pdf.desktop.pdf"},
      {"../../etc/passwd", ".._.._etc_passwd.pdf"},
      {"", ".pdf"},
  };
  for (const auto& n : kHostileNames) cases.push_back({n, n + ".pdf"});
  // The 0, 255 and 10 at the end would be lost or changed if the content were handled as text or
  // as a C string.
  const std::vector<int> bytes = {37, 80, 68, 70, 45, 0, 255, 10};
  // Built from single characters, because a string literal would be cut at the NUL byte.
  const std::string content = {'%', 'P', 'D', 'F', '-', '\0', '\xff', '\n'};
  for (const auto& c : cases) {
    fs::remove(record);
    // Unlike the HTML documents, a PDF gets no random part, so the exact path can be expected.
    const fs::path path = answer("save_and_open_pdf", {{"bytes", bytes}, {"filename", c.given}});
    EXPECT_EQ(path, scratch.path() / "home" / "Downloads" / c.saved) << c.given;
    EXPECT_EQ(slurp(path), content);
    auto argv = recorded(record);
    ASSERT_TRUE(argv) << c.given;
    EXPECT_EQ(*argv, std::vector<std::string>{path.string()});
  }
  for (const auto& f : fs::directory_iterator(scratch.path() / "home" / "Downloads"))
    EXPECT_NE(f.path().extension(), ".part") << "a partial file stayed";
  expect_nothing_ran_a_shell();
}

// The Downloads folder as the desktop names it (xdg-user-dir DOWNLOAD), for PDFs and HTML
// documents alike.
TEST_F(Documents, DocumentsGoToTheDownloadsFolderTheUserDirsName) {
  const fs::path home = scratch.path() / "home";
  // The fields left empty stay unset or unwritten. The order the cases pin down is the user-dirs
  // file, then the environment, then HOME/Downloads. A value of just "$HOME/" or a relative one
  // falls back to Downloads.
  struct Case {
    const char* name;
    std::optional<std::string> dirs_file;  // written to ~/.config/user-dirs.dirs, or to the XDG_CONFIG_HOME given
    std::optional<std::string> config_home;
    std::optional<std::string> env_value;  // XDG_DOWNLOAD_DIR in the environment
    fs::path folder;
  } cases[] = {
      {"no user-dirs file", std::nullopt, std::nullopt, std::nullopt, home / "Downloads"},
      {"a folder under HOME", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Asztal\"\nXDG_DOWNLOAD_DIR=\"$HOME/Letöltések\"\n",
       std::nullopt, std::nullopt, home / "Letöltések"},
      {"an absolute folder, in XDG_CONFIG_HOME", "XDG_DOWNLOAD_DIR=\"" + (scratch.path() / "le tölt").string() + "\"\n",
       (scratch.path() / "conf").string(), std::nullopt, scratch.path() / "le tölt"},
      {"escaped quote in the name", "  XDG_DOWNLOAD_DIR=\"$HOME/a\\\"b\"\n", std::nullopt, std::nullopt, home / "a\"b"},
      {"the folder turned off", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt, std::nullopt, home / "Downloads"},
      {"a relative value is not a folder", "XDG_DOWNLOAD_DIR=\"Letöltések\"\n", std::nullopt, std::nullopt, home / "Downloads"},
      {"the environment's own", std::nullopt, std::nullopt, (scratch.path() / "env-dl").string(), scratch.path() / "env-dl"},
      {"the file over the environment", "XDG_DOWNLOAD_DIR=\"$HOME/Fájlok\"\n", std::nullopt, (scratch.path() / "env-dl").string(),
       home / "Fájlok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the settings file and the documents of the case before, which could otherwise decide
    // this one's folder.
    fs::remove_all(home);
    fs::remove_all(scratch.path() / "conf");
    env.set("XDG_CONFIG_HOME", c.config_home);
    env.set("XDG_DOWNLOAD_DIR", c.env_value);
    if (c.dirs_file) {
      const fs::path config = c.config_home ? fs::path(*c.config_home) : home / ".config";
      fs::create_directories(config);
      // The temporary stream is closed at the end of the statement, so the text is on disk before
      // the command reads it.
      std::ofstream(config / "user-dirs.dirs") << *c.dirs_file;
    }
    const fs::path pdf = answer("save_and_open_pdf", {{"bytes", std::vector<int>{37}}, {"filename", "jegy-1.pdf"}});
    EXPECT_EQ(pdf, c.folder / "jegy-1.pdf");
    EXPECT_EQ(mode_of(pdf), 0600u);
    const fs::path html = answer("open_html_document", {{"html", "<p>x</p>"}, {"filenamePrefix", "Cimkék"}});
    EXPECT_EQ(html.parent_path(), c.folder);
    EXPECT_EQ(slurp(html), "<p>x</p>");
    EXPECT_EQ(mode_of(html), 0600u);
  }
}

// The second save is shorter than the first, so a size of 0 shows that none of the old two bytes
// remained. Equal paths show that a taken name gets no counter.
TEST_F(Documents, PdfReplacesAnEarlierFileAndAcceptsAnEmptyOne) {
  const fs::path first = answer("save_and_open_pdf", {{"bytes", std::vector<int>{65, 66}}, {"filename", "x.pdf"}});
  const fs::path second = answer("save_and_open_pdf", {{"bytes", std::vector<int>{}}, {"filename", "x.pdf"}});
  EXPECT_EQ(first, second);
  EXPECT_TRUE(fs::exists(second));
  EXPECT_EQ(fs::file_size(second), 0u);
}

TEST_F(Documents, PdfReplacesALinkPlantedAtItsNameInsteadOfWritingThroughIt) {
  fs::create_directories(scratch.path() / "home" / "Downloads");
  std::ofstream(scratch.path() / "victim") << "keep";
  // Writing through the link would turn the victim's "keep" into "A". The save has to put a
  // regular file in the link's place.
  fs::create_symlink(scratch.path() / "victim", scratch.path() / "home" / "Downloads" / "x.pdf");
  const fs::path path = answer("save_and_open_pdf", {{"bytes", std::vector<int>{65}}, {"filename", "x.pdf"}});
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(slurp(path), "A");
  EXPECT_EQ(slurp(scratch.path() / "victim"), "keep");
}

// With neither HOME nor a user-dirs folder to go by, Downloads is made in the working directory,
// and the answer is still an absolute path.
TEST_F(Documents, PdfWithoutHomeGoesUnderTheCurrentDirectory) {
  env.set("HOME", std::nullopt);
  const fs::path path = answer("save_and_open_pdf", {{"bytes", std::vector<int>{65}}, {"filename", "x"}});
  EXPECT_EQ(path, scratch.path() / "cwd" / "Downloads" / "x.pdf");
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(Documents, FileErrorsAnswerTheSystemText) {
  // A plain file as HOME makes creating Downloads fail for root as well, which removed permissions
  // would not.
  std::ofstream(scratch.path() / "home-file") << "not a folder";
  env.set("HOME", (scratch.path() / "home-file").string());
  EXPECT_EQ(t.fails("save_and_open_pdf", R"({"bytes":[1],"filename":"x.pdf"})"), "Not a directory");
  EXPECT_EQ(t.fails("open_html_document", R"({"html":"x"})"), "Not a directory");
  // A failed save must not go on to start the opener.
  EXPECT_FALSE(fs::exists(record));
  // 256 is the first value that does not fit a byte. HOME is still unusable here, so this text
  // also shows that the arguments are checked before the disk is touched.
  EXPECT_EQ(t.fails("save_and_open_pdf", R"({"bytes":[256],"filename":"x.pdf"})"),
            "invalid args `bytes` for command `save_and_open_pdf`: invalid value: integer `256`, expected u8");
}

}  // namespace
}  // namespace pos::test
