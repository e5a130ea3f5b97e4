// The GL driver and the window library allocate unchecked, and some of the
// driver's allocations end the program on refusal (its shader compiler's):
// under a cap on the address space a start may fail inside them, where no
// check of ours reaches. While a start is guarded, a crash (SIGSEGV,
// SIGBUS, SIGABRT) that comes with the address space capped and all but
// full ends the program with "Error: not enough memory to start" and
// status 1; any other crash is left as it is.
#pragma once

#include <cstddef>

namespace platform {

// The message a guarded crash writes to standard error.
inline constexpr const char* NO_MEMORY_TO_START_LINE = "Error: not enough memory to start\n";

// From now on until `start_guard_over`.
void guard_start();
void start_guard_over();

// Whether `used` bytes of address space leave a cap of `cap` all but full
// (a quarter of it or less free); no cap (0) is never full.
bool address_space_all_but_full(size_t used, size_t cap);

}  // namespace platform
