/*
 * Prints an HTML label without a dialog: a headless browser turns it into a PDF, and lp sends that
 * to the named queue. The printer's paper and the browser are checked before a file is written, so
 * those refusals leave nothing behind. The paper found at the start also decides the page size lp
 * is given at the end. The one state shared between calls is how long a PDF is kept after lp has
 * run.
 */
#include "printing/label_direct.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "backend/text.hpp"
#include "base/log.hpp"
#include "printing/files.hpp"
#include "printing/printers.hpp"
#include "printing/programs.hpp"

namespace pos::printing {

namespace {

// Held as a plain count of milliseconds, 30000 at first; atomic because it may be set while
// another thread prints.
std::atomic<std::chrono::milliseconds::rep> g_pdf_kept_ms{std::chrono::milliseconds(std::chrono::seconds(30)).count()};

// The first name found wins, so chromium goes before google-chrome.
std::optional<std::filesystem::path> find_browser() {
  for (const char* name : {"chromium", "google-chrome", "google-chrome-stable", "chromium-browser"})
    if (auto p = find_program(name)) return p;
  return std::nullopt;
}

// Waits on a detached thread, so the command answers at once. The path and the delay are copied
// in, because the caller's locals are gone by then.
void remove_later(std::filesystem::path pdf) {
  try {
    std::thread([pdf = std::move(pdf), kept = std::chrono::milliseconds(g_pdf_kept_ms.load())] {
      std::this_thread::sleep_for(kept);
      // The error goes into `ec`, as an exception leaving the thread would end the program.
      std::error_code ec;
      std::filesystem::remove(pdf, ec);
    }).detach();
  } catch (const std::system_error&) {
    // The job has been handed over; a PDF left behind does not change the answer.
  }
}

}  // namespace

// Affects removals scheduled after this call; those already waiting keep their delay.
void set_pdf_kept(std::chrono::milliseconds kept) { g_pdf_kept_ms.store(kept.count()); }

Result<std::string> print_label_direct(CommandContext&, std::string html, double label_width_mm,
                                       double label_height_mm, std::string printer_name) {
  if (printer_name.empty()) return err("Printer name is empty – cannot print directly");
  // lp would take the job and the printer would print it on whatever paper it holds.
  auto paper = queue_label_paper(printer_name, label_width_mm, label_height_mm);
  // Passes on the paper check's own error.
  if (!paper) return std::move(paper).take_error();
  auto browser = find_browser();
  if (!browser) return err("Google Chrome not found on this system");

  const auto label = temp_file("label-", ".html");
  const auto pdf = temp_file("label-", ".pdf");
  if (auto w = write_new_file(label, html); !w) return err("Failed to write label HTML: " + w.error());
  // Made here, empty, so that the browser writes into a file only the till's user can read.
  if (auto w = write_new_file(pdf, ""); !w) return err("Failed to write label HTML: " + w.error());

  const std::string w_mm = number_text(label_width_mm), h_mm = number_text(label_height_mm);
  app_log().info("print_label_direct: Chrome headless → PDF: {}×{} mm → {}", w_mm, h_mm, pdf.string());
  auto chrome = run_program({browser->string(), "--headless=new", "--no-sandbox", "--disable-gpu",
                             "--disable-extensions", "--run-all-compositor-stages-before-draw",
                             "--disable-dev-shm-usage", "--no-pdf-header-footer", "--print-to-pdf-no-header",
                             "--print-to-pdf=" + pdf.string(), file_url(label)});
  // Covers only a browser that could not be run; whether it rendered the label is judged by the
  // PDF below.
  if (!chrome) return err("Failed to launch Chrome: " + chrome.error());
  std::error_code ec;
  const auto size = std::filesystem::file_size(pdf, ec);
  // The file was created empty above, so its existence proves nothing: size 0 means the browser
  // wrote no PDF.
  if (ec || size == 0) return err("Chrome failed to produce PDF. Stderr: " + backend::utf8_lossy(chrome->err));

  app_log().info("print_label_direct: PDF generated ({} bytes), sending to printer {}", size, printer_name);
  // A paper with a name is asked for by that name. Otherwise the size goes in points: 58×40 mm
  // gives "PageSize=Custom.164x113".
  const std::string page_size = paper->named.empty()
                                    ? "PageSize=Custom." + std::to_string(mm_to_points(label_width_mm)) + "x" +
                                          std::to_string(mm_to_points(label_height_mm))
                                    : "media=" + paper->named;
  auto lp = run_program({"lp", "-d", printer_name, "-o", page_size, "-o", "fit-to-page", pdf.string()});
  if (!lp) return err("Failed to run lp: " + lp.error());

  // The HTML is already rendered and can go now, while the PDF stays for the set time. Both are
  // dealt with before the status test, so a job lp refused is tidied up too.
  std::filesystem::remove(label, ec);
  remove_later(pdf);
  // Status 0 means lp accepted the job, not that the label has come out of the printer.
  if (lp->status != 0) return err("lp print command failed: " + backend::utf8_lossy(lp->err));
  app_log().info("print_label_direct: lp job submitted for {}×{} mm to {}", w_mm, h_mm, printer_name);
  return "Nyomtatás elindítva: " + w_mm + "×" + h_mm + " mm → " + printer_name;
}

}  // namespace pos::printing
