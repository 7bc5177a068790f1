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

// What the scheduler says of a queue: its make and model and the paper sizes it names
// (media-supported keywords; none for a raw queue).
struct QueueFacts {
  std::string model;
  std::vector<std::string> media;
};

// Whether the queue's model or its paper says it prints labels: a model that names labels, a
// thermal printer or a label printer's language, or paper of label sizes alone (no sheet of A5
// or more). A maker's name says nothing: Brother and others make office lasers too.
bool says_label_printer(const QueueFacts& facts);

// Why a queue naming these sizes cannot take a label of that size, as the cashier is told;
// none when it can, and none when it names no sizes (a raw queue passes a job on as it is).
std::optional<std::string> size_refusal(const std::string& printer_name, const std::vector<std::string>& media,
                                        double width_mm, double height_mm);

// Empty when no scheduler answers: the labels page treats every failure so.
Result<std::vector<SystemPrinter>> list_system_printers(CommandContext& ctx);

// Makes the label size the printer's default media; answers a confirmation naming both. Only
// the shop's chosen label printer, or one whose model or paper says it is one, is changed (any
// other may be the office's, whose jobs would come out at the label's size), and only when it
// takes the size: a refusal leaves the queue as it was.
Result<std::string> configure_printer_label_size(CommandContext& ctx, std::string printer_name, double width_mm,
                                                 double height_mm);

// `size_refusal` for the printer as the scheduler describes it; none when it does not answer.
std::optional<std::string> label_size_refusal(const std::string& printer_name, double width_mm, double height_mm);

}  // namespace pos::printing
