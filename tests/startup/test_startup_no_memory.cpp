// Start-up where memory runs out: in the font baking (whose rasteriser
// writes through what it is given unchecked), reading the data file, the
// icon or making the pages. Each ends as a start that reached its frames,
// or as "not enough memory to start" (or to read the data file) with status
// 1: never a crash, and the data file as it was. Each case runs in a child
// whose address space can't grow much beyond what it has.
#include <gtest/gtest.h>
#include <malloc.h>

#include <new>
#include <string>

#include <imgui.h>

#include "app/fonts.hpp"
#include "app/startup.hpp"
#include "model/storage.hpp"
#include "platform/gui/toolkit_allocator.hpp"
#include "support/child.hpp"
#include "support/gen_ledger.hpp"
#include "support/headless.hpp"
#include "support/no_threads.hpp"
#include "support/temp_home.hpp"

namespace {

using testsupport::read_text;

enum Ended { STARTED = 0, NO_MEMORY = 1, OTHER = 2, NO_LIMIT = 3 };

class StartupNoMemory : public ::testing::Test {
protected:
    void SetUp() override {
        if (testsupport::ADDRESS_SANITIZER) GTEST_SKIP() << "the address sanitizer can't run in a small address space";
        testsupport::GenOptions o;
        o.transactions = 20000;
        o.years = 2;
        ASSERT_EQ(testsupport::generate_ledger(o).save_to(home.data_file()), std::nullopt);
        text = read_text(home.data_file());
    }

    // A start of `args` in a child with about `mib` MiB of room beyond what
    // it has, threads refused or not.
    int start_in(size_t mib, bool threads, const std::vector<std::string>& args = {"quorly"}) {
        return testsupport::in_child([&] {
            // One heap for every thread, so the limit holds for them too.
            mallopt(M_ARENA_MAX, 1);
            testsupport::NoThreads no_threads;
            if (threads) no_threads.allow();
            testsupport::HeadlessWindowRun seen;
            const app::WindowRun headless = testsupport::headless_window(seen, 3);
            if (!testsupport::limit_address_space_to_more(mib << 20)) return int(NO_LIMIT);
            app::RunOutcome run = app::run(args, headless);
            if (!run.error && seen.frames == 3 && seen.closed) return int(STARTED);
            if (run.status == 1 && (run.error == std::optional<std::string>(app::NO_MEMORY_TO_START) ||
                                    run.error == std::optional<std::string>(app::NO_MEMORY_TO_READ)))
                return int(NO_MEMORY);
            std::fprintf(stderr, "ended as %s, status %d, %d frames\n", run.error ? run.error->c_str() : "(no error)",
                         run.status, seen.frames);
            return int(OTHER);
        });
    }

    testsupport::TempHome home;
    std::string text;
};

// Little room fails the start at once; more lets it run out anywhere on the
// way (the fonts, the first frame's or the rest after it, the ledger, the
// icon, the pages), or start.
TEST_F(StartupNoMemory, EndsWithTheMessageOrStartsAndLeavesTheDataFile) {
    bool some_failed = false, some_started = false;
    for (bool threads : {true, false}) {
        if (!threads && !testsupport::NoThreads().refused()) continue;
        for (size_t mib : {1, 4, 8, 16, 24, 32, 48, 64, 96, 128, 192, 256, 512}) {
            SCOPED_TRACE(std::to_string(mib) + " MiB" + (threads ? "" : ", no threads"));
            const int ended = start_in(mib, threads);
            ASSERT_NE(ended, NO_LIMIT);
            EXPECT_TRUE(ended == STARTED || ended == NO_MEMORY) << "ended as " << ended;
            some_failed |= ended == NO_MEMORY;
            some_started |= ended == STARTED;
            EXPECT_TRUE(read_text(home.data_file()) == text) << "the data file changed";
        }
    }
    EXPECT_TRUE(some_failed);
    EXPECT_TRUE(some_started);
    EXPECT_EQ(start_in(1, true), NO_MEMORY);
}

// A screenshot run bakes every font before its first frame.
TEST_F(StartupNoMemory, AScreenshotRunEndsWithTheMessageOrStarts) {
    for (size_t mib : {4, 16, 32, 64, 128}) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        const int ended = start_in(mib, true, {"quorly", "--screenshot", home.root() + "/shot.png"});
        EXPECT_TRUE(ended == STARTED || ended == NO_MEMORY) << "ended as " << ended;
        EXPECT_TRUE(read_text(home.data_file()) == text) << "the data file changed";
    }
}

// The toolkit never gets a null block: a refused one throws, out of the
// toolkit call that asked, and the thread it failed on knows.
TEST(ToolkitAllocator, ARefusedAllocationThrowsAndIsNoted) {
    if (testsupport::ADDRESS_SANITIZER) GTEST_SKIP() << "the address sanitizer can't run in a small address space";
    const int status = testsupport::in_child([] {
        platform::use_checked_toolkit_allocator();
        platform::use_checked_toolkit_allocator();
        void* small = ImGui::MemAlloc(64);
        if (!small || platform::toolkit_failed_on_this_thread()) return 1;
        ImGui::MemFree(small);
        if (!testsupport::limit_address_space_to_more(8 << 20)) return 3;
        try {
            void* p = ImGui::MemAlloc(size_t{64} << 20);
            return p ? 4 : 5;
        } catch (const std::bad_alloc&) {
        }
        if (!platform::toolkit_failed_on_this_thread()) return 6;
        // Baking every font needs far more than that: it throws too, as
        // the task that bakes them passes on.
        try {
            widgets::bake_fonts(widgets::FontChoice::All);
            return 7;
        } catch (const std::bad_alloc&) {
        }
        return 0;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
