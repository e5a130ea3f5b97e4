// Large blocks made resident before they are filled, read blocks given back,
// and the count of free huge-page-sized blocks that decides the hint.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/memory.hpp"

namespace {

TEST(Memory, FreeHugeBlocksAreCountedFromOrderNineUp) {
    struct Case {
        const char* info;
        size_t bytes;
        bool at_hand;
    };
    // Order 9 is one 2 MiB block, order 10 two; twice the block is asked.
    const char* machine =
        "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n"
        "Node 0, zone    DMA32    851    611    474    289    184    142     91     78     52     65    674 \n"
        "Node 0, zone   Normal  56170  26625  25405  21223   4166   8782   3478   2516   1574      0    157 \n";
    const char* fragmented =
        "Node 0, zone    DMA32    851    611    474    289    184    142     91     78     52      0      0 \n"
        "Node 0, zone   Normal  56170  26625  25405  21223   4166   8782   3478   2516   1574      2      0 \n";
    const Case cases[] = {
        // 1 + 6 (DMA) + 65 + 1348 (DMA32) + 314 (Normal) = 1734 blocks.
        {machine, size_t{1734} << 20, true},
        {machine, (size_t{1734} << 20) + 1, false},
        {fragmented, size_t{1} << 20, true},
        {fragmented, size_t{2} << 20, true},
        {fragmented, (size_t{2} << 20) + 1, false},
        {fragmented, size_t{300} << 20, false},
        {"", 4096, false},
        {"no zones here\n", 4096, false},
        {"Node 0, zone   Normal   12   34\n", 4096, false},  // no order 9 at all
        {"Node 0, zone   Normal", 4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(platform::free_huge_blocks_for(c.info, c.bytes), c.at_hand) << c.info;
    }
}

// What a block holds never changes by its being made resident, and only the
// whole pages inside a given-back range read as zeros after.
TEST(Memory, FillingSoonKeepsTheBlockAndGivingBackZeroesOnlyWholePagesInside) {
    const size_t size = size_t{24} << 20;
    void* raw = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(raw, MAP_FAILED);
    auto* block = static_cast<unsigned char*>(raw);
    for (size_t i = 0; i < size / 2; ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
    platform::fill_soon(block + 100, size - 200);
    for (size_t i = 0; i < size / 2; i += 997) ASSERT_EQ(block[i], static_cast<unsigned char>(i * 7 + 1)) << i;
    for (size_t i = size / 2; i < size; i += 4093) ASSERT_EQ(block[i], 0) << i;

    for (size_t i = 0; i < size; ++i) block[i] = 0xAB;
    const size_t from = 3 * 4096 + 10, to = 9 * 4096 - 5;
    platform::give_back(block + from, to - from);
    for (size_t i = 0; i < size; ++i) {
        const bool inside = i >= 4 * 4096 && i < 8 * 4096;
        if (block[i] != (inside ? 0 : 0xAB)) {
            ADD_FAILURE() << "byte " << i << " is " << int(block[i]);
            break;
        }
    }
    platform::give_back(block + 5, 4000);  // no whole page: nothing
    EXPECT_EQ(block[5], 0xAB);
    EXPECT_EQ(block[4004], 0xAB);
    munmap(raw, size);
}

}  // namespace
