/*
 * Tracks a window's size, place and state through GTK events and writes them out when it closes.
 * load() has to come before apply_to(), which reads the loaded state and then connects the
 * handlers. Configure and state events change only the copy in memory; save() writes that copy to
 * the file load() chose. The handlers hold a bare pointer to this object, so it must outlive the
 * window and not move.
 */
#include "shell/window_geometry.hpp"

#include <spdlog/spdlog.h>

#include "app/paths.hpp"

namespace pos::shell {

namespace {

bool normal_state(GtkWidget* widget) {
  GdkWindow* w = gtk_widget_get_window(widget);
  // Before the widget is realized there is no GdkWindow to ask, so it counts as normal.
  if (!w) return true;
  auto s = gdk_window_get_state(w);
  return !(s & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_ICONIFIED));
}

// A remembered place that no monitor shows any more (a screen removed) is not restored.
bool visible_somewhere(const WindowState& s) {
  GdkDisplay* display = gdk_display_get_default();
  // Needs both x and y set. Only the top 48 pixels count: at y = -100 the strip ends at -52, so a
  // monitor starting at 0 does not show it, however tall the window.
  GdkRectangle title{*s.x, *s.y, s.width, 48};
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle m;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &m);
    if (gdk_rectangle_intersect(&m, &title, nullptr)) return true;
  }
  return false;
}

}  // namespace

void WindowGeometry::load() {
  if (auto dir = app_config_dir()) file_ = window_state_file(*dir);
  else spdlog::warn("No configuration directory; the window state is not kept: {}", dir.error());
  state_ = file_ ? load_window_state(*file_) : WindowState{};
}

void WindowGeometry::apply_to(GtkWindow* window) {
  window_ = window;
  gtk_window_set_default_size(window, state_.width, state_.height);
  if (state_.x && state_.y && visible_somewhere(state_)) gtk_window_move(window, *state_.x, *state_.y);
  else gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (state_.maximized) gtk_window_maximize(window);
  if (state_.fullscreen) gtk_window_fullscreen(window);

  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
}

gboolean WindowGeometry::on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* self = static_cast<WindowGeometry*>(data);
  // Skipping these states keeps the size and place to return to.
  if (normal_state(widget)) {
    gtk_window_get_size(self->window_, &self->state_.width, &self->state_.height);
    int x = 0, y = 0;
    gtk_window_get_position(self->window_, &x, &y);
    self->state_.x = x;
    self->state_.y = y;
  }
  return FALSE;
}

gboolean WindowGeometry::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<WindowGeometry*>(data);
  self->state_.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  self->state_.fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  return FALSE;
}

gboolean WindowGeometry::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WindowGeometry*>(data)->save();
  // FALSE lets GTK go on to destroy the window.
  return FALSE;
}

void WindowGeometry::save() const {
  if (!file_) return;
  if (!save_window_state(*file_, state_)) spdlog::warn("Could not save the window state to {}", file_->string());
}

}  // namespace pos::shell
