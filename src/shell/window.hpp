#pragma once

namespace pos::shell {

// The desktop mode of the program: the main window with its menu, the pages and their
// command channel. Answers the exit status.
int run_window(int& argc, char**& argv);

}  // namespace pos::shell
