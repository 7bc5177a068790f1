#pragma once
// The main window's menu bar: File (close, quit), Edit (the view's editing commands), Window
// (minimize, maximize, close) and Help (about), with their keyboard shortcuts added to `accel`.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace pos::shell {

// Built once, for the program's one main window.
GtkWidget* build_app_menu(GtkWindow* window, WebKitWebView* view, GtkAccelGroup* accel);

}  // namespace pos::shell
