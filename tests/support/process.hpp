// Runs the built programs as child processes: to the end, for tests of the
// command line, or beside the test (a server, a window), for as long as the
// test needs them.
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
// removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// A child that runs until it ends or is stopped; its standard output and
// error go to files, readable while it runs. Stopped (SIGTERM, then SIGKILL
// after a while) when dropped.
class Child {
public:
    Child(const std::vector<std::string>& args, const EnvChanges& env);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // 0 when it couldn't be started (`out_text` then holds why).
    pid_t pid() const { return pid_; }
    std::string out_text() const;
    std::string err_text() const;
    // Its first line of output, once it has written one, within `timeout_s`
    // seconds; none when it ended or the time ran out first.
    std::optional<std::string> first_line(int timeout_s);
    // Waits up to `timeout_s` seconds for its end (killing it then): its exit
    // status, or -1 when it didn't exit normally or had to be killed.
    int wait(int timeout_s);
    // Whether it still runs (an ended child is reaped here).
    bool running();
    // It was killed because `wait` ran out of time.
    bool timed_out() const { return timed_out_; }

private:
    pid_t pid_ = 0;
    std::optional<int> status_;
    bool timed_out_ = false;
    std::string dir_;
    std::string spawn_error_;
};

// Runs the child to its end. Gives up after `timeout_s` seconds (the child
// is killed; `err` then says "timed out").
ProcessResult run_process(const std::vector<std::string>& args, const EnvChanges& env, int timeout_s = 60);

// The same, without waiting: the child's standard output goes nowhere, its
// standard error into `err_path` (nowhere when empty). Returns its process
// id, or -1 when it couldn't start.
int spawn_process(const std::vector<std::string>& args,
                  const std::map<std::string, std::optional<std::string>>& env, const std::string& err_path = "");

// Waits for a child started so: its exit status, or -1 when it was killed
// by a signal or didn't end within `timeout_s` seconds (then it is killed).
int wait_process(int pid, int timeout_s = 60);

}  // namespace testsupport
