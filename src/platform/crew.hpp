#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

// Threads made once for a piece of work, each running its share of every
// step. Making a thread takes a lock that the others' page faults hold while
// they fill memory: threads made one by one as the work goes may wait long
// for it (a start-up saw one piece begin 300 ms late).
class Crew {
public:
    explicit Crew(size_t n) : n_(n) {
        threads_.reserve(n - 1);
        try {
            for (size_t k = 1; k < n; ++k) threads_.emplace_back([this, k] { serve(k); });
        } catch (const std::system_error&) {
            // No more threads to be had (a limit reached): the calling
            // thread takes the steps of those that weren't made.
        }
    }
    ~Crew() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
            ++generation_;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // How many threads beside the calling one were made.
    size_t threads() const { return threads_.size(); }

    // step(k) for every k below n, step(0) (and those of threads that
    // couldn't be made) on the calling thread; returns once all are done.
    // A step that throws (no memory, say) ends only its own share: once
    // every other is done, the first exception thrown is thrown here, on
    // the calling thread, whichever thread's step threw it.
    void run(const std::function<void(size_t)>& step) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            step_ = &step;
            pending_ = threads_.size();
            failure_ = nullptr;
            ++generation_;
        }
        wake_.notify_all();
        // The other threads read the step and what it refers to until they
        // are done: the caller's exception waits for them.
        attempt(step, 0);
        for (size_t k = threads_.size() + 1; k < n_; ++k) attempt(step, k);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        step_ = nullptr;
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    void attempt(const std::function<void(size_t)>& step, size_t k) {
        try {
            step(k);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
        }
    }

    void serve(size_t k) {
        uint64_t seen = 0;
        for (;;) {
            const std::function<void(size_t)>* step = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return generation_ != seen; });
                seen = generation_;
                if (ending_) return;
                step = step_;
            }
            attempt(*step, k);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--pending_ == 0) done_.notify_one();
        }
    }

    const size_t n_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(size_t)>* step_ = nullptr;
    size_t pending_ = 0;
    uint64_t generation_ = 0;
    bool ending_ = false;
    std::exception_ptr failure_;
};

}  // namespace platform
