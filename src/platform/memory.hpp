// Large blocks the program fills at once (a file's text as it is read, the
// transactions read from it, the text of a save) are made resident in one
// request to the system before they are filled: faulting in a few hundred
// megabytes a page at a time, one trap per page, costs more than reading
// them. Where the system has free huge pages at hand for the block, it is
// backed by them; never where getting them would mean waiting for the
// kernel to compact memory.
#pragma once

#include <cstddef>

namespace platform {

// [data, data + bytes) is about to be written from its start: its whole
// pages are faulted in now, in one go. Does nothing for small blocks or
// where the system can't; never changes what the block holds.
void fill_soon(void* data, size_t bytes);
// Its two halves, for a block filled a stretch at a time: the hint for the
// whole block, given only when enough free huge pages are at hand (and the
// kernel leaves them to hints), and making one stretch resident.
void prefer_huge_pages(void* data, size_t bytes);
void make_resident(void* data, size_t bytes);

// [data, data + bytes) is about to be read whole: its pages are brought in
// now, in one request, rather than one fault at a time. Does nothing for
// small blocks or where the system can't; never changes what it holds.
void read_soon(const void* data, size_t bytes);

// The calling thread is about to make about `bytes` of small allocations
// (a reader's strings): its heap is grown for them in a few steps now
// rather than a page at a time as they come. Each growth takes a lock that
// every other thread's page faults wait for, so growing page by page on
// several threads at once keeps them all waiting.
void room_for_small_allocations(size_t bytes);

// Memory that allocations have freed goes back to the system now. The
// allocator keeps freed blocks for later allocations otherwise, and a
// thread's heap whose last block is still in use keeps all it ever held;
// for work done once at start-up (the icon, the fonts) that is memory held
// for the whole run.
void return_freed_memory();

// The whole pages inside [data, data + bytes) go back to the system now:
// the block stays the caller's, and reads as zeros there after.
void give_back(void* data, size_t bytes);

// Whether the system has at least `bytes` in free huge-page-sized blocks
// at hand (the free lists of order 9 and above), as /proc/buddyinfo text
// gives them; false when the text says nothing usable.
bool free_huge_blocks_for(const char* buddyinfo, size_t bytes);

}  // namespace platform
