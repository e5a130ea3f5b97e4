// Start-up: the window options, the application creator and the start-up
// variables through which a script opens pages and dialogs before the first
// frame.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "model/storage.hpp"

namespace app {

// Reads one environment variable: none when unset or not valid UTF-8 (a
// path to import is taken whatever its bytes).
using Environment = std::function<std::optional<std::string>(const char* name)>;
Environment process_environment();

// QUORLY_WIDTH as the window's width in points: below 960 (or not a number)
// gives 960, above 16384 gives 16384, unset or unreadable gives 1280.
float window_width(const std::optional<std::string>& value);

// Builds the application state as the creator does, around the loaded data
// file, and applies the start-up variables.
std::unique_ptr<App> make_app(model::Loaded loaded, const Environment& env,
                              std::optional<std::string> screenshot_path, platform::Desktop desktop);

// The same around a given ledger, for tests: no file is read, and `today`
// pins the day from the start (the start-up requests see it too).
std::unique_ptr<App> make_app_with(model::Ledger ledger, const Environment& env,
                                   std::optional<std::string> screenshot_path,
                                   platform::Desktop desktop = platform::quiet_desktop(),
                                   std::optional<model::Date> today = std::nullopt);

// Whether the start-up variables open nothing but the register (of any
// account, scope or tab): then the fonts that page doesn't show may come
// after the window's first frame.
bool only_the_register_at_start(const Environment& env);

// The first value after `option` in the arguments (position 0 is the
// program), when one follows.
std::optional<std::string> option_value(const std::vector<std::string>& args, const char* option);

// How a run of the window ended: the error text when it couldn't start
// (the platform's, or another window holding the data folder), and the
// process's exit status.
struct RunOutcome {
    std::optional<std::string> error;
    int status = 0;
    // Shown in a message window too (standard error is read by nobody when
    // the program was started from a desktop menu).
    std::optional<platform::MessageWindow> message = std::nullopt;
};

// The text of a start refused because another window has the data folder.
inline constexpr const char* ALREADY_OPEN = "Quorly is already open with this data folder.";
// The text of a start that couldn't read the data file for lack of memory.
inline constexpr const char* NO_MEMORY_TO_READ = "not enough memory to read the data file";
// The text of a start that ran out of memory otherwise (the fonts, the
// window, the pages).
inline constexpr const char* NO_MEMORY_TO_START = "not enough memory to start";

// The message window of such a start.
platform::MessageWindow already_open_message();

// Opens the window and runs its loop: the platform's, or a test's stand-in.
using WindowRun =
    std::function<std::optional<std::string>(const platform::WindowOptions&, const platform::Creator&)>;

// Runs the window.
RunOutcome run(const std::vector<std::string>& args, const WindowRun& run_window = platform::run_window);

}  // namespace app
