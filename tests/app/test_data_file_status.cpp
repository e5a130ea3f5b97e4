// What the status line says of the data file: one that couldn't be read
// and was moved aside, from the start until the first change is saved; one
// that another program changed while the window was open, kept beside ours.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <fmt/format.h>

#include "app/startup.hpp"
#include "model/storage.hpp"
#include "register/fixtures.hpp"
#include "support/headless.hpp"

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
