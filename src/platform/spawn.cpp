#include "platform/spawn.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "model/storage.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace platform {

namespace {

// Children that no thread could be made to wait for. Each start looks at
// them again, without blocking, and lets go of those that have ended.
std::mutex unreaped_mutex;
std::vector<pid_t> unreaped;

void reap_ended() {
    const std::lock_guard<std::mutex> lock(unreaped_mutex);
    std::erase_if(unreaped, [](pid_t pid) {
        int status = 0;
        pid_t got;
        do {
            got = waitpid(pid, &status, WNOHANG);
        } while (got < 0 && errno == EINTR);
        return got != 0;  // reaped now, or not ours to wait for any more
    });
}

}  // namespace

void start_thread(std::function<void()> work) { std::thread(std::move(work)).detach(); }

std::optional<std::string> start_detached(const std::string& program, const std::vector<std::string>& args,
                                          const std::vector<std::string>& unset, ThreadStart start_reaper) {
    reap_ended();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        bool keep = true;
        for (const std::string& name : unset) {
            if (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=') keep = false;
        }
        if (keep) env.push_back(*e);
    }
    env.push_back(nullptr);
    // SIGPIPE is ignored in this process (bank sync writes to pipes and
    // sockets); the child starts with it at its default.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    child_signal_defaults(attr);
    pid_t pid = 0;
    // A program that can't be run is reported here: the C library waits
    // for the child's exec before it returns.
    const int err = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), env.data());
    posix_spawnattr_destroy(&attr);
    if (err != 0) return model::os_error(err);
    try {
        start_reaper([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        });
    } catch (const std::exception&) {
        // No thread could be made (too many threads): the child runs all the
        // same and is reaped by a later start.
        const std::lock_guard<std::mutex> lock(unreaped_mutex);
        unreaped.push_back(pid);
    }
    return std::nullopt;
}

std::optional<std::string> open_with_default(const std::string& path, const std::vector<std::string>& unset) {
    if (path.empty() || path.front() != '/') return "not an absolute path: " + path;
    return start_detached("xdg-open", {path}, unset);
}

}  // namespace platform
