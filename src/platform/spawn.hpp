// Starting a helper program that the program doesn't wait for: the opener
// that shows a file or a web address in its program.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Starts `program` (found on PATH) with `args` as its arguments, without a
// shell, and leaves it running; a thread of its own reaps exactly that
// child when it ends, so the exit status of no other child is taken.
// Environment variables named in `unset` are left out of its environment.
// Nothing, or why it couldn't be started.
std::optional<std::string> start_detached(const std::string& program, const std::vector<std::string>& args,
                                          const std::vector<std::string>& unset = {});

// Opens a local file with the program the desktop associates with it
// (xdg-open). Only absolute paths: anything else could be taken for an
// option by the opener.
std::optional<std::string> open_with_default(const std::string& path, const std::vector<std::string>& unset = {});

}  // namespace platform
