#include "platform/task.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/no_threads.hpp"

namespace {

// The work, its result and what it threw come back through the future,
// whether it ran on a thread of its own or, with none to be had, on the
// caller before start_task returned.
TEST(StartTask, RunsOnAThreadOfItsOwnOrOnTheCaller) {
    for (bool threads : {true, false}) {
        testsupport::NoThreads no_threads;
        if (threads) no_threads.allow();
        else if (!no_threads.refused()) GTEST_SKIP() << "threads can't be refused their stacks here";
        const std::thread::id caller = std::this_thread::get_id();

        std::string taken = "moved in";
        std::future<std::pair<std::thread::id, std::string>> where = platform::start_task(
            [taken = std::move(taken)]() mutable { return std::make_pair(std::this_thread::get_id(), taken); });
        if (!threads) {
            EXPECT_EQ(where.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "done before it returned";
        }
        auto [ran_on, value] = where.get();
        EXPECT_EQ(ran_on == caller, !threads);
        EXPECT_EQ(value, "moved in") << "the work kept what it was given: threads " << threads;

        std::future<void> failing = platform::start_task([] { throw std::runtime_error("broke"); });
        EXPECT_THROW(failing.get(), std::runtime_error) << threads;
    }
}

}  // namespace
