// A start on a data folder another window holds is refused before any
// window opens: the reason for standard error, the same in a message window
// (the one the program shows), and status 1.
#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "model/storage.hpp"
#include "support/temp_home.hpp"

TEST(SecondStart, IsRefusedWithAMessageWindowAndStatusOne) {
    testsupport::TempHome home;
    model::FolderLock held = model::FolderLock::take(home.data_dir());
    ASSERT_EQ(held.state(), model::FolderLock::State::Held);
    bool window = false;
    const app::RunOutcome r = app::run({"quorly"}, [&](const platform::WindowOptions&, const platform::Creator&) {
        window = true;
        return std::optional<std::string>();
    });
    EXPECT_FALSE(window) << "no window opens";
    EXPECT_EQ(r.error, "Quorly is already open with this data folder.");
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.message);
    EXPECT_EQ(*r.message, app::already_open_message());
    EXPECT_EQ(r.message->title, "Quorly");
    EXPECT_EQ(r.message->text, "Quorly is already open with this data folder.");

    // Once the other window is gone, the start goes ahead.
    held = model::FolderLock();
    const app::RunOutcome next = app::run({"quorly"}, [&](const platform::WindowOptions&, const platform::Creator&) {
        window = true;
        return std::optional<std::string>("stopped here");
    });
    EXPECT_TRUE(window);
    EXPECT_FALSE(next.message);
}
