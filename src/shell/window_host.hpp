#pragma once
// What the direct commands get to reach the window that called them: printing the page shown
// (the toolkit's print dialog over the window, not modal to the program's loop) and a label's
// own undecorated window of the label's size, opened on the main view's context.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

#include "base/context.hpp"

namespace pos::shell {

class WindowHost : public Host {
 public:
  // Set once the main window and its view exist.
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;

  Result<void> print_view() override;
  // One label window at a time; the label's own script prints and closes it.
  Result<void> open_label_window(const std::string& url, uint32_t width_px, uint32_t height_px) override;

 private:
  GtkWindow* label_window = nullptr;
};

}  // namespace pos::shell
