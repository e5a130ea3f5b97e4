#pragma once

#include <atomic>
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

    // work(k) for every k below `pieces`, each piece taken by whichever
    // thread is free first, the calling one among them; returns once every
    // piece is done, without waiting for threads that woke too late to find
    // one (a short piece of work is then over as soon as the caller has
    // done it). After a piece throws no other piece begins; the first
    // exception is thrown here once the pieces begun are done.
    void share(size_t pieces, const std::function<void(size_t)>& work) {
        if (pieces == 0) return;
        uint32_t tag;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tag = ++share_tag_;
            shared_ = &work;
            share_pieces_ = pieces;
            share_done_.store(0, std::memory_order_relaxed);
            share_failed_.store(false, std::memory_order_relaxed);
            share_next_.store(uint64_t{tag} << 32, std::memory_order_release);
            failure_ = nullptr;
            ++generation_;
        }
        wake_.notify_all();
        take_pieces(tag, work, pieces);
        // Done here when the others took no piece or are through with theirs
        // (the lock, which the threads just woken take too, only otherwise).
        if (share_done_.load(std::memory_order_acquire) != pieces || share_failed_.load(std::memory_order_acquire)) {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [&] { return share_done_.load(std::memory_order_acquire) == pieces; });
            if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
        }
    }

private:
    // Takes the pieces of the share tagged `tag` until none is left.
    void take_pieces(uint32_t tag, const std::function<void(size_t)>& work, size_t pieces) {
        for (;;) {
            uint64_t v = share_next_.load(std::memory_order_acquire);
            do {
                if (v >> 32 != tag || (v & 0xFFFFFFFFu) >= pieces) return;
            } while (!share_next_.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel));
            size_t finished = 1;
            try {
                work(static_cast<size_t>(v & 0xFFFFFFFFu));
            } catch (...) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (!failure_) failure_ = std::current_exception();
                    share_failed_.store(true, std::memory_order_release);
                }
                // The pieces no one took yet are done with.
                uint64_t w = share_next_.load(std::memory_order_acquire);
                while (w >> 32 == tag && (w & 0xFFFFFFFFu) < pieces &&
                       !share_next_.compare_exchange_weak(w, (uint64_t{tag} << 32) | pieces, std::memory_order_acq_rel)) {
                }
                if (w >> 32 == tag && (w & 0xFFFFFFFFu) < pieces) finished += pieces - (w & 0xFFFFFFFFu);
            }
            if (share_done_.fetch_add(finished, std::memory_order_acq_rel) + finished == pieces) {
                std::lock_guard<std::mutex> lock(mutex_);
                done_.notify_all();
            }
        }
    }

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
            const std::function<void(size_t)>* work = nullptr;
            uint32_t tag = 0;
            size_t pieces = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return generation_ != seen; });
                seen = generation_;
                if (ending_) return;
                step = step_;
                work = shared_;
                tag = share_tag_;
                pieces = share_pieces_;
            }
            if (!step) {
                // A share: the caller waits only for the pieces taken.
                if (work) take_pieces(tag, *work, pieces);
                continue;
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
    // The share running, tagged so that a thread that wakes after it is
    // over takes none of the next one's pieces for it.
    const std::function<void(size_t)>* shared_ = nullptr;
    uint32_t share_tag_ = 0;
    size_t share_pieces_ = 0;
    std::atomic<uint64_t> share_next_{0};  // tag << 32 | the next piece
    std::atomic<size_t> share_done_{0};
    std::atomic<bool> share_failed_{false};
    uint64_t generation_ = 0;
    bool ending_ = false;
    std::exception_ptr failure_;
};

}  // namespace platform
