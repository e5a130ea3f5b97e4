#include "platform/gui/desktop_gui.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <string>
#include <vector>

#include "platform/gui/file_dialogs.hpp"
#include "platform/spawn.hpp"

namespace platform {

namespace {

// The quiet settings store is for our own dialogs only: a browser started
// from here must keep the user's settings.
std::vector<std::string> unset_for_children() {
    if (gtk_settings_quieted()) return {"GSETTINGS_BACKEND"};
    return {};
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

Desktop gui_desktop() {
    Desktop d = quiet_desktop();
    d.set_clipboard = [](const std::string& text) { glfwSetClipboardString(nullptr, text.c_str()); };
    d.open_url = [](const std::string& url) {
        // Only web addresses: anything else could be taken for an option or
        // a local program by the opener.
        if (starts_with(url, "http://") || starts_with(url, "https://")) {
            start_detached("xdg-open", {url}, unset_for_children());
        }
    };
    d.open_file = [](const std::string& path) { return open_with_default(path, unset_for_children()); };
    d.save_file_dialog = gtk_save_file_dialog;
    d.open_file_dialog = gtk_open_file_dialog;
    d.file_dialogs_unavailable = gtk_dialogs_unavailable;
    return d;
}

}  // namespace platform
