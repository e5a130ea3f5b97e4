// The file dialogs' toolkit is loaded when first needed, not linked: on a
// display it loads and starts, every function it needs found (skipped
// without a display).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gui/file_dialogs.hpp"

TEST(FileDialogs, TheToolkitLoadsAndStartsWhenFirstNeeded) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    platform::quiet_gtk_settings();
    EXPECT_EQ(platform::gtk_dialogs_unavailable(), std::nullopt);
    // Asked again, it is the same toolkit.
    EXPECT_EQ(platform::gtk_dialogs_unavailable(), std::nullopt);
}
