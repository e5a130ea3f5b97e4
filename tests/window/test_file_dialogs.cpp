// The file dialogs' toolkit is loaded when first needed, not linked: on a
// display it loads and starts, every function it needs found (skipped
// without a display); without a thread to be had it isn't started.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gui/file_dialogs.hpp"
#include "support/no_threads.hpp"

TEST(FileDialogs, TheToolkitLoadsAndStartsWhenFirstNeeded) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    platform::quiet_gtk_settings();
    EXPECT_EQ(platform::gtk_dialogs_unavailable(), std::nullopt);
    // Asked again, it is the same toolkit.
    EXPECT_EQ(platform::gtk_dialogs_unavailable(), std::nullopt);
}

// Where no thread can be made, the toolkit (which would end the process for
// want of one) isn't started: the dialogs say why they can't open, and a
// message window shows nothing.
TEST(FileDialogs, WithoutAThreadTheToolkitIsLeftAlone) {
    testsupport::NoThreads no_threads;
    if (!no_threads.refused()) GTEST_SKIP() << "threads can't be refused their stacks here";
    const std::optional<std::string> why = platform::gtk_dialogs_unavailable();
    ASSERT_TRUE(why);
    EXPECT_TRUE(why->starts_with("no thread could be made for it (")) << *why;
    EXPECT_FALSE(platform::gtk_message_window({"Quorly", "not shown"}));
}
