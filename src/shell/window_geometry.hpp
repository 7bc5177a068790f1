#pragma once
// The main window's size, place and state, kept from one start to the next in the user's
// configuration folder (window_state.hpp reads and writes the file).
#include <gtk/gtk.h>

#include <filesystem>
#include <optional>

#include "shell/window_state.hpp"

namespace pos::shell {

class WindowGeometry {
 public:
  // The remembered geometry; the defaults when there is none, or no configuration folder
  // (then nothing is kept, which the log says).
  void load();
  // Gives `window` its remembered size and place (centred when no monitor shows that place any
  // more), maximized or full-screen as it was left, and follows its changes from then on. The
  // geometry is saved when the window is asked to close.
  void apply_to(GtkWindow* window);
  // Saves it now: a window destroyed without a close request (a stop signal) saves it first.
  void save() const;

 private:
  static gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);

  GtkWindow* window_ = nullptr;
  std::optional<std::filesystem::path> file_;
  WindowState state_;  // the last geometry while neither maximized nor full-screen
};

}  // namespace pos::shell
