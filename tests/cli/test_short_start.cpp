// The program started short of memory (a cap on its address space) or of
// threads (a per-user process limit, as a user with no other processes) on
// a ledger of 100,000 transactions: it starts, or ends with status 1 and a
// message, within a time limit; never by a signal, never hanging; and the
// data file stays as it was. Skipped without a display.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "model/storage.hpp"
#include "support/child.hpp"
#include "support/gen_ledger.hpp"
#include "support/process.hpp"
#include "support/unused_user.hpp"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string& big_ledger_text() {
    static const std::string text = model::write_ledger(testsupport::generate_ledger());
    return text;
}

// Whether process `pid` has a handler for SIGTERM (the window is up).
bool catches_term(pid_t pid) {
    std::istringstream status(slurp("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
}

constexpr int TIME_LIMIT_S = 90;

class ShortStart : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        std::string tmpl = (fs::temp_directory_path() / "quorly-short-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        home = tmpl;
        chmod(home.c_str(), 0755);
        fs::create_directories(home + "/.quorly");
        std::ofstream(data_file(), std::ios::binary) << big_ledger_text();
    }
    void TearDown() override {
        if (!home.empty()) fs::remove_all(home);
    }
    std::string data_file() const { return home + "/.quorly/ledger.json"; }
    testsupport::EnvChanges env() const {
        return {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/config"}, {"USERPROFILE", std::nullopt}, {"LP_NUM_THREADS", std::nullopt}};
    }
    // The program as `prefix` runs it: a screenshot run to its end.
    testsupport::ProcessResult screenshot(std::vector<std::string> prefix) {
        prefix.insert(prefix.end(), {QUORLY_BINARY, "--screenshot", home + "/shot.png"});
        return testsupport::run_process(prefix, env(), TIME_LIMIT_S);
    }
    // A normal start, closed as the desktop closes it once the window is up:
    // its exit status, or -1.
    int normal_start(std::vector<std::string> prefix, std::string& err) {
        prefix.push_back(QUORLY_BINARY);
        testsupport::Child program(prefix, env());
        if (program.pid() <= 0) return -2;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TIME_LIMIT_S);
        while (program.running() && !catches_term(program.pid()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (program.running()) kill(program.pid(), SIGTERM);
        const int status = program.wait(TIME_LIMIT_S);
        err = program.err_text();
        return status;
    }
    // Started, or ended with status 1 saying why (the message of a start
    // short of memory, or the window system's when the GL driver couldn't
    // be loaded or set up, or its connection got no memory).
    void expect_started_or_said(int status, const std::string& err, bool screenshot_run) {
        if (status == 0) {
            if (screenshot_run) {
                EXPECT_TRUE(fs::exists(home + "/shot.png"));
            }
        } else {
            EXPECT_EQ(status, 1) << "ended by a signal, or hung: " << err;
            // Ours, or Xlib's own when its connection can't get memory
            // (it prints "XIO: fatal IO error 12" and exits with 1).
            EXPECT_TRUE(err.find("Error: ") != std::string::npos || err.find("XIO: ") != std::string::npos) << err;
        }
        EXPECT_TRUE(slurp(data_file()) == big_ledger_text()) << "the data file changed";
        for (const auto& e : fs::directory_iterator(home + "/.quorly")) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "ledger.json" || name == model::FolderLock::FILE_NAME) << name;
        }
    }

    std::string home;
};

TEST_F(ShortStart, UnderACapOnTheAddressSpace) {
    // The program is built as the test is.
    if (testsupport::ADDRESS_SANITIZER) GTEST_SKIP() << "the address sanitizer can't run in a small address space";
    for (const char* cap : {"300000000", "400000000", "700000000", "1000000000", "1500000000", "2500000000"}) {
        SCOPED_TRACE(std::string("cap ") + cap);
        const std::vector<std::string> capped = {"/usr/bin/prlimit", std::string("--as=") + cap};
        testsupport::ProcessResult r = screenshot(capped);
        expect_started_or_said(r.status, r.err, true);
        std::string err;
        const int status = normal_start(capped, err);
        expect_started_or_said(status, err, false);
    }
}

// The software renderer left to choose its threads, and few to be had.
TEST_F(ShortStart, UnderAPerUserProcessLimit) {
    const std::optional<uid_t> uid = testsupport::unused_uid();
    if (!uid) GTEST_SKIP() << "no other user to become here (not root)";
    for (const std::string& at : {home, home + "/.quorly", data_file()}) {
        ASSERT_EQ(chown(at.c_str(), *uid, *uid), 0);
    }
    for (const char* processes : {"3", "8", "16"}) {
        SCOPED_TRACE(std::string("processes ") + processes);
        const std::string id = std::to_string(*uid);
        const std::vector<std::string> limited = {"/usr/bin/prlimit", std::string("--nproc=") + processes,
                                                  "/usr/bin/setpriv", "--reuid", id, "--regid", id,
                                                  "--clear-groups", "--"};
        testsupport::ProcessResult r = screenshot(limited);
        expect_started_or_said(r.status, r.err, true);
        std::string err;
        const int status = normal_start(limited, err);
        expect_started_or_said(status, err, false);
    }
}

}  // namespace
