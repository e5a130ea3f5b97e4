/*
 * Fills every Desktop callback with a lambda that does nothing, so calling one never throws
 * std::bad_function_call.
 */
#include "platform/desktop.hpp"

namespace platform {

Desktop quiet_desktop() {
    Desktop d;
    d.set_clipboard = [](const std::string&) {};
    d.open_url = [](const std::string&) {};
    // None means the opener started, so callers see success.
    d.open_file = [](const std::string&) { return std::optional<std::string>(); };
    d.save_file_dialog = [](const FileDialog&) { return std::optional<std::string>(); };
    d.open_file_dialog = [](const FileDialog&) { return std::optional<std::string>(); };
    // None says dialogs can open, so the empty answers above read as cancelled.
    d.file_dialogs_unavailable = [] { return std::optional<std::string>(); };
    return d;
}

}  // namespace platform
