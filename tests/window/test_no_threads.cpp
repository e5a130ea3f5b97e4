// The program's real window where the system makes no thread (each would
// need a 4 TiB stack, which a system that doesn't promise more memory than
// it has refuses): a screenshot run starts and draws, and an end signal,
// with no thread to watch for it, still closes the window as the user
// would (skipped without a display, or where stacks can't be refused).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/process.hpp"

namespace fs = std::filesystem;

namespace {

std::string text_of(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Whether process `pid` has a handler for SIGTERM.
bool catches_term(pid_t pid) {
    std::istringstream status(text_of("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
}

TEST(NoThreads, AnEndSignalStillClosesTheWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (text_of("/proc/sys/vm/overcommit_memory").starts_with("1")) GTEST_SKIP() << "the system promises any memory";
    std::string tmpl = (fs::temp_directory_path() / "quorly-no-threads-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::string home = tmpl;
    // The software renderer is told to make no threads of its own.
    const testsupport::EnvChanges env = {{"HOME", home},
                                         {"XDG_CONFIG_HOME", home + "/config"},
                                         {"USERPROFILE", std::nullopt},
                                         {"LP_NUM_THREADS", "0"}};
    {
        testsupport::Child program({"/bin/sh", "-c", "ulimit -s 4294967296 || exit 77; exec \"$0\" --screenshot \"$1\"",
                                    QUORLY_BINARY, home + "/shot.png"},
                                   env);
        ASSERT_GT(program.pid(), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (program.running() && !catches_term(program.pid()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!program.running() && program.wait(1) == 77) GTEST_SKIP() << "the stack limit can't be raised here";
        ASSERT_TRUE(program.running()) << "ended before its window was up: " << program.err_text();
        ASSERT_TRUE(catches_term(program.pid()));
        kill(program.pid(), SIGTERM);
        EXPECT_EQ(program.wait(30), 1) << program.err_text();
        EXPECT_EQ(program.err_text(), "could not save screenshot: the window was closed before the capture\n");
    }
    fs::remove_all(home);
}

}  // namespace
