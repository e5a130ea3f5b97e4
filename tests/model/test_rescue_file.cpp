// A save that can't write the data file (something else stands at its path,
// its file couldn't be read nor moved aside, another program's version
// can't be kept) keeps the ledger in one rescue file beside it until the
// data file can be written again.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "model/ledger_writer.hpp"
#include "model/storage.hpp"
#include "support/child.hpp"
#include "support/refused_calls.hpp"
#include "support/temp_home.hpp"
#include "saves.hpp"

namespace {

namespace fs = std::filesystem;
using namespace model;
using testsupport::read_text;
using testsupport::write_text;

using savetest::account_in;
using savetest::save;
using savetest::rescue_files_in;

// Something that isn't a file put at `path`, and taken away again.
bool make_socket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof addr.sun_path) return false;
    std::strcpy(addr.sun_path, path.c_str());
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return bound;
}

struct Refusal {
    const char* what;
    // Puts it in place; false where it can't be made here.
    std::function<bool(const std::string& path, LedgerWriter& writer)> make;
    std::function<void(const std::string& path, LedgerWriter& writer)> take_away;
    const char* reason;
};

void remove_path(const std::string& path, LedgerWriter&) { fs::remove_all(path); }
void renamed_over(const std::string& path) {
    write_text(path + ".theirs", "theirs");
    fs::rename(path + ".theirs", path);
}

const std::vector<Refusal>& refusals() {
    static const std::vector<Refusal> all = {
        {"a folder", [](const std::string& p, LedgerWriter&) { return fs::remove(p) && fs::create_directory(p); },
         remove_path, "ledger.json is a folder"},
        {"a FIFO", [](const std::string& p, LedgerWriter&) { return fs::remove(p) && mkfifo(p.c_str(), 0600) == 0; },
         remove_path, "ledger.json isn't a file"},
        {"a socket", [](const std::string& p, LedgerWriter&) { return fs::remove(p) && make_socket(p); }, remove_path,
         "ledger.json isn't a file"},
        {"a device",
         [](const std::string& p, LedgerWriter&) {
             return fs::remove(p) && mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
         },
         remove_path, "ledger.json isn't a file"},
        {"a file that couldn't be read nor moved aside",
         [](const std::string&, LedgerWriter& w) {
             w.refuse_data_file("the data file couldn't be read and couldn't be moved aside", "it couldn't be read");
             return true;
         },
         [](const std::string&, LedgerWriter& w) { w.refuse_data_file(std::nullopt); }, "it couldn't be read"},
    };
    return all;
}

// Every refusal in a fresh folder: said, the ledger in one rescue file
// (0600, in the data folder, loading as the ledger) for each save, the
// thing at the data path left as it is; once it is gone, the data file is
// written again and the rescue file goes. What differed, or empty.
std::string run_refusals(const std::string& root, bool no_links) {
    std::string wrong;
    for (const Refusal& r : refusals()) {
        auto fail = [&](const std::string& why) { wrong += std::string(r.what) + ": " + why + "\n"; };
        const std::string dir = root + "/data";
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string path = dir + "/ledger.json";
        LedgerWriter writer(path);
        if (save(writer, "First").error) fail("the first save failed");
        if (!r.make(path, writer)) continue;  // can't be made here
        struct stat before;
        lstat(path.c_str(), &before);

        const LedgerWriter::Outcome second = save(writer, "Second");
        if (!second.error) fail("the refused save says it saved");
        if (second.reason != r.reason) fail("said \"" + second.reason + "\"");
        if (!second.rescued) {
            fail("no rescue file: " + second.error.value_or(""));
            continue;
        }
        const std::string rescued = *second.rescued;
        if (rescue_files_in(dir) != std::vector<std::string>{rescued}) fail("not the one rescue file: " + rescued);
        if (account_in(rescued) != "Second") fail("the rescue file holds " + account_in(rescued));
        if (testsupport::mode_of(rescued) != 0600) fail("the rescue file isn't 0600");
        struct stat after;
        if (lstat(path.c_str(), &after) != 0 || after.st_ino != before.st_ino ||
            (after.st_mode & S_IFMT) != (before.st_mode & S_IFMT))
            fail("the data path was touched");

        const LedgerWriter::Outcome third = save(writer, "Third");
        if (third.rescued != rescued) fail("the third save went to " + third.rescued.value_or("nowhere"));
        if (rescue_files_in(dir).size() != 1) fail("another rescue file");
        if (account_in(rescued) != "Third") fail("the rescue file kept " + account_in(rescued));

        r.take_away(path, writer);
        const LedgerWriter::Outcome fourth = save(writer, "Fourth");
        if (fourth.error || fourth.rescued) fail("the data file isn't written again: " + fourth.error.value_or(""));
        if (account_in(path) != "Fourth") fail("the data file holds " + account_in(path));
        if (!rescue_files_in(dir).empty()) fail("the rescue file stays once the data file has it all");
    }
    if (no_links) {
        // Another program's version isn't in the way even there: it is
        // kept, ours written, and nothing goes to a rescue file.
        const std::string dir = root + "/theirs";
        fs::create_directories(dir);
        const std::string path = dir + "/ledger.json";
        LedgerWriter writer(path);
        if (save(writer, "First").error) wrong += "theirs: the first save failed\n";
        renamed_over(path);
        const LedgerWriter::Outcome second = save(writer, "Second");
        if (second.error || second.rescued) wrong += "theirs: refused: " + second.error.value_or("") + "\n";
        if (!second.kept || read_text(*second.kept) != "theirs") wrong += "theirs: their version not kept\n";
        if (account_in(path) != "Second") wrong += "theirs: the data file holds " + account_in(path) + "\n";
        if (!rescue_files_in(dir).empty()) wrong += "theirs: a rescue file\n";
    }
    return wrong;
}

TEST(RescueFile, EveryRefusedSaveKeepsTheLedgerInOneRescueFile) {
    testsupport::TempDir dir;
    EXPECT_EQ(run_refusals(dir.path(), false), "");
}

// The same where renames can't swap names (refused as such a file system
// refuses them), and where in addition files take no second name, where
// another program's version is still kept rather than refused.
TEST(RescueFile, TheSameWhereNamesCantBeSwapped) {
    for (const bool no_links : {false, true}) {
        SCOPED_TRACE(no_links ? "nor linked" : "names not swapped");
        testsupport::TempDir dir;
        const std::string report = dir / "report";
        const int status = testsupport::in_child([&] {
            using testsupport::filter_calls;
            if (!filter_calls({SYS_renameat2}, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA))) return 77;
            if (no_links && !filter_calls({SYS_link, SYS_linkat}, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)))
                return 77;
            write_text(report, run_refusals(dir / "run", no_links));
            return 0;
        });
        if (status == 77) GTEST_SKIP() << "system calls can't be refused here";
        ASSERT_EQ(status, 0);
        EXPECT_EQ(read_text(report), "");
    }
}

// Where the rescue file can't be written either (the disk full), the save
// fails as before, with the data file's failure, and names no file.
TEST(RescueFile, ARescueFileThatCantBeWrittenFailsTheSave) {
    testsupport::TempDir dir;
    const std::string path = dir / "ledger.json";
    LedgerWriter writer(path);
    ASSERT_FALSE(save(writer, "First").error);
    fs::remove(path);
    fs::create_directory(path);
    LedgerWriter::Outcome outcome;
    {
        testsupport::FileSizeLimit full(16);
        outcome = save(writer, "Second");
    }
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(*outcome.error, path + " names a folder, not a file");
    EXPECT_FALSE(outcome.rescued);
    EXPECT_TRUE(rescue_files_in(dir.path()).empty());
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"ledger.json"}) << "no temporary file left";
    // With room again, the next save's rescue file is made.
    outcome = save(writer, "Third");
    ASSERT_TRUE(outcome.rescued);
    EXPECT_EQ(account_in(*outcome.rescued), "Third");
}

// Another program's file at the rescue file's name is kept, not replaced.
TEST(RescueFile, AnotherProgramsChangeToTheRescueFileIsKept) {
    testsupport::TempDir dir;
    const std::string path = dir / "ledger.json";
    fs::create_directory(path);
    LedgerWriter writer(path);
    const LedgerWriter::Outcome first = save(writer, "First");
    ASSERT_TRUE(first.rescued);
    renamed_over(*first.rescued);
    const LedgerWriter::Outcome second = save(writer, "Second");
    EXPECT_EQ(second.rescued, first.rescued);
    EXPECT_EQ(account_in(*first.rescued), "Second");
    ASSERT_TRUE(second.kept);
    EXPECT_EQ(read_text(*second.kept), "theirs");
    EXPECT_EQ(fs::path(*second.kept).parent_path(), fs::path(dir.path()));
}

// Purge names rescue files with the files set aside, and a start names the
// newest.
TEST(RescueFile, RescueFilesAreSetAsideFilesAndTheNewestIsFound) {
    testsupport::TempDir dir;
    EXPECT_EQ(newest_rescue_file(dir.path()), std::nullopt);
    const std::string older = "ledger (couldn't be saved) 2026-03-14 101500.json";
    const std::string newer = "ledger (couldn't be saved) 2026-03-14 101500 (2).json";
    for (const char* name : {"ledger (couldn't be read) 2026-03-14 101500.json", "ledger.json",
                             "ledger (couldn't be saved) .txt", "ledger (couldn't be saved) 2026-03-14 101500.json",
                             "ledger (couldn't be saved) 2026-03-14 101500 (2).json"})
        write_text(dir / name, "x");
    const timespec old_times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / older).c_str(), old_times, 0), 0);
    EXPECT_EQ(set_aside_files(dir.path()),
              (std::vector<std::string>{"ledger (couldn't be read) 2026-03-14 101500.json", newer, older}));
    EXPECT_EQ(newest_rescue_file(dir.path()), dir / newer);
    // Only a file is one.
    fs::remove(dir / newer);
    fs::create_directory(dir / newer);
    EXPECT_EQ(newest_rescue_file(dir.path()), dir / older);
}

}  // namespace
