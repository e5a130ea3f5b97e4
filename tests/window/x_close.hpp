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

// Holds one connection to the display for the rest of the test program:
// an X server without clients resets itself, and a window opened while it
// does fails to reach it.
void keep_display_open();

}  // namespace wintest
