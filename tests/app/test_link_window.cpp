// The bank-connection page opens in the default browser, never in a window
// of the program's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/link_window.hpp"

namespace {

TEST(LinkWindow, HandsTheAddressToTheBrowser) {
    std::vector<std::string> opened;
    platform::Desktop desktop = platform::quiet_desktop();
    desktop.open_url = [&](const std::string& url) { opened.push_back(url); };
    EXPECT_FALSE(LinkWindow::open(desktop, "http://127.0.0.1:41234/").has_value());
    EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1:41234/"});

    // Without a browser service nothing happens, and still no window.
    platform::Desktop none;
    EXPECT_FALSE(LinkWindow::open(none, "http://127.0.0.1:41234/").has_value());
}

}  // namespace
