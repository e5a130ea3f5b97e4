#include "platform/memory.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void prefer_huge_pages(const void* data, size_t bytes) {
    constexpr uintptr_t HUGE = uintptr_t{2} << 20;
    if (!data || bytes < 4 * HUGE) return;
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t from = (start + HUGE - 1) & ~(HUGE - 1);
    const uintptr_t to = (start + bytes) & ~(HUGE - 1);
    if (to <= from) return;
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

}  // namespace platform
