// The window-bound commands against a host that records what it is asked, and against no
// host at all (posctl, the loopback host).
#include <gtest/gtest.h>

#include "print_support.hpp"
#include "printing/files.hpp"
#include "test_core.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

// Plays the till's window: it counts print requests, keeps the label windows it was asked to open,
// and can be told to refuse either.
class RecordingHost : public Host {
 public:
  int prints = 0;
  // While set, `print_view` fails with this text.
  std::optional<std::string> print_error;
  struct Opened {
    std::string url;
    uint32_t w, h;
  };
  std::vector<Opened> opened;
  // Set by a successful open and not cleared by the host, so a test that opens several labels must
  // reset it itself.
  bool label_open = false;

  Result<void> print_view() override {
    // Counted before the error is returned, so refused requests are in `prints` too.
    ++prints;
    if (print_error) return err(*print_error);
    return {};
  }
  Result<void> open_label_window(const std::string& url, uint32_t w, uint32_t h) override {
    // A refused window is not added to `opened`, so its last entry is the last window that really
    // opened.
    if (label_open) return err("a window with label `label-print` already exists");
    label_open = true;
    opened.push_back({url, w, h});
    return {};
  }
};

// The temporary folder's name has a blank and a hash, which a file address must escape.
class WindowPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(scratch.path() / "tmp dir #1");
    env.set("TMPDIR", (scratch.path() / "tmp dir #1").string());
  }
  // Passes the host explicitly. The tests for a till without a window go through `t.fails`
  // instead, which gives none.
  Outcome call(const std::string& cmd, const nlohmann::json& args, Host* h) {
    return t.core().dispatcher().dispatch(cmd, args, h);
  }
  TestCore t;
  TempDir scratch;
  EnvOverride env;
  RecordingHost host;
};

TEST_F(WindowPrint, PrintWindowAsksTheCallingViewAndPassesItsError) {
  auto ok = call("print_window", nlohmann::json::object(), &host);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.text, "null");
  host.print_error = "the web view is gone";
  auto bad = call("print_window", nlohmann::json::object(), &host);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.text, "the web view is gone");
  EXPECT_EQ(host.prints, 2);
}

// One window is opened per case, and the files left behind are then checked together.
TEST_F(WindowPrint, LabelWindowHasTheLabelsPixelSizeAndShowsItsPrivateFile) {
  struct Case {
    double w, h;
    uint32_t px_w, px_h;
  };
  // Pixels are millimetres times 96 / 25.4, rounded to the nearest: 50 gives 188.98, so 189, and
  // 30 gives 113.39, so 113. 0.13229 comes to just under a half and gives 0. Negative sizes become
  // 0 and huge ones stop at the largest uint32_t.
  const Case cases[] = {{50, 30, 189, 113}, {40, 20, 151, 76}, {60, 40, 227, 151}, {70, 35, 265, 132},
                        {-10, 30, 0, 113},  {0.13229, 1e12, 0, 4294967295u}};
  const std::string html = "<html><body onload=\"print()\">Samsung A55 – 149 990 Ft</body></html>";
  for (const auto& c : cases) {
    // Stands for closing the previous label; otherwise the second case would be refused.
    host.label_open = false;
    auto r = call("print_label_html", {{"html", html}, {"labelWidthMm", c.w}, {"labelHeightMm", c.h}}, &host);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, "null");
    const auto& o = host.opened.back();
    EXPECT_EQ(o.w, c.px_w) << c.w;
    EXPECT_EQ(o.h, c.px_h) << c.h;
  }
  auto files = files_in(scratch.path() / "tmp dir #1", "label-print-");
  ASSERT_EQ(files.size(), std::size(cases));
  for (const auto& f : files) {
    EXPECT_EQ(slurp(f), html);
    EXPECT_EQ(mode_of(f), 0600u);
    EXPECT_EQ(f.extension(), ".html");
  }
  // The blank and the hash of the folder are escaped, so the address names exactly the file.
  const std::string url = host.opened.back().url;
  EXPECT_EQ(url.rfind("file://" + (scratch.path() / "tmp%20dir%20%231").string() + "/label-print-", 0), 0u) << url;
}

TEST_F(WindowPrint, SecondLabelWindowWhileOneIsOpenIsRefusedButItsFileIsWritten) {
  const nlohmann::json args = {{"html", "<p>1</p>"}, {"labelWidthMm", 50}, {"labelHeightMm", 30}};
  ASSERT_TRUE(call("print_label_html", args, &host).ok);
  // The host still holds the first window. The file is written before the window is asked for, so
  // the refused call leaves a second file.
  auto second = call("print_label_html", args, &host);
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.text, "Failed to open label print window: a window with label `label-print` already exists");
  EXPECT_EQ(files_in(scratch.path() / "tmp dir #1", "label-print-").size(), 2u);
}

// The temporary folder is not created on demand, and a failed write ends the command before the
// host is asked.
TEST_F(WindowPrint, UnwritableTemporaryDirectoryIsReported) {
  env.set("TMPDIR", (scratch.path() / "missing").string());
  auto r = call("print_label_html", {{"html", "x"}, {"labelWidthMm", 50}, {"labelHeightMm", 30}}, &host);
  EXPECT_EQ(r.text, "Failed to write temp label HTML: No such file or directory");
  EXPECT_TRUE(host.opened.empty());
}

TEST_F(WindowPrint, WithoutAWindowBothAnswerTheirTextAndWriteNothing) {
  EXPECT_EQ(t.fails("print_window"), "print_window needs the till's window; this host has none");
  EXPECT_EQ(t.fails("print_label_html", R"({"html":"<p>x</p>","labelWidthMm":50,"labelHeightMm":30})"),
            "Failed to open label print window: this host has no windows");
  // The empty prefix matches any name, so this covers the whole folder. Here the missing host is
  // noticed before the file is written, unlike a refusal by a host that exists.
  EXPECT_TRUE(files_in(scratch.path() / "tmp dir #1", "").empty());
  // Text is not converted to a number, and this error comes before the one about missing windows.
  EXPECT_EQ(t.fails("print_label_html", R"({"html":"<p>x</p>","labelWidthMm":"50","labelHeightMm":30})"),
            "invalid args `labelWidthMm` for command `print_label_html`: invalid type: string \"50\", expected f64");
}

TEST(PrintSizes, PointsAndShortNumbers) {
  struct Case {
    double mm;
    int64_t pt;
    const char* text;
  };
  // Points are millimetres times 72 / 25.4, rounded to the nearest: 62.5 gives 177.17, so 177.
  // Unlike pixels, negative sizes keep their sign. The text form has no trailing zeros.
  const Case cases[] = {{50, 142, "50"}, {30, 85, "30"}, {40, 113, "40"}, {20, 57, "20"}, {60, 170, "60"},
                        {70, 198, "70"}, {35, 99, "35"}, {62.5, 177, "62.5"}, {-50, -142, "-50"}};
  for (const auto& c : cases) {
    EXPECT_EQ(printing::mm_to_points(c.mm), c.pt) << c.mm;
    EXPECT_EQ(printing::number_text(c.mm), c.text);
  }
  // Converting a NaN or an out-of-range double straight to an integer is undefined in C++, so
  // these results have to be chosen beforehand.
  EXPECT_EQ(printing::mm_to_points(1e300), INT64_MAX);
  EXPECT_EQ(printing::mm_to_points(std::nan("")), 0);
  EXPECT_EQ(printing::mm_to_px(std::nan("")), 0u);
}

}  // namespace
}  // namespace pos::test
