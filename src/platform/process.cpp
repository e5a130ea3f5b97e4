/*
 * Runs one child program at a time per call, feeding its input and draining both outputs from a
 * single poll loop. run_program makes three pipes, spawns the child on their far ends, closes its
 * own copies of those ends, then loops until both outputs close or a limit or poll error ends it
 * early. After the loop it kills the child if needed, closes what is left and reaps it. SIGPIPE
 * must already be ignored when the loop writes, so the call starts with ignore_sigpipe.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>
#include <mutex>

#include "model/storage.hpp"

extern char** environ;

namespace platform {

namespace {

// Sole owner of one descriptor, with -1 for none. Copying is deleted because two owners would
// close the same number twice, the second time perhaps hitting a descriptor opened since.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

// Both ends must come in empty: the new numbers are stored without closing old ones. On failure
// they stay untouched and errno holds the reason.
bool make_pipe(Fd& read_end, Fd& write_end) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read_end.fd = fds[0];
    write_end.fd = fds[1];
    return true;
}

// Waits for this child alone, through interruptions: 0, or the error.
int wait_child(pid_t pid, int& exit_code) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return errno;
    }
    // An exit with 3 gives 3; a child ended by a signal has no exit status and gives -1.
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return 0;
}

}  // namespace

void ignore_sigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}

// `attr` must be initialised already. An ignored signal stays ignored across exec, hence the
// explicit reset.
void child_signal_defaults(posix_spawnattr_t& attr, short flags) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // This replaces the whole flag set, so flags put on `attr` earlier are lost unless passed in
    // `flags`.
    posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | flags));
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                      const RunLimits& limits) {
    ignore_sigpipe();
    RunResult result;
    Fd in_r, in_w, out_r, out_w, err_r, err_w;
    if (!make_pipe(in_r, in_w) || !make_pipe(out_r, out_w) || !make_pipe(err_r, err_w)) {
        result.start_error = model::os_error(errno);
        return result;
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // dup2 clears close-on-exec on the child's copies only.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_r.fd, 0);
    posix_spawn_file_actions_adddup2(&actions, out_w.fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_w.fd, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    child_signal_defaults(attr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns its error number rather than setting errno. No child exists then, so
    // there is nothing to wait for.
    if (rc != 0) {
        result.start_error = model::os_error(rc);
        return result;
    }
    // While this process held a write end open, reading that output would never reach its end, and
    // the loop would not finish.
    in_r.reset();
    out_w.reset();
    err_w.reset();

    // The input is written as the child takes it, while both outputs are
    // read: a child that answers before it has read everything, or answers
    // more than a pipe holds, never stalls either side.
    fcntl(in_w.fd, F_SETFL, fcntl(in_w.fd, F_GETFL) | O_NONBLOCK);
    size_t written = 0;
    // With nothing to send, the child must see the end of its input at once. Left open, the pipe
    // would keep polling as writable while writes of zero bytes made no progress.
    if (input.empty()) in_w.reset();
    auto start = std::chrono::steady_clock::now();
    bool kill_child = false;
    char buf[1 << 16];
    while (out_r.fd >= 0 || err_r.fd >= 0) {
        pollfd fds[3];
        int n = 0;
        int out_at = -1, err_at = -1, in_at = -1;
        if (out_r.fd >= 0) {
            out_at = n;
            fds[n++] = {out_r.fd, POLLIN, 0};
        }
        if (err_r.fd >= 0) {
            err_at = n;
            fds[n++] = {err_r.fd, POLLIN, 0};
        }
        if (in_w.fd >= 0) {
            in_at = n;
            fds[n++] = {in_w.fd, POLLOUT, 0};
        }
        int timeout = -1;
        if (limits.deadline) {
            // Recomputed each round, so interruptions and partial reads don't extend the deadline:
            // with 500 ms allowed and 120 ms gone, 380 are left. Elapsed time is rounded down, so
            // a remaining fraction still waits 1 ms instead of spinning at 0.
            auto left = *limits.deadline - std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start);
            if (left.count() <= 0) {
                result.killed_at_deadline = true;
                kill_child = true;
                break;
            }
            timeout = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
        }
        int ready = poll(fds, static_cast<nfds_t>(n), timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            result.error = model::os_error(errno);
            kill_child = true;
            break;
        }
        // Any event counts, not just POLLOUT: when the reader has gone, the write is what turns
        // that into an error.
        if (in_at >= 0 && fds[in_at].revents) {
            ssize_t w = write(in_w.fd, input.data() + written, input.size() - written);
            if (w > 0) {
                written += static_cast<size_t>(w);
                if (written == input.size()) in_w.reset();
            } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                // The child closed its input early: the error is kept, and
                // its outputs are still read to their end.
                if (!result.error) result.error = model::os_error(errno);
                in_w.reset();
            }
        }
        for (auto [at, fd, text] : {std::tuple{out_at, &out_r, &result.out}, std::tuple{err_at, &err_r, &result.err}}) {
            // A hang-up without data also sets revents; the read then returns 0 and closes this
            // side.
            if (at < 0 || !fds[at].revents) continue;
            ssize_t r = read(fd->fd, buf, sizeof buf);
            if (r > 0) {
                text->append(buf, static_cast<size_t>(r));
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                fd->reset();
            }
        }
        // Checked after both reads, so the outputs can pass the limit by up to two buffers, 128
        // KiB, before the child is killed.
        if (result.out.size() + result.err.size() > limits.max_output) {
            result.killed_for_size = true;
            kill_child = true;
            break;
        }
    }
    // The child hasn't been reaped yet, so its pid can't have passed to another process.
    if (kill_child) kill(pid, SIGKILL);
    // Closed before waiting: a child that has closed its outputs but still reads its input would
    // otherwise wait for more while this process waits for it.
    in_w.reset();
    out_r.reset();
    err_r.reset();
    if (int e = wait_child(pid, result.exit_code); e != 0 && !result.error) result.error = model::os_error(e);
    return result;
}

}  // namespace platform
