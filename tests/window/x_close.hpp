// Closing this process's window as the user would, through the X server
// (kept apart: the X headers' macros clash with the program's names).
#pragma once

#include <sys/types.h>

namespace wintest {

// Sends the top-level window of process `pid` (of this process) the window
// manager's request to close; false when there is no display or no such
// window.
bool close_window_of(pid_t pid);
bool close_own_window();

}  // namespace wintest
