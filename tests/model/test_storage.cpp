// Where the data file is, saving through a private temporary file, and
// loading with the demonstration ledger in place of a missing or unusable
// file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "model/storage.hpp"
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

// A rename that fails leaves the temporary file, which shows its name: the
// target's extension replaced by "json.tmp", or that added to a name without
// one.
TEST_F(Storage, TemporaryFileBesideTheTarget) {
    const struct {
        const char* target;
        const char* temporary;
    } cases[] = {
        {"backup.txt", "backup.json.tmp"},
        {"backup", "backup.json.tmp"},
        {"ledger.json", "ledger.json.tmp"},
        {"archive.tar.gz", "archive.tar.json.tmp"},
    };
    Ledger l = some_ledger();
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        // A folder with something in it can't be replaced by a file.
        std::string target = dir / c.target;
        write_text(target + "/inside", "keep");
        std::optional<std::string> error = l.save_to(target);
        ASSERT_TRUE(error.has_value()) << c.target;
        EXPECT_NE(error->find(std::strerror(EISDIR)), std::string::npos) << *error;
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{c.target, c.temporary})) << c.target;
        EXPECT_EQ(read_text(dir / c.temporary), write_ledger(l));
        EXPECT_EQ(read_text(target + "/inside"), "keep");

        // Once the way is free, the next save replaces the stale temporary
        // file and leaves none.
        fs::remove_all(target);
        ASSERT_EQ(l.save_to(target), std::nullopt);
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{c.target})) << c.target;
        EXPECT_EQ(read_text(target), write_ledger(l));
    }
}

TEST_F(Storage, ExistingTemporaryFileIsReplacedNotWrittenThrough) {
    Ledger l = some_ledger();
    std::string dir = home.root() + "/out";
    write_text(dir + "/ledger.json.tmp", std::string(100000, 'x'));
    chmod((dir + "/ledger.json.tmp").c_str(), 0444);
    ASSERT_EQ(l.save_to(dir + "/ledger.json"), std::nullopt);
    EXPECT_EQ(read_text(dir + "/ledger.json"), write_ledger(l));
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"ledger.json"}));

    // A link planted under the temporary name doesn't lead the text
    // elsewhere.
    std::string victim = home.root() + "/victim";
    write_text(victim, "untouched");
    fs::create_symlink(victim, dir + "/ledger.json.tmp");
    ASSERT_EQ(l.save_to(dir + "/ledger.json"), std::nullopt);
    EXPECT_EQ(read_text(victim), "untouched");
    EXPECT_EQ(read_text(dir + "/ledger.json"), write_ledger(l));
    EXPECT_FALSE(fs::is_symlink(dir + "/ledger.json"));
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"ledger.json"}));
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
