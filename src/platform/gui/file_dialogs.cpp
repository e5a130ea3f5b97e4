#include "platform/gui/file_dialogs.hpp"

// Only GTK's types and constants are taken from its headers: the library
// itself is loaded the first time a dialog is needed, so that the dozens of
// libraries it brings are not mapped before the window's first frame.
#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace platform {

namespace {

bool g_quieted = false;
DialogOwner g_owner;

// The GTK functions the dialogs call, found in the loaded library.
struct Gtk {
#define QUORLY_GTK_FUNCTIONS(X)                                                                      \
    X(gtk_disable_setlocale) X(gtk_init_check) X(gtk_events_pending) X(gtk_main_iteration_do)          \
    X(gtk_file_chooser_dialog_new) X(gtk_window_set_keep_above) X(gtk_file_chooser_set_local_only)    \
    X(gtk_file_chooser_set_do_overwrite_confirmation) X(gtk_file_chooser_set_current_name)             \
    X(gtk_file_chooser_set_current_folder) X(gtk_file_filter_new) X(gtk_file_filter_set_name)          \
    X(gtk_file_filter_add_pattern) X(gtk_file_chooser_add_filter) X(gtk_dialog_run)                    \
    X(gtk_file_chooser_get_filename) X(gtk_widget_destroy) X(g_free) X(gtk_message_dialog_new)           \
    X(gtk_window_set_title) X(gtk_window_set_position)
// Those that make a dialog the transient of the program's window, through
// the X window system only: without them a dialog is just kept above.
#define QUORLY_GTK_TRANSIENT_FUNCTIONS(X)                                                            \
    X(gtk_widget_realize) X(gtk_widget_get_window) X(gdk_window_get_display) X(gdk_x11_display_get_type) \
    X(g_type_check_instance_is_a) X(gdk_x11_window_foreign_new_for_display) X(gdk_window_set_transient_for) \
    X(g_object_unref)
#define QUORLY_GTK_POINTER(name) decltype(&::name) name = nullptr;
    QUORLY_GTK_FUNCTIONS(QUORLY_GTK_POINTER)
    QUORLY_GTK_TRANSIENT_FUNCTIONS(QUORLY_GTK_POINTER)
#undef QUORLY_GTK_POINTER
    bool transient = false;
    // Why the library couldn't be used, when it couldn't.
    std::optional<std::string> problem;
};

const Gtk& gtk() {
    static const Gtk loaded = [] {
        Gtk g;
        void* lib = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (!lib) {
            const char* why = dlerror();
            g.problem = std::string("GTK couldn't be loaded (") + (why ? why : "no reason given") + ")";
            return g;
        }
        bool all = true;
#define QUORLY_GTK_FIND(name)                                                        \
    g.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));                 \
    all = all && g.name != nullptr;
        QUORLY_GTK_FUNCTIONS(QUORLY_GTK_FIND)
        if (!all) g.problem = std::string("GTK couldn't be loaded (a function is missing)");
        QUORLY_GTK_TRANSIENT_FUNCTIONS(QUORLY_GTK_FIND)
#undef QUORLY_GTK_FIND
        g.transient = all;
        return g;
    }();
    return loaded;
}

// GTK must never set the process locale: amounts and dates would turn
// into the user's format in every text the program writes.
// Set once GTK has started; read by every frame, which never starts it.
bool g_running = false;

bool gtk_started() {
    static const bool started = [] {
        const Gtk& g = gtk();
        if (g.problem) return false;
        g.gtk_disable_setlocale();
        return static_cast<bool>(g.gtk_init_check(nullptr, nullptr));
    }();
    g_running = started;
    return started;
}

// GLib ends the process when it can't make a thread it wants (its font
// matching makes one for the first window): where no thread can be made,
// GTK is left alone.
std::optional<std::string> no_thread_for_gtk() {
    try {
        std::thread([] {}).join();
    } catch (const std::system_error& e) {
        return std::string("no thread could be made for it (") + e.what() + ")";
    }
    return std::nullopt;
}

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Lets GTK draw and tidy up (the closed dialog's window goes away). One
// turn of its loop always, without waiting: that also sends what it asked
// of the display so far, which nothing pending would otherwise send. A
// bounded number of turns, so that a busy display never holds a frame.
void pump() {
    const Gtk& g = gtk();
    int turns = 0;
    do {
        g.gtk_main_iteration_do(FALSE);
    } while (++turns < 64 && g.gtk_events_pending());
}

}  // namespace

void gtk_handle_pending() {
    if (g_running) pump();
}

std::optional<std::string> gtk_dialogs_unavailable() {
    if (auto why = no_thread_for_gtk()) return why;
    if (gtk_started()) return std::nullopt;
    if (gtk().problem) return gtk().problem;
    return std::string("GTK couldn't reach the display");
}

void set_dialog_owner(DialogOwner owner) { g_owner = std::move(owner); }

namespace {

// Makes the dialog the transient of the program's window, so that window
// managers keep it above that window (and place it there). Only for a
// dialog on the X display: GTK may show it through another window system,
// where the window's X id names nothing. Returns the window's GTK handle,
// to be let go once the dialog is gone.
GdkWindow* make_transient(GtkWidget* dialog) {
    const Gtk& g = gtk();
    if (!g.transient || g_owner.x11_window == 0) return nullptr;
    g.gtk_widget_realize(dialog);
    GdkWindow* own = g.gtk_widget_get_window(dialog);
    GdkDisplay* display = own ? g.gdk_window_get_display(own) : nullptr;
    if (!display ||
        !g.g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(display), g.gdk_x11_display_get_type())) {
        return nullptr;
    }
    GdkWindow* parent = g.gdk_x11_window_foreign_new_for_display(display, g_owner.x11_window);
    if (parent) g.gdk_window_set_transient_for(own, parent);
    return parent;
}

std::optional<std::string> run_chooser(const FileDialog& d, bool save) {
    if (!gtk_started()) return std::nullopt;
    const Gtk& g = gtk();
    GtkWidget* dialog = g.gtk_file_chooser_dialog_new(
        d.title.c_str(), nullptr, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    // The checking cast macros call into GObject; the widget is known to be
    // a file chooser dialog.
    auto* chooser = reinterpret_cast<GtkFileChooser*>(dialog);
    g.gtk_window_set_keep_above(reinterpret_cast<GtkWindow*>(dialog), TRUE);
    g.gtk_file_chooser_set_local_only(chooser, TRUE);
    if (save) {
        g.gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!d.suggested_name.empty()) g.gtk_file_chooser_set_current_name(chooser, d.suggested_name.c_str());
    }
    if (auto folder = existing_start_folder(d.start_folder)) {
        g.gtk_file_chooser_set_current_folder(chooser, folder->c_str());
    }
    for (const FileFilter& f : d.filters) {
        GtkFileFilter* filter = g.gtk_file_filter_new();
        g.gtk_file_filter_set_name(filter, f.name.c_str());
        for (const std::string& ext : f.extensions) {
            // Extensions match in either case: BACKUP.JSON is a backup too.
            std::string pattern = "*.";
            for (char c : ext) {
                char lo = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                char up = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
                if (lo == up) pattern += c;
                else pattern += std::string("[") + lo + up + "]";
            }
            g.gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        g.gtk_file_chooser_add_filter(chooser, filter);
    }
    GdkWindow* parent = make_transient(dialog);
    std::optional<std::string> out;
    if (g.gtk_dialog_run(reinterpret_cast<GtkDialog*>(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (char* name = g.gtk_file_chooser_get_filename(chooser)) {
            out = std::string(name);
            g.g_free(name);
        }
    }
    g.gtk_widget_destroy(dialog);
    if (parent) g.g_object_unref(parent);
    pump();
    if (g_owner.dialog_closed) g_owner.dialog_closed();
    return out;
}

}  // namespace

bool gtk_message_window(const MessageWindow& message) {
    if (no_thread_for_gtk() || !gtk_started()) return false;
    const Gtk& g = gtk();
    // The text goes in as an argument of a fixed format, never as one.
    GtkWidget* dialog = g.gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                                 message.text.c_str());
    auto* window = reinterpret_cast<GtkWindow*>(dialog);
    g.gtk_window_set_title(window, message.title.c_str());
    g.gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    g.gtk_window_set_keep_above(window, TRUE);
    g.gtk_dialog_run(reinterpret_cast<GtkDialog*>(dialog));
    g.gtk_widget_destroy(dialog);
    pump();
    return true;
}

std::optional<std::string> gtk_save_file_dialog(const FileDialog& dialog) { return run_chooser(dialog, true); }

std::optional<std::string> gtk_open_file_dialog(const FileDialog& dialog) { return run_chooser(dialog, false); }

void quiet_gtk_settings() {
    if (g_quieted || std::getenv("GSETTINGS_BACKEND")) return;
    setenv("GSETTINGS_BACKEND", "memory", 0);
    g_quieted = true;
}

bool gtk_settings_quieted() { return g_quieted; }

std::optional<std::string> existing_start_folder(const std::string& folder) {
    std::string f = folder;
    while (!f.empty()) {
        if (is_folder(f)) return f;
        size_t slash = f.find_last_of('/');
        if (slash == std::string::npos) break;
        f = slash == 0 ? (f == "/" ? std::string() : std::string("/")) : f.substr(0, slash);
    }
    return std::nullopt;
}

}  // namespace platform
