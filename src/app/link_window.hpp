// The bank-connection page is shown in the user's default browser, not in a
// window of the program's own: opening it hands the address over and gives
// no window to keep.
#pragma once

#include <optional>
#include <string>

#include "platform/desktop.hpp"

struct LinkWindow {
    // Hands `address` to the default browser; never a window. A failure to
    // start the browser is not reported, and nothing waits for it.
    static std::optional<LinkWindow> open(const platform::Desktop& desktop, const std::string& address);
};
