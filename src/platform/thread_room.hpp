// Whether threads can be had, asked before the GL driver loads. The
// software renderer makes its drawing threads as its context is made, and
// one it couldn't make is waited for for good (a per-user process limit
// reached, say): where not enough can be had, it is told to draw on the
// calling thread instead. The answer holds for the moment it is taken:
// other processes of the same user, or this one's own threads, may take
// the room before the driver makes its threads.
#pragma once

#include <cstddef>
#include <functional>

namespace platform {

// How many threads, up to `wanted`, could be made beside the calling one at
// this moment: they are made at once, each kept until all are up, then
// ended and joined. None are left running on return.
size_t threads_at_hand(size_t wanted);

// How many drawing threads the software renderer makes, from its setting
// (LP_NUM_THREADS, null when unset) and the number of processors: the
// setting when it is a number, else one per processor (none for one), at
// most 32.
size_t renderer_threads(const char* setting, size_t processors);

// The threads the program's own start-up runs beside the renderer's, which
// may all be running when its threads are made: reading the data file (its
// task, and up to seven more for a large ledger's transactions), baking the
// fonts (its task and up to three more), making the icon, and making a
// large block resident (three more).
inline constexpr size_t START_UP_THREADS = 16;

// Whether the renderer is to draw on the calling thread: it would make
// some threads, and `at_hand` (threads_at_hand, in the program) finds
// fewer than those and start-up's together.
bool renderer_short_of_threads(const char* setting, size_t processors,
                               const std::function<size_t(size_t)>& at_hand);

// For the program, before any other thread starts and before GL loads:
// sets LP_NUM_THREADS=0 where the renderer is short of threads, or where
// the address space is capped (true then).
bool keep_renderer_on_calling_thread_if_short();

}  // namespace platform
