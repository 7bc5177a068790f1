// Printers, label sizes and direct label printing against a private CUPS scheduler started
// here, the system's Chromium and lp; stand-ins only where a failure has to be provoked.
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "cups_scheduler.hpp"
#include "print_support.hpp"
#include "printing/files.hpp"
#include "printing/label_direct.hpp"
#include "printing/printers.hpp"
#include "test_core.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kLabel =
    "<!doctype html><html><head><meta charset=\"utf-8\"><style>@page{size:50mm 30mm;margin:0}"
    "html,body{margin:0}</style></head><body><b>iPhone 15 128GB</b><br>349 990 Ft</body></html>";

nlohmann::json label_args(const std::string& printer) {
  return {{"html", kLabel}, {"labelWidthMm", 50}, {"labelHeightMm", 30}, {"printerName", printer}};
}

// A browser stand-in's body: a stub PDF where --print-to-pdf= says.
const std::string kStubPdfWriter =
    "for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) printf '%%PDF' > \"${a#--print-to-pdf=}\";; esac; done";

// The roll a PostScript job asks a PPD's driver for.
std::string ps_page_size(const std::string& job) {
  static const std::regex feature(R"(%%BeginFeature: \*PageSize (\S+))");
  std::smatch m;
  return std::regex_search(job, m, feature) ? m[1].str() : "";
}

// What a Brother QL job tells the printer (its print information command, ESC i z): the tape's
// width in mm and the raster lines fed, at 300 per inch.
struct QlJob {
  int width_mm = 0;
  double length_mm = 0;
};
std::optional<QlJob> ql_job(const std::string& job) {
  const size_t at = job.find("\x1biz");
  if (at == std::string::npos || at + 11 > job.size()) return std::nullopt;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(job[at + i]); };
  const uint32_t lines = byte(7) | byte(8) << 8 | byte(9) << 16 | static_cast<uint32_t>(byte(10)) << 24;
  return QlJob{byte(5), lines * 25.4 / 300};
}

// What makes a queue a label printer: its model or its paper, never its maker.
TEST(LabelPrinterKind, ModelOrPaperSaysSoAndAMakerDoesNot) {
  const std::vector<std::string> office{"iso_a4_210x297mm", "na_letter_8.5x11in"};
  struct Case {
    const char* model;
    std::vector<std::string> media;
    bool label;
  };
  const Case cases[] = {
      {"Brother HL-L2350DW series", office, false},
      {"Brother QL-700", {"custom_62x29mm_62x29mm", "custom_29x90mm_29x90mm"}, true},
      {"Zebra ZPL Label Printer", {"iso_a4_210x297mm", "na_index-4x6_4x6in"}, true},
      {"DYMO LabelWriter 450", {}, true},
      {"Godex G500 EZPL", {}, true},
      {"TSC TDP-225 (TSPL2)", {}, true},
      {"Zebra GK420d EPL2", office, true},
      {"Xprinter XP-365B Thermal", {}, true},
      {"Local Raw Printer", {}, false},
      {"Xerox Replacement Driver", office, false},
      {"HP LaserJet Series PCL 6 CUPS", office, false},
      {"Generic A4 Sheet Printer", {"iso_a4_210x297mm"}, false},
      {"", {"na_index-4x6_4x6in"}, true},
      {"", {"iso_a5_148x210mm", "custom_62x29mm_62x29mm"}, false},
      {"", {"custom_min_0.5x0.5in", "custom_max_4x39.6in"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    EXPECT_EQ(printing::says_label_printer({c.model, c.media}), c.label);
  }
}

// The paper a label goes out on: the queue's own name for a size that fits, a custom size where
// the queue takes one (or names none), else a refusal.
TEST(LabelPaper, QueuesOwnNameForTheSizeElseACustomSizeElseARefusal) {
  const std::vector<std::string> rolls{"custom_62x29mm_62x29mm", "custom_50x30mm_50x30mm", "custom_29x90mm_29x90mm"};
  const std::vector<std::string> ptouch{"custom_62.09x100.19mm_62.09x100.19mm", "custom_62.09x28.93mm_62.09x28.93mm",
                                        "custom_62.09x99.84mm_62.09x99.84mm", "custom_min_0.5x0.5in",
                                        "custom_max_35277.78x35277.78mm"};
  const std::vector<std::string> office{"iso_a4_210x297mm", "na_letter_8.5x11in"};
  const std::vector<std::string> raw;
  constexpr std::string_view kRefused = "refused";
  struct Case {
    const char* queue;
    const std::vector<std::string>& media;
    double w, h;
    std::string_view paper;  // the named keyword, "" for a custom size
  };
  const Case cases[] = {
      {"rolls", rolls, 50, 30, "custom_50x30mm_50x30mm"},
      {"rolls", rolls, 30, 50, "custom_50x30mm_50x30mm"},
      {"rolls", rolls, 50.9, 29.1, "custom_50x30mm_50x30mm"},
      {"rolls", rolls, 90, 29, "custom_29x90mm_29x90mm"},
      {"rolls", rolls, 62, 29, "custom_62x29mm_62x29mm"},
      {"rolls", rolls, 51.5, 30, kRefused},
      {"rolls", rolls, 60, 40, kRefused},
      {"ptouch", ptouch, 62, 29, "custom_62.09x28.93mm_62.09x28.93mm"},
      {"ptouch", ptouch, 62, 100, "custom_62.09x99.84mm_62.09x99.84mm"},
      {"ptouch", ptouch, 50, 30, ""},
      {"office", office, 297, 210, "iso_a4_210x297mm"},
      {"office", office, 50, 30, kRefused},
      {"raw", raw, 50, 30, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.queue) + " " + printing::number_text(c.w) + "x" + printing::number_text(c.h));
    auto paper = printing::label_paper("Q", c.media, c.w, c.h);
    if (c.paper == kRefused) {
      ASSERT_FALSE(paper);
      EXPECT_EQ(paper.error(), "A(z) „Q” nyomtató papírméretei között nincs " + printing::number_text(c.w) + "×" +
                                   printing::number_text(c.h) + " mm-es címke");
    } else {
      ASSERT_TRUE(paper) << paper.error();
      EXPECT_EQ(paper->named, c.paper);
    }
  }
}

class Cups : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scheduler = new CupsScheduler();
    if (!scheduler->failure().empty()) return;
    zebra = new SocketPrinter();
    office = new SocketPrinter();
    spare = new SocketPrinter();
    rolls = new SocketPrinter();
    // Raw queues (a name, no model, no paper), an office laser by a maker that makes label
    // printers too, a queue named for labels that takes A4 alone, and label printers known by
    // their paper (a QL-700's fixed rolls, on a printer of its own) and by their model.
    setup_error = scheduler->add_printer("Label_Zebra", *zebra) + scheduler->add_printer("Office-A4", *office) +
                  scheduler->add_printer("Brother_HL_L2350DW", *spare, {"-P", test_ppd("office-laser").string()}) +
                  scheduler->add_printer("Label_A4_only", *spare, {"-P", test_ppd("a4-only").string()}) +
                  scheduler->add_printer("Brother_QL_700", *rolls, {"-P", test_ppd("label-rolls").string()}) +
                  scheduler->add_printer("Zebra_ZPL", *spare, {"-m", "drv:///sample.drv/zebra.ppd"});
    if (setup_error.empty()) setup_error = scheduler->client({"lpadmin", "-d", "Office-A4"}).second;
  }
  static void TearDownTestSuite() {
    delete scheduler;
    delete zebra;
    delete office;
    delete spare;
    delete rolls;
  }
  static std::string options(const std::string& queue) { return scheduler->client({"lpoptions", "-p", queue}).second; }
  void SetUp() override {
    ASSERT_EQ(scheduler->failure(), "");
    ASSERT_EQ(setup_error, "");
    env.set("CUPS_SERVER", scheduler->server());
    fs::create_directories(scratch.path() / "tmp");
    env.set("TMPDIR", (scratch.path() / "tmp").string());
  }
  std::vector<fs::path> label_files() { return files_in(scratch.path() / "tmp", "label-"); }

  static inline CupsScheduler* scheduler = nullptr;
  static inline SocketPrinter* zebra = nullptr;
  static inline SocketPrinter* office = nullptr;
  static inline SocketPrinter* spare = nullptr;
  static inline SocketPrinter* rolls = nullptr;
  static inline std::string setup_error;
  TestCore t;
  TempDir scratch;
  EnvOverride env;
};

// A Brother QL-800 on Debian's ptouch driver (printer-driver-ptouch): custom sizes, and a few
// rolls named. Added by each test that uses it, so the suite's printer list stays as it is.
class PtouchQueue {
 public:
  static constexpr const char* kName = "Brother_QL_800";
  explicit PtouchQueue(CupsScheduler& scheduler) : scheduler_(scheduler) {
    error = scheduler.add_printer(kName, printer, {"-m", "ptouch:0/ppd/ptouch-driver/Brother-QL-800-ptouch-ql.ppd"});
    if (!error.empty()) error += " (is printer-driver-ptouch installed? scripts/setup.sh installs it)";
  }
  ~PtouchQueue() { scheduler_.client({"lpadmin", "-x", kName}); }
  SocketPrinter printer;
  std::string error;

 private:
  CupsScheduler& scheduler_;
};

TEST_F(Cups, ListsTheSchedulersPrintersWithDefaultAndState) {
  // A label printer is one whose model or paper says so; a name or a maker says nothing.
  EXPECT_EQ(t.ok("list_system_printers"), nlohmann::json::parse(R"([
      {"name":"Brother_HL_L2350DW","is_default":false,"status":"idle","is_label_printer":false},
      {"name":"Brother_QL_700","is_default":false,"status":"idle","is_label_printer":true},
      {"name":"Label_A4_only","is_default":false,"status":"idle","is_label_printer":false},
      {"name":"Label_Zebra","is_default":false,"status":"idle","is_label_printer":false},
      {"name":"Office-A4","is_default":true,"status":"idle","is_label_printer":false},
      {"name":"Zebra_ZPL","is_default":false,"status":"idle","is_label_printer":true}])"));
  ASSERT_EQ(scheduler->client({"cupsdisable", "Label_Zebra"}).first, 0);
  EXPECT_EQ(t.ok("list_system_printers")[3]["status"], "stopped");
  ASSERT_EQ(scheduler->client({"cupsenable", "Label_Zebra"}).first, 0);
}

TEST_F(Cups, UnreachableSchedulerListsNoPrintersAndRefusesConfiguration) {
  env.set("CUPS_SERVER", "127.0.0.1:" + std::to_string(free_loopback_port()));
  EXPECT_EQ(t.ok("list_system_printers"), nlohmann::json::array());
  const std::string text = t.fails("configure_printer_label_size", R"({"printerName":"Label_Zebra","widthMm":50,"heightMm":30})");
  EXPECT_FALSE(text.empty());
  // And the next call finds the scheduler again.
  env.set("CUPS_SERVER", scheduler->server());
  EXPECT_EQ(t.ok("list_system_printers").size(), 6u);
}

TEST_F(Cups, LabelSizeBecomesThePrintersDefaultMedia) {
  ASSERT_TRUE(t.ok("save_setting", R"({"key":"label_printer","value":"Label_Zebra"})").is_null());
  struct Case {
    double w, h;
    const char* media;
    const char* answer;
  };
  const Case cases[] = {{50, 30, "Custom.50x30mm", "Címkeméret beállítva: 50×30 mm → Label_Zebra"},
                        {62.5, 29, "Custom.62.5x29mm", "Címkeméret beállítva: 62.5×29 mm → Label_Zebra"}};
  for (const auto& c : cases) {
    nlohmann::json args = {{"printerName", "Label_Zebra"}, {"widthMm", c.w}, {"heightMm", c.h}};
    EXPECT_EQ(t.ok("configure_printer_label_size", args.dump()), c.answer);
    EXPECT_EQ(scheduler->printer_attribute("Label_Zebra", "media-default"), c.media);
  }
}

// Only the printer the shop chose for labels, or one whose model or paper says it prints them,
// is given the label size: any other keeps its own, whatever its name or maker.
TEST_F(Cups, LabelSizeChangesOnlyTheChosenLabelPrinterOrOneThatSaysSo) {
  struct Case {
    const char* chosen;  // the stored choice, none when null
    const char* printer;
    const char* media;   // the default it gets; none when it keeps its own
  };
  const Case cases[] = {{nullptr, "Office-A4", nullptr},
                        {nullptr, "Label_Zebra", nullptr},
                        {nullptr, "Brother_HL_L2350DW", nullptr},
                        {"Godex_G500", "Office-A4", nullptr},
                        {"Godex_G500", "Brother_QL_700", "custom_50x30mm_50x30mm"},
                        {"Godex_G500", "Zebra_ZPL", "Custom.50x30mm"},
                        {"Office-A4", "Label_Zebra", nullptr},
                        {"Office-A4", "Office-A4", "Custom.50x30mm"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " with " + (c.chosen ? c.chosen : "nothing") + " chosen");
    if (c.chosen) {
      ASSERT_TRUE(t.ok("save_setting", nlohmann::json({{"key", "label_printer"}, {"value", c.chosen}}).dump()).is_null());
    }
    const std::string before = options(c.printer);
    const nlohmann::json args = {{"printerName", c.printer}, {"widthMm", 50}, {"heightMm", 30}};
    if (c.media) {
      EXPECT_EQ(t.ok("configure_printer_label_size", args.dump()),
                std::string("Címkeméret beállítva: 50×30 mm → ") + c.printer);
      EXPECT_EQ(scheduler->printer_attribute(c.printer, "media-default"), c.media);
    } else {
      EXPECT_EQ(t.fails("configure_printer_label_size", args.dump()),
                std::string("A(z) „") + c.printer +
                    "” nyomtató nincs címkenyomtatóként kiválasztva: a beállításait a pénztár nem módosítja.");
      EXPECT_EQ(options(c.printer), before);
    }
  }
}

// The size is checked before anything is set: a chosen queue whose paper has no such label
// keeps every option it had, and its print is refused too.
TEST_F(Cups, ChosenQueueWithoutTheLabelSizeIsLeftAsItWas) {
  struct Case {
    const char* printer;
    double w, h;
  };
  const Case cases[] = {{"Label_A4_only", 60, 40}, {"Label_A4_only", 50, 30}, {"Brother_HL_L2350DW", 50, 30},
                        {"Brother_QL_700", 60, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + printing::number_text(c.w) + "x" + printing::number_text(c.h));
    ASSERT_TRUE(t.ok("save_setting", nlohmann::json({{"key", "label_printer"}, {"value", c.printer}}).dump()).is_null());
    const std::string before = options(c.printer);
    const std::string media = scheduler->printer_attribute(c.printer, "media-default");
    const std::string refusal = std::string("A(z) „") + c.printer + "” nyomtató papírméretei között nincs " +
                                printing::number_text(c.w) + "×" + printing::number_text(c.h) + " mm-es címke";
    const nlohmann::json args = {{"printerName", c.printer}, {"widthMm", c.w}, {"heightMm", c.h}};
    EXPECT_EQ(t.fails("configure_printer_label_size", args.dump()), refusal);
    EXPECT_EQ(t.fails("print_label_direct", nlohmann::json({{"html", kLabel}, {"labelWidthMm", c.w},
                                                            {"labelHeightMm", c.h}, {"printerName", c.printer}})
                                                .dump()),
              refusal);
    EXPECT_EQ(options(c.printer), before);
    EXPECT_EQ(scheduler->printer_attribute(c.printer, "media-default"), media);
  }
  EXPECT_TRUE(label_files().empty());
  EXPECT_FALSE(spare->next_job(500ms)) << "a job reached a printer";
}

TEST_F(Cups, LabelSizeRefusesUnknownPrintersAndSizesWithoutCreatingAnything) {
  // The printer chosen once and gone since.
  ASSERT_TRUE(t.ok("save_setting", R"({"key":"label_printer","value":"Nincs_ilyen"})").is_null());
  EXPECT_EQ(t.fails("configure_printer_label_size", R"({"printerName":"Nincs_ilyen","widthMm":50,"heightMm":30})"),
            "The printer or class does not exist.");
  EXPECT_NE(scheduler->client({"lpstat", "-p", "Nincs_ilyen"}).first, 0) << "a printer was created";
  EXPECT_EQ(t.fails("configure_printer_label_size", R"({"printerName":"Label_Zebra","widthMm":0,"heightMm":30})"),
            "Invalid label size: 0×30 mm");
  EXPECT_EQ(t.fails("configure_printer_label_size", R"({"printerName":"Label_Zebra","widthMm":50,"heightMm":-1})"),
            "Invalid label size: 50×-1 mm");
}

// One real run through Chromium, lp and the scheduler, then the clean-up of both runs.
TEST_F(Cups, DirectLabelReachesThePrinterAsAPdfOfTheLabelsSize) {
  // Long enough for the second Chromium run to end while the first PDF is still kept, on a
  // loaded machine too.
  constexpr auto kPdfKept = std::chrono::seconds(15);
  printing::set_pdf_kept(kPdfKept);
  struct Restore {
    ~Restore() { printing::set_pdf_kept(std::chrono::seconds(30)); }
  } restore;
  EXPECT_EQ(t.ok("print_label_direct", label_args("Label_Zebra").dump()), "Nyomtatás elindítva: 50×30 mm → Label_Zebra");
  const auto printed_at = std::chrono::steady_clock::now();
  auto files = label_files();
  ASSERT_EQ(files.size(), 1u) << "the label HTML is removed at once";
  const fs::path first_pdf = files[0];
  EXPECT_EQ(first_pdf.extension(), ".pdf");
  EXPECT_EQ(mode_of(first_pdf), 0600u);
  auto job = zebra->next_job(60s);
  ASSERT_TRUE(job) << "nothing reached the printer";
  EXPECT_EQ(job->rfind("%PDF-", 0), 0u);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(*job, m, std::regex(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])"))) << "no page size";
  EXPECT_NEAR(std::stod(m[1]), 50 / 25.4 * 72, 1.0);
  EXPECT_NEAR(std::stod(m[2]), 30 / 25.4 * 72, 1.0);

  const std::string failed = t.fails("print_label_direct", label_args("Nincs_ilyen").dump());
  const auto failed_at = std::chrono::steady_clock::now();
  EXPECT_EQ(failed.rfind("lp print command failed: ", 0), 0u) << failed;
  EXPECT_NE(failed.find("does not exist"), std::string::npos) << failed;
  EXPECT_EQ(label_files().size(), 2u);

  // Each PDF, the failed job's too, is kept for its time after lp ran, then removed.
  std::this_thread::sleep_until(printed_at + kPdfKept * 5 / 6);
  EXPECT_TRUE(fs::exists(first_pdf)) << "removed too early";
  const auto deadline = failed_at + kPdfKept + 10s;
  while (!label_files().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(label_files().empty());
}

// A queue whose driver names its paper sizes (an office laser's A4 and Letter) takes no label:
// lp would accept the job and the laser print it on a sheet.
TEST_F(Cups, QueueThatNamesNoLabelSizeIsRefusedBeforeAnythingRuns) {
  SocketPrinter laser;
  ASSERT_EQ(scheduler->client({"lpadmin", "-p", "Irodai_Lezer", "-E", "-v",
                               "socket://127.0.0.1:" + std::to_string(laser.port()), "-m",
                               "drv:///sample.drv/generic.ppd"})
                .first,
            0);
  struct Remove {
    ~Remove() { scheduler->client({"lpadmin", "-x", "Irodai_Lezer"}); }
  } remove;
  struct Case {
    const char* printer;
    double w, h;
    bool taken;
  };
  const Case cases[] = {{"Irodai_Lezer", 50, 30, false}, {"Irodai_Lezer", 210, 297, true},
                        {"Irodai_Lezer", 297, 210, true}, {"Irodai_Lezer", 210.5, 296.6, true},
                        {"Irodai_Lezer", 215, 297, false}, {"Label_Zebra", 50, 30, true},
                        {"Nincs_ilyen", 50, 30, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(printing::queue_label_paper(c.printer, c.w, c.h).ok(), c.taken);
  }
  EXPECT_EQ(t.fails("print_label_direct", label_args("Irodai_Lezer").dump()),
            "A(z) „Irodai_Lezer” nyomtató papírméretei között nincs 50×30 mm-es címke");
  EXPECT_TRUE(label_files().empty());
  EXPECT_FALSE(laser.next_job(500ms)) << "a job reached the laser";
}

// A driver that names its rolls and no custom size (a QL-700's) prints a custom size on its
// default roll, scaled into it: the label goes by the queue's own name for its roll, as the
// queue's default and in the direct print.
TEST_F(Cups, FixedSizeQueuePrintsTheLabelOnTheRollOfItsSize) {
  ASSERT_TRUE(t.ok("save_setting", R"({"key":"label_printer","value":"Brother_QL_700"})").is_null());
  const fs::path text = scratch.path() / "plain.txt";
  std::ofstream(text) << "iPhone 15 128GB\n";
  struct Case {
    double w, h;
    const char* media;
    const char* roll;
  };
  const Case cases[] = {{50, 30, "custom_50x30mm_50x30mm", "50x30mm"}, {90, 29, "custom_29x90mm_29x90mm", "29x90mm"}};
  for (const auto& c : cases) {
    const std::string size = printing::number_text(c.w) + "×" + printing::number_text(c.h) + " mm";
    SCOPED_TRACE(size);
    const nlohmann::json args = {{"printerName", "Brother_QL_700"}, {"widthMm", c.w}, {"heightMm", c.h}};
    EXPECT_EQ(t.ok("configure_printer_label_size", args.dump()), "Címkeméret beállítva: " + size + " → Brother_QL_700");
    EXPECT_EQ(scheduler->printer_attribute("Brother_QL_700", "media-default"), c.media);
    // A job that names no size, as any other program's, takes the default.
    ASSERT_EQ(scheduler->client({"lp", "-d", "Brother_QL_700", text.string()}).first, 0);
    auto plain = rolls->next_job(60s);
    ASSERT_TRUE(plain) << "nothing reached the printer";
    EXPECT_EQ(ps_page_size(*plain), c.roll);

    const nlohmann::json label = {{"html", kLabel}, {"labelWidthMm", c.w}, {"labelHeightMm", c.h},
                                  {"printerName", "Brother_QL_700"}};
    EXPECT_EQ(t.ok("print_label_direct", label.dump()), "Nyomtatás elindítva: " + size + " → Brother_QL_700");
    auto job = rolls->next_job(60s);
    ASSERT_TRUE(job) << "nothing reached the printer";
    EXPECT_EQ(ps_page_size(*job), c.roll);
  }
}

// A driver with custom sizes keeps them for a label it names no roll of; either way the printer
// is told the label's width and feeds its length (less the 3 mm the driver leaves at each end).
TEST_F(Cups, CustomSizeDriverPrintsTheLabelAtItsSize) {
  PtouchQueue ql(*scheduler);
  ASSERT_EQ(ql.error, "");
  struct Case {
    double w, h;
    const char* media;
  };
  const Case cases[] = {{50, 30, "Custom.50x30mm"}, {62, 29, "custom_62.09x28.93mm_62.09x28.93mm"}};
  for (const auto& c : cases) {
    const std::string size = printing::number_text(c.w) + "×" + printing::number_text(c.h) + " mm";
    SCOPED_TRACE(size);
    const nlohmann::json args = {{"printerName", PtouchQueue::kName}, {"widthMm", c.w}, {"heightMm", c.h}};
    EXPECT_EQ(t.ok("configure_printer_label_size", args.dump()),
              "Címkeméret beállítva: " + size + " → " + PtouchQueue::kName);
    EXPECT_EQ(scheduler->printer_attribute(PtouchQueue::kName, "media-default"), c.media);
    const nlohmann::json label = {{"html", kLabel}, {"labelWidthMm", c.w}, {"labelHeightMm", c.h},
                                  {"printerName", PtouchQueue::kName}};
    EXPECT_EQ(t.ok("print_label_direct", label.dump()), "Nyomtatás elindítva: " + size + " → " + PtouchQueue::kName);
    auto job = ql.printer.next_job(60s);
    ASSERT_TRUE(job) << "nothing reached the printer";
    auto sent = ql_job(*job);
    ASSERT_TRUE(sent) << "no print information in the job";
    EXPECT_EQ(sent->width_mm, c.w);
    EXPECT_GT(sent->length_mm, c.h - 7);
    EXPECT_LE(sent->length_mm, c.h);
  }
}

// What lp is asked for: the queue's own name for a size it names, else the custom size in points
// (a raw queue, a custom-size driver, a queue the scheduler does not know: lp then says why).
TEST_F(Cups, DirectPrintAsksLpForTheQueuesOwnNameOfTheSize) {
  PtouchQueue ql(*scheduler);
  ASSERT_EQ(ql.error, "");
  const fs::path bin = scratch.path() / "bin";
  stand_in(bin, "chromium", scratch.path() / "browser.args", kStubPdfWriter);
  EnvOverride path;  // put back before the queue goes: lpadmin is not among the stand-ins
  path.set("PATH", bin.string());
  struct Case {
    const char* printer;
    double w, h;
    const char* paper;
  };
  const Case cases[] = {{"Brother_QL_700", 50, 30, "media=custom_50x30mm_50x30mm"},
                        {"Brother_QL_700", 29, 90, "media=custom_29x90mm_29x90mm"},
                        {"Brother_QL_700", 90, 29, "media=custom_29x90mm_29x90mm"},
                        {PtouchQueue::kName, 62, 29, "media=custom_62.09x28.93mm_62.09x28.93mm"},
                        {PtouchQueue::kName, 50, 30, "PageSize=Custom.142x85"},
                        {"Zebra_ZPL", 50, 30, "PageSize=Custom.142x85"},
                        {"Label_Zebra", 60, 40, "PageSize=Custom.170x113"},
                        {"Nincs_ilyen", 50, 30, "PageSize=Custom.142x85"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + printing::number_text(c.w) + "x" + printing::number_text(c.h));
    fs::remove(scratch.path() / "lp.args");
    stand_in(bin, "lp", scratch.path() / "lp.args");
    const nlohmann::json label = {{"html", kLabel}, {"labelWidthMm", c.w}, {"labelHeightMm", c.h},
                                  {"printerName", c.printer}};
    ASSERT_TRUE(t.call("print_label_direct", label.dump()).ok);
    auto argv = recorded(scratch.path() / "lp.args");
    ASSERT_TRUE(argv);
    ASSERT_EQ(argv->size(), 7u);
    EXPECT_EQ(std::vector<std::string>(argv->begin(), argv->begin() + 6),
              (std::vector<std::string>{"-d", c.printer, "-o", c.paper, "-o", "fit-to-page"}));
  }
}

class DirectStandIns : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(scratch.path() / "tmp");
    env.set("TMPDIR", (scratch.path() / "tmp").string());
    env.set("PATH", bin.string());
  }
  // A browser that records its arguments and writes what `--print-to-pdf=` names, or not.
  void browser(const std::string& name, bool writes_pdf, int status, const std::string& says = "") {
    std::string body = "for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) out=\"${a#--print-to-pdf=}\";; esac; done\n";
    if (writes_pdf) body += "printf '%%PDF-1.4 stand-in' > \"$out\"\n";
    if (!says.empty()) body += "printf '%s' '" + says + "' >&2\n";
    body += "exit " + std::to_string(status);
    stand_in(bin, name, scratch.path() / "browser.args", body);
  }
  TestCore t;
  TempDir scratch;
  EnvOverride env;
  fs::path bin = scratch.path() / "bin";
};

TEST_F(DirectStandIns, EmptyPrinterNameIsRefusedBeforeAnythingRuns) {
  browser("chromium", true, 0);
  EXPECT_EQ(t.fails("print_label_direct", label_args("").dump()), "Printer name is empty – cannot print directly");
  EXPECT_TRUE(files_in(scratch.path() / "tmp", "").empty());
  EXPECT_FALSE(fs::exists(scratch.path() / "browser.args"));
}

TEST_F(DirectStandIns, NoBrowserOnPathIsReported) {
  EXPECT_EQ(t.fails("print_label_direct", label_args("Zebra").dump()), "Google Chrome not found on this system");
}

TEST_F(DirectStandIns, BrowsersAreSearchedInOrderAndGetTheFixedArguments) {
  for (const char* name : {"chromium-browser", "google-chrome-stable", "google-chrome", "chromium"}) {
    browser(name, true, 0);
    stand_in(bin, "lp", scratch.path() / "lp.args");
    ASSERT_TRUE(t.call("print_label_direct", label_args("Zebra").dump()).ok);
    auto argv = recorded(scratch.path() / "browser.args");
    ASSERT_TRUE(argv);
    ASSERT_EQ(argv->size(), 10u);
    EXPECT_EQ(std::vector<std::string>(argv->begin(), argv->begin() + 8),
              (std::vector<std::string>{"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-extensions",
                                        "--run-all-compositor-stages-before-draw", "--disable-dev-shm-usage",
                                        "--no-pdf-header-footer", "--print-to-pdf-no-header"}));
    const std::string pdf = (*argv)[8].substr(std::string("--print-to-pdf=").size());
    EXPECT_TRUE(std::regex_match(fs::path(pdf).filename().string(), std::regex("label-[0-9a-f-]{36}\\.pdf")));
    EXPECT_TRUE(std::regex_match((*argv)[9], std::regex("file://.*/label-[0-9a-f-]{36}\\.html"))) << (*argv)[9];
    fs::remove(scratch.path() / "browser.args");
  }
}

TEST_F(DirectStandIns, PrinterNameReachesLpAsOneArgumentAndABrowserErrorWithAPdfGoesOn) {
  browser("chromium", true, 3, "GPU process crashed");
  for (const std::string name : {"Zebra GK420d", "a;touch pwned", "$(touch pwned)", "x' \"y\"\nz", "-h"}) {
    fs::remove(scratch.path() / "lp.args");
    stand_in(bin, "lp", scratch.path() / "lp.args");
    EXPECT_EQ(t.ok("print_label_direct", label_args(name).dump()), "Nyomtatás elindítva: 50×30 mm → " + name);
    auto argv = recorded(scratch.path() / "lp.args");
    ASSERT_TRUE(argv);
    ASSERT_EQ(argv->size(), 7u);
    EXPECT_EQ(std::vector<std::string>(argv->begin(), argv->begin() + 6),
              (std::vector<std::string>{"-d", name, "-o", "PageSize=Custom.142x85", "-o", "fit-to-page"}));
    EXPECT_EQ(fs::path((*argv)[6]).parent_path(), scratch.path() / "tmp");
  }
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
  EXPECT_FALSE(fs::exists(scratch.path() / "tmp" / "pwned"));
}

TEST_F(DirectStandIns, BrowserWithoutAPdfAnswersItsErrorOutput) {
  browser("chromium", false, 1, "[0101/000000.0:ERROR] cannot open display");
  EXPECT_EQ(t.fails("print_label_direct", label_args("Zebra").dump()),
            "Chrome failed to produce PDF. Stderr: [0101/000000.0:ERROR] cannot open display");
  EXPECT_EQ(files_in(scratch.path() / "tmp", "label-").size(), 2u) << "both files stay after a failed run";
}

TEST_F(DirectStandIns, LpFailureAnswersItsErrorOutputAndMissingLpIsReported) {
  browser("chromium", true, 0);
  stand_in(bin, "lp", scratch.path() / "lp.args", "echo 'lp: Unsupported document-format' >&2; exit 1");
  EXPECT_EQ(t.fails("print_label_direct", label_args("Zebra").dump()),
            "lp print command failed: lp: Unsupported document-format\n");
  fs::remove(bin / "lp");
  EXPECT_EQ(t.fails("print_label_direct", label_args("Zebra").dump()), "Failed to run lp: No such file or directory");
}

}  // namespace
}  // namespace pos::test

namespace pos::test {
namespace {

// posctl has no window: the window-bound commands answer their texts, the others work as in
// the window, and nothing a started program prints mixes into the answers.
TEST_F(Cups, EveryPrintingCommandAnswersThroughPosctl) {
  const fs::path bin = scratch.path() / "bin";
  stand_in(bin, "xdg-open", scratch.path() / "opener.args", "echo 'opener talks on standard output'");
  stand_in(bin, "chromium", scratch.path() / "browser.args", kStubPdfWriter);
  stand_in(bin, "lp", scratch.path() / "lp.args", "echo 'request id is Label_Zebra-9 (1 file(s))'");
  const std::string lines =
      R"({"cmd":"print_window"})" "\n"
      R"({"cmd":"print_label_html","args":{"html":"<p>x</p>","labelWidthMm":50,"labelHeightMm":30}})" "\n"
      R"({"cmd":"print_label_direct","args":{"html":"<p>x</p>","labelWidthMm":50,"labelHeightMm":30,"printerName":"Label_Zebra"}})" "\n"
      R"({"cmd":"list_system_printers"})" "\n"
      R"({"cmd":"save_setting","args":{"key":"label_printer","value":"Label_Zebra"}})" "\n"
      R"({"cmd":"configure_printer_label_size","args":{"printerName":"Label_Zebra","widthMm":40,"heightMm":20}})" "\n"
      R"({"cmd":"open_html_document","args":{"html":"<p>x</p>","filenamePrefix":"Kasszazaras"}})" "\n"
      R"({"cmd":"save_and_open_pdf","args":{"bytes":[37,80,68,70],"filename":"szamla"}})" "\n";
  std::ofstream(scratch.path() / "in") << lines;
  const std::string cmd = "env -i XDG_DATA_HOME=" + (scratch.path() / "data").string() +
                          " HOME=" + (scratch.path() / "home").string() + " TMPDIR=" + (scratch.path() / "tmp").string() +
                          " PATH=" + bin.string() + ":/usr/bin:/bin CUPS_SERVER=" + scheduler->server() + " " POSCTL_PATH
                          " < " + (scratch.path() / "in").string() + " > " + (scratch.path() / "out").string() +
                          " 2> " + (scratch.path() / "err").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(scratch.path() / "err");
  ASSERT_TRUE(recorded(scratch.path() / "opener.args"));
  std::istringstream out(slurp(scratch.path() / "out"));
  std::vector<nlohmann::json> answers;
  for (std::string line; std::getline(out, line);) answers.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(answers.size(), 8u) << slurp(scratch.path() / "out");
  EXPECT_EQ(answers[0], nlohmann::json({{"err", "print_window needs the till's window; this host has none"}}));
  EXPECT_EQ(answers[1], nlohmann::json({{"err", "Failed to open label print window: this host has no windows"}}));
  EXPECT_EQ(answers[2], nlohmann::json({{"ok", "Nyomtatás elindítva: 50×30 mm → Label_Zebra"}}));
  EXPECT_EQ(answers[3]["ok"].size(), 6u) << answers[3];
  EXPECT_EQ(answers[5], nlohmann::json({{"ok", "Címkeméret beállítva: 40×20 mm → Label_Zebra"}}));
  const std::string html = answers[6].value("ok", "");
  EXPECT_EQ(fs::path(html).parent_path(), scratch.path() / "home" / "Downloads");
  EXPECT_EQ(fs::path(html).filename().string().rfind("Kasszazaras-", 0), 0u) << html;
  EXPECT_EQ(answers[7], nlohmann::json({{"ok", (scratch.path() / "home" / "Downloads" / "szamla.pdf").string()}}));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (slurp(scratch.path() / "err").find("opener talks on standard output") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_NE(slurp(scratch.path() / "err").find("opener talks on standard output"), std::string::npos);
}

}  // namespace
}  // namespace pos::test
