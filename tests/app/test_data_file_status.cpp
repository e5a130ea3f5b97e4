// What the status line says of the data file: one that couldn't be read
// and was moved aside, from the start until the first change is saved; one
// that another program changed while the window was open, kept beside ours;
// one that can't be written, the ledger kept in a rescue file instead.
#include <chrono>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <fmt/format.h>

#include "app/startup.hpp"
#include "model/storage.hpp"
#include "register/fixtures.hpp"
#include "support/headless.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;
using testsupport::env_of;
using testsupport::files_in_data_folder;
using testsupport::Headless;
using testsupport::TempHome;

namespace {

model::Ledger mine(const std::string& account) {
    model::Ledger l;
    l.accounts.push_back({1, account, model::AccountKind::Checking, 100, {2026, 1, 1}, false});
    l.transactions.push_back({1, 1, {2026, 2, 1}, "", "Shop", "", "", -5, model::Cleared::No, {}, {}});
    l.next_id = 1;
    return l;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The application as a start makes it around the data file it finds.
std::unique_ptr<App> start() { return app::make_app(model::load_data_file(true), env_of(), std::nullopt, platform::quiet_desktop()); }

// A change, its frame, and the save that frame handed over.
void change_and_save(App& app, Headless& h, const std::string& name) {
    app.ledger.accounts[0].name = name;
    app.mark_changed();
    h.frame(app);
    app.wait_for_save();
}

std::string saved_account() {
    model::ReadResult back = model::read_ledger(read_all(model::data_path()));
    return back.ledger ? back.ledger->accounts[0].name : "(unreadable: " + back.error + ")";
}

std::string name_of(const std::string& path) { return fs::path(path).filename().string(); }

// The one version of another program kept beside the data file: its name
// and text (no name unless there is exactly one).
struct Kept {
    std::string name;
    std::string text;
};
Kept the_kept_version() {
    std::vector<std::string> kept = files_in_data_folder("ledger (changed outside Quorly) ");
    if (kept.size() != 1) return {};
    return {name_of(kept[0]), read_all(kept[0])};
}

}  // namespace

// A ledger cut short (a sync tool or an editor stopped half-way): moved
// aside and said, the demonstration ledger shown, nothing saved; the first
// change is saved and the status says so.
TEST(DataFileStatus, CutShortLedgerIsMovedAsideAndSaidUntilTheFirstChangeIsSaved) {
    TempHome home;
    const std::string whole = model::write_ledger(mine("Mine"));
    const std::string cut = whole.substr(0, whole.size() / 2);
    write_all(model::data_path(), cut);
    const std::string why = model::load_ledger_text(cut).error;
    ASSERT_FALSE(why.empty());

    auto app = start();
    std::vector<std::string> aside = files_in_data_folder("ledger (couldn't be read) ");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_all(aside[0]), cut);
    EXPECT_FALSE(fs::exists(model::data_path()));
    const std::string said = fmt::format(
        "Moved aside as \"{}\": your data file couldn't be read ({}). Showing the demonstration ledger.",
        name_of(aside[0]), why);
    EXPECT_EQ(app->status, said);

    Headless h;
    for (int i = 0; i < 3; ++i) h.frame(*app);
    app->wait_for_save();
    EXPECT_EQ(app->status, said) << "it stays while nothing changes";
    EXPECT_FALSE(fs::exists(model::data_path())) << "nothing is saved before a change";

    change_and_save(*app, h, "First change");
    h.frame(*app);
    EXPECT_EQ(saved_account(), "First change");
    EXPECT_EQ(app->status, DEFAULT_STATUS);
    EXPECT_EQ(read_all(aside[0]), cut) << "the file set aside stays";
    change_and_save(*app, h, "Second change");
    EXPECT_EQ(app->status, DEFAULT_STATUS);
}

// A change that says something of its own replaces the notice as any
// status is replaced; its save leaves it.
TEST(DataFileStatus, AChangesOwnStatusReplacesTheNotice) {
    TempHome home;
    write_all(model::data_path(), "{");
    auto app = start();
    ASSERT_NE(app->status.find("couldn't be read"), std::string::npos) << app->status;
    app->status = "Transaction deleted.";
    Headless h;
    change_and_save(*app, h, "Changed");
    h.frame(*app);
    EXPECT_EQ(app->status, "Transaction deleted.");
}

TEST(DataFileStatus, StartNotices) {
    const model::Loaded set_aside = regtest::unreadable_file(model::LoadState::SetAside);
    const model::Loaded kept_in_place = regtest::unreadable_file(model::LoadState::Unusable);
    model::Loaded read;
    read.state = model::LoadState::Read;
    model::Loaded missing;
    const struct {
        const char* what;
        const model::Loaded& loaded;
        bool screenshot;
        std::optional<std::string> notice;
    } cases[] = {
        {"set aside", set_aside, false,
         "Moved aside as \"ledger (couldn't be read) 2026-03-14 101500.json\": your data file couldn't be read "
         "(unexpected end of text at line 3, column 1). Showing the demonstration ledger."},
        {"couldn't be moved", kept_in_place, false,
         "Your data file couldn't be read (unexpected end of text at line 3, column 1) nor moved aside: showing "
         "the demonstration ledger, saving nothing over that file."},
        {"left for a screenshot run", kept_in_place, true, std::nullopt},
        {"read", read, false, std::nullopt},
        {"missing", missing, false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(app::start_notice(c.loaded, c.screenshot), c.notice) << c.what;
}

namespace {

// Another program's ways with the data file while the window is open.
void rename_over(const std::string& text) {
    write_all(model::data_path() + ".sync", text);
    fs::rename(model::data_path() + ".sync", model::data_path());
}
void write_in_place(const std::string& text) {
    int fd = open(model::data_path().c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
}

}  // namespace

// Replaced by another program between two saves: its version is kept
// beside the data file, ours is saved, and the status line says where
// theirs is. The next save has nothing more to keep.
TEST(DataFileStatus, FileChangedByAnotherProgramBetweenTwoSavesKeepsBoth) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> other;
    } cases[] = {{"replaced", rename_over}, {"written in place", write_in_place}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        ASSERT_EQ(mine("Mine").save_to(model::data_path()), std::nullopt);
        auto app = start();
        Headless h;
        change_and_save(*app, h, "Ours, first");
        EXPECT_TRUE(files_in_data_folder("ledger (changed outside").empty()) << "our own file is replaced";

        const std::string theirs = model::write_ledger(mine("Theirs"));
        c.other(theirs);
        change_and_save(*app, h, "Ours, second");
        h.frame(*app);
        EXPECT_EQ(saved_account(), "Ours, second");
        const Kept kept = the_kept_version();
        ASSERT_FALSE(kept.name.empty());
        EXPECT_EQ(kept.text, theirs);
        EXPECT_EQ(app->status,
                  fmt::format("Kept as \"{}\": another program's version of your data file. Yours is saved.",
                              kept.name));

        change_and_save(*app, h, "Ours, third");
        EXPECT_EQ(saved_account(), "Ours, third");
        EXPECT_EQ(files_in_data_folder("ledger (changed outside Quorly) ").size(), 1u);
    }
}

// No data file at the start, and one that another program put there
// meanwhile (a sync tool bringing it from elsewhere): kept too. One that
// vanished leaves nothing to keep, and ours is written.
TEST(DataFileStatus, AFileThatAppearedIsKeptOneThatVanishedIsWritten) {
    TempHome home;
    auto app = start();
    Headless h;
    const std::string theirs = model::write_ledger(mine("Brought by a sync tool"));
    write_all(model::data_path(), theirs);
    change_and_save(*app, h, "Ours");
    h.frame(*app);
    EXPECT_EQ(saved_account(), "Ours");
    EXPECT_EQ(the_kept_version().text, theirs);

    app->status = "Something else.";
    fs::remove(model::data_path());
    change_and_save(*app, h, "Ours again");
    h.frame(*app);
    EXPECT_EQ(saved_account(), "Ours again");
    EXPECT_EQ(app->status, "Something else.");
    EXPECT_EQ(files_in_data_folder("ledger (changed outside Quorly) ").size(), 1u);
}

// Closing saves what waited through the same check.
TEST(DataFileStatus, TheSaveAtCloseKeepsAnotherProgramsVersionToo) {
    TempHome home;
    ASSERT_EQ(mine("Mine").save_to(model::data_path()), std::nullopt);
    auto app = start();
    Headless h;
    h.frame(*app);
    app->last_save_failed = true;  // as after a failed save: closing writes again
    const std::string theirs = model::write_ledger(mine("Theirs"));
    rename_over(theirs);
    EXPECT_TRUE(app->on_close());
    EXPECT_EQ(the_kept_version().text, theirs);
    EXPECT_EQ(saved_account(), "Mine");
}

// While a bank job runs, the status line is hidden and the job's summary
// replaces it at its end: the job carries the text.
TEST(DataFileStatus, ABankJobCarriesTheNoticeToItsSummary) {
    TempHome home;
    ASSERT_EQ(mine("Mine").save_to(model::data_path()), std::nullopt);
    auto app = start();
    Headless h;
    rename_over(model::write_ledger(mine("Theirs")));
    app->plaid.busy = "Updating from the bank\u2026";
    change_and_save(*app, h, "Ours");
    h.frame(*app);
    EXPECT_EQ(app->status, DEFAULT_STATUS);
    const Kept kept = the_kept_version();
    ASSERT_FALSE(kept.name.empty());
    EXPECT_EQ(app->plaid.problems, std::vector<std::string>{app::changed_outside_notice(kept.name)});
}

namespace {

std::vector<std::string> rescue_files() { return files_in_data_folder("ledger (couldn't be saved) "); }

std::string account_in(const std::string& path) {
    model::ReadResult back = model::load_ledger_text(read_all(path));
    return back.ledger ? back.ledger->accounts[0].name : "(unreadable: " + back.error + ")";
}

// A start on a saved ledger, then a folder put where the data file was.
std::unique_ptr<App> start_with_a_folder_at_the_data_path() {
    EXPECT_EQ(mine("Mine").save_to(model::data_path()), std::nullopt);
    auto app = start();
    fs::remove(model::data_path());
    fs::create_directory(model::data_path());
    return app;
}

}  // namespace

// A folder put at the data path while the window runs: every save is
// refused, and each keeps the ledger in the same rescue file, which the
// status line names; the close then quits as after any save, and the next
// start names the file.
TEST(DataFileStatus, ARefusedSaveKeepsTheLedgerInARescueFileAndTheCloseQuits) {
    TempHome home;
    auto app = start_with_a_folder_at_the_data_path();
    Headless h;
    change_and_save(*app, h, "Kept, first");
    h.frame(*app);
    std::vector<std::string> rescued = rescue_files();
    ASSERT_EQ(rescued.size(), 1u);
    EXPECT_EQ(account_in(rescued[0]), "Kept, first");
    const std::string said =
        fmt::format("Changes kept in ~/.quorly/{}: ledger.json is a folder.", name_of(rescued[0]));
    EXPECT_EQ(app->status, said);
    EXPECT_LE(said.size(), 120u) << "fits the status line";

    change_and_save(*app, h, "Kept, second");
    EXPECT_EQ(rescue_files(), rescued) << "one rescue file";
    EXPECT_EQ(account_in(rescued[0]), "Kept, second");
    app->ledger.accounts[0].name = "Kept at the close";
    app->mark_changed();
    EXPECT_TRUE(app->on_close()) << "nothing is lost: no second close";
    EXPECT_EQ(app->exit_status, 0);
    EXPECT_EQ(account_in(rescued[0]), "Kept at the close");
    EXPECT_TRUE(fs::is_directory(model::data_path()));
    app.reset();

    // The folder is still there at the next start (and set aside then): the
    // rescue file is named all the same, as it holds the latest changes.
    auto next = start();
    const std::string found = fmt::format(
        "Your latest changes are in ~/.quorly/{}; Restore from Backup opens it.", name_of(rescued[0]));
    EXPECT_EQ(next->status, found);
    EXPECT_LE(found.size(), 120u);
    next.reset();

    // A data file saved since (a restore from the rescue file, another
    // window) holds the latest: the start names no rescue file.
    fs::remove_all(model::data_path());
    ASSERT_EQ(mine("Saved since").save_to(model::data_path()), std::nullopt);
    fs::last_write_time(model::data_path(), fs::last_write_time(rescued[0]) + std::chrono::seconds(1));
    auto after = start();
    EXPECT_EQ(after->status.find("Your latest changes"), std::string::npos) << after->status;
    EXPECT_EQ(after->ledger.accounts[0].name, "Saved since");
}

// Once the data path can be written again, the data file gets the ledger,
// the rescue file (which holds nothing more) goes and the status says
// changes are saved.
TEST(DataFileStatus, TheDataFileWrittenAgainEndsTheRescue) {
    TempHome home;
    ASSERT_EQ(mine("Mine").save_to(model::data_path()), std::nullopt);
    auto app = start();
    Headless h;
    fs::remove(model::data_path());
    ASSERT_EQ(mkfifo(model::data_path().c_str(), 0600), 0);
    change_and_save(*app, h, "Kept");
    h.frame(*app);
    ASSERT_EQ(rescue_files().size(), 1u);
    EXPECT_TRUE(app->status.starts_with("Changes kept in ~/.quorly/") &&
                app->status.ends_with(": ledger.json isn't a file."))
        << app->status;
    fs::remove(model::data_path());
    change_and_save(*app, h, "Saved");
    h.frame(*app);
    EXPECT_EQ(saved_account(), "Saved");
    EXPECT_TRUE(rescue_files().empty());
    EXPECT_EQ(app->status, DEFAULT_STATUS);
}

// A data file that couldn't be read and is left in place is never written
// over: the changes go to a rescue file.
TEST(DataFileStatus, ADataFileLeftUnreadKeepsTheChangesInARescueFile) {
    TempHome home;
    write_all(model::data_path(), "{ cut short");
    auto app = app::make_app(model::load_data_file(false), env_of(), std::nullopt, platform::quiet_desktop());
    ASSERT_TRUE(app->save_blocked);
    Headless h;
    change_and_save(*app, h, "Kept");
    h.frame(*app);
    std::vector<std::string> rescued = rescue_files();
    ASSERT_EQ(rescued.size(), 1u);
    EXPECT_EQ(account_in(rescued[0]), "Kept");
    EXPECT_EQ(read_all(model::data_path()), "{ cut short");
    EXPECT_EQ(app->status,
              fmt::format("Changes kept in ~/.quorly/{}: ledger.json couldn't be read.", name_of(rescued[0])));
    EXPECT_TRUE(app->on_close());
    EXPECT_EQ(app->exit_status, 0);
}

// Where the rescue file can't be written either (the disk full), the close
// keeps the window open once and the second quits with status 1, as a
// failed save always did.
TEST(DataFileStatus, ARescueThatFailsTooKeepsTheTwoCloses) {
    TempHome home;
    auto app = start_with_a_folder_at_the_data_path();
    Headless h;
    testsupport::FileSizeLimit full(16);
    change_and_save(*app, h, "Lost");
    h.frame(*app);
    EXPECT_TRUE(rescue_files().empty());
    EXPECT_EQ(app->status, "Couldn't save your data: " + model::data_path() + " names a folder, not a file");
    EXPECT_FALSE(app->on_close());
    EXPECT_EQ(app->status, "Couldn't save your data: " + model::data_path() +
                               " names a folder, not a file. Close again to quit without saving.");
    EXPECT_TRUE(app->on_close());
    EXPECT_EQ(app->exit_status, 1);
}

// The data folder moved and made again, or its lock replaced, while the
// window runs, and a second window started on it: the first never writes
// the second one's data file, keeps its changes in one rescue file there and
// says so; the two never take turns with the data file.
TEST(DataFileStatus, AWindowWhoseFolderAnotherWindowNowHoldsKeepsItsLedgerAside) {
    const struct {
        const char* what;
        std::function<void(const std::string& dir)> act;
    } cases[] = {
        {"the folder moved and made again",
         [](const std::string& dir) {
             fs::rename(dir, dir + ".moved");
             fs::create_directory(dir);
         }},
        {"the lock replaced",
         [](const std::string& dir) {
             write_all(dir + "/quorly.lock~", "");
             fs::rename(dir + "/quorly.lock~", dir + "/quorly.lock");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        const std::string dir = home.data_dir();
        ASSERT_EQ(mine("Mine").save_to(model::data_path()), std::nullopt);
        auto first = start();
        first->folder_lock = model::FolderLock::take(dir);
        ASSERT_EQ(first->folder_lock.state(), model::FolderLock::State::Held);
        Headless h;
        change_and_save(*first, h, "First window");
        EXPECT_EQ(saved_account(), "First window");

        c.act(dir);
        auto second = start();
        second->folder_lock = model::FolderLock::take(dir);
        ASSERT_EQ(second->folder_lock.state(), model::FolderLock::State::Held) << "the second window opens";
        change_and_save(*second, h, "Second window");
        ASSERT_EQ(saved_account(), "Second window");

        change_and_save(*first, h, "First window again");
        h.frame(*first);
        EXPECT_EQ(saved_account(), "Second window") << "the second window's file is left to it";
        std::vector<std::string> rescued = rescue_files();
        ASSERT_EQ(rescued.size(), 1u);
        EXPECT_EQ(account_in(rescued[0]), "First window again");
        const std::string said = fmt::format(
            "Changes kept in ~/.quorly/{}: another window has the folder.", name_of(rescued[0]));
        EXPECT_EQ(first->status, said);
        EXPECT_LE(said.size(), 120u);
        change_and_save(*first, h, "First window, later");
        EXPECT_EQ(rescue_files(), rescued);
        EXPECT_EQ(account_in(rescued[0]), "First window, later");
        change_and_save(*second, h, "Second window, later");
        EXPECT_EQ(saved_account(), "Second window, later");
        EXPECT_TRUE(first->on_close());
        EXPECT_EQ(first->exit_status, 0);
    }
}
