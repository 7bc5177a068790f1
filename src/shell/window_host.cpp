/*
 * Runs the print dialog for the main view and builds the single label window, both driven by GTK
 * signals rather than by waiting. The print path hands its operation to the dialog's response
 * handler, which either starts printing or drops it. The label path creates a window and a
 * restricted view, then loads the document. The label_window pointer links the calls: it is set on
 * opening and cleared by the window's destroy signal. Callers get their result before printing or
 * loading has finished.
 */
#include "shell/window_host.hpp"

#include <gtk/gtkunixprint.h>

#include <algorithm>

#include <spdlog/spdlog.h>

#include "shell/window_policy.hpp"

namespace pos::shell {

namespace {

constexpr const char* kLabelWindow = "label-print";

// The dialog is not run in a loop of its own: a stop signal or a closing window must still
// end the program while it is open.
void on_print_response(GtkDialog* dialog, gint response, gpointer data) {
  // The handler owns the reference made in print_view. A response other than OK gives it up at
  // once; OK leaves that to the finished signal, since printing outlives this call.
  auto* op = WEBKIT_PRINT_OPERATION(data);
  if (response == GTK_RESPONSE_OK) {
    auto* d = GTK_PRINT_UNIX_DIALOG(dialog);
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(d);
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(d))
      gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
    webkit_print_operation_set_print_settings(op, settings);
    // The dialog's settings getter returns a new reference, while its page setup stays the
    // dialog's own.
    g_object_unref(settings);
    webkit_print_operation_set_page_setup(op, gtk_print_unix_dialog_get_page_setup(d));
    g_signal_connect(op, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* e, gpointer) {
                       spdlog::warn("Printing the window failed: {}", e ? e->message : "");
                     }), nullptr);
    // WebKit emits finished after failed as well, so the reference is dropped in this one place.
    g_signal_connect(op, "finished", G_CALLBACK(+[](WebKitPrintOperation* o, gpointer) { g_object_unref(o); }),
                     nullptr);
    webkit_print_operation_print(op);
  } else {
    g_object_unref(op);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_label_view_close(WebKitWebView* view, gpointer) {
  // The toplevel of an unparented view is the view itself, hence the window check.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
}

}  // namespace

Result<void> WindowHost::print_view() {
  if (!view) return err("the window has no web view");
  GtkWidget* dialog = gtk_print_unix_dialog_new("Nyomtatás", window);
  auto* d = GTK_PRINT_UNIX_DIALOG(dialog);
  gtk_print_unix_dialog_set_embed_page_setup(d, TRUE);
  gtk_print_unix_dialog_set_manual_capabilities(
      d, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                           GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                           GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_NUMBER_UP |
                                           GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT));
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_print_response), webkit_print_operation_new(view));
  gtk_widget_show(dialog);
  return {};
}

Result<void> WindowHost::open_label_window(const std::string& url, uint32_t width_px, uint32_t height_px) {
  // Stays set until the destroy signal clears it, so a second request is refused, not queued.
  if (label_window) return err(std::string("a window with label `") + kLabelWindow + "` already exists");
  GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return err("invalid label document address " + url);
  g_uri_unref(parsed);

  auto* win = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_role(win, kLabelWindow);
  gtk_window_set_title(win, "Nyomtatás...");
  // Zero becomes 1 and 20000 becomes 16384, so the cast to int cannot overflow and GTK gets a
  // positive size.
  const int w = static_cast<int>(std::clamp<uint32_t>(width_px, 1, 16384));
  const int h = static_cast<int>(std::clamp<uint32_t>(height_px, 1, 16384));
  gtk_window_set_default_size(win, w, h);
  // A window that cannot be resized takes its size from this request, not from the default size.
  gtk_widget_set_size_request(GTK_WIDGET(win), w, h);
  gtk_window_set_resizable(win, FALSE);
  gtk_window_set_decorated(win, FALSE);
  gtk_window_set_skip_taskbar_hint(win, TRUE);
  if (window) gtk_window_set_transient_for(win, window);

  auto* label_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                  webkit_web_view_get_context(view), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(label_view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // The label reads no other file; its own script prints and closes the window.
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  // Must come before the load, or the first navigation would not be judged by the label's policy.
  limit_label_view(label_view, url);
  g_signal_connect(label_view, "close", G_CALLBACK(on_label_view_close), nullptr);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(label_view));

  label_window = win;
  g_signal_connect(win, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<WindowHost*>(self)->label_window = nullptr;
                   }), this);
  gtk_widget_show_all(GTK_WIDGET(win));
  gtk_window_present(win);
  gtk_widget_grab_focus(GTK_WIDGET(label_view));
  webkit_web_view_load_uri(label_view, url.c_str());
  spdlog::info("Label window opened at {}×{} px", w, h);
  return {};
}

}  // namespace pos::shell
