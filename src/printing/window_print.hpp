#pragma once
// Printing through the web view: the calling window's page, or a label in its own small
// window whose document prints itself.
#include <string>

#include "base/context.hpp"
#include "base/result.hpp"

namespace pos::printing {

inline constexpr const char* kNoWindowText = "print_window needs the till's window; this host has none";

Result<void> print_window(CommandContext& ctx);

Result<void> print_label_html(CommandContext& ctx, std::string html, double label_width_mm,
                              double label_height_mm);

}  // namespace pos::printing
