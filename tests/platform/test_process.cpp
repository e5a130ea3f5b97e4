// Running a helper program: input and outputs larger than a pipe holds, exit
// codes, programs that can't start, run too long or say too much, and what
// the child inherits.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>

#include "platform/process.hpp"

namespace {

using platform::RunResult;
using platform::run_program;

TEST(RunProgram, BigInputAndOutputBothWays) {
    std::string input;
    for (int i = 0; input.size() < (3u << 20); ++i) input += "line " + std::to_string(i) + "\n";
    RunResult r = run_program("sh", {"-c", "cat; cat >&2 </dev/null; printf tail >&2; exit 3"}, input);
    EXPECT_FALSE(r.start_error);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, input);
    EXPECT_EQ(r.err, "tail");

    // Output larger than a pipe holds before the input is even read.
    r = run_program("sh", {"-c", "head -c 2000000 /dev/zero; cat >/dev/null"}, input);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.size(), 2000000u);
    EXPECT_FALSE(r.error);
}

TEST(RunProgram, ProgramsThatCantStart) {
    RunResult r = run_program("quorly-no-such-program", {}, "x");
    ASSERT_TRUE(r.start_error);
    EXPECT_EQ(*r.start_error, "No such file or directory (os error 2)");
}

TEST(RunProgram, DeadlineAndOutputLimit) {
    platform::RunLimits quick;
    quick.deadline = std::chrono::milliseconds(200);
    RunResult r = run_program("sleep", {"30"}, "", quick);
    EXPECT_TRUE(r.killed_at_deadline);
    EXPECT_EQ(r.exit_code, -1);

    platform::RunLimits small;
    small.max_output = 1 << 20;
    r = run_program("yes", {}, "", small);
    EXPECT_TRUE(r.killed_for_size);
    EXPECT_GT(r.out.size(), 1u << 20);
    EXPECT_EQ(r.exit_code, -1);
}

// A child that stops reading early fails the write with an error instead of
// ending this process, and the child itself starts with SIGPIPE at its
// default.
TEST(RunProgram, ABrokenPipeIsAnError) {
    std::string input(4u << 20, 'x');
    // The child closes its input at once but keeps its outputs open a moment,
    // so the write fails before both outputs end.
    RunResult r = run_program("sh", {"-c", "exec 0<&-; sleep 1"}, input);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(*r.error, "Broken pipe (os error 32)");
    EXPECT_EQ(r.exit_code, 0);

    r = run_program("sh", {"-c", "grep SigIgn /proc/self/status"}, "");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    unsigned long long ignored = std::stoull(r.out.substr(r.out.find(':') + 1), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << 12), 0u) << r.out;
}

// The child holds its three standard descriptors and nothing of ours.
TEST(RunProgram, ChildInheritsNoPipes) {
    std::set<std::string> inheritable{"0", "1", "2"};
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            int fd = atoi(e->d_name);
            if (e->d_name[0] == '.' || fd == dirfd(d)) continue;
            int flags = fcntl(fd, F_GETFD);
            if (flags >= 0 && !(flags & FD_CLOEXEC)) inheritable.insert(e->d_name);
        }
        closedir(d);
    }
    RunResult r = run_program("sh", {"-c", "ls /proc/$$/fd"}, "");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream names(r.out);
    for (std::string name; names >> name;) EXPECT_TRUE(inheritable.count(name)) << "descriptor " << name;
}

}  // namespace
