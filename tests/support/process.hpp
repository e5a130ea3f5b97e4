// Runs the built program as a child process, for tests of its command line.
#pragma once

#include <sys/types.h>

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

// The same, without waiting: the child's standard output goes nowhere, its
// standard error into `err_path` (nowhere when empty). Returns its process
// id, or -1 when it couldn't start.
int spawn_process(const std::vector<std::string>& args,
                  const std::map<std::string, std::optional<std::string>>& env, const std::string& err_path = "");

// Waits for a child started so: its exit status, or -1 when it was killed
// by a signal or didn't end within `timeout_s` seconds (then it is killed).
int wait_process(int pid, int timeout_s = 60);

// A child left running while the test looks at what it does; its output
// is thrown away. Stopped (SIGTERM, then SIGKILL) when destroyed.
class RunningProcess {
public:
    RunningProcess(const std::vector<std::string>& args, const std::map<std::string, std::optional<std::string>>& env);
    ~RunningProcess();
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Still running (not exited, not killed).
    bool running();
    // Ends it; gives its exit status, or -1 when it ended by a signal.
    int stop();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace testsupport
