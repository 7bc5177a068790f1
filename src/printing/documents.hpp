#pragma once
// Documents handed to the desktop: an HTML document as a temporary file, a PDF saved under
// Downloads, each opened with the system's default program (xdg-open). An opener that cannot
// be started or that fails at once fails the command; the file stays saved.
#include <chrono>
#include <optional>
#include <string_view>
#include <string>

#include "base/context.hpp"
#include "base/result.hpp"

namespace pos::printing {

// A document that was saved but that the system's program could not open: the command fails
// with this text, the saved path, and why, so that the cashier knows where to find the file.
inline constexpr std::string_view kSavedNotOpened = "A fájl elmentve: ";
inline constexpr std::string_view kNotOpened = ", de nem sikerült megnyitni: ";

// How long the opener is watched for a failure before it counts as having opened the file.
inline constexpr std::chrono::milliseconds kOpenerWatch{300};

Result<std::string> open_html_document(CommandContext& ctx, std::string html,
                                       std::optional<std::string> filename_prefix);

Result<std::string> save_and_open_pdf(CommandContext& ctx, Bytes bytes, std::string filename);

// The name a PDF is saved under: cleaned, and ending in ".pdf" whatever the page sent.
std::string pdf_file_name(std::string_view filename);

}  // namespace pos::printing
