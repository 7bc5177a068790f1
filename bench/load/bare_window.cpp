// The least a window of this toolkit and web view holds: one window, one web view, a one-line
// page. pos_memory measures it beside the till's window, so that the window's own share shows.
// Prints "loaded" once the page is shown.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "bare_window: cannot open display\n");
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
                     if (e != WEBKIT_LOAD_FINISHED) return;
                     std::printf("loaded\n");
                     std::fflush(stdout);
                   }), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(view, "<!doctype html><p>Dorvo POS</p>", nullptr);
  gtk_main();
  return 0;
}
