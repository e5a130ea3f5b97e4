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

#include "model/ledger_writer.hpp"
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

// Our own bytes put back under another identity, as a sync tool does.
void put_back_by_rename(const std::string& path) {
    write_text(path + ".theirs", read_text(path));
    fs::rename(path + ".theirs", path);
}
void touch(const std::string& path) { ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0); }
void change_time_only(const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0600), 0); }
// As long as ours, its modification time put back: only the change time
// and the bytes tell.
void in_place_time_put_back(const std::string& path) {
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    std::string text = read_text(path);
    std::fill(text.begin(), text.end(), 'y');
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ASSERT_EQ(futimens(fd, times), 0);
    close(fd);
}
// The folder beside the data folder, with files of their own.
std::string elsewhere_of(const std::string& path) { return fs::path(path).parent_path().string() + ".elsewhere"; }
void link_swapped_in(const std::string& path, const std::string& to) {
    fs::create_symlink(to, path + "~");
    fs::rename(path + "~", path);
}
// Their file with a name elsewhere too, which they can still write through.
void hard_linked_from_elsewhere(const std::string& path) {
    ASSERT_EQ(link((elsewhere_of(path) + "/theirs").c_str(), (path + "~").c_str()), 0);
    fs::rename(path + "~", path);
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
        {"written in place, the time put back", true, in_place_time_put_back, true},
        {"removed: nothing to keep", true, [](const std::string& p) { fs::remove(p); }, false},
        {"put where there was none", false, [](const std::string& p) { write_text(p, "theirs, new"); }, true},
        {"touched", true, touch, false},
        {"its change time only", true, change_time_only, false},
        {"our bytes put back by a rename", true, put_back_by_rename, false},
        {"with a name elsewhere too", true, hard_linked_from_elsewhere, true},
        {"a link to a file elsewhere", true,
         [](const std::string& p) { link_swapped_in(p, elsewhere_of(p) + "/notes"); }, true},
        {"a link to nothing", true, [](const std::string& p) { link_swapped_in(p, "nowhere"); }, true},
        {"a link to a folder", true, [](const std::string& p) { link_swapped_in(p, elsewhere_of(p)); }, true},
        {"a link to the lock", true, [](const std::string& p) { link_swapped_in(p, "quorly.lock"); }, true},
    };
    return all;
}

// The data folder's lock, held as a window holds it.
struct HeldLock {
    int fd = -1;
    FileId id;
    explicit HeldLock(const std::string& dir) {
        fd = open((dir + "/" + FolderLock::FILE_NAME).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0) id = FileId{st.st_dev, st.st_ino};
    }
    ~HeldLock() { close(fd); }
    // Still the file named quorly.lock.
    bool in_place(const std::string& dir) const {
        struct stat st;
        return lstat((dir + "/" + FolderLock::FILE_NAME).c_str(), &st) == 0 && FileId{st.st_dev, st.st_ino} == id;
    }
};

// The folder beside the data folder, with a read-only file and a file of
// theirs: a save never writes or makes anything there.
void make_elsewhere(const std::string& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_text(dir + "/notes", "their notes");
    ASSERT_EQ(chmod((dir + "/notes").c_str(), 0444), 0);
    write_text(dir + "/theirs", "theirs, with a name elsewhere");
}
std::string elsewhere_wrong(const std::string& dir) {
    if (names_in(dir) != std::set<std::string>{"notes", "theirs"}) return "files made elsewhere";
    struct stat st;
    if (stat((dir + "/notes").c_str(), &st) != 0 || (st.st_mode & 07777) != 0444) return "notes' mode changed";
    if (read_text(dir + "/notes") != "their notes" || read_text(dir + "/theirs") != "theirs, with a name elsewhere")
        return "files elsewhere changed";
    return "";
}

// Runs every case in `dir` and says what differed from what was expected
// (empty: nothing), so that a child process can run it too.
std::string run_cases(const std::string& dir) {
    std::string wrong;
    const std::regex kept_name(R"(ledger \(changed outside Quorly\) \d{4}-\d\d-\d\d \d{6}\.json)");
    for (const Case& c : cases()) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        make_elsewhere(elsewhere_of(dir + "/ledger.json"));
        HeldLock lock(dir);
        const std::string path = dir + "/ledger.json";
        auto fail = [&](const std::string& why) { wrong += std::string(c.what) + ": " + why + "\n"; };
        DataFileGuard guard = guard_from(data_file_now(path), lock.id);
        if (c.file_at_first && write_file_atomically(path, "ours, first", LEDGER_FILE_LIMIT, &guard))
            fail("the first write failed");
        if (c.file_at_first && guard.last.version != file_version(path)) fail("the first write isn't recorded");
        c.other(path);
        const bool link = fs::is_symlink(path);
        const std::string link_text = link ? fs::read_symlink(path).string() : "";
        const std::string theirs = !link && fs::exists(path) ? read_text(path) : "";
        if (auto err = write_file_atomically(path, "ours, second", LEDGER_FILE_LIMIT, &guard)) {
            fail("the second write failed: " + *err);
            continue;
        }
        if (fs::is_symlink(path) || read_text(path) != "ours, second") fail("ours isn't in the file");
        if (guard.last.version != file_version(path)) fail("the second write isn't recorded");
        if (guard.kept.has_value() != c.kept) fail(guard.kept ? "kept " + *guard.kept : "nothing kept");
        std::set<std::string> expected_names{"ledger.json", FolderLock::FILE_NAME};
        if (guard.kept) {
            const std::string name = fs::path(*guard.kept).filename().string();
            if (fs::path(*guard.kept).parent_path() != fs::path(dir)) fail("kept elsewhere: " + *guard.kept);
            if (!std::regex_match(name, kept_name)) fail("kept as " + name);
            struct stat st;
            if (lstat(guard.kept->c_str(), &st) != 0) fail("nothing under the kept name");
            else if (link && (!S_ISLNK(st.st_mode) || fs::read_symlink(*guard.kept).string() != link_text))
                fail("the link isn't what was kept");
            else if (!link && (read_text(*guard.kept) != theirs || st.st_nlink != 1))
                fail("what was kept isn't theirs alone");
            expected_names.insert(name);
        }
        if (names_in(dir) != expected_names) fail("other files in the folder");
        if (!lock.in_place(dir)) fail("the lock was replaced");
        if (auto elsewhere = elsewhere_wrong(elsewhere_of(path)); !elsewhere.empty()) fail(elsewhere);
        // Nobody wrote since: replaced, nothing more kept, nothing read.
        const uint64_t read_before = guard.bytes_read;
        if (write_file_atomically(path, "ours, third", LEDGER_FILE_LIMIT, &guard) || guard.kept)
            fail("the third write kept something or failed");
        if (guard.bytes_read != read_before) fail("the third write read the data file");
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

// The guard's decision, as each save takes it before writing: from the
// identity first, the bytes only when that differs, and links decided from
// what stood at the data path at start.
TEST(DataFileKept, WhatTheGuardFindsAtTheDataPath) {
    const struct {
        const char* what;
        bool link_at_start;  // the data path was the user's link to elsewhere/real.json
        std::function<void(const std::string& path, const std::string& real)> other;
        Standing standing;
        bool at_start_target;  // the text goes to the link's target
    } cases[] = {
        {"same identity", false, [](auto&, auto&) {}, Standing::Ours, false},
        {"new identity, same content", false, [](auto& p, auto&) { put_back_by_rename(p); }, Standing::SameBytes,
         false},
        {"new content", false, [](auto& p, auto&) { replace_by_rename(p); }, Standing::Theirs, false},
        {"change time only", false, [](auto& p, auto&) { change_time_only(p); }, Standing::SameBytes, false},
        {"in place, the time put back", false, [](auto& p, auto&) { in_place_time_put_back(p); }, Standing::Theirs,
         false},
        {"link where a file was", false, [](auto& p, auto& r) { link_swapped_in(p, r); }, Standing::TheirLink,
         false},
        {"link from the start", true, [](auto&, auto&) {}, Standing::Ours, true},
        {"link from the start, its target rewritten", true, [](auto&, auto& r) { replace_by_rename(r); },
         Standing::Theirs, true},
        {"link appearing at the start-time target", true,
         [](auto&, auto& r) { link_swapped_in(r, elsewhere_of(r) + "/notes"); }, Standing::TheirLink, true},
        {"another link from the start's place", true, [](auto& p, auto& r) { link_swapped_in(p, r); },
         Standing::TheirLink, false},
        {"a FIFO", false,
         [](auto& p, auto&) {
             fs::remove(p);
             ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
         },
         Standing::NotAFile, false},
        {"a folder", false,
         [](auto& p, auto&) {
             fs::remove(p);
             fs::create_directory(p);
         },
         Standing::NotAFile, false},
        {"the lock at the data path", false,
         [](auto& p, auto&) {
             fs::remove(p);
             ASSERT_EQ(link((fs::path(p).parent_path() / FolderLock::FILE_NAME).c_str(), p.c_str()), 0);
         },
         Standing::TheLock, false},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        const std::string data = dir / "data";
        const std::string path = data + "/ledger.json";
        const std::string real = dir / "data.elsewhere/real.json";
        fs::create_directories(data);
        make_elsewhere(elsewhere_of(path));
        HeldLock lock(data);
        if (c.link_at_start) {
            write_text(real, "theirs, before the start");
            fs::create_symlink(real, path);
        }
        DataFileGuard guard = guard_from(data_file_now(path), lock.id);
        ASSERT_FALSE(write_file_atomically(path, "ours, first", LEDGER_FILE_LIMIT, &guard)) << c.what;
        ASSERT_EQ(fs::is_symlink(path), c.link_at_start) << c.what;
        c.other(path, real);
        const GuardLook look = look_at_target(path, guard);
        EXPECT_EQ(look.standing, c.standing) << c.what;
        EXPECT_EQ(look.target, c.at_start_target ? real : path) << c.what;
    }
}

// A version kept in this run, put back again (its kept file as it was),
// isn't kept a second time; once that kept file is gone, it is.
TEST(DataFileKept, AVersionKeptAlreadyIsntKeptAgain) {
    testsupport::TempDir dir;
    const std::string path = dir / "ledger.json";
    DataFileGuard guard = guard_from(data_file_now(path));
    ASSERT_FALSE(write_file_atomically(path, "ours, first", LEDGER_FILE_LIMIT, &guard));
    replace_by_rename(path);
    ASSERT_FALSE(write_file_atomically(path, "ours, second", LEDGER_FILE_LIMIT, &guard));
    ASSERT_TRUE(guard.kept);
    const std::string kept = *guard.kept;
    replace_by_rename(path);
    EXPECT_EQ(look_at_target(path, guard).standing, Standing::AlreadyKept);
    ASSERT_FALSE(write_file_atomically(path, "ours, third", LEDGER_FILE_LIMIT, &guard));
    EXPECT_FALSE(guard.kept);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"ledger.json", fs::path(kept).filename().string()}));
    fs::remove(kept);
    replace_by_rename(path);
    ASSERT_FALSE(write_file_atomically(path, "ours, fourth", LEDGER_FILE_LIMIT, &guard));
    ASSERT_TRUE(guard.kept);
    EXPECT_EQ(read_text(*guard.kept), "theirs, renamed over");
}

// Another program's change made in the instant between the save's last
// look and the swap: what was swapped out is judged where it went.
TEST(DataFileKept, AChangeBetweenTheLookAndTheSwap) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> other;
        bool kept;
        bool refused;
    } cases[] = {
        {"replaced by a rename", replace_by_rename, true, false},
        {"our bytes put back by a rename", put_back_by_rename, false, false},
        {"a link to a file elsewhere",
         [](const std::string& p) { link_swapped_in(p, elsewhere_of(p) + "/notes"); }, true, false},
        {"the lock put at the data path",
         [](const std::string& p) {
             ASSERT_EQ(link((fs::path(p).parent_path() / FolderLock::FILE_NAME).c_str(), (p + "~").c_str()), 0);
             fs::rename(p + "~", p);
         },
         false, true},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        const std::string data = dir / "data";
        const std::string path = data + "/ledger.json";
        fs::create_directories(data);
        make_elsewhere(elsewhere_of(path));
        HeldLock lock(data);
        DataFileGuard guard = guard_from(data_file_now(path), lock.id);
        ASSERT_FALSE(write_file_atomically(path, "ours, first", LEDGER_FILE_LIMIT, &guard)) << c.what;
        std::string theirs;
        bool changed = false;
        before_swap_for_tests = [&](const std::string& target) {
            if (changed) return;
            changed = true;
            c.other(target);
            theirs = fs::is_symlink(target) ? fs::read_symlink(target).string() : read_text(target);
        };
        std::optional<std::string> err = write_file_atomically(path, "ours, second", LEDGER_FILE_LIMIT, &guard);
        before_swap_for_tests = nullptr;
        EXPECT_TRUE(changed) << c.what;
        EXPECT_EQ(err.has_value(), c.refused) << c.what << ": " << err.value_or("");
        EXPECT_EQ(guard.kept.has_value(), c.kept) << c.what;
        if (guard.kept) {
            EXPECT_EQ(fs::path(*guard.kept).parent_path(), fs::path(data)) << c.what;
            EXPECT_EQ(fs::is_symlink(*guard.kept) ? fs::read_symlink(*guard.kept).string() : read_text(*guard.kept),
                      theirs)
                << c.what;
        }
        if (!c.refused) EXPECT_EQ(read_text(path), "ours, second") << c.what;
        EXPECT_FALSE(fs::is_symlink(path)) << c.what;
        EXPECT_TRUE(lock.in_place(data)) << c.what;
        EXPECT_EQ(elsewhere_wrong(elsewhere_of(path)), "") << c.what;
        size_t temporaries = 0;
        for (const std::string& name : names_in(data)) temporaries += name.starts_with("ledger.json.tmp");
        EXPECT_EQ(temporaries, 0u) << c.what;
    }
}

// The same outcomes where the file system can't swap two names in one step
// (refused here as such a file system refuses it) for the guard's decision.
TEST(DataFileKept, WhatTheGuardFindsWhereNamesCantBeSwapped) {
    const int status = testsupport::in_child([&] {
        if (!filter_calls({SYS_renameat2}, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA))) return 77;
        testsupport::TempDir dir;
        const std::string path = dir / "ledger.json";
        DataFileGuard guard = guard_from(data_file_now(path));
        if (write_file_atomically(path, "ours, first", LEDGER_FILE_LIMIT, &guard)) return 1;
        touch(path);
        if (look_at_target(path, guard).standing != Standing::SameBytes) return 2;
        in_place_time_put_back(path);
        if (look_at_target(path, guard).standing != Standing::Theirs) return 3;
        return 0;
    });
    if (status == 77) GTEST_SKIP() << "system calls can't be refused here";
    EXPECT_EQ(status, 0);
}

// A file of another user's: a leftover under a temporary name is never
// removed, whatever mark it carries, and another user's data file (which
// the system gives no second name: protected hard links, refused here as
// such a system refuses it) is never only under a temporary name, whenever
// the save is killed.
constexpr uid_t OTHER_USER = 12345;

TEST(DataFileKept, AnotherUsersLeftoverIsKeptNotRemoved) {
    if (geteuid() != 0) GTEST_SKIP() << "a file can be given to another user only as root";
    testsupport::TempDir dir;
    const std::string path = dir / "ledger.json";
    write_text(path, "ours");
    const std::string leftover = dir / "ledger.json.tmp.Ab12Cd";
    write_text(leftover, "another user's version");
    ASSERT_EQ(chmod(leftover.c_str(), 01600), 0);
    ASSERT_EQ(chown(leftover.c_str(), OTHER_USER, OTHER_USER), 0);
    const std::vector<std::string> kept = remove_stale_temporaries(path);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_text(kept[0]), "another user's version");
    struct stat st;
    ASSERT_EQ(lstat(kept[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, OTHER_USER);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"ledger.json", fs::path(kept[0]).filename().string()}));
}

TEST(DataFileKept, AnotherUsersVersionIsNeverOnlyUnderATemporaryName) {
    if (geteuid() != 0) GTEST_SKIP() << "a file can be given to another user only as root";
    // Killed at the first rename or removal, or at the first swap, or not
    // at all.
    const std::vector<std::vector<uint32_t>> kills = {
        {SYS_rename, SYS_renameat, SYS_unlink, SYS_unlinkat}, {SYS_renameat2}, {}};
    for (const auto& kill : kills) {
        testsupport::TempDir dir;
        const std::string path = dir / "ledger.json";
        DataFileGuard guard = guard_from(data_file_now(path));
        ASSERT_FALSE(write_file_atomically(path, "ours, first", LEDGER_FILE_LIMIT, &guard));
        replace_by_rename(path);
        ASSERT_EQ(chown(path.c_str(), OTHER_USER, OTHER_USER), 0);
        const int status = testsupport::in_child([&] {
            if (!filter_calls({SYS_link, SYS_linkat}, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA))) return 77;
            if (!kill.empty() && !filter_calls({kill.begin(), kill.end()}, SECCOMP_RET_KILL_PROCESS)) return 77;
            return write_file_atomically(path, "ours, second", LEDGER_FILE_LIMIT, &guard) ? 1 : 0;
        });
        if (status == 77) GTEST_SKIP() << "system calls can't be refused here";
        // The next start's clean-up.
        remove_stale_temporaries(path);
        std::vector<std::string> theirs;
        for (const std::string& name : names_in(dir.path())) {
            EXPECT_FALSE(name.starts_with("ledger.json.tmp")) << name;
            struct stat st;
            ASSERT_EQ(lstat((dir / name).c_str(), &st), 0);
            if (st.st_uid == OTHER_USER && read_text(dir / name) == "theirs, renamed over") theirs.push_back(name);
        }
        ASSERT_EQ(theirs.size(), 1u) << "their version is gone or doubled (status " << status << ")";
        if (status == 0) {
            EXPECT_EQ(read_text(path), "ours, second");
            EXPECT_NE(theirs[0], "ledger.json");
        }
    }
}

// The writer's clean-up says which leftovers it kept, for the status line,
// once: the next save has nothing more to say.
TEST(DataFileKept, TheWritersOutcomeNamesTheLeftoversItKept) {
    testsupport::TempDir dir;
    const std::string path = dir / "ledger.json";
    write_text(dir / "ledger.json.tmp.Ab12Cd", "a version swapped out");
    LedgerWriter writer(path);
    for (size_t expected : {1u, 0u}) {
        writer.hand_over(Ledger());
        writer.wait();
        std::optional<LedgerWriter::Outcome> outcome = writer.take_outcome();
        ASSERT_TRUE(outcome && !outcome->error);
        ASSERT_EQ(outcome->leftovers_kept.size(), expected);
        if (expected) EXPECT_EQ(read_text(outcome->leftovers_kept[0]), "a version swapped out");
    }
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
