/*
 * Starts programs with posix_spawn and collects their exit status and output. SpawnStrings
 * prepares arguments and environment for both ways in: spawn_process and wait_process, which share
 * a bare process id, and Child, which owns the process and a temporary folder for its output. Ends
 * are found by polling waitpid without blocking, so a time limit can be kept. A process can be
 * reaped just once, so Child stores the result in status_ and looks there first.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The environment and arguments of a child, as posix_spawn takes them.
struct SpawnStrings {
    // envp and argv point into these strings, so both lists must be complete before pointers are
    // taken, and the object must live until posix_spawn returns.
    std::vector<std::string> env_strings, argv_strings;
    std::vector<char*> envp, argv;

    SpawnStrings(const std::vector<std::string>& args, const std::map<std::string, std::optional<std::string>>& env) {
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e; ++e) {
            std::string kv(*e);
            // Only the first "=" splits, as values may hold more: A=b=c is A with the value b=c.
            size_t eq = kv.find('=');
            if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (const auto& [k, v] : env) {
            if (v) vars[k] = *v;
            else vars.erase(k);
        }
        for (const auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
        for (std::string& s : env_strings) envp.push_back(s.data());
        envp.push_back(nullptr);
        argv_strings = args;
        for (std::string& s : argv_strings) argv.push_back(s.data());
        argv.push_back(nullptr);
    }
};

}  // namespace

int spawn_process(const std::vector<std::string>& args,
                  const std::map<std::string, std::optional<std::string>>& env, const std::string& err_path) {
    SpawnStrings spawn(args, env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (err_path.empty()) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    else posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // No PATH search is made, so args[0] must be the program's path. Failure comes back as the
    // error number itself, not through errno.
    int rc = posix_spawn(&pid, spawn.argv[0], &actions, nullptr, spawn.argv.data(), spawn.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int wait_process(int pid, int timeout_s) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int status = 0;
    for (;;) {
        // Gives 0 while the child runs. It is tried before the deadline is checked, so a child
        // that has already ended is collected even with a timeout of 0.
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Blocks until the killed child is gone, so no zombie stays behind.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Child::Child(const std::vector<std::string>& args, const EnvChanges& env) {
    SpawnStrings spawn(args, env);
    std::vector<char*>& argv = spawn.argv;
    std::vector<char*>& envp = spawn.envp;

    dir_ = (std::filesystem::temp_directory_path() / "quorly-proc-XXXXXX").string();
    // mkdtemp creates the folder and writes its real name over the X's in dir_.
    if (!mkdtemp(dir_.data())) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // A failed spawn may leave any value in pid_. 0 marks a child that never started, which
        // running, wait and err_text test for.
        pid_ = 0;
        spawn_error_ = std::string("spawn failed: ") + std::strerror(rc);
    }
}

Child::~Child() {
    // running() reaps a child that has ended, so no signal goes to an id it no longer owns.
    // wait(10) resorts to SIGKILL after 10 seconds, and the folder is removed only after that.
    if (running()) {
        kill(pid_, SIGTERM);
        wait(10);
    }
    std::filesystem::remove_all(dir_);
}

bool Child::running() {
    if (!pid_ || status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    // Exit status 3 is kept as 3, death by a signal as -1.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

std::string Child::out_text() const { return slurp(dir_ + "/out"); }

std::string Child::err_text() const { return pid_ ? slurp(dir_ + "/err") : spawn_error_; }

// Rereads the output file every 20 ms until it holds a newline; text without one doesn't count. A
// child that buffers its output must flush it to be seen while it runs.
std::optional<std::string> Child::first_line(int timeout_s) {
    auto line = [this]() -> std::optional<std::string> {
        std::string out = out_text();
        size_t end = out.find('\n');
        if (end == std::string::npos) return std::nullopt;
        return out.substr(0, end);
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    while (running() && std::chrono::steady_clock::now() < deadline) {
        if (auto l = line()) return l;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One more look, for a line written just before the child ended or the time ran out.
    return line();
}

int Child::wait(int timeout_s) {
    if (status_) return *status_;
    if (!pid_) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int status = 0;
    for (;;) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            // Tells this -1 from that of a child ended by a signal.
            timed_out_ = true;
            status_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return *status_;
}

ProcessResult run_process(const std::vector<std::string>& args, const EnvChanges& env, int timeout_s) {
    Child child(args, env);
    ProcessResult result;
    if (!child.pid()) {
        result.err = child.err_text();
        return result;
    }
    result.status = child.wait(timeout_s);
    // Whatever the child wrote before the timeout is dropped: `out` stays empty.
    if (child.timed_out()) {
        result.err = "timed out";
        return result;
    }
    // Read while `child` lives, since its destructor removes the files.
    result.out = child.out_text();
    result.err = child.err_text();
    return result;
}

}  // namespace testsupport
