#include "printing/documents.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>

#include "backend/text.hpp"
#include "base/ascii.hpp"
#include "base/error_codes.hpp"
#include "base/log.hpp"
#include "db/helpers.hpp"
#include "printing/files.hpp"
#include "printing/programs.hpp"

namespace pos::printing {

namespace {

// The saved file's path as the answer, or the failure that says where it was saved.
Result<std::string> open_with_default_program(const std::filesystem::path& file, const char* warn_format) {
  const std::string path = backend::utf8_lossy(file.string());
  if (auto r = start_program_watched({"xdg-open", file.string()}, kOpenerWatch); !r) {
    app_log().warn(fmt::runtime(warn_format), file.string(), r.error());
    return err(error_code::kSavedNotOpened,
               std::string(kSavedNotOpened) + path + std::string(kNotOpened) + r.error());
  }
  return path;
}

bool ends_with_pdf(std::string_view name) {
  if (name.size() < 4) return false;
  return ascii_iequals(name.substr(name.size() - 4), ".pdf");
}

}  // namespace

std::string pdf_file_name(std::string_view filename) {
  std::string name = clean_file_name(filename);
  if (!ends_with_pdf(name)) name += ".pdf";
  return name;
}

Result<std::string> open_html_document(CommandContext&, std::string html, std::optional<std::string> filename_prefix) {
  const std::string prefix = clean_file_name(filename_prefix ? *filename_prefix : "dokumentum");
  POS_TRY_ASSIGN(const std::filesystem::path folder, downloads_folder());
  // A name of its own each time: an earlier document of the same kind stays as it was.
  const auto file = folder / (prefix + "-" + db::new_pid() + ".html");
  POS_TRY(write_new_file(file, html));
  return open_with_default_program(file, "Could not auto-open HTML document {}: {}");
}

Result<std::string> save_and_open_pdf(CommandContext&, Bytes bytes, std::string filename) {
  POS_TRY_ASSIGN(const std::filesystem::path folder, downloads_folder());
  std::error_code ec;

  const std::filesystem::path file = folder / pdf_file_name(filename);
  // Written aside and moved over the name, so a failed write never leaves half a PDF there
  // and a link planted at the name is replaced, not followed.
  const std::filesystem::path part = folder / ("." + db::new_pid() + ".part");
  POS_TRY(write_new_file(part, std::string_view(reinterpret_cast<const char*>(bytes.data.data()), bytes.data.size())));
  if (std::rename(part.c_str(), file.c_str()) != 0) {
    std::string text = std::strerror(errno);
    std::filesystem::remove(part, ec);
    return err(text);
  }
  return open_with_default_program(file, "Could not auto-open PDF {}: {}");
}

}  // namespace pos::printing
