// Closing this process's window as the user would, through the X server
// (kept apart: the X headers' macros clash with the program's names).
#pragma once

namespace wintest {

// Sends this process's top-level window the window manager's request to
// close; false when there is no display or no such window.
bool close_own_window();

}  // namespace wintest
