#include "printing/printers.hpp"

#include <cmath>

#ifdef POS_HAVE_CUPS
#include <cups/cups.h>
#endif

#include "base/log.hpp"
#include "printing/files.hpp"

namespace pos::printing {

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

}  // namespace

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

Result<std::string> configure_printer_label_size(CommandContext&, std::string printer_name, double width_mm,
                                                 double height_mm) {
  const std::string w = number_text(width_mm), h = number_text(height_mm);
  if (!(std::isfinite(width_mm) && width_mm > 0 && std::isfinite(height_mm) && height_mm > 0))
    return err("Invalid label size: " + w + "×" + h + " mm");
  fresh_cups_session();
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   printer_name.c_str());

  // Add-Modify would create a printer of a name it does not know.
  ipp_t* ask = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(ask, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(ask, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
  ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, ask, "/"));
  if (failed()) return err(cupsLastErrorString());

  const std::string media = "Custom." + w + "x" + h + "mm";
  ipp_t* set = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
  ippAddString(set, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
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

#endif

}  // namespace pos::printing
