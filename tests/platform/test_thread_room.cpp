// Whether threads can be had before the GL driver makes its own: counted by
// making them, refused as the crew's tests refuse them (a stack no system
// gives) and under a per-user process limit, in a child that became a user
// with no other processes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/thread_room.hpp"
#include "support/child.hpp"
#include "support/no_threads.hpp"
#include "support/unused_user.hpp"

namespace {

TEST(ThreadsAtHand, AllThatAreWantedWhereNothingStandsInTheWay) {
    EXPECT_EQ(platform::threads_at_hand(0), 0u);
    EXPECT_EQ(platform::threads_at_hand(1), 1u);
    EXPECT_EQ(platform::threads_at_hand(40), 40u);
}

TEST(ThreadsAtHand, NoneWhereNoneCanBeMade) {
    testsupport::NoThreads no_threads;
    if (!no_threads.refused()) GTEST_SKIP() << "threads can't be refused their stacks here";
    EXPECT_EQ(platform::threads_at_hand(20), 0u);
    EXPECT_TRUE(platform::renderer_short_of_threads(nullptr, 16, platform::threads_at_hand));
}

// Held all at once: a limit of n processes leaves n - 1 beside the caller,
// however many are wanted; and the renderer is then short of them.
TEST(ThreadsAtHand, AsManyAsAProcessLimitLeaves) {
    const std::optional<uid_t> uid = testsupport::unused_uid();
    if (!uid) GTEST_SKIP() << "no other user to become here (not root)";
    for (rlim_t limit : {1, 2, 8, 30, 40}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const int got = testsupport::in_child([&] {
            if (!testsupport::become_user_with_process_limit(*uid, limit)) return 255;
            const size_t had = platform::threads_at_hand(20);
            // Ended and joined: the room is there again (a thread's exit
            // is counted a moment after it is joined).
            size_t again = 0;
            for (int i = 0; i < 100 && again != had; ++i) {
                again = platform::threads_at_hand(20);
                if (again != had) usleep(10000);
            }
            if (again != had) return 254;
            const bool short_of = platform::renderer_short_of_threads(nullptr, 16, platform::threads_at_hand);
            return static_cast<int>(had) + (short_of ? 100 : 0);
        });
        const int had = std::min<int>(static_cast<int>(limit) - 1, 20);
        const bool short_of = limit - 1 < 16 + platform::START_UP_THREADS;
        EXPECT_EQ(got, had + (short_of ? 100 : 0));
    }
}

// The renderer's own count of threads, and whether it is short of them
// with start-up's beside them.
TEST(RendererThreads, ItsSettingOrOnePerProcessor) {
    struct Case {
        const char* setting;
        size_t processors;
        size_t threads;
    };
    for (const Case& c : std::vector<Case>{{nullptr, 1, 0},
                                          {nullptr, 2, 2},
                                          {nullptr, 16, 16},
                                          {nullptr, 64, 32},
                                          {"0", 16, 0},
                                          {"3", 16, 3},
                                          {"3", 1, 3},
                                          {"100", 4, 32},
                                          {"", 8, 8},
                                          {"many", 8, 8},
                                          {"4x", 8, 8},
                                          {"-1", 8, 8}}) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "(unset)") + ", " + std::to_string(c.processors));
        EXPECT_EQ(platform::renderer_threads(c.setting, c.processors), c.threads);
    }
    std::vector<size_t> asked;
    auto room = [&](size_t n) {
        return [&asked, n](size_t wanted) {
            asked.push_back(wanted);
            return std::min(wanted, n);
        };
    };
    EXPECT_FALSE(platform::renderer_short_of_threads(nullptr, 8, room(100)));
    EXPECT_EQ(asked, std::vector<size_t>{8 + platform::START_UP_THREADS});
    EXPECT_TRUE(platform::renderer_short_of_threads(nullptr, 8, room(8 + platform::START_UP_THREADS - 1)));
    EXPECT_TRUE(platform::renderer_short_of_threads("2", 8, room(0)));
    asked.clear();
    // Drawing on the calling thread already, or on one processor: nothing
    // to ask.
    EXPECT_FALSE(platform::renderer_short_of_threads("0", 8, room(0)));
    EXPECT_FALSE(platform::renderer_short_of_threads(nullptr, 1, room(0)));
    EXPECT_TRUE(asked.empty());
}

}  // namespace
