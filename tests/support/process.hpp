// Runs the built program as a child process, for tests of its command line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int status = -1;  // exit status, or -1 when it didn't exit normally
    std::string out;
    std::string err;
};

// `env` changes the inherited environment: a value sets the variable, none
// removes it. Gives up after `timeout_s` seconds (the child is killed).
ProcessResult run_process(const std::vector<std::string>& args,
                          const std::map<std::string, std::optional<std::string>>& env, int timeout_s = 60);

}  // namespace testsupport
