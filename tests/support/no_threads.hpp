// Makes every new thread of this process fail to start while it lives: each
// would need a 4 TiB stack, which a system that doesn't promise more memory
// than it has refuses. Where it can't (stacks can't be asked that large, or
// the system promises any memory), `refused()` says so and the test skips.
#pragma once

#include <pthread.h>

#include <system_error>
#include <thread>

namespace testsupport {

class NoThreads {
public:
    NoThreads() {
        ok_ = pthread_getattr_default_np(&before_) == 0;
        refuse();
    }
    ~NoThreads() {
        allow();
        if (ok_) pthread_attr_destroy(&before_);
    }
    NoThreads(const NoThreads&) = delete;
    NoThreads& operator=(const NoThreads&) = delete;

    // Whether a thread made now fails to start.
    bool refused() const {
        if (!set_) return false;
        try {
            std::thread([] {}).join();
        } catch (const std::system_error&) {
            return true;
        }
        return false;
    }

    // Threads start again from here on, until `refuse`.
    void allow() {
        if (set_) pthread_setattr_default_np(&before_);
        set_ = false;
    }
    void refuse() {
        pthread_attr_t huge;
        if (set_ || !ok_ || pthread_getattr_default_np(&huge) != 0) return;
        set_ = pthread_attr_setstacksize(&huge, size_t{1} << 42) == 0 && pthread_setattr_default_np(&huge) == 0;
        pthread_attr_destroy(&huge);
    }

private:
    pthread_attr_t before_{};
    bool ok_ = false;
    bool set_ = false;
};

}  // namespace testsupport
