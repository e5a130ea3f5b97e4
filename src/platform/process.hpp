// Running a helper program to its end with text on its standard input and
// both of its outputs collected. The program is found on PATH and started
// directly (never through a shell); the pipes are close-on-exec, so a child
// started by another thread at the same moment never holds them open.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <spawn.h>
#include <string>
#include <vector>

namespace platform {

struct RunLimits {
    // The child is killed once this much time has passed.
    std::optional<std::chrono::milliseconds> deadline;
    // The child is killed once its two outputs together hold more.
    size_t max_output = 256u << 20;
};

struct RunResult {
    // Set when the program couldn't be started: the system's text.
    std::optional<std::string> start_error;
    // Set when writing the input or waiting failed: the system's text.
    std::optional<std::string> error;
    // The exit code; -1 when the child ended by a signal (or was killed).
    int exit_code = -1;
    bool killed_at_deadline = false;
    bool killed_for_size = false;
    std::string out;
    std::string err;
};

// Runs `program` with `args` (not counting the program's own name), writes
// `input` to its standard input and closes it, reads both outputs until
// they end, and waits for that child alone.
RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                      const RunLimits& limits = {});

// SIGPIPE is ignored for the whole process (once), so that a write to a
// pipe or socket whose reader has gone fails with an error instead of ending
// the program. Children start with it back at its default.
void ignore_sigpipe();

// Makes a child started with `attr` begin with SIGPIPE at its default and no
// signal blocked, whatever this process does; `flags` are further
// posix_spawn flags to set.
void child_signal_defaults(posix_spawnattr_t& attr, short flags = 0);

}  // namespace platform
