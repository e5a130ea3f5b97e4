#include "platform/gui/file_dialogs.hpp"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

bool g_quieted = false;

// GTK must never set the process locale: amounts and dates would turn
// into the user's format in every text the program writes.
bool gtk_started() {
    static const bool started = [] {
        gtk_disable_setlocale();
        return static_cast<bool>(gtk_init_check(nullptr, nullptr));
    }();
    return started;
}

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Lets GTK draw and tidy up (the closed dialog's window goes away).
void pump() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace

std::optional<std::string> gtk_dialogs_unavailable() {
    if (gtk_started()) return std::nullopt;
    return std::string("GTK couldn't reach the display");
}

namespace {

std::optional<std::string> run_chooser(const FileDialog& d, bool save) {
    if (!gtk_started()) return std::nullopt;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        d.title.c_str(), nullptr, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!d.suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, d.suggested_name.c_str());
    }
    if (auto folder = existing_start_folder(d.start_folder)) {
        gtk_file_chooser_set_current_folder(chooser, folder->c_str());
    }
    for (const FileFilter& f : d.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const std::string& ext : f.extensions) {
            // Extensions match in either case: BACKUP.JSON is a backup too.
            std::string pattern = "*.";
            for (char c : ext) {
                char lo = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                char up = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
                if (lo == up) pattern += c;
                else pattern += std::string("[") + lo + up + "]";
            }
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
    std::optional<std::string> out;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (char* name = gtk_file_chooser_get_filename(chooser)) {
            out = std::string(name);
            g_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    pump();
    return out;
}

}  // namespace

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
