#pragma once
// A label straight to a named printer: the system's Chromium or Chrome renders it headless
// to a PDF of the label's size, and `lp` hands that to CUPS.
#include <chrono>
#include <string>

#include "base/context.hpp"
#include "base/result.hpp"

namespace pos::printing {

Result<std::string> print_label_direct(CommandContext& ctx, std::string html, double label_width_mm,
                                       double label_height_mm, std::string printer_name);

// How long each PDF is kept after lp ran (30 s); tests shorten it.
void set_pdf_kept(std::chrono::milliseconds kept);

}  // namespace pos::printing
