// The data folder's lock while another program moves the folder, replaces
// its lock file or puts something else there: the window tells, takes the
// lock again where it can, and never shares one data file with another
// window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/ledger_writer.hpp"
#include "model/storage.hpp"
#include "support/child.hpp"
#include "support/temp_home.hpp"
#include "saves.hpp"

namespace {

namespace fs = std::filesystem;
using namespace model;
using State = FolderLock::State;
using testsupport::read_text;
using testsupport::write_text;

using savetest::account_in;
using savetest::rescue_files_in;
using savetest::save;

struct Folder {
    testsupport::TempDir root;
    std::string dir = root / "data";
    std::string moved = root / "moved";
    std::string file = dir + "/ledger.json";
    std::string lock_file = dir + "/" + FolderLock::FILE_NAME;
};

void replace_lock(const Folder& f) {
    write_text(f.lock_file + "~", "");
    fs::rename(f.lock_file + "~", f.lock_file);
}
void move_and_make_again(const Folder& f) {
    fs::rename(f.dir, f.moved);
    fs::create_directory(f.dir);
}

// Another program's ways with the folder and its lock; whether the lock is
// still named afterwards.
struct Move {
    const char* what;
    std::function<void(const Folder&)> act;
    bool still_named;
};

TEST(FolderLock, TellsTheFolderOrItsLockMovedOrReplaced) {
    const Move moves[] = {
        {"nothing", [](const Folder&) {}, true},
        {"a file written beside", [](const Folder& f) { write_text(f.dir + "/other", "x"); }, true},
        {"the folder moved", [](const Folder& f) { fs::rename(f.dir, f.moved); }, false},
        {"the folder moved and made again", move_and_make_again, false},
        {"the folder moved, a link to it in its place",
         [](const Folder& f) {
             fs::rename(f.dir, f.moved);
             fs::create_directory_symlink(f.moved, f.dir);
         },
         false},
        {"the lock removed", [](const Folder& f) { fs::remove(f.lock_file); }, false},
        {"the lock replaced", replace_lock, false},
        {"the lock written into", [](const Folder& f) { write_text(f.lock_file, "x"); }, true},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        Folder f;
        FolderLock lock = FolderLock::take(f.dir);
        ASSERT_EQ(lock.state(), State::Held);
        m.act(f);
        EXPECT_EQ(lock.still_named(), m.still_named);
        if (fs::exists(f.moved)) {
            EXPECT_EQ(fs::path(lock.held_folder()), fs::path(f.moved));
        }
    }
}

// A folder that was a link when the lock was taken is the user's: followed
// then and after; one that became a link isn't taken again through it.
TEST(FolderLock, ALinkFromTheStartIsFollowedOneThatAppearedIsNot) {
    Folder f;
    fs::create_directory(f.moved);
    fs::create_directory_symlink(f.moved, f.dir);
    FolderLock lock = FolderLock::take(f.dir);
    ASSERT_EQ(lock.state(), State::Held);
    EXPECT_TRUE(lock.still_named());
    EXPECT_TRUE(fs::exists(f.moved + "/" + FolderLock::FILE_NAME));
    fs::remove(f.moved + "/" + FolderLock::FILE_NAME);
    EXPECT_FALSE(lock.still_named());
    EXPECT_EQ(lock.take_again().state(), State::Held) << "through the user's link";

    Folder g;
    FolderLock plain = FolderLock::take(g.dir);
    fs::rename(g.dir, g.moved);
    const std::string elsewhere = g.root / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, g.dir);
    EXPECT_FALSE(plain.still_named());
    EXPECT_EQ(plain.take_again().state(), State::Unavailable);
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing made through the link";
}

// A lock file that isn't a file (a FIFO would hold the open for good) is no
// lock: refused at once.
TEST(FolderLock, ALockThatIsntAFileIsRefusedWithoutWaiting) {
    const struct {
        const char* what;
        std::function<int(const std::string&)> make;
    } kinds[] = {
        {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600); }},
        {"a device", [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)); }},
        {"a folder", [](const std::string& p) { return mkdir(p.c_str(), 0700); }},
        {"a link to a file", [](const std::string& p) { return symlink("ledger.json", p.c_str()); }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        Folder f;
        fs::create_directory(f.dir);
        write_text(f.file, "{}");
        if (k.make(f.lock_file) != 0) continue;  // not allowed here
        // In a child: a take that hangs is ended by the alarm.
        const int status = testsupport::in_child([&] {
            alarm(10);
            FolderLock lock = FolderLock::take(f.dir);
            return lock.state() == State::Unavailable ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(read_text(f.file), "{}");
    }
}

// A writer watching its folder's lock, as a window's, after its first save.
struct Saving {
    FolderLock lock;
    LedgerWriter writer;
    explicit Saving(const Folder& f) : lock(FolderLock::take(f.dir)), writer(f.file) {
        writer.watch_lock(&lock);
        EXPECT_FALSE(save(writer, "First").error);
    }
};

// Moved (and made again) with no window in it: the lock is taken there, the
// old one let go only then, and the data file written in the new folder.
TEST(FolderLockAtSave, AFolderMovedIsLockedAgainBeforeItIsWritten) {
    for (const bool made_again : {false, true}) {
        SCOPED_TRACE(made_again ? "made again" : "only moved");
        Folder f;
        Saving w(f);
        FolderLock& lock = w.lock;
        LedgerWriter& writer = w.writer;
        fs::rename(f.dir, f.moved);
        if (made_again) fs::create_directory(f.dir);
        EXPECT_EQ(FolderLock::take(f.moved).state(), State::Busy) << "the old lock is still held";
        const LedgerWriter::Outcome second = save(writer, "Second");
        EXPECT_FALSE(second.error) << second.error.value_or("");
        EXPECT_EQ(account_in(f.file), "Second");
        EXPECT_EQ(account_in(f.moved + "/ledger.json"), "First");
        EXPECT_TRUE(lock.still_named());
        EXPECT_EQ(FolderLock::take(f.dir).state(), State::Busy) << "the new folder is locked";
        EXPECT_EQ(FolderLock::take(f.moved).state(), State::Held) << "the old lock is let go";
    }
}

// Another window holds the new lock (in a folder made again, or on a lock
// file put in the old one's place): ours isn't written over its data file
// but kept beside it in one rescue file, and the old lock stays held.
TEST(FolderLockAtSave, WhereAnotherWindowHoldsTheNewLockTheLedgerIsKeptAside) {
    const struct {
        const char* what;
        std::function<void(const Folder&)> act;
    } cases[] = {{"the folder moved and made again", move_and_make_again}, {"the lock replaced", replace_lock}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        Saving w(f);
        LedgerWriter& writer = w.writer;
        c.act(f);
        FolderLock other = FolderLock::take(f.dir);  // the second window
        ASSERT_EQ(other.state(), State::Held);
        write_text(f.file, "the other window's");

        const LedgerWriter::Outcome second = save(writer, "Second");
        EXPECT_EQ(second.reason, "another window has the folder");
        ASSERT_TRUE(second.rescued);
        EXPECT_EQ(fs::path(*second.rescued).parent_path(), fs::path(f.dir));
        EXPECT_EQ(account_in(*second.rescued), "Second");
        EXPECT_EQ(read_text(f.file), "the other window's");
        const LedgerWriter::Outcome third = save(writer, "Third");
        EXPECT_EQ(third.rescued, second.rescued);
        EXPECT_EQ(rescue_files_in(f.dir).size(), 1u);
        EXPECT_EQ(account_in(*second.rescued), "Third");
        EXPECT_EQ(read_text(f.file), "the other window's");
        if (fs::exists(f.moved)) {
            EXPECT_EQ(FolderLock::take(f.moved).state(), State::Busy);
        }

        // Once the other window has gone, the folder is ours again; what it
        // wrote last is kept, not overwritten.
        other = FolderLock();
        const LedgerWriter::Outcome fourth = save(writer, "Fourth");
        EXPECT_FALSE(fourth.error) << fourth.error.value_or("");
        EXPECT_EQ(account_in(f.file), "Fourth");
        ASSERT_TRUE(fourth.kept);
        EXPECT_EQ(read_text(*fourth.kept), "the other window's");
    }
}

// A link put in the folder's place isn't followed: nothing is written where
// it points, and the ledger goes to the folder still held, wherever it is.
TEST(FolderLockAtSave, AFolderReplacedByALinkIsntFollowed) {
    Folder f;
    Saving w(f);
    LedgerWriter& writer = w.writer;
    fs::rename(f.dir, f.moved);
    const std::string elsewhere = f.root / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, f.dir);
    const LedgerWriter::Outcome second = save(writer, "Second");
    EXPECT_EQ(second.reason, "the data folder was moved");
    ASSERT_TRUE(second.rescued);
    EXPECT_EQ(fs::path(*second.rescued).parent_path(), fs::path(f.moved));
    EXPECT_EQ(account_in(*second.rescued), "Second");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(account_in(f.moved + "/ledger.json"), "First");
}

}  // namespace
