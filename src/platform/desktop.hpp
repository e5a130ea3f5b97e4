// The desktop services the pages use: the clipboard, opening a web address
// or a file with its program, and the native file dialogs. The program
// installs the real ones; tests put in their own answers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct FileFilter {
    std::string name;                     // "Quorly backup"
    std::vector<std::string> extensions;  // {"json"}
};

struct FileDialog {
    std::string title;
    std::string start_folder;
    std::string suggested_name;  // save dialogs only
    std::vector<FileFilter> filters;
};

// A small window with a message and an OK button, for what the user must
// hear of where no window of the program's own is there to say it.
struct MessageWindow {
    std::string title;
    std::string text;
    bool operator==(const MessageWindow&) const = default;
};

struct Desktop {
    std::function<void(const std::string& text)> set_clipboard;
    // Hands a web address to the default browser.
    std::function<void(const std::string& url)> open_url;
    // Opens a local file with its associated program: nothing, or why the
    // opener couldn't be started.
    std::function<std::optional<std::string>(const std::string& path)> open_file;
    // Native dialogs; none when cancelled. They block until closed.
    std::function<std::optional<std::string>(const FileDialog&)> save_file_dialog;
    std::function<std::optional<std::string>(const FileDialog&)> open_file_dialog;
    // Why the file dialogs can't open (no desktop session, say), or none
    // when they can: a dialog that can't open is not a cancelled one.
    std::function<std::optional<std::string>()> file_dialogs_unavailable;
};

// Services that do nothing (every dialog cancelled): a safe default for
// tests and for a program without a desktop session.
Desktop quiet_desktop();

}  // namespace platform
