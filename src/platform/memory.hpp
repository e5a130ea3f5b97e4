// Large blocks the program fills at once (the transactions read from a file,
// the file's text) are asked to be backed by huge pages: faulting in a few
// hundred megabytes a page at a time costs more than reading them.
#pragma once

#include <cstddef>

namespace platform {

// A hint only: the whole pages inside [data, data + bytes) may be backed by
// huge pages. Does nothing for small blocks or where the system can't.
void prefer_huge_pages(const void* data, size_t bytes);

}  // namespace platform
