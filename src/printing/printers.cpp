#include "printing/printers.hpp"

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

bool names_label_printer(std::string_view name) {
  const std::string lower = ascii_lower(name);
  for (std::string_view word : {"niimbot", "zebra", "xprinter", "dymo", "tsc", "brother", "label", "thermal"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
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

bool failed() { return cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE; }

std::string printer_uri(const std::string& name) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   name.c_str());
  return uri;
}

struct MediaSize {
  double w = 0, h = 0;
};

// The size a self-describing media name ends in ("iso_a4_210x297mm", "na_letter_8.5x11in",
// "custom_max_4x39.6in"), in mm.
std::optional<MediaSize> media_size(std::string_view keyword) {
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
  return MediaSize{m.w * scale, m.h * scale};
}

// The printer's answer on the one attribute, or none; the caller deletes it.
ipp_t* ask_printer(const std::string& uri, const char* attribute) {
  ipp_t* ask = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(ask, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(ask, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, attribute);
  return cupsDoRequest(CUPS_HTTP_DEFAULT, ask, "/");
}

}  // namespace

std::optional<std::string> label_size_refusal(const std::string& printer_name, double width_mm, double height_mm) {
  fresh_cups_session();
  ipp_t* answer = ask_printer(printer_uri(printer_name), "media-supported");
  std::vector<MediaSize> sizes;
  std::optional<MediaSize> least, most;
  if (answer && !failed()) {
    if (ipp_attribute_t* media = ippFindAttribute(answer, "media-supported", IPP_TAG_ZERO)) {
      for (int i = 0; i < ippGetCount(media); ++i) {
        const char* text = ippGetString(media, i, nullptr);
        const std::string_view keyword = text ? text : "";
        auto size = media_size(keyword);
        if (!size) continue;
        if (keyword.starts_with("custom_min_")) least = size;
        else if (keyword.starts_with("custom_max_")) most = size;
        else sizes.push_back(*size);
      }
    }
  }
  ippDelete(answer);
  // A printer that names nothing may take anything: a raw queue passes the job on as it is.
  if (sizes.empty() && !least && !most) return std::nullopt;
  const auto takes = [&](double w, double h) {
    for (const auto& m : sizes)
      if (std::abs(m.w - w) <= 1 && std::abs(m.h - h) <= 1) return true;
    return least && most && most->w > 0 && most->h > 0 && least->w <= w + 1 && w <= most->w + 1 &&
           least->h <= h + 1 && h <= most->h + 1;
  };
  // A roll may run either way through the printer.
  if (takes(width_mm, height_mm) || takes(height_mm, width_mm)) return std::nullopt;
  return "A(z) „" + printer_name + "” nyomtató papírméretei között nincs " + number_text(width_mm) + "×" +
         number_text(height_mm) + " mm-es címke";
}

Result<std::vector<SystemPrinter>> list_system_printers(CommandContext&) {
  fresh_cups_session();
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<SystemPrinter> out;
  for (int i = 0; i < n; ++i) {
    const cups_dest_t& d = dests[i];
    if (d.instance) continue;  // lpoptions variants of a printer, not printers of their own
    out.push_back({d.name, d.is_default != 0,
                   state_text(cupsGetOption("printer-state", d.num_options, d.options))});
  }
  cupsFreeDests(n, dests);
  return out;
}

Result<std::string> configure_printer_label_size(CommandContext& ctx, std::string printer_name, double width_mm,
                                                 double height_mm) {
  const std::string w = number_text(width_mm), h = number_text(height_mm);
  if (!(std::isfinite(width_mm) && width_mm > 0 && std::isfinite(height_mm) && height_mm > 0))
    return err("Invalid label size: " + w + "×" + h + " mm");
  std::optional<std::string> chosen;
  {
    auto g = ctx.db.read();
    chosen = db::read_setting(g.conn(), kLabelPrinterSetting);
  }
  if (chosen != printer_name && !names_label_printer(printer_name)) {
    app_log().warn("configure_printer_label_size: {} is not the label printer; left as it is", printer_name);
    return err("A(z) „" + printer_name +
               "” nyomtató nincs címkenyomtatóként kiválasztva: a beállításait a pénztár nem módosítja.");
  }
  fresh_cups_session();
  const std::string uri = printer_uri(printer_name);

  // Add-Modify would create a printer of a name it does not know.
  ippDelete(ask_printer(uri, "printer-name"));
  if (failed()) return err(cupsLastErrorString());

  const std::string media = "Custom." + w + "x" + h + "mm";
  ipp_t* set = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
  ippAddString(set, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(set, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(set, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-default", nullptr, media.c_str());
  ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, set, "/admin/"));
  if (failed()) return err(cupsLastErrorString());
  app_log().info("configure_printer_label_size: {} set to {}", printer_name, media);
  return "Címkeméret beállítva: " + w + "×" + h + " mm → " + printer_name;
}

#else

Result<std::vector<SystemPrinter>> list_system_printers(CommandContext&) { return std::vector<SystemPrinter>{}; }

Result<std::string> configure_printer_label_size(CommandContext&, std::string, double, double) {
  return err("Printer configuration via CUPS is supported on macOS and Linux");
}

std::optional<std::string> label_size_refusal(const std::string&, double, double) { return std::nullopt; }

#endif

}  // namespace pos::printing
