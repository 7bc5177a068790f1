/*
 * Asks CUPS about print queues, judges which of them print labels, and picks or sets the paper for
 * a label. The text rules come first and need no CUPS: media keywords are parsed into millimetre
 * sizes, which serve both the label-printer test and the paper choice. The CUPS half fetches a
 * queue's model and media names as QueueFacts and feeds them to those rules. Its public calls
 * renew the thread's session before their first request, and the configuring call sends its change
 * only after every check has passed.
 */
#include "printing/printers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#ifdef POS_HAVE_CUPS
#include <cups/cups.h>
#endif

#include "base/ascii.hpp"
#include "base/log.hpp"
#include "db/helpers.hpp"
#include "db/state.hpp"
#include "printing/files.hpp"

namespace pos::printing {

namespace {

struct MediaSize {
  double w = 0, h = 0;
  std::string_view keyword = {};  // the name it was read from
};

// The size a self-describing media name ends in ("iso_a4_210x297mm", "na_letter_8.5x11in",
// "custom_max_4x39.6in"), in mm.
std::optional<MediaSize> media_size(std::string_view keyword) {
  // The size follows the last underscore: "na_letter_8.5x11in" leaves "8.5x11in", which is scaled
  // by 25.4 to 215.9×279.4 mm. A name with no underscore or another unit yields nothing.
  const size_t at = keyword.rfind('_');
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view dims = keyword.substr(at + 1);
  double scale = 0;
  if (dims.ends_with("mm")) scale = 1;
  else if (dims.ends_with("in")) scale = 25.4;
  else return std::nullopt;
  dims.remove_suffix(2);
  MediaSize m;
  const char* end = dims.data() + dims.size();
  auto [x, e1] = std::from_chars(dims.data(), end, m.w);
  if (e1 != std::errc() || x == end || *x != 'x') return std::nullopt;
  auto [done, e2] = std::from_chars(x + 1, end, m.h);
  if (e2 != std::errc() || done != end) return std::nullopt;
  return MediaSize{m.w * scale, m.h * scale, keyword};
}

// The sizes a list names: its fixed ones, and the range of custom sizes when it gives one.
struct NamedSizes {
  std::vector<MediaSize> fixed;
  std::optional<MediaSize> least, most;
};

// Names without a readable size are skipped, so a list of such names alone comes out like an empty
// one. If a custom_min_ or custom_max_ name occurs twice, the later one counts. The keywords are
// views into `media`, which must outlive the result.
NamedSizes named_sizes(const std::vector<std::string>& media) {
  NamedSizes out;
  for (const std::string& keyword : media) {
    auto size = media_size(keyword);
    if (!size) continue;
    if (keyword.starts_with("custom_min_")) out.least = size;
    else if (keyword.starts_with("custom_max_")) out.most = size;
    else out.fixed.push_back(*size);
  }
  return out;
}

// A label printer's page description language, as drivers name it: ZPL, EPL2, CPCL, TSPL, EZPL, DPL.
bool label_language(std::string_view word) {
  for (std::string_view lang : {"zpl", "epl", "cpcl", "tspl", "ezpl", "dpl"}) {
    if (!word.starts_with(lang)) continue;
    // Only digits may follow the language's name: "epl2" leaves "2" and passes, "zpl" leaves
    // nothing and passes too, "dplus" leaves "us" and fails.
    const std::string_view rest = word.substr(lang.size());
    if (std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  }
  return false;
}

bool model_says_label(std::string_view model) {
  const std::string lower = ascii_lower(model);
  for (std::string_view word : {"label", "thermal", "p-touch", "ptouch", "etikett", "címke", "cimke"})
    if (lower.find(word) != std::string::npos) return true;
  size_t start = 0;
  // One step past the end closes the last run. "X-200 ZPL" is cut into "x", "200" and "zpl", and
  // the last makes it a label printer.
  for (size_t i = 0; i <= lower.size(); ++i) {
    const bool alnum = i < lower.size() && ((lower[i] >= 'a' && lower[i] <= 'z') || (lower[i] >= '0' && lower[i] <= '9'));
    if (alnum) continue;
    if (i > start && label_language(std::string_view(lower).substr(start, i - start))) return true;
    start = i + 1;
  }
  return false;
}

// An office sheet: A5 or larger either way round.
bool sheet(const MediaSize& m) { return std::min(m.w, m.h) >= 140 && std::max(m.w, m.h) >= 200; }

}  // namespace

bool says_label_printer(const QueueFacts& facts) {
  if (model_says_label(facts.model)) return true;
  const NamedSizes sizes = named_sizes(facts.media);
  // none_of holds for an empty list, so without the first test a queue that names no fixed sizes
  // would pass. One A5 entry, 148×210, is a sheet and makes the answer no.
  return !sizes.fixed.empty() && std::none_of(sizes.fixed.begin(), sizes.fixed.end(), sheet);
}

Result<LabelPaper> label_paper(const std::string& printer_name, const std::vector<std::string>& media,
                               double width_mm, double height_mm) {
  // A roll may run either way through the printer; of the names that fit, the nearest is the
  // queue's own paper (a driver may name 62x100 and 62x99.8 side by side).
  const NamedSizes sizes = named_sizes(media);
  LabelPaper nearest;
  // Total deviation of the best match so far, empty until one fits. For a 100×150 label, a 150×101
  // entry fits turned round with 1; a later 100×150.5 has 0.5 and replaces it. Of equals the first
  // stays.
  std::optional<double> off;
  for (const MediaSize& size : sizes.fixed) {
    for (const auto& [w, h] : {std::pair{width_mm, height_mm}, std::pair{height_mm, width_mm}}) {
      const double dw = std::abs(size.w - w), dh = std::abs(size.h - h);
      if (dw > 1 || dh > 1 || (off && dw + dh >= *off)) continue;
      nearest.named = size.keyword;
      off = dw + dh;
    }
  }
  if (off) return nearest;
  const auto& least = sizes.least;
  const auto& most = sizes.most;
  if (sizes.fixed.empty() && !least && !most) return LabelPaper{};
  // Both ends of the range must be known, and each gets 1 mm of slack. An upper bound of 4x39.6in
  // is 101.6×1005.84 mm, so a width of 102 still passes and 103 does not.
  const auto custom_takes = [&](double w, double h) {
    return least && most && most->w > 0 && most->h > 0 && least->w <= w + 1 && w <= most->w + 1 &&
           least->h <= h + 1 && h <= most->h + 1;
  };
  if (custom_takes(width_mm, height_mm) || custom_takes(height_mm, width_mm)) return LabelPaper{};
  return err("A(z) „" + printer_name + "” nyomtató papírméretei között nincs " + number_text(width_mm) + "×" +
             number_text(height_mm) + " mm-es címke");
}

#ifdef POS_HAVE_CUPS

namespace {

// The library would otherwise ask for a password on the terminal, which blocks the window.
const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// The library keeps its server choice and connection per thread; each call reads them anew,
// so a changed CUPS_SERVER is honoured.
void fresh_cups_session() {
  cupsSetServer(nullptr);
  cupsSetPasswordCB2(no_password, nullptr);
}

std::string state_text(const char* state) {
  std::string_view s = state ? state : "";
  if (s == "3") return "idle";
  if (s == "4") return "processing";
  if (s == "5") return "stopped";
  return "unknown";
}

// Speaks of the last request on this thread, so call it before sending another. IPP success codes
// run up to this constant, so a success with remarks is no failure.
bool failed() { return cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE; }

std::string printer_uri(const std::string& name) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   name.c_str());
  return uri;
}

// The queue as the scheduler describes it; none when it does not answer or knows no such
// queue (cupsLastErrorString says which).
std::optional<QueueFacts> queue_facts(const std::string& name) {
  static const char* const kAsked[] = {"printer-name", "printer-make-and-model", "media-supported"};
  ipp_t* ask = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  const std::string uri = printer_uri(name);
  ippAddString(ask, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddStrings(ask, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, kAsked);
  // cupsDoRequest frees the request, so `ask` must not be touched afterwards. The answer belongs
  // to this function and is deleted on both ways out; it may arrive and still carry an error
  // status, hence the two tests.
  ipp_t* answer = cupsDoRequest(CUPS_HTTP_DEFAULT, ask, "/");
  if (!answer || failed()) {
    ippDelete(answer);
    return std::nullopt;
  }
  QueueFacts facts;
  if (ipp_attribute_t* model = ippFindAttribute(answer, "printer-make-and-model", IPP_TAG_ZERO)) {
    const char* text = ippGetString(model, 0, nullptr);
    facts.model = text ? text : "";
  }
  if (ipp_attribute_t* media = ippFindAttribute(answer, "media-supported", IPP_TAG_ZERO)) {
    for (int i = 0; i < ippGetCount(media); ++i) {
      const char* text = ippGetString(media, i, nullptr);
      if (text) facts.media.emplace_back(text);
    }
  }
  ippDelete(answer);
  return facts;
}

}  // namespace

Result<LabelPaper> queue_label_paper(const std::string& printer_name, double width_mm, double height_mm) {
  fresh_cups_session();
  auto facts = queue_facts(printer_name);
  if (!facts) return LabelPaper{};
  return label_paper(printer_name, facts->media, width_mm, height_mm);
}

Result<std::vector<SystemPrinter>> list_system_printers(CommandContext&) {
  fresh_cups_session();
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<SystemPrinter> out;
  for (int i = 0; i < n; ++i) {
    const cups_dest_t& d = dests[i];
    if (d.instance) continue;  // lpoptions variants of a printer, not printers of their own
    out.push_back({d.name, d.is_default != 0, state_text(cupsGetOption("printer-state", d.num_options, d.options))});
  }
  cupsFreeDests(n, dests);
  // One more request for each printer kept. A queue that does not describe itself stays in the
  // list, marked as no label printer.
  for (SystemPrinter& p : out) {
    auto facts = queue_facts(p.name);
    p.is_label_printer = facts && says_label_printer(*facts);
  }
  return out;
}

Result<std::string> configure_printer_label_size(CommandContext& ctx, std::string printer_name, double width_mm,
                                                 double height_mm) {
  const std::string w = number_text(width_mm), h = number_text(height_mm);
  // Zero, negative, infinite and NaN sizes stop here, before the setting is read or the scheduler
  // asked.
  if (!(std::isfinite(width_mm) && width_mm > 0 && std::isfinite(height_mm) && height_mm > 0))
    return err("Invalid label size: " + w + "×" + h + " mm");
  std::optional<std::string> chosen;
  {
    // The read guard lasts for this block only, so it is not held while the scheduler is awaited.
    auto g = ctx.db.read();
    chosen = db::read_setting(g.conn(), kLabelPrinterSetting);
  }
  fresh_cups_session();
  // Asked first: Add-Modify would create a printer of a name it does not know.
  auto facts = queue_facts(printer_name);
  if (!facts) return err(cupsLastErrorString());
  // An empty `chosen` differs from every name, so the queue's own model and paper then decide.
  if (chosen != printer_name && !says_label_printer(*facts)) {
    app_log().warn("configure_printer_label_size: {} is not the label printer; left as it is", printer_name);
    return err("A(z) „" + printer_name +
               "” nyomtató nincs címkenyomtatóként kiválasztva: a beállításait a pénztár nem módosítja.");
  }
  auto paper = label_paper(printer_name, facts->media, width_mm, height_mm);
  if (!paper) {
    app_log().warn("configure_printer_label_size: {} takes no {}×{} mm label; left as it is", printer_name, w, h);
    return std::move(paper).take_error();
  }

  // A matched keyword goes out unchanged; an empty one becomes a name built from the size, such as
  // "Custom.62x100mm".
  const std::string media = paper->named.empty() ? "Custom." + w + "x" + h + "mm" : paper->named;
  ipp_t* set = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
  ippAddString(set, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri(printer_name).c_str());
  ippAddString(set, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(set, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-default", nullptr, media.c_str());
  // The answer itself is not needed: the outcome stays in the library's last error, which failed()
  // reads next.
  ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, set, "/admin/"));
  if (failed()) return err(cupsLastErrorString());
  app_log().info("configure_printer_label_size: {} set to {}", printer_name, media);
  return "Címkeméret beállítva: " + w + "×" + h + " mm → " + printer_name;
}

#else

// Without CUPS the list is empty, configuring fails with a fixed text, and every label gets a
// custom size.
Result<std::vector<SystemPrinter>> list_system_printers(CommandContext&) { return std::vector<SystemPrinter>{}; }

Result<std::string> configure_printer_label_size(CommandContext&, std::string, double, double) {
  return err("Printer configuration via CUPS is supported on macOS and Linux");
}

Result<LabelPaper> queue_label_paper(const std::string&, double, double) { return LabelPaper{}; }

#endif

}  // namespace pos::printing
