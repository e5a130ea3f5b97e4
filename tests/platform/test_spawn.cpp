// Starting the opener: no shell, the argument passed whole, a program that
// isn't there reported, and no other child's exit status taken from its
// owner.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/process.hpp"
#include "platform/spawn.hpp"
#include "support/temp_home.hpp"

namespace {

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits until the file has the text, for at most a few seconds (the child
// runs on its own).
std::string wait_for(const std::string& path) {
    for (int i = 0; i < 300; ++i) {
        if (std::filesystem::exists(path + ".done")) return read(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "(nothing written)";
}

// The state letter of a process from /proc ('Z' once it has ended and
// nobody has waited for it), or '?' when there is no such process.
char state_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return '?';
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

}  // namespace

TEST(StartDetached, AChildIsReapedEvenWhenNoThreadCanWaitForIt) {
    testsupport::TempDir tmp;
    const std::string out = tmp / "pid";
    const platform::ThreadStart no_thread = [](std::function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    const std::string script = "echo $$ > \"$1\"; touch \"$1.done\"";
    ASSERT_EQ(platform::start_detached("sh", {"-c", script, "sh", out}, {}, no_thread), std::nullopt);
    const pid_t pid = std::stoi(wait_for(out));
    // Ended, and waited for by nobody yet.
    for (int i = 0; i < 300 && state_of(pid) != 'Z'; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(state_of(pid), 'Z');
    // The next start lets it go.
    ASSERT_EQ(platform::start_detached("true", {}), std::nullopt);
    EXPECT_EQ(state_of(pid), '?');
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(StartDetached, TheArgumentGoesOverWholeWithoutAShell) {
    testsupport::TempDir tmp;
    const std::string out = tmp / "out";
    const std::string tricky = "a b; touch " + tmp / "pwned" + " $(id) `id` \"q\"";
    const std::string script = "printf %s \"$1\" > \"$2\"; touch \"$2.done\"";
    ASSERT_EQ(platform::start_detached("sh", {"-c", script, "sh", tricky, out}), std::nullopt);
    EXPECT_EQ(wait_for(out), tricky);
    EXPECT_FALSE(std::filesystem::exists(tmp / "pwned"));
}

TEST(StartDetached, NamedVariablesAreLeftOutOfTheChildsEnvironment) {
    testsupport::TempDir tmp;
    testsupport::EnvVar quiet("QUORLY_TEST_QUIET", "memory");
    testsupport::EnvVar kept("QUORLY_TEST_QUIET_KEPT", "yes");
    const std::string out = tmp / "env";
    const std::string script =
        "printf '%s|%s' \"${QUORLY_TEST_QUIET-unset}\" \"$QUORLY_TEST_QUIET_KEPT\" > \"$1\"; touch \"$1.done\"";
    ASSERT_EQ(platform::start_detached("sh", {"-c", script, "sh", out}, {"QUORLY_TEST_QUIET"}), std::nullopt);
    EXPECT_EQ(wait_for(out), "unset|yes");
}

TEST(StartDetached, AProgramThatIsNotThereIsReported) {
    const std::optional<std::string> err = platform::start_detached("quorly-no-such-program", {"x"});
    ASSERT_TRUE(err);
    EXPECT_NE(err->find("No such file or directory"), std::string::npos) << *err;
    // Relative paths are never handed to the opener.
    const std::optional<std::string> relative = platform::open_with_default("-help.html");
    ASSERT_TRUE(relative);
    EXPECT_NE(relative->find("not an absolute path"), std::string::npos);
}

TEST(StartDetached, OtherChildrenKeepTheirExitStatus) {
    // A child of our own that ends while openers still run: a reaper that
    // waited for any child would take its status.
    const pid_t own = fork();
    ASSERT_GE(own, 0);
    if (own == 0) {
        usleep(300 * 1000);
        _exit(7);
    }
    for (int i = 0; i < 3; ++i) ASSERT_EQ(platform::start_detached("sleep", {"0.6"}), std::nullopt);
    int status = 0;
    ASSERT_EQ(waitpid(own, &status, 0), own);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(StartDetached, TheChildStartsWithBrokenPipesAtTheirDefault) {
    platform::ignore_sigpipe();  // as bank sync leaves the program
    testsupport::TempDir tmp;
    const std::string out = tmp / "signals";
    const std::string script = "grep SigIgn /proc/self/status > \"$1\"; touch \"$1.done\"";
    ASSERT_EQ(platform::start_detached("sh", {"-c", script, "sh", out}), std::nullopt);
    const std::string line = wait_for(out);
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    // SIGPIPE is signal 13: bit 12 of the mask, in its fourth hex digit
    // from the right.
    const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << 12), 0u) << line;
}
