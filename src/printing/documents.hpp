#pragma once
// Documents handed to the desktop: an HTML document as a temporary file, a PDF saved under
// Downloads, each opened with the system's default program (xdg-open).
#include <optional>
#include <string_view>
#include <string>

#include "base/context.hpp"
#include "base/result.hpp"

namespace pos::printing {

Result<std::string> open_html_document(CommandContext& ctx, std::string html,
                                       std::optional<std::string> filename_prefix);

Result<std::string> save_and_open_pdf(CommandContext& ctx, Bytes bytes, std::string filename);

// The name a PDF is saved under: cleaned, and ending in ".pdf" whatever the page sent.
std::string pdf_file_name(std::string_view filename);

}  // namespace pos::printing
