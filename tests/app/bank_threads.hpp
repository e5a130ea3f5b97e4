// The bank threads the application tests start, counted so that a test can
// wait for them to end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "plaid/jobs.hpp"

namespace plaidapp {

// The bank threads the tests' applications start (jobs, and the removals
// of forgotten connections), counted so that a test can wait for them to
// end before its environment is put back: such a thread may be starting
// curl, and posix_spawnp reads the environment that setenv changes.
class Workers {
public:
    static std::optional<std::string> start(std::function<void()> work) {
        Workers& w = all();
        w.change(+1);
        std::optional<std::string> err = plaid::start_detached([work = std::move(work)]() mutable {
            struct Ended {
                ~Ended() { all().change(-1); }
            } ended;
            work();
        });
        if (err) w.change(-1);
        return err;
    }
    // False when some were still running after a minute.
    static bool wait_for_all() {
        Workers& w = all();
        std::unique_lock<std::mutex> lock(w.mutex_);
        return w.ended_.wait_for(lock, std::chrono::seconds(60), [&] { return w.running_ == 0; });
    }

private:
    static Workers& all() {
        static Workers w;
        return w;
    }
    void change(int by) {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ += by;
        ended_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable ended_;
    int running_ = 0;
};

}  // namespace plaidapp
