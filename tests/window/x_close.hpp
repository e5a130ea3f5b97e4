// Closing this process's window as the user would, through the X server
// (kept apart: the X headers' macros clash with the program's names).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>

namespace wintest {

// Sends the top-level window of process `pid` (of this process) the window
// manager's request to close; false when there is no display or no such
// window.
bool close_window_of(pid_t pid);
bool close_own_window();
// Asks this process's window to close until `ended` (its loop has returned)
// and says whether it was asked; a window still open after `bound` ends the
// test program with a message, so that a window that never closes fails
// the run instead of hanging it.
bool close_own_window_until(const std::atomic<bool>& ended, std::chrono::seconds bound = std::chrono::seconds(30));

// The colour of a pixel of this process's window as 0xRRGGBB, or -1 when it
// can't be read.
long own_window_pixel(int x, int y);
// Lays a black window of the X server's own over this process's window and
// takes it away again, as another program's window passing over it would:
// the uncovered part then shows nothing until the window paints it again.
// False when there is no display or no such window.
bool cover_and_uncover_own_window();

// Holds one connection to the display for the rest of the test program:
// an X server without clients resets itself, and a window opened while it
// does fails to reach it.
void keep_display_open();

}  // namespace wintest
