// A crash during a guarded start: the message of a start short of memory
// and status 1 where the address space is capped and all but full, the
// crash itself otherwise. Each in a child of its own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/start_guard.hpp"
#include "support/child.hpp"

namespace {

struct Ended {
    int status = -1;  // the exit status, or -1 for a signal
    int signal = 0;
    std::string err;
};

// `body` in a forked child whose standard error is kept.
Ended run_child(const std::function<void()>& body) {
    char path[] = "/tmp/quorly-guard-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, 2);
        body();
        _exit(0);
    }
    Ended e;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    }
    char buf[256] = {};
    const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    if (n > 0) e.err.assign(buf, static_cast<size_t>(n));
    close(fd);
    unlink(path);
    return e;
}

TEST(StartGuard, AllButFullIsAQuarterOrLessFree) {
    struct Case {
        size_t used, cap;
        bool full;
    };
    for (const Case& c : {Case{0, 0, false}, Case{size_t{1} << 40, 0, false}, Case{100, 400, false},
                          Case{299, 400, false}, Case{300, 400, true}, Case{400, 400, true}, Case{500, 400, true}}) {
        EXPECT_EQ(platform::address_space_all_but_full(c.used, c.cap), c.full) << c.used << " of " << c.cap;
    }
}

TEST(StartGuard, ACrashWithTheAddressSpaceAllButFullSaysSo) {
    if (testsupport::ADDRESS_SANITIZER) GTEST_SKIP() << "the address sanitizer can't run in a small address space";
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS}) {
        SCOPED_TRACE(sig);
        const Ended e = run_child([sig] {
            platform::guard_start();
            if (!testsupport::limit_address_space_to_more(1 << 20)) _exit(3);
            raise(sig);
        });
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.err, platform::NO_MEMORY_TO_START_LINE);
    }
}

TEST(StartGuard, AnyOtherCrashStaysACrash) {
    struct Case {
        bool guarded;
        size_t room;  // beyond what the child has; 0 for no cap
        bool over;
    };
    // Not guarded; guarded with room to spare, capped or not; the guard
    // over again.
    for (const Case& c : {Case{false, 1 << 20, false}, Case{true, 0, false}, Case{true, size_t{8} << 30, false},
                          Case{true, 1 << 20, true}}) {
        if (c.room && testsupport::ADDRESS_SANITIZER) continue;
        const Ended e = run_child([c] {
            if (c.guarded) platform::guard_start();
            if (c.over) platform::start_guard_over();
            if (c.room && !testsupport::limit_address_space_to_more(c.room)) _exit(3);
            raise(SIGSEGV);
        });
        EXPECT_EQ(e.signal, SIGSEGV) << c.guarded << " " << c.room << " " << c.over;
        EXPECT_EQ(e.err, "");
    }
}

}  // namespace
