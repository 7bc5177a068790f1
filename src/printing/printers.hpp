#pragma once
// The system's printers, through CUPS (CUPS_SERVER and the client configuration choose the
// scheduler, as for `lp`).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"
#include "json/records.hpp"

namespace pos::printing {

// The setting that names the printer the shop chose for its labels (the labels page writes it).
inline constexpr std::string_view kLabelPrinterSetting = "label_printer";

// Whether the printer's name says it prints labels (a label printer maker's name, "label",
// "thermal"), ignoring case.
bool names_label_printer(std::string_view name);

// Empty when no scheduler answers: the labels page treats every failure so.
Result<std::vector<SystemPrinter>> list_system_printers(CommandContext& ctx);

// Makes the label size the printer's default media; answers a confirmation naming both. Only
// the shop's chosen label printer, or one whose name says it is one, is changed: any other
// printer is the office's, whose jobs would come out at the label's size.
Result<std::string> configure_printer_label_size(CommandContext& ctx, std::string printer_name, double width_mm,
                                                 double height_mm);

// Why the printer cannot take a label of that size, as the cashier is told; none when it can,
// and none when it names no sizes (a raw queue) or does not answer.
std::optional<std::string> label_size_refusal(const std::string& printer_name, double width_mm, double height_mm);

}  // namespace pos::printing
