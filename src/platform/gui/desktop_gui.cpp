#include "platform/gui/desktop_gui.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/file_dialogs.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace platform {

namespace {

// Starts `program` with its arguments, without a shell, and reaps it on a
// thread of its own; the program is not waited for.
void start_detached(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The quiet settings store is for our own dialogs only: a browser
    // started from here must keep the user's settings.
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        if (gtk_settings_quieted() && std::strncmp(*e, "GSETTINGS_BACKEND=", 18) == 0) continue;
        env.push_back(*e);
    }
    env.push_back(nullptr);
    // SIGPIPE is ignored in this process (bank sync writes to pipes and
    // sockets); the browser starts with it at its default.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    child_signal_defaults(attr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), env.data());
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return;
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

Desktop gui_desktop() {
    quiet_gtk_settings();
    Desktop d = quiet_desktop();
    d.set_clipboard = [](const std::string& text) { glfwSetClipboardString(nullptr, text.c_str()); };
    d.open_url = [](const std::string& url) {
        // Only web addresses: anything else could be taken for an option or
        // a local program by the opener.
        if (starts_with(url, "http://") || starts_with(url, "https://")) start_detached("xdg-open", {url});
    };
    d.open_file = [](const std::string& path) {
        // An absolute path can't be mistaken for an option.
        if (starts_with(path, "/")) start_detached("xdg-open", {path});
    };
    d.save_file_dialog = gtk_save_file_dialog;
    d.open_file_dialog = gtk_open_file_dialog;
    d.file_dialogs_unavailable = gtk_dialogs_unavailable;
    return d;
}

}  // namespace platform
