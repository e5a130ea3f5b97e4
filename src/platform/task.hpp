// A piece of work for a thread of its own, whose result the caller takes
// later through a future.
#pragma once

#include <future>
#include <memory>
#include <system_error>
#include <type_traits>
#include <utility>

namespace platform {

// Runs `work` on a thread of its own; when no thread can be made (a limit
// on threads or on memory reached), runs it on the calling thread before
// returning, so the future is ready at once. Either way the future holds
// the result or what the work threw, and waits for the work when dropped.
template <class Work>
auto start_task(Work work) -> std::future<std::invoke_result_t<Work&>> {
    using Result = std::invoke_result_t<Work&>;
    // Kept here, not moved into the thread's state: a thread that can't be
    // made takes what it was given with it.
    auto shared = std::make_shared<Work>(std::move(work));
    try {
        return std::async(std::launch::async, [shared] { return (*shared)(); });
    } catch (const std::system_error&) {
        std::packaged_task<Result()> now([shared] { return (*shared)(); });
        std::future<Result> done = now.get_future();
        now();
        return done;
    }
}

}  // namespace platform
