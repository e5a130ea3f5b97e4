#include "platform/crew.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "support/no_threads.hpp"

namespace {

// Which thread ran each step of each run, checking that every step ran once.
std::vector<std::vector<std::thread::id>> run_steps(platform::Crew& crew, size_t n, int runs) {
    std::vector<std::vector<std::thread::id>> ran;
    for (int run = 0; run < runs; ++run) {
        std::vector<std::atomic<int>> times(n);
        std::vector<std::thread::id> by(n);
        std::mutex m;
        crew.run([&](size_t k) {
            times.at(k).fetch_add(1);
            std::lock_guard<std::mutex> lock(m);
            by.at(k) = std::this_thread::get_id();
        });
        for (size_t k = 0; k < n; ++k) EXPECT_EQ(times[k].load(), 1) << "step " << k << " of run " << run;
        ran.push_back(by);
    }
    return ran;
}

TEST(Crew, EveryStepRunsOnceARunOnItsOwnThread) {
    platform::Crew crew(4);
    ASSERT_EQ(crew.threads(), 3u);
    const auto ran = run_steps(crew, 4, 3);
    for (const auto& by : ran) {
        EXPECT_EQ(by[0], std::this_thread::get_id()) << "the first step is the caller's";
        for (size_t k = 1; k < 4; ++k) {
            EXPECT_NE(by[k], std::this_thread::get_id()) << k;
            for (size_t j = 1; j < k; ++j) EXPECT_NE(by[k], by[j]) << j << " and " << k;
            EXPECT_EQ(by[k], ran[0][k]) << "each step keeps its thread from run to run";
        }
    }
}

// Where threads can't be made, the calling thread runs the steps of those
// that weren't.
TEST(Crew, TheCallerTakesTheStepsOfThreadsThatCouldNotBeMade) {
    std::optional<platform::Crew> crew;
    {
        testsupport::NoThreads no_threads;
        if (!no_threads.refused()) GTEST_SKIP() << "threads can't be refused their stacks here";
        crew.emplace(4);
    }
    ASSERT_EQ(crew->threads(), 0u);
    const auto ran = run_steps(*crew, 4, 2);
    for (const auto& by : ran) {
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(by[k], std::this_thread::get_id()) << k;
    }
}

// A step that fails (no memory, say) ends only its own share, on whichever
// thread it runs: the caller waits for every other step, which still
// refer to its state, then gets the failure; the crew serves on.
TEST(Crew, AFailingStepFailsTheRunOnTheCallerOnceTheOthersAreDone) {
    platform::Crew crew(4);
    for (size_t failing : {size_t{0}, size_t{2}}) {
        std::vector<std::atomic<int>> finished(4);
        EXPECT_THROW(crew.run([&](size_t k) {
            if (k == failing) throw std::bad_alloc();
            // Still running when the failing step has thrown.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            finished[k].fetch_add(1);
        }),
                     std::bad_alloc)
            << "step " << failing;
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(finished[k].load(), k == failing ? 0 : 1) << failing << ", " << k;
    }
    run_steps(crew, 4, 2);
}

}  // namespace
