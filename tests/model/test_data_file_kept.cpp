// Saving the data file over a version another program wrote: that version is
// kept beside it, whatever the other program did (replaced the file, wrote
// into it, put one where there was none), and a file this window wrote
// itself is simply replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "model/storage.hpp"
#include "support/child.hpp"
#include "support/refused_calls.hpp"
#include "support/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using namespace model;
using testsupport::read_text;
using testsupport::write_text;

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Another program's ways with the file at `path`.
void replace_by_rename(const std::string& path) {
    write_text(path + ".theirs", "theirs, renamed over");
    fs::rename(path + ".theirs", path);
}
void write_in_place(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    const std::string text = "theirs, written in place";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
}
// As long as ours, with another modification time: a size alone can't tell.
void same_size_in_place(const std::string& path) {
    std::string text = read_text(path);
    std::fill(text.begin(), text.end(), 'x');
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
    ASSERT_EQ(futimens(fd, times), 0);
    close(fd);
}

struct Case {
    const char* what;
    bool file_at_first;                                // the window found a file there
    std::function<void(const std::string&)> other;    // what another program does then
    bool kept;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"nobody else wrote", true, [](const std::string&) {}, false},
        {"replaced by a rename", true, replace_by_rename, true},
        {"written in place", true, write_in_place, true},
        {"written in place, as long", true, same_size_in_place, true},
        {"removed: nothing to keep", true, [](const std::string& p) { fs::remove(p); }, false},
        {"put where there was none", false, [](const std::string& p) { write_text(p, "theirs, new"); }, true},
    };
    return all;
}

// Runs every case in `dir` and says what differed from what was expected
// (empty: nothing), so that a child process can run it too.
std::string run_cases(const std::string& dir) {
    std::string wrong;
    const std::regex kept_name(R"(ledger \(changed outside Quorly\) \d{4}-\d\d-\d\d \d{6}\.json)");
    for (const Case& c : cases()) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string path = dir + "/ledger.json";
        auto fail = [&](const std::string& why) { wrong += std::string(c.what) + ": " + why + "\n"; };
        DataFileGuard guard;
        guard.last = file_version(path);
        if (c.file_at_first && write_file_atomically(path, "ours, first", LEDGER_FILE_LIMIT, &guard))
            fail("the first write failed");
        if (c.file_at_first && guard.last != file_version(path)) fail("the first write isn't recorded");
        c.other(path);
        const std::string theirs = fs::exists(path) ? read_text(path) : "";
        if (auto err = write_file_atomically(path, "ours, second", LEDGER_FILE_LIMIT, &guard)) {
            fail("the second write failed: " + *err);
            continue;
        }
        if (read_text(path) != "ours, second") fail("ours isn't in the file");
        if (guard.last != file_version(path)) fail("the second write isn't recorded");
        if (guard.kept.has_value() != c.kept) fail(guard.kept ? "kept " + *guard.kept : "nothing kept");
        std::set<std::string> expected_names{"ledger.json"};
        if (guard.kept) {
            const std::string name = fs::path(*guard.kept).filename().string();
            if (fs::path(*guard.kept).parent_path() != fs::path(dir)) fail("kept elsewhere: " + *guard.kept);
            if (!std::regex_match(name, kept_name)) fail("kept as " + name);
            if (read_text(*guard.kept) != theirs) fail("what was kept isn't theirs");
            expected_names.insert(name);
        }
        if (names_in(dir) != expected_names) fail("other files in the folder");
        // Nobody wrote since: replaced, nothing more kept.
        if (write_file_atomically(path, "ours, third", LEDGER_FILE_LIMIT, &guard) || guard.kept)
            fail("the third write kept something or failed");
        if (names_in(dir) != expected_names) fail("the third write left files");
    }
    return wrong;
}

TEST(DataFileKept, AnotherProgramsVersionIsKeptAndOursWritten) {
    testsupport::TempDir dir;
    EXPECT_EQ(run_cases(dir / "data"), "");
}

using testsupport::filter_calls;

// Where the file system can't swap two names in one step (here the system
// call is refused as such a file system refuses it), the file is looked at
// just before it is replaced, with the same outcome.
TEST(DataFileKept, TheSameWhereNamesCantBeSwapped) {
    testsupport::TempDir dir;
    const std::string report = dir / "report";
    int status = testsupport::in_child([&] {
        if (!filter_calls({SYS_renameat2}, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA))) return 77;
        write_text(report, run_cases(dir / "data"));
        return 0;
    });
    if (status == 77) GTEST_SKIP() << "system calls can't be refused here";
    ASSERT_EQ(status, 0);
    EXPECT_EQ(read_text(report), "");
}

// A save killed just after our text took the data file's name (at the first
// rename or removal after the swap) has given the other program's version a
// lasting name already: the next start's clean-up of killed runs'
// temporary files can't take it.
TEST(DataFileKept, ASaveKilledAfterTheSwapLeavesTheirVersionKept) {
    testsupport::TempDir dir;
    const std::string folder = dir / "data";
    fs::create_directories(folder);
    const std::string path = folder + "/ledger.json";
    DataFileGuard guard;
    ASSERT_FALSE(write_file_atomically(path, "ours, first", LEDGER_FILE_LIMIT, &guard));
    replace_by_rename(path);
    const int status = testsupport::in_child([&] {
        if (!filter_calls({SYS_rename, SYS_renameat, SYS_unlink, SYS_unlinkat}, SECCOMP_RET_KILL_PROCESS)) return 77;
        write_file_atomically(path, "ours, second", LEDGER_FILE_LIMIT, &guard);
        return 0;
    });
    if (status == 77) GTEST_SKIP() << "system calls can't be refused here";
    ASSERT_EQ(status, -1) << "the save wasn't killed";
    ASSERT_EQ(read_text(path), "ours, second") << "killed before the swap";
    remove_stale_temporaries(path);
    const std::regex kept_name(R"(ledger \(changed outside Quorly\) \d{4}-\d\d-\d\d \d{6}\.json)");
    std::vector<std::string> kept;
    for (const std::string& name : names_in(folder)) {
        if (std::regex_match(name, kept_name) && read_text(folder + "/" + name) == "theirs, renamed over")
            kept.push_back(name);
    }
    EXPECT_EQ(kept.size(), 1u) << "their version is gone";
}

// Files of other kinds beside the data file are no set-aside files.
TEST(DataFileKept, SetAsideFilesAreThoseOfTheirNames) {
    testsupport::TempDir dir;
    for (const char* name : {"ledger (couldn't be read) 2026-03-14 101500.json",
                             "ledger (changed outside Quorly) 2026-03-14 101501.json",
                             "ledger (changed outside Quorly) 2026-03-14 101501 (2).json", "ledger.json",
                             "ledger before import 2026-03-14 101500.json", "ledger (couldn't be read) .txt",
                             "quorly.lock"}) {
        write_text(dir / name, "x");
    }
    EXPECT_EQ(set_aside_files(dir.path()),
              (std::vector<std::string>{"ledger (changed outside Quorly) 2026-03-14 101501 (2).json",
                                        "ledger (changed outside Quorly) 2026-03-14 101501.json",
                                        "ledger (couldn't be read) 2026-03-14 101500.json"}));
    EXPECT_EQ(set_aside_files(dir / "none"), std::vector<std::string>{});
}

}  // namespace
