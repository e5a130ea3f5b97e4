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

// Pieces shared out: each runs once, whichever thread takes it, also with
// runs of steps between shares and shares of every size.
TEST(Crew, EveryPieceOfAShareRunsOnce) {
    platform::Crew crew(4);
    for (int round = 0; round < 30; ++round) {
        for (size_t pieces : {size_t{1}, size_t{2}, size_t{5}, size_t{200}}) {
            std::vector<std::atomic<int>> times(pieces);
            crew.share(pieces, [&](size_t k) { times.at(k).fetch_add(1); });
            for (size_t k = 0; k < pieces; ++k) ASSERT_EQ(times[k].load(), 1) << pieces << " pieces, piece " << k;
        }
        if (round % 10 == 0) run_steps(crew, 4, 1);
    }
    crew.share(0, [](size_t) { FAIL() << "no piece to take"; });
}

TEST(Crew, WithoutThreadsTheCallerTakesEveryPiece) {
    std::optional<platform::Crew> crew;
    {
        testsupport::NoThreads no_threads;
        if (!no_threads.refused()) GTEST_SKIP() << "threads can't be refused their stacks here";
        crew.emplace(4);
    }
    std::vector<std::thread::id> by(50);
    crew->share(by.size(), [&](size_t k) { by[k] = std::this_thread::get_id(); });
    for (const std::thread::id& id : by) EXPECT_EQ(id, std::this_thread::get_id());
}

// A piece that fails ends the share: the failure comes out on the caller
// once the pieces begun are done, no piece runs twice, and the crew goes
// on sharing.
TEST(Crew, AFailingPieceFailsTheShareOnTheCaller) {
    platform::Crew crew(4);
    for (size_t failing : {size_t{0}, size_t{7}}) {
        std::vector<std::atomic<int>> times(64);
        std::atomic<int> running{0};
        EXPECT_THROW(crew.share(times.size(),
                                [&](size_t k) {
                                    running.fetch_add(1);
                                    times[k].fetch_add(1);
                                    if (k == failing) {
                                        running.fetch_sub(1);
                                        throw std::bad_alloc();
                                    }
                                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                    running.fetch_sub(1);
                                }),
                     std::bad_alloc)
            << "piece " << failing;
        EXPECT_EQ(running.load(), 0) << "every piece begun was done";
        for (size_t k = 0; k < times.size(); ++k) EXPECT_LE(times[k].load(), 1) << k;
        EXPECT_EQ(times[failing].load(), 1);
    }
    std::atomic<int> sum{0};
    crew.share(10, [&](size_t k) { sum.fetch_add(static_cast<int>(k)); });
    EXPECT_EQ(sum.load(), 45);
}

}  // namespace
