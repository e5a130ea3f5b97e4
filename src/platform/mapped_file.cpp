#include "platform/mapped_file.hpp"

#include <errno.h>
#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

namespace platform {

namespace {

constexpr uintptr_t PAGE = 4096;

// The mappings a fault may hit, read by the signal handler: only atomics
// that need no lock.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<uintptr_t> start{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> cut{false};
};
constexpr int SLOTS = 8;
Slot g_slots[SLOTS];

struct sigaction g_before {};

// A read past the end of a file that shrank under its mapping. When it is
// one of ours, the whole mapping becomes zeros and the read goes on;
// anything else (another fault, a signal sent) goes to whoever handled the
// signal before, or ends the process as it always would have.
void on_bus_error(int sig, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    // Only the kernel's own faults (not a signal sent) say where they hit.
    const bool fault = info->si_code > 0;
    for (Slot& s : g_slots) {
        const uintptr_t start = s.start.load(std::memory_order_acquire);
        const uintptr_t end = s.end.load(std::memory_order_acquire);
        if (!fault || start == 0 || at < start || at >= end) continue;
        // Fresh zero pages in its place (mmap is a plain system call here).
        // Without them the read would fault again at once, for ever.
        if (mmap(reinterpret_cast<void*>(start), end - start, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                 -1, 0) == MAP_FAILED) {
            break;
        }
        s.cut.store(true, std::memory_order_release);
        errno = saved_errno;
        return;
    }
    errno = saved_errno;
    // The default and ignoring are these values whatever the flags say.
    const bool was_default = g_before.sa_handler == SIG_DFL;
    const bool was_ignored = g_before.sa_handler == SIG_IGN;
    if (!was_default && !was_ignored) {
        if (g_before.sa_flags & SA_SIGINFO) g_before.sa_sigaction(sig, info, context);
        else g_before.sa_handler(sig);
        return;
    }
    // A signal sent to a process that ignored it stays ignored.
    if (was_ignored && !fault) return;
    signal(sig, SIG_DFL);
    raise(sig);
}

bool guard_installed() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = on_bus_error;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        ok = sigaction(SIGBUS, &sa, &g_before) == 0;
    });
    return ok;
}

int take_slot() {
    for (int i = 0; i < SLOTS; ++i) {
        bool expected = false;
        if (g_slots[i].taken.compare_exchange_strong(expected, true)) return i;
    }
    return -1;
}

}  // namespace

MappedFile MappedFile::map(int fd, size_t size) {
    MappedFile m;
    if (size == 0 || !guard_installed()) return m;
    const int slot = take_slot();
    if (slot < 0) return m;
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
        g_slots[slot].taken.store(false);
        return m;
    }
    Slot& s = g_slots[slot];
    s.cut.store(false);
    const auto start = reinterpret_cast<uintptr_t>(p);
    s.end.store((start + size + PAGE - 1) & ~(PAGE - 1), std::memory_order_release);
    s.start.store(start, std::memory_order_release);
    m.data_ = static_cast<char*>(p);
    m.size_ = size;
    m.slot_ = slot;
    return m;
}

MappedFile::MappedFile(MappedFile&& other) noexcept { *this = std::move(other); }

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this == &other) return *this;
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    slot_ = std::exchange(other.slot_, -1);
    return *this;
}

MappedFile::~MappedFile() { release(); }

bool MappedFile::cut_short() const { return slot_ >= 0 && g_slots[slot_].cut.load(std::memory_order_acquire); }

void MappedFile::release() {
    if (!data_) return;
    Slot& s = g_slots[slot_];
    s.start.store(0, std::memory_order_release);
    s.end.store(0, std::memory_order_release);
    munmap(data_, size_);
    s.cut.store(false);
    s.taken.store(false, std::memory_order_release);
    data_ = nullptr;
    size_ = 0;
    slot_ = -1;
}

}  // namespace platform
