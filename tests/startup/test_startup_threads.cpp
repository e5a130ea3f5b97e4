// Start-up where the system makes no thread (each would need more memory
// than there is): its tasks (reading the data file, baking the fonts,
// making the icon, the fonts that come after the first frame) run on the
// starting thread, and the window reaches its first frames. Each case in a
// process of its own: start-up installs the fonts it baked.
#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "support/headless.hpp"
#include "support/no_threads.hpp"
#include "support/temp_home.hpp"

namespace {

struct Started {
    app::RunOutcome outcome;
    testsupport::HeadlessWindowRun seen;
};

Started start_without_threads(const std::vector<std::string>& args) {
    Started s;
    testsupport::NoThreads no_threads;
    if (!no_threads.refused()) return s;
    const app::WindowRun headless = testsupport::headless_window(s.seen, 4);
    // The data file's writer gets a thread of its own with the application
    // (not one of start-up's tasks): it may have one.
    const app::WindowRun window = [&](const platform::WindowOptions& options, const platform::Creator& create) {
        return headless(options, [&](platform::GuiContext& context) {
            no_threads.allow();
            std::unique_ptr<platform::Application> made = create(context);
            no_threads.refuse();
            return made;
        });
    };
    s.outcome = app::run(args, window);
    return s;
}

class StartupWithoutThreads : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::NoThreads().refused()) GTEST_SKIP() << "threads can't be refused their stacks here";
        model::Ledger l = model::Ledger::starter({2026, 3, 1});
        ASSERT_EQ(l.save_to(home.data_file()), std::nullopt);
    }
    testsupport::TempHome home;
};

TEST_F(StartupWithoutThreads, ANormalStartReachesItsFirstFramesAndTheFontsAfterThem) {
    Started s = start_without_threads({"quorly"});
    EXPECT_EQ(s.outcome.error, std::nullopt);
    EXPECT_EQ(s.outcome.status, 0);
    EXPECT_EQ(s.seen.frames, 4);
    EXPECT_GT(s.seen.first_frame_vertices, 0) << "the first frame drew the window";
    EXPECT_EQ(s.seen.fonts_replaced, 1) << "the fonts the first frame didn't need came after it";
    EXPECT_EQ(s.seen.icon_size, 256u);
    EXPECT_TRUE(s.seen.closed);
}

TEST_F(StartupWithoutThreads, AScreenshotRunReachesItsFirstFrames) {
    Started s = start_without_threads({"quorly", "--screenshot", home.root() + "/shot.png"});
    EXPECT_EQ(s.outcome.error, std::nullopt);
    EXPECT_EQ(s.outcome.status, 1) << "closed before its capture, which it says";
    EXPECT_EQ(s.seen.frames, 4);
    EXPECT_GT(s.seen.first_frame_vertices, 0);
    EXPECT_EQ(s.seen.fonts_replaced, 0) << "every font before the first frame";
    EXPECT_EQ(s.seen.icon_size, 256u);
}

}  // namespace
