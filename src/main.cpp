// The program's entry: the two command-line jobs that run without a window,
// then the window itself.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "icon/icon.hpp"
#include "model/storage.hpp"
#include "platform/gui/file_dialogs.hpp"
#include "platform/start_guard.hpp"
#include "platform/thread_room.hpp"

namespace {

int write_icon(const std::string& path) {
    icon::Image image{1024, 1024, icon::pixels(1024)};
    return icon::write_image(path, image) ? 0 : 1;
}

int backup(const std::string& target) {
    // Loaded as at start-up, except that a data file that exists but can't be
    // used is neither moved aside nor replaced by the demonstration ledger in
    // the backup: the user must not take the demonstration for their data.
    model::Loaded loaded = model::load_data_file(false);
    if (loaded.state == model::LoadState::NoMemory) {
        std::fprintf(stderr, "couldn't save the backup: %s\n", model::NOT_ENOUGH_MEMORY);
        return 1;
    }
    if (loaded.state == model::LoadState::Unusable) {
        std::fprintf(stderr, "couldn't save the backup: the data file %s couldn't be read (%s)\n",
                     model::data_path().c_str(), loaded.problem.c_str());
        return 1;
    }
    if (auto err = loaded.ledger.save_to(target)) {
        std::fprintf(stderr, "couldn't save the backup: %s\n", err->c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The one change of the environment, made while no other thread runs:
    // threads that start programs read it.
    platform::quiet_gtk_settings();
    std::vector<std::string> args(argv, argv + argc);
    if (auto file = app::option_value(args, "--write-icon")) return write_icon(*file);
    if (auto file = app::option_value(args, "--backup")) return backup(*file);
    // While no other thread runs, and before the GL driver loads.
    platform::keep_renderer_on_calling_thread_if_short();
    // Until the window's first frame is up.
    platform::guard_start();
    app::RunOutcome run = app::run(args);
    if (run.error) {
        std::fprintf(stderr, "Error: %s\n", run.error->c_str());
        std::fflush(stderr);
        if (run.message) {
            // Without a display nothing shows: standard error has it.
            if (platform::gtk_message_window(*run.message)) {
                // What GTK loaded stays until the process ends, as after
                // the window's file dialogs.
                std::_Exit(1);
            }
        }
        return 1;
    }
    // Bank jobs run on threads that are never joined: end without running
    // static destructors under them. The last save is already done (or the
    // user chose to quit without it: status 1).
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(run.status);
}
