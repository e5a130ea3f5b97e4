#include "platform/start_guard.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace platform {

namespace {

std::atomic<bool> g_guarding{false};
constexpr int SIGNALS[] = {SIGSEGV, SIGBUS, SIGABRT};

// The process's address space in bytes, from /proc/self/statm: only calls
// that may be made in a signal handler.
size_t address_space_used() {
    int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[64];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return 0;
    size_t pages = 0;
    for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) pages = pages * 10 + static_cast<size_t>(buf[i] - '0');
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

bool short_of_memory() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    const size_t cap = static_cast<size_t>(limit.rlim_cur);
    if (address_space_all_but_full(address_space_used(), cap)) return true;
    // Or a block of some size can't be had at all.
    constexpr size_t BLOCK = size_t{64} << 20;
    void* p = mmap(nullptr, BLOCK, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return true;
    munmap(p, BLOCK);
    return false;
}

void on_crash(int sig) {
    if (g_guarding.load() && short_of_memory()) {
        const char* line = NO_MEMORY_TO_START_LINE;
        ssize_t n = write(2, line, std::strlen(line));
        (void)n;
        _exit(1);
    }
    // As if never caught: the default action, from the same place.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

bool address_space_all_but_full(size_t used, size_t cap) { return cap > 0 && used >= cap - cap / 4; }

void guard_start() {
    struct sigaction sa {};
    sa.sa_handler = on_crash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : SIGNALS) sigaction(sig, &sa, nullptr);
    g_guarding.store(true);
}

void start_guard_over() {
    if (!g_guarding.exchange(false)) return;
    for (int sig : SIGNALS) signal(sig, SIG_DFL);
}

}  // namespace platform
