#pragma once
// Starting the system's programs: always an argument vector, never a shell line, with the
// till's own descriptors closed in the child and nothing written to the till's standard output.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace pos::printing {

struct ProgramRun {
  int status = -1;  // exit status; -1 when ended by a signal
  std::string out;
  std::string err;
};

// The first executable file of that name in the directories of PATH.
std::optional<std::filesystem::path> find_program(std::string_view name);

// Runs to completion with both output streams captured. Fails with the system's error text
// when the program cannot be started.
Result<ProgramRun> run_program(const std::vector<std::string>& argv);

// Starts and waits at most `watch` for the program to end: one that ends with a failing status
// in that time fails with "kilépési kód N" (or "jelzés állította le"); one still running then is
// left to run, reaped in the background, and counts as started.
Result<void> start_program_watched(const std::vector<std::string>& argv, std::chrono::milliseconds watch);

}  // namespace pos::printing
