/*
 * Returns one fixed error whatever the arguments hold; nothing is read or changed.
 */
#include "printing/printer_config.hpp"

namespace pos::printing {

Result<void> configure_printer_label_size(CommandContext&, std::string, double, double) {
  return err("Printer configuration via CUPS is supported on macOS and Linux");
}

}  // namespace pos::printing
