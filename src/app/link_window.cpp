/*
 * Passes the address to the desktop's `open_url`, or does nothing when that is unset.
 */
#include "app/link_window.hpp"

std::optional<LinkWindow> LinkWindow::open(const platform::Desktop& desktop, const std::string& address) {
    if (desktop.open_url) desktop.open_url(address);
    return std::nullopt;
}
