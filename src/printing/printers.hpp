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

// The paper a label is printed on. A driver that names its sizes ignores a custom one and
// prints on its own default paper, scaled: such a queue is asked by its own name.
struct LabelPaper {
  // The queue's own media keyword for the label's size; empty for a custom size of it.
  std::string named;
};

// For a queue naming these sizes: its own name for one that matches the label (within 1 mm,
// either way round), else a custom size where it offers custom sizes of that range or names
// none (a raw queue passes a job on as it is). Else fails with the refusal the cashier is told.
Result<LabelPaper> label_paper(const std::string& printer_name, const std::vector<std::string>& media,
                               double width_mm, double height_mm);

// Empty when no scheduler answers: the labels page treats every failure so.
Result<std::vector<SystemPrinter>> list_system_printers(CommandContext& ctx);

// Makes the label size the printer's default media (`label_paper`'s choice); answers a
// confirmation naming both. Only the shop's chosen label printer, or one whose model or paper
// says it is one, is changed (any other may be the office's, whose jobs would come out at the
// label's size), and only when it takes the size: a refusal leaves the queue as it was.
Result<std::string> configure_printer_label_size(CommandContext& ctx, std::string printer_name, double width_mm,
                                                 double height_mm);

// `label_paper` for the printer as the scheduler describes it; a custom size when it does not
// answer or knows no such queue (lp then says why).
Result<LabelPaper> queue_label_paper(const std::string& printer_name, double width_mm, double height_mm);

}  // namespace pos::printing
