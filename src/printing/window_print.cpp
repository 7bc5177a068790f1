/*
 * Passes printing on to the host's window and refuses when ctx.host is null. The page itself is
 * printed by one call; a label is first written to a temporary HTML file, whose URL then opens in
 * a window sized from the label's millimetres.
 */
#include "printing/window_print.hpp"

#include "base/log.hpp"
#include "printing/files.hpp"

namespace pos::printing {

Result<void> print_window(CommandContext& ctx) {
  app_log().info("print_window invoked for webview window");
  if (!ctx.host) return err(kNoWindowText);
  return ctx.host->print_view();
}

Result<void> print_label_html(CommandContext& ctx, std::string html, double label_width_mm,
                              double label_height_mm) {
  // Without a window the label would only be left behind in the temporary directory.
  if (!ctx.host) return err("Failed to open label print window: this host has no windows");
  const uint32_t width_px = mm_to_px(label_width_mm);
  const uint32_t height_px = mm_to_px(label_height_mm);
  const auto file = temp_file("label-print-", ".html");
  // The file must be complete before the window is opened on its URL, so a failed write ends the
  // call here.
  if (auto w = write_new_file(file, html); !w) return err("Failed to write temp label HTML: " + w.error());
  const std::string url = file_url(file);
  app_log().info("print_label_html (dialog fallback): opening {}×{} px window for {}×{} mm label", width_px,
                 height_px, number_text(label_width_mm), number_text(label_height_mm));
  if (auto o = ctx.host->open_label_window(url, width_px, height_px); !o)
    return err("Failed to open label print window: " + o.error());
  return {};
}

}  // namespace pos::printing
