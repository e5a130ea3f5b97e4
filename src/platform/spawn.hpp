// Starting a helper program that the program doesn't wait for: the opener
// that shows a file or a web address in its program.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Runs `work` on a thread that is never joined; throws std::system_error
// when the system can't make one.
using ThreadStart = void (*)(std::function<void()> work);
void start_thread(std::function<void()> work);

// Starts `program` (found on PATH) with `args` as its arguments, without a
// shell, and leaves it running; a thread of its own, made by `start_reaper`,
// reaps exactly that child when it ends, so the exit status of no other
// child is taken. When no thread can be made the child is kept and reaped,
// without waiting, by a later start. Environment variables named in `unset`
// are left out of its environment. Nothing, or why it couldn't be started.
std::optional<std::string> start_detached(const std::string& program, const std::vector<std::string>& args,
                                          const std::vector<std::string>& unset = {},
                                          ThreadStart start_reaper = start_thread);

// Opens a local file with the program the desktop associates with it
// (xdg-open). Only absolute paths: anything else could be taken for an
// option by the opener.
std::optional<std::string> open_with_default(const std::string& path, const std::vector<std::string>& unset = {});

}  // namespace platform
