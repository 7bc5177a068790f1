#pragma once
// The system's printers, through CUPS (CUPS_SERVER and the client configuration choose the
// scheduler, as for `lp`).
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"
#include "json/records.hpp"

namespace pos::printing {

// Empty when no scheduler answers: the labels page treats every failure so.
Result<std::vector<SystemPrinter>> list_system_printers(CommandContext& ctx);

// Makes the label size the printer's default media; answers a confirmation naming both.
Result<std::string> configure_printer_label_size(CommandContext& ctx, std::string printer_name, double width_mm,
                                                 double height_mm);

}  // namespace pos::printing
