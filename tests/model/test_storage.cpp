// Where the data file is, saving through a private temporary file, and
// loading with the demonstration ledger in place of a missing or unusable
// file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/storage.hpp"
#include "support/gen_ledger.hpp"
#include "support/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using namespace model;
using testsupport::file_exists;
using testsupport::mode_of;
using testsupport::read_text;
using testsupport::write_text;

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) names.insert(entry.path().filename().string());
    return names;
}

Ledger some_ledger() {
    Ledger l;
    l.accounts.push_back({1, "Checking", AccountKind::Checking, 100.0, {2026, 1, 1}, false});
    Transaction t;
    t.id = 1;
    t.account = 1;
    t.date = {2026, 1, 2};
    t.payee = "Shop";
    t.amount = -5.0;
    l.transactions.push_back(t);
    l.next_id = 1;
    return l;
}

// What loading gives in place of an unusable or missing file: the
// demonstration ledger, its categories tidied as after every load.
Ledger demonstration() {
    Ledger l = Ledger::sample();
    l.normalize_categories();
    return l;
}

// Compared as texts, so that a difference shows readably.
#define EXPECT_LEDGER_EQ(a, b) EXPECT_EQ(write_ledger(a), write_ledger(b))

class Storage : public ::testing::Test {
protected:
    Storage() : old_umask_(umask(022)), old_cwd_(fs::current_path()) {}
    ~Storage() override {
        umask(old_umask_);
        fs::current_path(old_cwd_);
    }

    testsupport::TempHome home;

private:
    mode_t old_umask_;
    fs::path old_cwd_;
};

// ------------------------------------------------------------------ data_path

TEST_F(Storage, DataPathFromHomeThenUserProfileThenCurrentFolder) {
    {
        testsupport::EnvVar h("HOME", "/x/y");
        testsupport::EnvVar u("USERPROFILE", "/u");
        EXPECT_EQ(fs::path(data_path()).lexically_normal(), fs::path("/x/y/.quorly/ledger.json"));
    }
    {
        testsupport::EnvVar h("HOME", "/x/y/");
        EXPECT_EQ(fs::path(data_path()).lexically_normal(), fs::path("/x/y/.quorly/ledger.json"));
    }
    {
        testsupport::EnvVar h("HOME", std::nullopt);
        testsupport::EnvVar u("USERPROFILE", "/u");
        EXPECT_EQ(fs::path(data_path()).lexically_normal(), fs::path("/u/.quorly/ledger.json"));
    }
    {
        testsupport::EnvVar h("HOME", std::nullopt);
        testsupport::EnvVar u("USERPROFILE", std::nullopt);
        EXPECT_EQ(fs::path(data_path()).lexically_normal(), fs::path(".quorly/ledger.json"));
    }
    {
        // A variable that is set counts even when empty: the current folder,
        // and USERPROFILE is not looked at.
        testsupport::EnvVar h("HOME", "");
        testsupport::EnvVar u("USERPROFILE", "/u");
        EXPECT_EQ(fs::path(data_path()).lexically_normal(), fs::path(".quorly/ledger.json"));
    }
    EXPECT_EQ(fs::path(data_path()), fs::path(home.data_file()));
    EXPECT_FALSE(file_exists(home.data_dir())) << "data_path creates nothing";
}

// ------------------------------------------------------------------ save_to

TEST_F(Storage, SaveCreatesMissingFoldersAndWritesTheText) {
    Ledger l = some_ledger();
    std::string target = home.root() + "/a/b/c/ledger.json";
    ASSERT_EQ(l.save_to(target), std::nullopt);
    EXPECT_EQ(read_text(target), write_ledger(l));
    EXPECT_EQ(names_in(home.root() + "/a/b/c"), (std::set<std::string>{"ledger.json"}));

    // The data folder is private, and so is the file, whatever the umask.
    ASSERT_EQ(l.save(), std::nullopt);
    EXPECT_EQ(read_text(home.data_file()), write_ledger(l));
    EXPECT_EQ(mode_of(home.data_dir()), 0700u);
    EXPECT_EQ(mode_of(home.data_file()), 0600u);
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(mode_of(home.root() + "/a/b/c"), 0700u);
}

TEST_F(Storage, ReplacingAFileMakesItPrivate) {
    std::string target = home.root() + "/backup.json";
    write_text(target, "old");
    chmod(target.c_str(), 0644);
    umask(0);
    ASSERT_EQ(some_ledger().save_to(target), std::nullopt);
    EXPECT_EQ(read_text(target), write_ledger(some_ledger()));
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(names_in(home.root()), (std::set<std::string>{"backup.json", "config", "home"}));
}

// Each write's temporary file is named after the target (its extension
// replaced by "json.tmp", or that added to a name without one) plus six
// characters of its own. Those a killed run left behind (marked as being
// written, or still empty) go at the next write of the same target; one
// that a running writer holds (locked) stays, and so does everything else.
// A leftover under such a name that the program didn't write (no mark: an
// older run's, another program's version swapped out) is never removed: it
// is kept under a name of its own, and the clean-up says so.
TEST_F(Storage, StaleTemporaryFilesOfTheTargetAreRemoved) {
    const struct {
        const char* target;
        const char* prefix;
    } cases[] = {
        {"backup.txt", "backup.json.tmp"},
        {"backup", "backup.json.tmp"},
        {"ledger.json", "ledger.json.tmp"},
        {"archive.tar.gz", "archive.tar.json.tmp"},
    };
    Ledger l = some_ledger();
    const std::regex kept_name(R"(ledger \(changed outside Quorly\) \d{4}-\d\d-\d\d \d{6}( \(\d+\))?\.json)");
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        std::string p = c.prefix;
        const std::string stale[] = {p + ".Ab12Cd", p + ".zzzzzz"};
        const std::string empty = p + ".Em12ty";
        const std::string unmarked[] = {p, p + ".Un12mk"};
        const std::string kept[] = {p + ".toolong1", p + "-Ab12Cd", "other.json.tmp.Ab12Cd", p + ".live01"};
        auto leave_leftovers = [&] {
            for (const std::string& name : stale) {
                write_text(dir / name, "a whole old ledger");
                ASSERT_EQ(chmod((dir / name).c_str(), 01600), 0);
            }
            write_text(dir / empty, "");
            for (const std::string& name : unmarked) write_text(dir / name, "not written by this program");
        };
        // The leftovers that weren't this program's, under kept names.
        auto kept_aside = [&](std::set<std::string>& names) {
            size_t n = 0;
            for (auto it = names.begin(); it != names.end();) {
                if (std::regex_match(*it, kept_name) && read_text(dir / *it) == "not written by this program") {
                    ++n;
                    fs::remove(dir / *it);
                    it = names.erase(it);
                } else {
                    ++it;
                }
            }
            return n;
        };
        leave_leftovers();
        for (const std::string& name : kept) write_text(dir / name, "keep");
        int live = open((dir / (p + ".live01")).c_str(), O_RDONLY);
        ASSERT_GE(live, 0);
        ASSERT_EQ(flock(live, LOCK_EX), 0);

        ASSERT_EQ(l.save_to(dir / c.target), std::nullopt) << c.target;
        std::set<std::string> expected(std::begin(kept), std::end(kept));
        expected.insert(c.target);
        std::set<std::string> names = names_in(dir.path());
        EXPECT_EQ(kept_aside(names), std::size(unmarked)) << c.target;
        EXPECT_EQ(names, expected) << c.target;
        EXPECT_EQ(read_text(dir / c.target), write_ledger(l));

        // The same happens without a write, which names what it kept;
        // once its writer is gone, the held one is stale too.
        leave_leftovers();
        EXPECT_EQ(remove_stale_temporaries(dir / c.target).size(), std::size(unmarked)) << c.target;
        names = names_in(dir.path());
        EXPECT_EQ(kept_aside(names), std::size(unmarked)) << c.target;
        EXPECT_EQ(names, expected) << c.target;
        close(live);
        ASSERT_EQ(chmod((dir / (p + ".live01")).c_str(), 01600), 0);
        remove_stale_temporaries(dir / c.target);
        expected.erase(p + ".live01");
        EXPECT_EQ(names_in(dir.path()), expected) << c.target;
    }
}

// A target that names a folder is refused before anything is written; so is
// a link that leads nowhere, and one that leads to something other than a
// file (which the rename would replace).
TEST_F(Storage, TargetsThatCantBeAFile) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "folder/inside");
    fs::create_symlink(dir / "folder", dir / "link-to-folder");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    fs::create_symlink(dir / "loop", dir / "loop");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "fifo", dir / "link-to-fifo");
    fs::create_symlink("link-to-fifo", dir / "link-to-link-to-fifo");
    const struct {
        std::string target;
        std::string error_part;
    } cases[] = {
        {dir / "folder", "names a folder, not a file"},
        {dir / "new/", "names a folder, not a file"},
        {dir / "folder/.", "names a folder, not a file"},
        {dir / "link-to-folder", "names a folder, not a file"},
        {"", "names a folder, not a file"},
        {dir / "dangling", std::strerror(ENOENT)},
        {dir / "loop", std::strerror(ELOOP)},
        {dir / "fifo", (dir / "fifo") + " isn't a regular file"},
        {dir / "link-to-fifo", (dir / "link-to-fifo") + " isn't a regular file"},
        {dir / "link-to-link-to-fifo", (dir / "link-to-link-to-fifo") + " isn't a regular file"},
    };
    std::set<std::string> before = names_in(dir.path());
    for (const auto& c : cases) {
        std::optional<std::string> error = some_ledger().save_to(c.target);
        ASSERT_TRUE(error.has_value()) << c.target;
        EXPECT_NE(error->find(c.error_part), std::string::npos) << *error;
        EXPECT_EQ(names_in(dir.path()), before) << c.target;
        EXPECT_EQ(names_in(dir / "folder"), (std::set<std::string>{"inside"})) << c.target;
        EXPECT_TRUE(fs::is_fifo(dir / "fifo")) << c.target;
        EXPECT_TRUE(fs::is_symlink(dir / "link-to-fifo")) << c.target;
    }
}

// A text larger than the reader takes is never written: the next start
// would refuse the file as too large and set it aside.
TEST_F(Storage, TextTheReaderWouldRefuseIsNotWritten) {
    std::string target = home.root() + "/out/ledger.json";
    ASSERT_EQ(write_file_atomically(target, "old"), std::nullopt);
    const struct {
        std::string text;
        bool written;
    } cases[] = {{std::string(10, 'a'), true}, {std::string(11, 'b'), false}, {std::string(5000, 'c'), false}};
    for (const auto& c : cases) {
        std::optional<std::string> error = write_file_atomically(target, c.text, 10);
        if (c.written) {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(read_text(target), c.text);
            ASSERT_EQ(write_file_atomically(target, "old"), std::nullopt);
        } else {
            EXPECT_EQ(error, target + " would be too large to read back") << c.text.size();
            EXPECT_EQ(read_text(target), "old");
        }
        EXPECT_EQ(names_in(home.root() + "/out"), (std::set<std::string>{"ledger.json"}));
    }
    // Nothing made for a refused write: not even its folder.
    EXPECT_TRUE(write_file_atomically(home.root() + "/new/ledger.json", "too long", 3).has_value());
    EXPECT_FALSE(file_exists(home.root() + "/new"));
}

// A write that fails part way leaves the target as it was and no temporary
// file. (A file size limit makes the write fail even for root.)
TEST_F(Storage, FailedWriteRemovesItsTemporaryFile) {
    std::string target = home.root() + "/out/ledger.json";
    Ledger old = some_ledger();
    ASSERT_EQ(old.save_to(target), std::nullopt);
    Ledger big = some_ledger();
    for (int i = 0; i < 200; ++i) big.transactions.push_back(big.transactions[0]);
    {
        testsupport::FileSizeLimit limit(4096);
        std::optional<std::string> error = big.save_to(target);
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find(std::strerror(EFBIG)), std::string::npos) << *error;
    }
    EXPECT_EQ(names_in(home.root() + "/out"), (std::set<std::string>{"ledger.json"}));
    EXPECT_EQ(read_text(target), write_ledger(old));
}

// Two writers of one target (two windows on one folder, two backups to one
// file) never take each other's temporary file: every write succeeds, and
// the target always holds one whole ledger.
TEST_F(Storage, WritersRacingOnOneTarget) {
    std::string target = home.root() + "/race/backup.json";
    std::vector<std::string> texts;
    std::vector<Ledger> ledgers;
    for (int w = 0; w < 4; ++w) {
        Ledger l = some_ledger();
        for (int i = 0; i < 300 * (w + 1); ++i) l.transactions.push_back(l.transactions[0]);
        l.accounts[0].name = "Writer " + std::to_string(w);
        texts.push_back(write_ledger(l));
        ledgers.push_back(std::move(l));
    }
    std::vector<std::string> failures[4];
    std::atomic<bool> torn{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            for (int k = 0; k < 25; ++k) {
                if (auto err = ledgers[w].save_to(target)) failures[w].push_back(*err);
                std::string now = read_text(target);
                if (std::find(texts.begin(), texts.end(), now) == texts.end()) torn = true;
            }
        });
    }
    for (std::thread& t : writers) t.join();
    for (int w = 0; w < 4; ++w) EXPECT_EQ(failures[w], std::vector<std::string>{}) << "writer " << w;
    EXPECT_FALSE(torn) << "the target held something other than one whole ledger";
    EXPECT_EQ(names_in(home.root() + "/race"), (std::set<std::string>{"backup.json"}));
}

// A data file kept elsewhere through a symbolic link (a synced folder) is
// read and written through the link: the link stays a link.
TEST_F(Storage, LinkedDataFileIsWrittenThrough) {
    for (bool relative : {false, true}) {
        fs::remove_all(home.data_dir());
        fs::remove_all(home.root() + "/synced");
        fs::create_directories(home.data_dir());
        fs::create_directories(home.root() + "/synced");
        std::string real = home.root() + "/synced/ledger.json";
        ASSERT_EQ(some_ledger().save_to(real), std::nullopt);
        fs::create_symlink(relative ? "../../synced/ledger.json" : real, home.data_file());

        Loaded loaded = load_data_file(true);
        EXPECT_EQ(loaded.state, LoadState::Read);
        Ledger changed = loaded.ledger;
        changed.accounts[0].name = "Changed";
        ASSERT_EQ(changed.save(), std::nullopt);
        EXPECT_TRUE(fs::is_symlink(home.data_file()));
        EXPECT_EQ(read_text(real), write_ledger(changed));
        EXPECT_EQ(names_in(home.data_dir()), (std::set<std::string>{"ledger.json"}));
        EXPECT_EQ(names_in(home.root() + "/synced"), (std::set<std::string>{"ledger.json"}));
    }
}

// What stands under a temporary name that this program didn't write is
// never written through nor removed: it is kept under a name of its own
// (a link as the link it is).
TEST_F(Storage, ExistingTemporaryFileIsReplacedNotWrittenThrough) {
    Ledger l = some_ledger();
    std::string dir = home.root() + "/out";
    const std::string old_text(100000, 'x');
    write_text(dir + "/ledger.json.tmp", old_text);
    chmod((dir + "/ledger.json.tmp").c_str(), 0444);
    ASSERT_EQ(l.save_to(dir + "/ledger.json"), std::nullopt);
    EXPECT_EQ(read_text(dir + "/ledger.json"), write_ledger(l));
    std::set<std::string> names = names_in(dir);
    ASSERT_EQ(names.size(), 2u);
    const std::string kept = dir + "/" + *names.begin();
    EXPECT_TRUE(names.begin()->starts_with("ledger (changed outside Quorly) "));
    EXPECT_EQ(read_text(kept), old_text);
    fs::remove(kept);

    // A link planted under the temporary name doesn't lead the text
    // elsewhere.
    std::string victim = home.root() + "/victim";
    write_text(victim, "untouched");
    fs::create_symlink(victim, dir + "/ledger.json.tmp");
    ASSERT_EQ(l.save_to(dir + "/ledger.json"), std::nullopt);
    EXPECT_EQ(read_text(victim), "untouched");
    EXPECT_EQ(read_text(dir + "/ledger.json"), write_ledger(l));
    EXPECT_FALSE(fs::is_symlink(dir + "/ledger.json"));
    names = names_in(dir);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(fs::is_symlink(dir + "/" + *names.begin()));
    EXPECT_EQ(names_in(home.root()), (std::set<std::string>{"config", "home", "out", "victim"}));
}

TEST_F(Storage, TargetWithoutFolder) {
    fs::current_path(home.root());
    ASSERT_EQ(some_ledger().save_to("plain-name"), std::nullopt);
    EXPECT_EQ(read_text(home.root() + "/plain-name"), write_ledger(some_ledger()));
    EXPECT_FALSE(file_exists(home.root() + "/plain-name.json.tmp"));
}

TEST_F(Storage, FolderThatCantBeCreated) {
    std::string blocker = home.root() + "/blocker";
    write_text(blocker, "a file, not a folder");
    for (const std::string& target : {blocker + "/ledger.json", blocker + "/sub/deeper/ledger.json"}) {
        std::optional<std::string> error = some_ledger().save_to(target);
        ASSERT_TRUE(error.has_value()) << target;
        // The system's own message for the error.
        bool system_text = error->find(std::strerror(ENOTDIR)) != std::string::npos ||
                           error->find(std::strerror(EEXIST)) != std::string::npos;
        EXPECT_TRUE(system_text) << *error;
        EXPECT_EQ(read_text(blocker), "a file, not a folder");
    }
    EXPECT_EQ(names_in(home.root()), (std::set<std::string>{"blocker", "config", "home"}));
}

// ------------------------------------------------------------------ load_data_file

// A file whose categories lack more parents than the file can hold.
std::string lacking_parents() {
    Ledger l = some_ledger();
    l.categories = testsupport::categories_lacking_parents(MISSING_PARENTS_FLOOR + 1);
    return write_ledger(l);
}

// The name the set-aside file gets when moved between `before` and `after`.
std::set<std::string> set_aside_names(const LocalTime& before, const LocalTime& after) {
    std::string tmpl = SET_ASIDE_NAME;
    std::set<std::string> names;
    for (const LocalTime& t : {before, after}) {
        std::string name = tmpl;
        name.replace(name.find("{}"), 2, file_stamp(t));
        names.insert(name);
    }
    return names;
}

TEST_F(Storage, MissingFileGivesTheDemonstrationLedgerAndWritesNothing) {
    Loaded loaded = load_data_file(true);
    EXPECT_EQ(loaded.state, LoadState::Missing);
    EXPECT_LEDGER_EQ(loaded.ledger, demonstration());
    EXPECT_FALSE(loaded.save_blocked);
    EXPECT_FALSE(file_exists(home.data_dir()));
    EXPECT_LEDGER_EQ(Ledger::load_with(true), demonstration());
    EXPECT_LEDGER_EQ(Ledger::load(), demonstration());
    EXPECT_FALSE(file_exists(home.data_dir()));
}

TEST_F(Storage, UnusableFileIsMovedAside) {
    const std::string bad_texts[] = {
        "{",
        "",
        "{\"accounts\": [{\"id\": 1, \"name\": \"\xff\"}]}",  // invalid UTF-8 inside a text
        "\xff\xfe{}",                                       // and outside one
        "{\"accounts\": []}",                               // well-formed, but members missing
        "\xef\xbb\xbf" + write_ledger(some_ledger()),       // a byte-order mark
        lacking_parents(),                                  // would grow many times over
    };
    for (const std::string& bad : bad_texts) {
        fs::remove_all(home.data_dir());
        write_text(home.data_file(), bad);
        LocalTime before = local_now();
        Loaded loaded = load_data_file(true);
        LocalTime after = local_now();
        EXPECT_EQ(loaded.state, LoadState::SetAside);
        EXPECT_LEDGER_EQ(loaded.ledger, demonstration());
        EXPECT_FALSE(loaded.save_blocked);
        EXPECT_FALSE(loaded.problem.empty());

        std::set<std::string> names = names_in(home.data_dir());
        ASSERT_EQ(names.size(), 1u);
        std::set<std::string> expected = set_aside_names(before, after);
        EXPECT_TRUE(expected.contains(*names.begin())) << *names.begin();
        EXPECT_EQ(read_text(home.data_dir() + "/" + *names.begin()), bad);
    }
}

// A large data file is read as its text is given back: the ledger is the
// one the text holds, and a fault found anywhere, in the transactions' last
// piece or after the list, is worded exactly as a whole read of the same
// text words it (the file is read again for it), the file left in place.
TEST_F(Storage, LargeDataFileReadWhileItsTextIsGivenBack) {
    testsupport::GenOptions opt;
    opt.transactions = 40000;  // about 12 MB of text
    opt.years = 3;
    const Ledger ledger = testsupport::generate_ledger(opt);
    const std::string text = write_ledger(ledger);
    ASSERT_GT(text.size(), size_t{8} << 20);

    std::string spoilt = text;
    bool spoiled = false;
    ReadResult read = load_ledger_text_giving_back(spoilt, spoiled);
    ASSERT_TRUE(read.ledger) << read.error;
    EXPECT_TRUE(spoiled);
    EXPECT_LEDGER_EQ(*read.ledger, *load_ledger_text(text).ledger);
    // Most of what was read went back to the system.
    EXPECT_GT(std::count(spoilt.begin(), spoilt.end(), '\0'), static_cast<std::ptrdiff_t>(text.size() / 2));

    write_text(home.data_file(), text);
    Loaded loaded = load_data_file(true);
    ASSERT_EQ(loaded.state, LoadState::Read) << loaded.problem;
    EXPECT_LEDGER_EQ(loaded.ledger, *load_ledger_text(text).ledger);

    struct Case {
        const char* what;
        double at;  // how far into the text the fault is looked for
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"in the last piece", 0.9, "\"amount\": ", "\"amount\": \"x\", \"y\": "},
        {"after the list", 0.0, "\"next_id\": ", "\"next_id\": -"},
        {"at the end", 0.0, "\"plaid\": ", "\"plaid\": 5, \"more\": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = text;
        const size_t pos = bad.find(c.from, static_cast<size_t>(c.at * static_cast<double>(bad.size())));
        ASSERT_NE(pos, std::string::npos);
        bad.replace(pos, std::strlen(c.from), c.to);
        const ReadResult whole = load_ledger_text(bad);
        ASSERT_FALSE(whole.ledger);

        std::string copy = bad;
        read = load_ledger_text_giving_back(copy, spoiled);
        EXPECT_FALSE(read.ledger);
        if (!spoiled) {
            EXPECT_EQ(read.error, whole.error);
        }
        write_text(home.data_file(), bad);
        loaded = load_data_file(false);
        EXPECT_EQ(loaded.state, LoadState::Unusable);
        EXPECT_EQ(loaded.problem, whole.error);
        EXPECT_EQ(read_text(home.data_file()), bad);
    }
}

// A large data file is read through a mapping of it. Cut short by another
// program while it is read, it fails to read rather than ending the program
// (the lost part reads as zeros), and says so: the loader then reads the
// file again as it now stands.
TEST_F(Storage, LargeDataFileCutShortWhileMappedReadsAsCut) {
    testsupport::GenOptions opt;
    opt.transactions = 20000;
    opt.years = 2;
    const std::string text = write_ledger(testsupport::generate_ledger(opt));
    ASSERT_GT(text.size(), size_t{4} << 20);
    write_text(home.data_file(), text);

    FileBytes bytes = read_file_bytes(home.data_file());
    ASSERT_TRUE(bytes.mapped.mapped());
    EXPECT_EQ(bytes.text(), text);
    ASSERT_EQ(truncate(home.data_file().c_str(), static_cast<off_t>(text.size() / 2)), 0);
    bool spoiled = false;
    ReadResult read = load_ledger_text_giving_back(bytes.text(), spoiled);
    EXPECT_FALSE(read.ledger);
    EXPECT_TRUE(bytes.mapped.cut_short());

    bytes = FileBytes();
    const ReadResult half = load_ledger_text(text.substr(0, text.size() / 2));
    ASSERT_FALSE(half.ledger);
    Loaded loaded = load_data_file(false);
    EXPECT_EQ(loaded.state, LoadState::Unusable);
    EXPECT_EQ(loaded.problem, half.error);
}

TEST_F(Storage, UnusableFileStaysWhenNotToBeMoved) {
    write_text(home.data_file(), "{");
    Loaded loaded = load_data_file(false);
    EXPECT_EQ(loaded.state, LoadState::Unusable);
    EXPECT_LEDGER_EQ(loaded.ledger, demonstration());
    EXPECT_EQ(read_text(home.data_file()), "{");
    EXPECT_EQ(names_in(home.data_dir()), (std::set<std::string>{"ledger.json"}));
    EXPECT_TRUE(loaded.save_blocked.has_value());
    EXPECT_LEDGER_EQ(Ledger::load_with(false), demonstration());
    EXPECT_EQ(read_text(home.data_file()), "{");
}

TEST_F(Storage, DataFileThatIsNoFileIsSetAside) {
    fs::create_directories(home.data_file());
    Loaded loaded = load_data_file(true);
    EXPECT_LEDGER_EQ(loaded.ledger, demonstration());
    EXPECT_EQ(loaded.state, LoadState::SetAside);
    EXPECT_FALSE(file_exists(home.data_file()));
}

// When the unusable file can't be moved aside, it must never be saved over:
// the loaded state says so. (A set-aside name too long for the system makes
// the move fail even for root.)
TEST_F(Storage, FailedMoveAsideBlocksSaving) {
    std::string deep = home.root();
    while (deep.size() < 4060) deep += "/" + std::string(std::min<size_t>(200, 4060 - deep.size() - 1), 'd');
    ASSERT_EQ(deep.size(), 4060u);
    fs::create_directories(deep);
    testsupport::EnvVar h("HOME", deep);
    std::string data = deep + "/.quorly/ledger.json";
    ASSERT_LT(data.size(), 4095u);
    write_text(data, "{");

    Loaded loaded = load_data_file(true);
    EXPECT_EQ(loaded.state, LoadState::Unusable);
    EXPECT_LEDGER_EQ(loaded.ledger, demonstration());
    ASSERT_TRUE(loaded.save_blocked.has_value());
    EXPECT_FALSE(loaded.save_blocked->empty());
    EXPECT_EQ(read_text(data), "{");
    EXPECT_EQ(names_in(deep + "/.quorly"), (std::set<std::string>{"ledger.json"}));
}

TEST_F(Storage, LoadedLedgerIsRepaired) {
    write_text(home.data_file(), R"({
      "accounts": [],
      "categories": [{"name": "Salary:Bonus", "kind": "Expense"}, {"name": "Food:Groceries", "kind": "Expense"},
                     {"name": "Salary", "kind": "Income"}, {"name": "Auto", "kind": "Expense"}],
      "transactions": [{"id": 10, "account": 1, "date": "2026-01-02", "payee": "a", "amount": 1, "cleared": "No"},
                       {"id": 4, "account": 1, "date": "2026-01-03", "payee": "b", "amount": 1, "cleared": "No"}],
      "budgets": {},
      "next_id": 2,
      "reports": [{"id": 12, "name": "r", "kind": "Spending", "period": "ThisMonth"}]
    })");
    Loaded loaded = load_data_file(true);
    EXPECT_EQ(loaded.state, LoadState::Read);
    EXPECT_FALSE(loaded.save_blocked);
    const std::vector<Category> tidy = {{"Auto", CatKind::Expense},
                                        {"Food", CatKind::Expense},
                                        {"Food:Groceries", CatKind::Expense},
                                        {"Salary", CatKind::Income},
                                        {"Salary:Bonus", CatKind::Income}};
    EXPECT_EQ(loaded.ledger.categories, tidy);
    EXPECT_EQ(loaded.ledger.next_id, 12u);
    EXPECT_LEDGER_EQ(Ledger::load_with(true), loaded.ledger);
    // Nothing is written back by loading.
    EXPECT_EQ(names_in(home.data_dir()), (std::set<std::string>{"ledger.json"}));

    // A counter already above every id stays.
    Ledger l = some_ledger();
    l.next_id = 50;
    ASSERT_EQ(l.save(), std::nullopt);
    EXPECT_EQ(load_data_file(true).ledger.next_id, 50u);
}

// Tidying after an import, a bank sync or a rename isn't limited, and what it
// leaves is tidy: saved, it loads back at the next start however many
// parents it added, many times the text the categories had before.
TEST_F(Storage, TidiedLedgerLoadsBackWhateverParentsItGained) {
    Ledger l = some_ledger();
    l.categories = testsupport::categories_lacking_parents(20 * MISSING_PARENTS_FLOOR);
    l.normalize_categories();
    ASSERT_EQ(l.save(), std::nullopt);
    Loaded loaded = load_data_file(true);
    EXPECT_EQ(loaded.state, LoadState::Read) << loaded.problem;
    EXPECT_TRUE(loaded.ledger == l);
}

// Records that repeat an id of their kind get fresh ids above every id, the
// first keeping its own: no Delete can then remove two. When the counter is
// at its largest value, the lowest free ids serve.
TEST_F(Storage, RepeatedIdsAreRenumbered) {
    const uint64_t MAX = std::numeric_limits<uint64_t>::max();
    const struct {
        const char* what;
        std::vector<uint64_t> txn_ids, report_ids;
        uint64_t next_id;
        std::vector<uint64_t> want_txn_ids, want_report_ids;
        uint64_t want_next_id;
    } cases[] = {
        {"none repeated", {1, 2, 3}, {4}, 4, {1, 2, 3}, {4}, 4},
        {"a transaction id twice", {7, 3, 7, 9}, {}, 2, {7, 3, 10, 9}, {}, 10},
        {"three times, counter behind", {5, 5, 5}, {}, 0, {5, 6, 7}, {}, 7},
        {"a report id twice", {1}, {8, 8}, 1, {1}, {8, 9}, 9},
        {"both share the counter", {2, 2}, {2, 2}, 0, {2, 3}, {2, 4}, 4},
        {"counter at its largest", {MAX, 1, 1, MAX}, {}, 0, {MAX, 1, 2, 3}, {}, MAX},
    };
    for (const auto& c : cases) {
        Ledger l = some_ledger();
        Transaction t = l.transactions[0];
        l.transactions.clear();
        for (uint64_t id : c.txn_ids) {
            t.id = id;
            l.transactions.push_back(t);
        }
        for (uint64_t id : c.report_ids) l.reports.push_back({id, "r", ReportKind::Spending, Period::ThisMonth, ""});
        l.next_id = c.next_id;
        write_text(home.data_file(), write_ledger(l));
        Loaded loaded = load_data_file(true);
        ASSERT_EQ(loaded.state, LoadState::Read) << c.what;
        std::vector<uint64_t> txn_ids, report_ids;
        for (const Transaction& x : loaded.ledger.transactions) txn_ids.push_back(x.id);
        for (const SavedReport& r : loaded.ledger.reports) report_ids.push_back(r.id);
        EXPECT_EQ(txn_ids, c.want_txn_ids) << c.what;
        EXPECT_EQ(report_ids, c.want_report_ids) << c.what;
        EXPECT_EQ(loaded.ledger.next_id, c.want_next_id) << c.what;
    }
}

// Only regular files are read, and only up to the limit: a FIFO would hang
// the start, a device would never end.
TEST_F(Storage, OnlyRegularFilesAreRead) {
    testsupport::TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_directories(dir / "folder");
    {
        // Sparse: no disk space is used.
        std::ofstream(dir / "huge");
        fs::resize_file(dir / "huge", LEDGER_FILE_LIMIT + 1);
    }
    write_text(dir / "small", "12345");
    const struct {
        std::string path;
        uint64_t limit;
        const char* error_end;
    } cases[] = {
        {dir / "fifo", LEDGER_FILE_LIMIT, " isn't a regular file"},
        {dir / "zero", LEDGER_FILE_LIMIT, " isn't a regular file"},
        {dir / "folder", LEDGER_FILE_LIMIT, " isn't a regular file"},
        {dir / "huge", LEDGER_FILE_LIMIT, " is too large"},
        {dir / "small", 4, " is too large"},
    };
    for (const auto& c : cases) {
        FileText f = read_file(c.path, c.limit);
        EXPECT_TRUE(f.exists) << c.path;
        EXPECT_TRUE(f.refused) << c.path;
        EXPECT_EQ(f.error, c.path + c.error_end);
        EXPECT_EQ(f.text, "");
    }
    FileText small = read_file(dir / "small", 5);
    EXPECT_EQ(small.text, "12345");
    EXPECT_EQ(small.error, std::nullopt);

    // As the data file: set aside (the thing itself moved, nothing read
    // through it), or left in place when asked, with the reason.
    for (const char* name : {"fifo", "zero", "huge"}) {
        fs::remove_all(home.data_dir());
        fs::create_directories(home.data_dir());
        fs::rename(dir / name, home.data_file());
        Loaded kept = load_data_file(false);
        EXPECT_EQ(kept.state, LoadState::Unusable) << name;
        EXPECT_EQ(kept.problem.rfind(home.data_file() + " is", 0), 0u) << kept.problem;
        EXPECT_LEDGER_EQ(kept.ledger, demonstration());
        Loaded moved = load_data_file(true);
        EXPECT_EQ(moved.state, LoadState::SetAside) << name;
        EXPECT_FALSE(file_exists(home.data_file())) << name;
        EXPECT_EQ(names_in(home.data_dir()).size(), 1u) << name;
    }
}

// A link that leads nowhere, or to itself, is an unreadable data file: moved
// aside itself, so that the next save writes a plain file in its place
// rather than one wherever the link pointed.
TEST_F(Storage, BrokenLinkDataFileIsUnreadable) {
    for (const char* to : {"nowhere/ledger.json", "ledger.json"}) {
        fs::remove_all(home.data_dir());
        fs::create_directories(home.data_dir());
        fs::create_symlink(to, home.data_file());
        Loaded loaded = load_data_file(true);
        EXPECT_EQ(loaded.state, LoadState::SetAside) << to;
        EXPECT_FALSE(file_exists(home.data_file()));
        ASSERT_EQ(loaded.ledger.save(), std::nullopt);
        EXPECT_FALSE(fs::is_symlink(home.data_file()));
        EXPECT_FALSE(file_exists(home.data_dir() + "/nowhere"));
    }
}

// ------------------------------------------------------------------ the folder lock

TEST_F(Storage, OneHolderOfTheFolderLock) {
    std::string dir = home.data_dir();
    FolderLock first = FolderLock::take(dir);
    EXPECT_EQ(first.state(), FolderLock::State::Held);
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{FolderLock::FILE_NAME}));
    {
        FolderLock second = FolderLock::take(dir);
        EXPECT_EQ(second.state(), FolderLock::State::Busy);
    }
    EXPECT_EQ(FolderLock::take(dir).state(), FolderLock::State::Busy) << "a refused take leaves the lock";
    first = FolderLock();
    FolderLock again = FolderLock::take(dir);
    EXPECT_EQ(again.state(), FolderLock::State::Held) << "released with its holder";

    // A start that ends at once takes away only what it made.
    again = FolderLock();
    fs::remove_all(dir);
    FolderLock made = FolderLock::take(dir);
    made.abandon();
    EXPECT_FALSE(file_exists(dir));
    write_text(dir + "/ledger.json", "kept");
    FolderLock existing = FolderLock::take(dir);
    existing.abandon();
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"ledger.json"}));

    // Where no lock can be made, there is none to hold.
    std::string blocker = home.root() + "/blocker";
    write_text(blocker, "a file");
    EXPECT_EQ(FolderLock::take(blocker + "/.quorly").state(), FolderLock::State::Unavailable);
}

// ------------------------------------------------------------------ names beside the data file

TEST_F(Storage, NamesBesideTheDataFileNeverReplaceOne) {
    LocalTime when{{2026, 12, 16}, 10, 15, 0};
    std::string first = beside_data_file(BEFORE_IMPORT_NAME, when);
    EXPECT_EQ(first, home.data_dir() + "/ledger before import 2026-12-16 101500.json");
    EXPECT_FALSE(file_exists(home.data_dir())) << "naming creates nothing";

    write_text(first, "1");
    std::string second = beside_data_file(BEFORE_IMPORT_NAME, when);
    EXPECT_EQ(second, home.data_dir() + "/ledger before import 2026-12-16 101500 (2).json");
    write_text(second, "2");
    EXPECT_EQ(beside_data_file(BEFORE_IMPORT_NAME, when),
              home.data_dir() + "/ledger before import 2026-12-16 101500 (3).json");

    EXPECT_EQ(beside_data_file(SET_ASIDE_NAME, {{2026, 1, 2}, 3, 4, 5}),
              home.data_dir() + "/ledger (couldn't be read) 2026-01-02 030405.json");
    EXPECT_EQ(beside_data_file(BEFORE_DELETE_ACCOUNT_NAME, when),
              home.data_dir() + "/ledger before deleting an account 2026-12-16 101500.json");
    EXPECT_EQ(beside_data_file(BEFORE_RESTORE_NAME, when),
              home.data_dir() + "/ledger before restore 2026-12-16 101500.json");
    EXPECT_EQ(beside_data_file(BEFORE_DEDUPE_NAME, when),
              home.data_dir() + "/ledger before removing duplicates 2026-12-16 101500.json");
}

}  // namespace
