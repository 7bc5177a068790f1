#pragma once
#include <string>

#include "base/result.hpp"

namespace pos::shell {

// Info and above to the console and to the log file in the application log directory,
// under the logger `app_lib`, which also becomes the default logger of the core.
// The loopback host keeps standard output for its address line and logs to standard error.
Result<void> init_logging(bool console_is_stderr);

}  // namespace pos::shell
