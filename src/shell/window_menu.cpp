/*
 * Builds a GTK menu bar whose items act on one window and one web view. An item's activate signal
 * carries a bare pointer: the window for window actions, or an entry of a static table pairing the
 * view with an editing command. Shortcuts go into the caller's accelerator group, which has to be
 * attached to the window for the keys to work. No reference is taken here, so window and view must
 * outlive the menu's use.
 */
#include "shell/window_menu.hpp"

#include "app/paths.hpp"

namespace pos::shell {

namespace {

struct EditAction {
  WebKitWebView* view;
  const char* command;
};

GtkWidget* add_item(GtkWidget* menu, const char* label, GCallback activate, gpointer data,
                    GtkAccelGroup* accel = nullptr, guint key = 0,
                    GdkModifierType mods = GDK_CONTROL_MASK) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  g_signal_connect(item, "activate", activate, data);
  // A key of 0, the default, means no shortcut.
  if (accel && key) gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

// Returns the submenu rather than its bar item, because add_item appends to it.
GtkWidget* add_menu(GtkWidget* bar, const char* label) {
  GtkWidget* menu = gtk_menu_new();
  GtkWidget* top = gtk_menu_item_new_with_mnemonic(label);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  return menu;
}

// Asks for closing as the window manager would, so delete-event handlers run; destroying the
// window would pass them by.
void close_window(GtkMenuItem*, gpointer window) { gtk_window_close(GTK_WINDOW(window)); }

void edit_command(GtkMenuItem*, gpointer data) {
  auto* a = static_cast<EditAction*>(data);
  webkit_web_view_execute_editing_command(a->view, a->command);
}

void minimize(GtkMenuItem*, gpointer window) { gtk_window_iconify(GTK_WINDOW(window)); }

void maximize(GtkMenuItem*, gpointer data) {
  auto* window = GTK_WINDOW(data);
  if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
  else gtk_window_maximize(window);
}

void about(GtkMenuItem*, gpointer window) {
  // Property names and values go in pairs up to the closing null; a lone name would shift those
  // after it.
  gtk_show_about_dialog(GTK_WINDOW(window), "program-name", kProductName, "version", kVersion, "comments",
                        "Offline-first point of sale", "title", "About Dorvo POS", nullptr);
}

}  // namespace

GtkWidget* build_app_menu(GtkWindow* window, WebKitWebView* view, GtkAccelGroup* accel) {
  // Static because the items keep pointers to these entries after the function returns. A second
  // call would point the first bar's items at the new view.
  static EditAction edits[6];
  // The order is tied to the indices used below: 0 is undo, 5 is select all.
  const char* commands[6] = {WEBKIT_EDITING_COMMAND_UNDO, WEBKIT_EDITING_COMMAND_REDO,
                             WEBKIT_EDITING_COMMAND_CUT,  WEBKIT_EDITING_COMMAND_COPY,
                             WEBKIT_EDITING_COMMAND_PASTE, WEBKIT_EDITING_COMMAND_SELECT_ALL};
  for (int i = 0; i < 6; ++i) edits[i] = {view, commands[i]};

  GtkWidget* bar = gtk_menu_bar_new();
  GtkWidget* file = add_menu(bar, "_File");
  add_item(file, "_Close Window", G_CALLBACK(close_window), window, accel, GDK_KEY_w);
  // Quit ends the program; with its one window that is closing it, state saved included.
  add_item(file, "_Quit", G_CALLBACK(close_window), window, accel, GDK_KEY_q);

  GtkWidget* edit = add_menu(bar, "_Edit");
  add_item(edit, "_Undo", G_CALLBACK(edit_command), &edits[0], accel, GDK_KEY_z);
  add_item(edit, "_Redo", G_CALLBACK(edit_command), &edits[1], accel, GDK_KEY_z,
           static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  gtk_menu_shell_append(GTK_MENU_SHELL(edit), gtk_separator_menu_item_new());
  add_item(edit, "Cu_t", G_CALLBACK(edit_command), &edits[2], accel, GDK_KEY_x);
  add_item(edit, "_Copy", G_CALLBACK(edit_command), &edits[3], accel, GDK_KEY_c);
  add_item(edit, "_Paste", G_CALLBACK(edit_command), &edits[4], accel, GDK_KEY_v);
  add_item(edit, "Select _All", G_CALLBACK(edit_command), &edits[5], accel, GDK_KEY_a);

  GtkWidget* win = add_menu(bar, "_Window");
  add_item(win, "Mi_nimize", G_CALLBACK(minimize), window, accel, GDK_KEY_m);
  add_item(win, "Ma_ximize", G_CALLBACK(maximize), window);
  // Ctrl+W is already bound to the same action in the File menu.
  add_item(win, "_Close Window", G_CALLBACK(close_window), window);

  GtkWidget* help = add_menu(bar, "_Help");
  add_item(help, "_About", G_CALLBACK(about), window);
  return bar;
}

}  // namespace pos::shell
