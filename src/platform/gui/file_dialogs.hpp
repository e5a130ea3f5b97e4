// The native open and save dialogs and a message window, through GTK 3 in
// the program's own process. GTK starts the first time a dialog is needed; without a display
// it can't, and every dialog then counts as cancelled.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/desktop.hpp"

namespace platform {

// The window the dialogs belong to, set by the window while it is open:
// each dialog is its transient (kept above it, where the window system
// allows), and `dialog_closed` is called when one has closed, before the
// window's frame goes on.
struct DialogOwner {
    unsigned long x11_window = 0;
    std::function<void()> dialog_closed;
};
void set_dialog_owner(DialogOwner owner);

// Both block until the user closes the dialog; none when cancelled.
std::optional<std::string> gtk_save_file_dialog(const FileDialog& dialog);
std::optional<std::string> gtk_open_file_dialog(const FileDialog& dialog);

// Shows the message in GTK's message window and blocks until the user
// closes it; false when GTK can't start (no display, no thread to be had),
// and nothing shows.
bool gtk_message_window(const MessageWindow& message);

// Once a dialog has started GTK: lets it handle what is pending (a closed
// chooser's window going away, the desktop asking whether the program still
// answers), without waiting; the window's loop calls it every frame. Does
// nothing before, and never starts GTK.
void gtk_handle_pending();

// Why the dialogs can't open (GTK couldn't start, or no thread can be made
// for it), or none.
std::optional<std::string> gtk_dialogs_unavailable();

// GTK's settings store wants a session bus, and warns on every dialog
// without one: an in-memory store keeps it quiet. Sets GSETTINGS_BACKEND
// for the process unless the user chose one. Call before any thread starts
// (the program does, first thing): threads that start programs read the
// environment.
void quiet_gtk_settings();
// Whether quiet_gtk_settings set the variable (programs we start for the
// user, a browser say, must not inherit it).
bool gtk_settings_quieted();

// The folder a dialog opens in: the one asked for when it exists, else the
// nearest existing folder above it, else none.
std::optional<std::string> existing_start_folder(const std::string& folder);

}  // namespace platform
