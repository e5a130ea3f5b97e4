#include "platform/thread_room.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

size_t threads_at_hand(size_t wanted) {
    std::mutex mutex;
    std::condition_variable go;
    bool release = false;
    std::vector<std::thread> made;
    try {
        made.reserve(wanted);
        for (size_t k = 0; k < wanted; ++k) {
            // Each waits until the last is made: a thread that ended
            // already would leave its room to the next.
            made.emplace_back([&] {
                std::unique_lock<std::mutex> lock(mutex);
                go.wait(lock, [&] { return release; });
            });
        }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    go.notify_all();
    for (std::thread& t : made) t.join();
    return made.size();
}

size_t renderer_threads(const char* setting, size_t processors) {
    constexpr size_t MOST = 32;
    size_t n = processors > 1 ? processors : 0;
    if (setting && *setting) {
        size_t v = 0;
        const char* end = setting + std::strlen(setting);
        auto [p, ec] = std::from_chars(setting, end, v);
        if (ec == std::errc() && p == end) n = v;
    }
    return std::min(n, MOST);
}

bool renderer_short_of_threads(const char* setting, size_t processors,
                               const std::function<size_t(size_t)>& at_hand) {
    const size_t drawing = renderer_threads(setting, processors);
    if (drawing == 0) return false;
    const size_t wanted = drawing + START_UP_THREADS;
    return at_hand(wanted) < wanted;
}

bool keep_renderer_on_calling_thread_if_short() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const size_t processors = online > 0 ? static_cast<size_t>(online) : 1;
    // Under a cap on the address space, a thread can be refused at any
    // later moment (its stack is address space too): the renderer's are
    // made after the data file and the fonts took theirs, when what the
    // probe found may be gone.
    rlimit as{};
    const bool capped = getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY;
    const char* setting = std::getenv("LP_NUM_THREADS");
    const bool draws_here = setting && std::strcmp(setting, "0") == 0;
    if (draws_here) return false;
    if (!capped && !renderer_short_of_threads(setting, processors, threads_at_hand)) return false;
    // No other thread runs yet (the probe's are joined): nothing reads the
    // environment meanwhile.
    setenv("LP_NUM_THREADS", "0", 1);
    return true;
}

}  // namespace platform
