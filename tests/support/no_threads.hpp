// Threads refused, as a process limit refuses them: while one of these
// lives, every new thread would need a 4 TiB stack, which a system that
// doesn't promise more memory than it has won't give.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace testsupport {

class ThreadsRefused {
public:
    ThreadsRefused() {
        if (pthread_getattr_default_np(&before_) != 0) return;
        pthread_attr_t huge;
        if (pthread_getattr_default_np(&huge) != 0) return;
        active_ = pthread_attr_setstacksize(&huge, size_t{1} << 42) == 0 && pthread_setattr_default_np(&huge) == 0;
        pthread_attr_destroy(&huge);
        if (!active_) pthread_attr_destroy(&before_);
    }
    ~ThreadsRefused() { lift(); }
    ThreadsRefused(const ThreadsRefused&) = delete;
    ThreadsRefused& operator=(const ThreadsRefused&) = delete;

    // Whether thread stacks are that large now (false where they can't be
    // made so: then threads are made as ever).
    bool active() const { return active_; }
    // Threads as they were before.
    void lift() {
        if (!active_) return;
        pthread_setattr_default_np(&before_);
        pthread_attr_destroy(&before_);
        active_ = false;
    }

private:
    pthread_attr_t before_{};
    bool active_ = false;
};

}  // namespace testsupport
