// Runs a piece of a test in a child process of its own, for what the test
// process must not undergo itself: an address space too small for its work,
// or system calls refused.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace testsupport {

// The address-space sanitizer keeps a shadow of all memory: it can't run
// under a limit on the address space.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool ADDRESS_SANITIZER = true;
#else
inline constexpr bool ADDRESS_SANITIZER = false;
#endif

// `body` in a forked child: its return value as the child's exit status,
// or -1 when the child didn't exit normally.
inline int in_child(const std::function<int()>& body) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The process's address space now, in bytes (0 when unknown).
inline size_t address_space_size() {
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t kib = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) kib = std::stoul(line.substr(7));
    }
    return kib * 1024;
}

inline bool limit_address_space_to(size_t bytes) {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// In a child: no more than about `bytes` can be allocated from now on. The
// memory the allocator holds free already (what the test freed before) is
// taken first and never given back. False when the limit can't be set.
inline bool limit_address_space_to_more(size_t bytes) {
    const size_t now = address_space_size();
    if (now == 0 || !limit_address_space_to(now)) return false;
    // Kept where the compiler can't see them unused (it may leave out an
    // allocation nothing uses).
    void* volatile taken = nullptr;
    for (size_t size : {size_t{64} << 10, size_t{256}}) {
        while (void* p = std::malloc(size)) taken = p;
    }
    (void)taken;
    // (Nothing grew meanwhile: nothing could.)
    return limit_address_space_to(now + bytes);
}

// In a child: the address space as large as it may be again.
inline bool lift_address_space_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace testsupport
