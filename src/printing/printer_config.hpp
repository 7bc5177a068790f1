#pragma once
#include <string>

#include "base/context.hpp"
#include "base/result.hpp"

namespace pos::printing {

// Label sizes are set on the printer itself on this platform; the call always refuses.
Result<void> configure_printer_label_size(CommandContext& ctx, std::string printer_name,
                                          double width_mm, double height_mm);

}  // namespace pos::printing
