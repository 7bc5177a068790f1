#pragma once
// Files and sizes shared by the printing commands. The files hold customer data: each is
// created new, readable by the till's user alone.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pos::printing {

// Every "/", "\" and ":" becomes "_".
std::string clean_file_name(std::string_view name);

// A fresh file (never an existing one or a link planted at its name), mode 0600.
// Fails with the system's error text.
Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes);

// The user's Downloads folder, made when missing: XDG_DOWNLOAD_DIR of user-dirs.dirs (in
// $XDG_CONFIG_HOME, else ~/.config), else of the environment, as xdg-user-dir reads it; else
// ~/Downloads. A HOME that is not UTF-8 is not used: the working folder stands for it.
Result<std::filesystem::path> downloads_folder();

// The system's temporary directory joined with `prefix` + a new UUID + `suffix`.
std::filesystem::path temp_file(std::string_view prefix, std::string_view suffix);

// file:// URL of an absolute path, every byte outside the unreserved set and "/" escaped.
std::string file_url(const std::filesystem::path& path);

// Label sizes: pixels at 96 per inch (0 … 2^32-1) and PostScript points (saturating);
// rounded half away from zero, NaN gives 0.
uint32_t mm_to_px(double mm);
int64_t mm_to_points(double mm);

// Shortest form of a number: 50, 50.5.
std::string number_text(double v);

}  // namespace pos::printing
