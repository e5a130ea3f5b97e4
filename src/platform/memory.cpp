#include "platform/memory.hpp"

#include "platform/crew.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr uintptr_t PAGE = 4096;
constexpr uintptr_t HUGE = uintptr_t{2} << 20;
// Smaller blocks fault in quickly enough page by page.
constexpr size_t LEAST = size_t{1} << 20;

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22  // Linux 5.14
#endif
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// A small file of the system's, read whole into `buf` (NUL-terminated).
bool read_small(const char* path, char* buf, size_t size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t got = 0;
    while (got + 1 < size) {
        ssize_t n = read(fd, buf + got, size - 1 - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    buf[got] = '\0';
    return got > 0;
}

// The hint is given only when the kernel leaves huge pages to hints
// ("madvise") and has enough free ones at hand: with none free, a hinted
// block's first touches wait for memory to be compacted. When it gives
// them to every block anyway ("always"), the hint adds nothing.
bool huge_pages_at_hand(size_t bytes) {
    char mode[128];
    if (!read_small("/sys/kernel/mm/transparent_hugepage/enabled", mode, sizeof mode)) return false;
    if (!std::strstr(mode, "[madvise]")) return false;
    char info[4096];
    if (!read_small("/proc/buddyinfo", info, sizeof info)) return false;
    return free_huge_blocks_for(info, bytes);
}

}  // namespace

bool free_huge_blocks_for(const char* buddyinfo, size_t bytes) {
    // "Node 0, zone   Normal   56170  26625 ... 157": after the zone's name,
    // the number of free blocks of each order, 4 KiB << order each.
    uint64_t huge_free = 0;
    bool any = false;
    for (const char* line = buddyinfo; *line;) {
        const char* end = std::strchr(line, '\n');
        if (!end) end = line + std::strlen(line);
        const char* p = std::strstr(line, "zone");
        if (p && p < end) {
            p += 4;
            while (p < end && *p == ' ') ++p;
            while (p < end && *p != ' ') ++p;  // the zone's name
            for (int order = 0; p < end; ++order) {
                char* after = nullptr;
                unsigned long long n = std::strtoull(p, &after, 10);
                if (after == p || after > end) break;
                p = after;
                if (order >= 9 && order < 40) {
                    huge_free += static_cast<uint64_t>(n) << (order - 9);
                    any = true;
                }
            }
        }
        line = *end ? end + 1 : end;
    }
    if (!any) return false;
    // Twice what the block needs: others take some meanwhile.
    const uint64_t wanted = 2 * ((static_cast<uint64_t>(bytes) + HUGE - 1) / HUGE);
    return huge_free >= wanted;
}

void room_for_small_allocations(size_t bytes) {
    // Blocks below the size the allocator would map on their own, so that
    // they come from the thread's heap; given back at once, in reverse, they
    // join the heap's free end. The heap keeps the reach it grew to, made
    // usable in a few steps rather than in thousands as the thread's small
    // allocations come, though the system may take back the pages.
    constexpr size_t BLOCK = size_t{64} << 10;
    constexpr size_t MOST = 512;  // 32 MiB
    void* blocks[MOST];
    const size_t n = std::min(MOST, bytes / BLOCK);
    size_t made = 0;
    for (; made < n; ++made) {
        blocks[made] = std::malloc(BLOCK);
        if (!blocks[made]) break;
    }
    while (made > 0) std::free(blocks[--made]);
}

void return_freed_memory() { malloc_trim(0); }

void give_back(void* data, size_t bytes) {
    if (!data) return;
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t from = (start + PAGE - 1) & ~(PAGE - 1);
    const uintptr_t to = (start + bytes) & ~(PAGE - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void prefer_huge_pages(void* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (!data || bytes < LEAST) return;
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t from = (start + HUGE - 1) & ~(HUGE - 1);
    const uintptr_t to = (start + bytes) & ~(HUGE - 1);
    if (to > from && huge_pages_at_hand(to - from)) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void make_resident(void* data, size_t bytes) {
    if (!data || bytes < LEAST) return;
    // The whole pages inside the block: the edges may be another's. A
    // kernel without it says EINVAL: the pages fault in as they are
    // written, as before.
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t from = (start + PAGE - 1) & ~(PAGE - 1);
    const uintptr_t to = (start + bytes) & ~(PAGE - 1);
    if (to <= from) return;
    auto populate = [](uintptr_t a, uintptr_t b) {
        if (b > a) madvise(reinterpret_cast<void*>(a), b - a, MADV_POPULATE_WRITE);
    };
    // The system clears each page it hands out, which for a block of tens
    // of megabytes takes a while: a few threads share a big one (more than
    // four only wait for each other), in parts that keep huge pages whole.
    constexpr uintptr_t SHARED_FROM = uintptr_t{16} << 20;
    const size_t parts = std::min<size_t>(4, (to - from) / (SHARED_FROM / 2));
    if (parts < 2) {
        populate(from, to);
        return;
    }
    std::vector<uintptr_t> cut(parts + 1);
    cut[0] = from;
    cut[parts] = to;
    for (size_t k = 1; k < parts; ++k) cut[k] = std::max(from, (from + (to - from) * k / parts) & ~(HUGE - 1));
    Crew(parts).run([&](size_t k) { populate(cut[k], cut[k + 1]); });
}

void read_soon(const void* data, size_t bytes) {
    if (!data || bytes < LEAST) return;
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t from = start & ~(PAGE - 1);
    const uintptr_t to = (start + bytes + PAGE - 1) & ~(PAGE - 1);
    // A kernel without it says EINVAL: the pages come in as they are read.
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ);
}

void fill_soon(void* data, size_t bytes) {
    prefer_huge_pages(data, bytes);
    make_resident(data, bytes);
}

}  // namespace platform
