// Backups, restoring from one, purging all data, and the "More" menu.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <imgui_internal.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "app/filemenu.hpp"
#include "app/startup.hpp"
#include "model/backup.hpp"
#include "model/storage.hpp"
#include "support/gen_ledger.hpp"
#include "support/headless.hpp"
#include "register/fixtures.hpp"

namespace fs = std::filesystem;
using model::AccountKind;
using testsupport::Headless;
using testsupport::TempHome;

namespace {

// The data each test starts from. It shares no account names with backup_ledger(), so a comparison
// with current() tells at once whether a restore or purge took place. next_id equals the one
// transaction's id, because it holds the last id given out: the next new transaction would get 6.
model::Ledger current() {
    model::Ledger l;
    l.accounts.push_back({1, "Now Checking", AccountKind::Checking, 10, {2026, 1, 1}, false});
    l.transactions.push_back({5, 1, {2026, 2, 1}, "", "Shop", "Food", "", -5, model::Cleared::No, {}, {}});
    l.categories.push_back({"Food", model::CatKind::Expense});
    l.next_id = 5;
    l.plaid.server_url = "https://bank.example";
    l.plaid.subscriber_key = "current-key";
    return l;
}

// A backup in need of repair. "Food:Dining" has no "Food" parent, and next_id is 3 although ids 40
// and 61 are taken. Its server address differs from current()'s by a final slash alone, and it
// carries no subscriber key, so restoring it also exercises the key's carry-over. Tests that need
// the repaired form get it from choose_restore() or call model::repair_loaded() themselves.
model::Ledger backup_ledger() {
    model::Ledger l;
    l.accounts.push_back({1, "Old Checking", AccountKind::Checking, 1, {2025, 1, 1}, false});
    l.accounts.push_back({2, "Old Card", AccountKind::CreditCard, -3, {2025, 1, 1}, false});
    l.transactions.push_back({40, 1, {2025, 2, 1}, "", "Cafe", "Food:Dining", "", -4, model::Cleared::No, {}, {}});
    l.categories.push_back({"Food:Dining", model::CatKind::Expense});
    l.reports.push_back({61, "Mine", model::ReportKind::Spending, model::Period::ThisMonth, ""});
    l.next_id = 3;  // below the ids in use: an old or hand-edited file
    l.plaid.server_url = "https://bank.example/";
    return l;
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement and the
// next line can read it. Binary mode keeps the bytes as given. The parent folder must exist
// already: a failed open isn't reported, which is why tests create the data folder first.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Builds an app on a ledger in memory instead of one read from the data folder. The fixed day
// makes dated file names and the starter and sample ledgers predictable. Passing a path for
// `screenshot` puts the app in screenshot mode, which some tests need because a purge then behaves
// differently.
std::unique_ptr<App> make(model::Ledger l = current(), std::optional<std::string> screenshot = std::nullopt) {
    auto app = app::make_app_with(std::move(l), testsupport::env_of(), std::move(screenshot));
    app->today_override = model::Date{2026, 3, 14};
    return app;
}

using testsupport::files_in_data_folder;

// "Restore from Backup…" with `path` chosen in the file dialog.
void choose_in_restore(App& app, const std::string& path) {
    // `path` is captured by value: the stub stays in app.desktop after this helper returns, when a
    // reference to the parameter would dangle.
    app.desktop.open_file_dialog = [path](const platform::FileDialog&) -> std::optional<std::string> { return path; };
    app.choose_restore();
}

}  // namespace

// ---------------------------------------------------------------- backup

TEST(Backup, DocumentsFolderFollowsHome) {
    TempHome home;
    EXPECT_EQ(filemenu::documents_dir(), home.path() + "/Documents");
    // The variable is copied before it is unset, and the check between is an EXPECT, which carries
    // on after a failure, so HOME is put back either way. The differing results also show that
    // documents_dir() looks at HOME on each call instead of remembering it.
    std::string saved = home.path();
    unsetenv("HOME");
    EXPECT_EQ(filemenu::documents_dir(), ".");
    setenv("HOME", saved.c_str(), 1);
}

TEST(Backup, SaveDialogSuggestsTodaysNameAndWritesTheLedger) {
    TempHome home;
    auto app = make();
    platform::FileDialog asked;
    std::string target = home.path() + "/Quorly Backup.json";
    // The stub records what the program asked for and answers as if the user had picked `target`,
    // a name other than the suggested one. The file must therefore go where the dialog says and
    // not to the suggestion.
    app->desktop.save_file_dialog = [&](const platform::FileDialog& d) -> std::optional<std::string> {
        asked = d;
        return target;
    };
    app->save_backup();
    EXPECT_EQ(asked.title, "Save a Backup");
    EXPECT_EQ(asked.start_folder, home.path() + "/Documents");
    EXPECT_EQ(asked.suggested_name, "Quorly Backup 2026-03-14.json");
    ASSERT_EQ(asked.filters.size(), 1u);
    EXPECT_EQ(asked.filters[0].name, "Quorly backup");
    EXPECT_EQ(asked.filters[0].extensions, std::vector<std::string>{"json"});
    EXPECT_EQ(app->status, "Backup saved to " + target + ".");
    // Reads the file back through the same reader a restore uses and compares whole ledgers, so a
    // field lost in writing or in reading would show here.
    model::ReadResult back = model::read_ledger(model::read_file(target).text);
    ASSERT_TRUE(back.ledger) << back.error;
    EXPECT_EQ(*back.ledger, app->ledger);
    // A backup is a copy on the side: it neither marks the ledger as changed nor counts as a save
    // of it.
    EXPECT_FALSE(app->dirty);
    EXPECT_FALSE(fs::exists(model::data_path())) << "the data file isn't touched";
}

// Two ways for a backup not to happen. Cancelling leaves the status line at its usual text, since
// nothing went wrong, while a failed write has to be reported.
TEST(Backup, CancelledOrFailedSave) {
    TempHome home;
    auto app = make();
    app->desktop.save_file_dialog = [](const platform::FileDialog&) -> std::optional<std::string> {
        return std::nullopt;
    };
    app->save_backup();
    EXPECT_EQ(app->status, "Changes are saved automatically.");

    // A plain file stands where the path needs a folder, so the write fails whatever the user's
    // permissions are. Taking away write permission wouldn't stop a test run as root.
    write_text(home.path() + "/file", "x");
    app->desktop.save_file_dialog = [&](const platform::FileDialog&) -> std::optional<std::string> {
        return home.path() + "/file/backup.json";
    };
    app->save_backup();
    // rfind with position 0 is a "starts with" test. The reason after the prefix comes from the
    // system and may vary, so the next check asks merely that there is one.
    EXPECT_EQ(app->status.rfind("Couldn't save the backup: ", 0), 0u) << app->status;
    EXPECT_GT(app->status.size(), std::string("Couldn't save the backup: ").size());
}

TEST(Backup, DialogsThatCantOpenSaySoInsteadOfActingCancelled) {
    TempHome home;
    auto app = make();
    bool asked = false;
    auto never = [&](const platform::FileDialog&) -> std::optional<std::string> {
        asked = true;
        return std::nullopt;
    };
    // Both dialogs are stubbed to note that they were called. The availability check has to come
    // first: a dialog that can't open would return nothing, which looks just like a user who
    // cancelled.
    app->desktop.save_file_dialog = never;
    app->desktop.open_file_dialog = never;
    app->desktop.file_dialogs_unavailable = [] { return std::optional<std::string>("no display"); };
    app->save_backup();
    EXPECT_EQ(app->status, "Couldn't open the file dialog: no display.");
    // Cleared between the two calls, since both give the same message and the first one's text
    // would otherwise pass for the second's.
    app->status.clear();
    app->choose_restore();
    EXPECT_EQ(app->status, "Couldn't open the file dialog: no display.");
    EXPECT_FALSE(asked);
}

// ---------------------------------------------------------------- choosing

TEST(Restore, FilesThatArentBackupsAreRefused) {
    TempHome home;
    std::string good = model::write_ledger(backup_ledger());
    model::Ledger lacking = backup_ledger();
    // One more missing parent than the floor, on a ledger that holds few entries of its own, so
    // the repair would have to invent more categories than the file has. This text is well-formed
    // JSON and is refused for its content alone.
    lacking.categories = testsupport::categories_lacking_parents(model::MISSING_PARENTS_FLOOR + 1);
    // The cases built on `good` begin with a complete ledger, so a reader that stopped after the
    // first JSON value would accept "two ledgers" and "ledger and more". The bytes 0xff and 0xfe
    // occur nowhere in valid UTF-8, which makes that case invalid whatever surrounds them.
    const std::pair<const char*, std::string> cases[] = {
        {"categories lacking more parents than the file holds", model::write_ledger(lacking)},
        {"not json", "hello"},
        {"json, no ledger", "{\"accounts\": []}"},
        {"two ledgers", good + good},
        {"ledger and more", good + "x"},
        {"not utf-8", good.substr(0, 40) + "\xff\xfe" + good.substr(40)},
    };
    for (const auto& [what, text] : cases) {
        // A new app for each case, so that neither a status nor a pending restore left by one case
        // can decide the next.
        auto app = make();
        std::string path = home.path() + "/candidate.json";
        write_text(path, text);
        choose_in_restore(*app, path);
        EXPECT_EQ(app->status, path + " isn't a Quorly backup.") << what;
        EXPECT_FALSE(app->pending_restore) << what;
    }
    // A path with no file behind it gets the same message as a file of the wrong kind.
    auto app = make();
    choose_in_restore(*app, home.path() + "/missing.json");
    EXPECT_EQ(app->status, home.path() + "/missing.json isn't a Quorly backup.");
}

// Every file that start-up reads can be restored, and comes back as
// start-up loads it: a backup the program wrote from such a data file is
// never refused.
TEST(Restore, EveryFileStartUpReadsCanBeRestored) {
    TempHome home;
    model::Ledger twice_account = backup_ledger();
    // The second account gets the first one's id, so both are account 1. The ledger type itself
    // doesn't prevent this; sorting it out is left to the repair after reading.
    twice_account.accounts[1].id = 1;
    model::Ledger twice_txn = backup_ledger();
    twice_txn.transactions.push_back(twice_txn.transactions[0]);
    // The copy is given another payee so the two transactions can be told apart. If start-up and
    // restore settled the clash differently, the comparison below would notice.
    twice_txn.transactions.back().payee = "Second";
    model::Ledger twice_report = backup_ledger();
    twice_report.reports.push_back(twice_report.reports[0]);
    const std::pair<const char*, std::string> cases[] = {
        {"two accounts with one id", model::write_ledger(twice_account)},
        {"two transactions with one id", model::write_ledger(twice_txn)},
        {"two saved reports with one id", model::write_ledger(twice_report)},
        {"the list form", R"([[[1, "Checking", "Checking", 5, "2026-01-01"]], [], [], {}, 0])"},
    };
    fs::create_directories(fs::path(model::data_path()).parent_path());
    for (const auto& [what, text] : cases) {
        write_text(model::data_path(), text);
        // The same text goes through both routes: here as the data file at start-up, below as a
        // chosen backup. The expected ledger is whatever start-up makes of it, so the test needs
        // no knowledge of how a given clash is repaired.
        model::Loaded loaded = model::load_data_file(false);
        ASSERT_EQ(loaded.state, model::LoadState::Read) << what;
        auto app = make();
        std::string path = home.path() + "/candidate.json";
        write_text(path, text);
        choose_in_restore(*app, path);
        // Asserted before the ledger is read, because pending_restore is empty when the file was
        // refused and must not be dereferenced then. The status in the message tells why.
        ASSERT_TRUE(app->pending_restore) << what << ": " << app->status;
        EXPECT_EQ(app->pending_restore->ledger, loaded.ledger) << what;
    }
}

// What isn't a regular file is never read (a FIFO would hang the window);
// a file past the limit isn't either.
TEST(Restore, SourcesThatArentFilesAreNotRead) {
    TempHome home;
    // Opening a FIFO for reading blocks until some process opens it for writing, and none does
    // here. The kind of file must be found out before it is opened.
    std::string fifo = home.path() + "/fifo.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string zero = home.path() + "/zero.json";
    // /dev/zero never ends, so reading it to the end would never finish. It is reached through a
    // link to show that the check looks at what the link leads to, not at the link.
    fs::create_symlink("/dev/zero", zero);
    std::string huge = home.path() + "/huge.json";
    // resize_file needs an existing file, so an empty one is made and closed first. Growing it to
    // one byte past the limit gives the smallest file that must be refused, without writing its
    // contents out.
    std::ofstream(huge).close();
    fs::resize_file(huge, model::LEDGER_FILE_LIMIT + 1);
    const std::pair<std::string, std::string> cases[] = {
        {fifo, fifo + " isn't a regular file."},
        {zero, zero + " isn't a regular file."},
        {home.path(), home.path() + " isn't a regular file."},
        {huge, huge + " is too large."},
    };
    for (const auto& [path, message] : cases) {
        auto app = make();
        choose_in_restore(*app, path);
        EXPECT_EQ(app->status, message);
        EXPECT_FALSE(app->pending_restore);
    }
}

TEST(Restore, ChosenBackupWaitsRepairedForConfirmation) {
    TempHome home;
    auto app = make();
    std::string path = home.path() + "/Quorly Backup 2026-01-01.json";
    // Blank lines and spaces after the ledger are accepted, in contrast to the trailing "x" that
    // FilesThatArentBackupsAreRefused has turned down.
    write_text(path, model::write_ledger(backup_ledger()) + "\n\n  ");
    platform::FileDialog asked;
    app->desktop.open_file_dialog = [&](const platform::FileDialog& d) -> std::optional<std::string> {
        asked = d;
        return path;
    };
    app->choose_restore();
    EXPECT_EQ(asked.title, "Restore from Backup");
    EXPECT_EQ(asked.start_folder, home.path() + "/Documents");
    ASSERT_EQ(asked.filters.size(), 1u);
    EXPECT_EQ(asked.filters[0].name, "Quorly backup");
    ASSERT_TRUE(app->pending_restore);
    EXPECT_EQ(app->pending_restore->name, "Quorly Backup 2026-01-01.json");
    EXPECT_EQ(app->ledger, current()) << "nothing changes before the confirmation";
    // A reference into pending_restore, good for as long as that stays set. The ledger kept there
    // is already repaired, so what the dialog counts is what a confirmed restore would install.
    const model::Ledger& b = app->pending_restore->ledger;
    // Raised from the 3 in the file to the highest id in use: the transaction has 40 and the saved
    // report 61. Looking at transactions alone would give 40, and new ids would in time run into
    // the report's.
    EXPECT_EQ(b.next_id, 61u) << "above every transaction and report id";
    EXPECT_NE(std::find(b.categories.begin(), b.categories.end(), model::Category{"Food", model::CatKind::Expense}),
              b.categories.end())
        << "categories tidied: the parent exists";
    // The two categories are "Food:Dining" from the file and the "Food" the repair added, so the
    // sentence counts the repaired ledger and not the file's text.
    EXPECT_EQ(filemenu::backup_contents(b), "It has 2 accounts, 1 transaction, 2 categories and 1 saved report.");
}

// Each count of one in the singular, the others in the plural and grouped.
TEST(Restore, WhatTheBackupHoldsIsCountedInWords) {
    const struct {
        size_t accounts, transactions, categories, reports;
        const char* text;
    } cases[] = {
        {1, 1, 1, 1, "It has 1 account, 1 transaction, 1 category and 1 saved report."},
        {0, 0, 0, 0, "It has 0 accounts, 0 transactions, 0 categories and 0 saved reports."},
        {2, 1234, 1, 3, "It has 2 accounts, 1,234 transactions, 1 category and 3 saved reports."},
        {1, 2, 12, 1, "It has 1 account, 2 transactions, 12 categories and 1 saved report."},
    };
    // resize() fills the lists with default entries, which is enough because the sentence depends
    // on their sizes alone. The 1,234 case covers the thousands separator.
    for (const auto& c : cases) {
        model::Ledger l;
        l.accounts.resize(c.accounts);
        l.transactions.resize(c.transactions);
        l.categories.resize(c.categories);
        l.reports.resize(c.reports);
        EXPECT_EQ(filemenu::backup_contents(l), c.text);
    }
}

// Tries each way in separately: choosing a file, restoring directly, and purging. The refusal
// belongs to these methods themselves, so it holds even when a dialog was opened before the bank
// job began.
TEST(Restore, BusyBankJobRefusesRestoreAndPurge) {
    TempHome home;
    auto app = make();
    app->plaid.busy = "Updating";
    bool asked = false;
    app->desktop.open_file_dialog = [&](const platform::FileDialog&) -> std::optional<std::string> {
        asked = true;
        return std::nullopt;
    };
    app->choose_restore();
    // Refused before the file dialog appears, so the user isn't asked for a file that couldn't be
    // used.
    EXPECT_FALSE(asked);
    EXPECT_EQ(app->status, "Still busy with the bank; try again in a moment.");
    app->status.clear();
    EXPECT_FALSE(app->restore_from({backup_ledger(), "b.json"}));
    EXPECT_EQ(app->status, "Still busy with the bank; try again in a moment.");
    app->status.clear();
    fs::create_directories(fs::path(model::data_path()).parent_path());
    // Gives the purge something to remove, so that the check for the file at the end means
    // something.
    write_text(model::data_path(), "{}");
    EXPECT_FALSE(app->purge_all(false));
    EXPECT_EQ(app->status, "Still busy with the bank; try again in a moment.");
    EXPECT_EQ(app->ledger, current());
    EXPECT_TRUE(fs::exists(model::data_path()));
}

// Confirmed while a bank job runs, restore and purge are refused: the
// dialog stays open and says why, the status line too, and nothing is
// written, removed or replaced.
TEST(RestoreAndPurge, TheDialogsStayOpenWhileABankJobRuns) {
    for (const char* dialog : {"restore_dialog", "purge_dialog"}) {
        SCOPED_TRACE(dialog);
        TempHome home;
        auto app = make();
        fs::create_directories(fs::path(model::data_path()).parent_path());
        write_text(model::data_path(), "{}");
        Headless h;
        app->plaid.busy = "Updating";
        // Just one of the two dialogs is opened per round. The first half of the purge pair is the
        // check box, set here already, so that the busy bank job is the one thing that can hold
        // the click back.
        if (std::string(dialog) == "restore_dialog") app->pending_restore = {backup_ledger(), "b.json"};
        else app->purge = std::make_pair(true, false);
        h.frame(*app);
        h.frame(*app);
        // Opening the dialog during a bank job is allowed and shows no warning yet. The refusal
        // comes with the confirming click.
        EXPECT_FALSE(regtest::painted_text(dialog, plaid::STILL_BUSY)) << "nothing refused yet";
        ImGuiWindow* w = ImGui::FindWindowByName(dialog);
        ASSERT_NE(w, nullptr);
        // The confirming button is the rightmost, at the dialog's bottom.
        h.click(*app, w->Pos.x + w->Size.x - 26 - 50, w->Pos.y + w->Size.y - 18 - 15);
        // One more frame, so that the dialog is drawn with the reason the click gave it before its
        // painted text is looked up.
        h.frame(*app);
        EXPECT_TRUE(app->pending_restore || app->purge) << "still open";
        EXPECT_EQ(app->status, plaid::STILL_BUSY);
        EXPECT_TRUE(regtest::painted_text(dialog, plaid::STILL_BUSY)) << "the dialog says why";
        EXPECT_EQ(app->ledger, current());
        EXPECT_TRUE(fs::exists(model::data_path()));
        // The refusal comes ahead of the safety copy. Otherwise each impatient click would leave
        // another copy in the folder.
        EXPECT_TRUE(files_in_data_folder("ledger before restore ").empty());

        // Once the job is done, the same click does it.
        app->plaid.busy.reset();
        h.frame(*app);
        EXPECT_FALSE(regtest::painted_text(dialog, plaid::STILL_BUSY));
        // The position is worked out from the window again instead of being reused, because the
        // dialog's size can change when the busy line goes away.
        h.click(*app, w->Pos.x + w->Size.x - 26 - 50, w->Pos.y + w->Size.y - 18 - 15);
        EXPECT_FALSE(app->pending_restore || app->purge);
        EXPECT_NE(app->ledger, current());
    }
}

// ---------------------------------------------------------------- restoring

TEST(Restore, ReplacesTheLedgerAfterASafetyCopy) {
    TempHome home;
    auto app = make();
    // From here to the entry row below, the test fills in state that points into the old ledger by
    // id, key or month, and opens several dialogs. After the restore such an id might name
    // nothing, or name something else in the new ledger.
    app->account = 1;
    app->selected_txn = 5;
    app->selected_account = 1;
    app->opened_report = ReportKey::saved(3);
    app->selected_report = ReportKey::standard(1);
    app->recent_reports = {ReportKey::standard(0)};
    app->budget_buf_month = model::Date{2026, 3, 1};
    app->view = View::Budgets;
    app->scope = RegisterScope::group("Banking");
    app->chart_pick = "Food";
    app->delete_account = 1;
    app->purge = std::make_pair(true, false);
    app->open_account_form(1);
    app->new_transaction();
    ASSERT_TRUE(app->form);
    model::Ledger backup = backup_ledger();
    // Does what choose_restore() would have done, since restore_from() is called here without the
    // file dialog in front of it.
    model::repair_loaded(backup);
    ASSERT_TRUE(app->restore_from({backup, "b.json"}));

    // Returns full paths, so the entry can be read directly and compared with the path in the
    // status line.
    std::vector<std::string> copies = files_in_data_folder("ledger before restore ");
    ASSERT_EQ(copies.size(), 1u);
    model::ReadResult kept = model::read_ledger(model::read_file(copies[0]).text);
    ASSERT_TRUE(kept.ledger);
    // The safety copy holds the ledger as it was before the restore. The half-filled entry row
    // isn't in it.
    EXPECT_EQ(*kept.ledger, current());
    EXPECT_EQ(app->status, "Restored from b.json. Your previous data is in " + copies[0] + ".");

    // Accounts are compared instead of whole ledgers, because the result isn't the backup
    // unchanged: the backup has no subscriber key, and the current one is carried over as both
    // name the same server.
    EXPECT_EQ(app->ledger.accounts, backup.accounts);
    EXPECT_EQ(app->ledger.plaid.server_url, "https://bank.example/");
    // restore_from() replaces the ledger in memory and marks it changed. Writing the data file is
    // left to the save that a later frame starts.
    EXPECT_TRUE(app->dirty);
    EXPECT_EQ(app->account, std::nullopt);
    EXPECT_EQ(app->selected_txn, std::nullopt);
    EXPECT_EQ(app->selected_account, std::nullopt);
    EXPECT_EQ(app->opened_report, std::nullopt);
    EXPECT_EQ(app->selected_report, std::nullopt);
    EXPECT_TRUE(app->recent_reports.empty());
    EXPECT_EQ(app->budget_buf_month, std::nullopt);
    EXPECT_EQ(app->view, View::Register);
    EXPECT_EQ(app->delete_account, std::nullopt) << "every dialog closes";
    EXPECT_EQ(app->purge, std::nullopt);
    EXPECT_EQ(app->account_form, std::nullopt);
    EXPECT_FALSE(app->form) << "the entry row goes unsaved";
    // What the register keeps.
    EXPECT_EQ(app->scope, RegisterScope::group("Banking"));
    EXPECT_EQ(app->chart_pick, "Food");
}

TEST(Restore, InstallationKeyGoesToNoOtherServer) {
    // `kept` is the subscriber key expected after the restore. The key identifies this
    // installation to its server, so following a backup to another server with it would hand it to
    // a stranger.
    struct Case {
        const char* backup_key;
        const char* backup_server;
        const char* current_server;
        const char* kept;
    };
    // A key in the backup wins whatever the servers are. Without one, the current key stays if
    // both addresses mean the same server: blanks around an address and slashes at its end don't
    // count, and two empty addresses match. An empty address against a filled one is a different
    // server, and the key is dropped.
    const Case cases[] = {
        {"", "https://bank.example/", "https://bank.example", "current-key"},  // the same address
        {"", " https://bank.example// ", "https://bank.example", "current-key"},
        {"", "", "", "current-key"},                                             // both the default
        {"", "https://other.example", "https://bank.example", ""},
        {"", "", "https://bank.example", ""},
        {"backup-key", "https://other.example", "https://bank.example", "backup-key"},
        {"backup-key", "https://bank.example", "https://bank.example", "backup-key"},
    };
    for (const Case& c : cases) {
        TempHome home;
        model::Ledger now = current();
        now.plaid.server_url = c.current_server;
        auto app = make(now);
        model::Ledger b = backup_ledger();
        b.plaid.subscriber_key = c.backup_key;
        b.plaid.server_url = c.backup_server;
        ASSERT_TRUE(app->restore_from({b, "b.json"}));
        EXPECT_EQ(app->ledger.plaid.subscriber_key, c.kept) << c.backup_server << " / " << c.current_server;
        // The address is tidied for the comparison alone. What the backup wrote is kept as it
        // stands, with its blanks and slashes.
        EXPECT_EQ(app->ledger.plaid.server_url, c.backup_server);
    }
}

TEST(Restore, FailedSafetyCopyKeepsTheLedger) {
    TempHome home;
    // A plain file takes the name of the data folder, so the folder can't be made and the safety
    // copy has nowhere to go.
    std::ofstream(home.path() + "/.quorly") << "in the way";
    auto app = make();
    app->account = 1;
    EXPECT_FALSE(app->restore_from({backup_ledger(), "b.json"}));
    EXPECT_EQ(app->status.rfind("Didn't restore: couldn't keep a safety copy first (", 0), 0u) << app->status;
    // The copy comes before any change to the app, so a failure leaves the ledger, the chosen
    // account and the saved state as they were.
    EXPECT_EQ(app->ledger, current());
    EXPECT_EQ(app->account, 1u);
    EXPECT_FALSE(app->dirty);
}

TEST(Restore, ScreenshotModeStillWritesTheSafetyCopy) {
    TempHome home;
    // The path turns on screenshot mode. A restore keeps its safety copy even then, whereas a
    // purge in the same mode leaves the data folder alone.
    auto app = make(current(), home.path() + "/shot.png");
    ASSERT_TRUE(app->restore_from({backup_ledger(), "b.json"}));
    EXPECT_EQ(files_in_data_folder("ledger before restore ").size(), 1u);
}

TEST(Restore, UnreadableDataFileIsMovedAsideBeforeItIsReplaced) {
    TempHome home;
    fs::create_directories(fs::path(model::data_path()).parent_path());
    write_text(model::data_path(), "{ damaged");
    auto app = make();
    // Set by hand, because the app was built from a ledger in memory and never tried to read the
    // damaged file. While it is set, saves don't overwrite that file.
    app->save_blocked = "the data file couldn't be read";
    ASSERT_TRUE(app->restore_from({backup_ledger(), "b.json"}));
    // With the damaged file moved out of the way there is nothing left to protect, so saving is
    // allowed again. Without this the restored ledger would never reach the disk.
    EXPECT_EQ(app->save_blocked, std::nullopt);
    std::vector<std::string> aside = files_in_data_folder("ledger (couldn't be read) ");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(model::read_file(aside[0]).text, "{ damaged");
}

TEST(RestoreDialog, RestoreCancelAndEscape) {
    TempHome home;
    auto app = make();
    Headless h;
    // Gives a point on the bottom row of buttons, measured from the dialog's lower right corner:
    // 18 is the margin below and 15 half a button's height. The window is looked up on each call,
    // as the dialog is opened several times.
    auto button = [](float from_right) {
        ImGuiWindow* w = ImGui::FindWindowByName("restore_dialog");
        return ImVec2(w->Pos.x + w->Size.x - from_right, w->Pos.y + w->Size.y - 18 - 15);
    };
    app->pending_restore = filemenu::PendingRestore{backup_ledger(), "b.json"};
    h.frame(*app);
    h.frame(*app);
    // 256 is the Escape key.
    h.press_key(*app, 256);
    EXPECT_EQ(app->pending_restore, std::nullopt);
    EXPECT_EQ(app->ledger, current());

    app->pending_restore = filemenu::PendingRestore{backup_ledger(), "b.json"};
    h.frame(*app);
    h.frame(*app);  // a dialog opened or resized settles in two frames
    h.click(*app, 5, 5);  // outside: nothing
    ASSERT_TRUE(app->pending_restore);
    // Counted from the right: a margin of 26, the Restore button's 110, a gap of 14, then 45 into
    // Cancel, 195 in all. Restore itself is hit at 26 + 55 = 81, its middle.
    ImVec2 cancel = button(26 + 110 + 14 + 45);
    h.click(*app, cancel.x, cancel.y);
    EXPECT_EQ(app->pending_restore, std::nullopt);
    EXPECT_EQ(app->ledger, current());

    app->pending_restore = filemenu::PendingRestore{backup_ledger(), "b.json"};
    h.frame(*app);
    h.frame(*app);  // a dialog opened or resized settles in two frames
    ImVec2 restore = button(26 + 55);
    h.click(*app, restore.x, restore.y);
    EXPECT_EQ(app->pending_restore, std::nullopt);
    EXPECT_EQ(app->ledger.accounts, backup_ledger().accounts);
    // The file is written by a background writer, so the test waits for it before looking at the
    // disk.
    app->wait_for_save();
    EXPECT_TRUE(fs::exists(model::data_path())) << "the frame wrote the restored ledger";
}

// ---------------------------------------------------------------- purge

TEST(Purge, EmptyStartsAgainWithTheStarterLedgerAndErasesTheFolder) {
    TempHome home;
    auto app = make();
    // save_to() returns an error or nothing, so an empty result means the file was written.
    ASSERT_EQ(app->ledger.save_to(model::data_path()), std::nullopt);
    // Puts a second kind of file in the folder. The purge must erase safety copies too, or the old
    // data would survive in them.
    app->delete_account_now(1);  // leaves a safety copy
    ASSERT_EQ(files_in_data_folder("ledger before deleting").size(), 1u);
    // Deleting the account changed the ledger, so it is put back before the rest of the state is
    // set up.
    app->ledger = current();
    app->account = 1;
    app->scope = RegisterScope::kind(AccountKind::Savings);
    app->chart_pick = "Food";
    app->selected_txn = 5;
    app->opened_report = ReportKey::saved(9);
    app->recent_reports = {ReportKey::standard(2)};
    app->pending_restore = filemenu::PendingRestore{backup_ledger(), "b.json"};
    app->new_transaction();
    ASSERT_TRUE(app->form);
    app->view = View::Home;

    ASSERT_TRUE(app->purge_all(false));
    EXPECT_EQ(app->status, "All data purged. Quorly is empty.");
    fs::path dir = fs::path(model::data_path()).parent_path();
    // The purge itself writes nothing afterwards: the folder is still gone when it returns, and
    // the new ledger exists in memory alone until a frame saves it.
    EXPECT_FALSE(fs::exists(dir));
    for (const auto& e : fs::directory_iterator(home.path())) {
        EXPECT_EQ(e.path().filename().string().find("purged"), std::string::npos) << "nothing left aside";
    }
    model::Ledger starter = model::Ledger::starter(model::Date{2026, 3, 14});
    // The purge's ledger has been through this step as well. Without it the category lists might
    // differ in order or in parents.
    starter.normalize_categories();
    EXPECT_EQ(app->ledger.accounts, starter.accounts);
    EXPECT_EQ(app->ledger.categories, starter.categories);
    // The bank server and the subscriber key outlive the purge, so the installation stays known to
    // its server.
    EXPECT_EQ(app->ledger.plaid.server_url, "https://bank.example");
    EXPECT_EQ(app->ledger.plaid.subscriber_key, "current-key");
    EXPECT_EQ(app->account, std::nullopt);
    // Unlike a restore, which keeps the register's scope and the chart's pick, a purge clears
    // both.
    EXPECT_EQ(app->scope, std::nullopt);
    EXPECT_EQ(app->chart_pick, std::nullopt);
    EXPECT_EQ(app->selected_txn, std::nullopt);
    EXPECT_EQ(app->opened_report, std::nullopt);
    EXPECT_TRUE(app->recent_reports.empty());
    EXPECT_EQ(app->pending_restore, std::nullopt);
    EXPECT_FALSE(app->form);
    EXPECT_EQ(app->view, View::Register);
    EXPECT_TRUE(app->dirty);

    Headless h;
    h.frame(*app);
    app->wait_for_save();
    EXPECT_TRUE(fs::exists(model::data_path())) << "the next save makes the folder again";
}

// The folder lock went with the folder: purge takes it again on the new
// one, so a second window is still kept out. When another window took the
// new folder first, saves are refused rather than written over its data,
// the ledger kept in a rescue file instead.
TEST(Purge, TakesTheFolderLockAgain) {
    using State = model::FolderLock::State;
    TempHome home;
    auto app = make();
    std::string dir = fs::path(model::data_path()).parent_path().string();
    // make() takes no lock, so the test takes one as a running window would. Taking it also
    // creates the folder, which doesn't exist yet in a new home.
    app->folder_lock = model::FolderLock::take(dir);
    ASSERT_EQ(app->folder_lock.state(), State::Held);
    ASSERT_TRUE(app->purge_all(false));
    EXPECT_EQ(app->folder_lock.state(), State::Held);
    // A second take is refused even within one process, which lets the test play both windows.
    EXPECT_EQ(model::FolderLock::take(dir).state(), State::Busy) << "a second window is still kept out";
    Headless h;
    h.frame(*app);
    app->wait_for_save();
    EXPECT_EQ(app->save_blocked, std::nullopt);
    EXPECT_TRUE(fs::exists(model::data_path()));

    // Another window made the folder anew between its removal and the lock.
    fs::remove_all(dir);
    // Kept in a named variable so that the other window's lock lasts through the checks below.
    model::FolderLock other = model::FolderLock::take(dir);
    ASSERT_EQ(other.state(), State::Held);
    // Runs the relocking on its own. Inside purge_all() there would be no moment for the test to
    // let another window in between removing the folder and locking it.
    app->lock_data_folder_again(dir);
    EXPECT_EQ(app->folder_lock.state(), State::Busy);
    // Gives the next frame something to save, so that the refusal is put to the test.
    app->mark_changed();
    h.frame(*app);
    app->wait_for_save();
    EXPECT_FALSE(fs::exists(model::data_path()));
    // Nothing is lost: the ledger is kept beside the other window's file.
    const std::vector<std::string> rescued = testsupport::files_in_data_folder("ledger (couldn't be saved) ");
    ASSERT_EQ(rescued.size(), 1u);
    EXPECT_EQ(app->status, app::rescued_notice("another window has the folder", rescued[0]));
}

TEST(Purge, WithSampleData) {
    TempHome home;
    auto app = make();
    ASSERT_TRUE(app->purge_all(true));
    EXPECT_EQ(app->status, "All data purged. Started again with sample data.");
    // The sample is generated for the same day as the app's, since its contents may depend on the
    // date.
    EXPECT_EQ(app->ledger.accounts, model::Ledger::sample(model::Date{2026, 3, 14}).accounts);
    EXPECT_EQ(app->ledger.plaid.subscriber_key, "current-key");
}

TEST(Purge, SymlinkedDataFolderIsRefusedUntouched) {
    TempHome home;
    fs::create_directories(home.path() + "/elsewhere");
    write_text(home.path() + "/elsewhere/ledger.json", "kept");
    write_text(home.path() + "/elsewhere/precious.txt", "kept");
    // The data folder is a link to a folder that also holds a file of the user's own. Following
    // the link while removing would erase it.
    fs::create_directory_symlink(home.path() + "/elsewhere", home.path() + "/.quorly");
    auto app = make();
    app->account = 1;
    EXPECT_FALSE(app->purge_all(false));
    EXPECT_EQ(app->status, "Couldn't purge the data folder: " + home.path() +
                               "/.quorly is a symbolic link, so nothing was removed");
    EXPECT_EQ(model::read_file(home.path() + "/elsewhere/precious.txt").text, "kept");
    EXPECT_TRUE(fs::is_symlink(home.path() + "/.quorly"));
    // The folder is dealt with before the ledger is replaced, so a refusal leaves memory and disk
    // agreeing with each other.
    EXPECT_EQ(app->ledger, current());
    EXPECT_EQ(app->account, 1u);
    EXPECT_FALSE(app->dirty);
}

TEST(Purge, DataFolderThatIsAPlainFileIsRefused) {
    TempHome home;
    write_text(home.path() + "/.quorly", "someone's file");
    auto app = make();
    EXPECT_FALSE(app->purge_all(true));
    EXPECT_EQ(app->status, "Couldn't purge the data folder: " + home.path() +
                               "/.quorly isn't a folder, so nothing was removed");
    // A file under the folder's name might be anyone's, so it is left with its contents, just as
    // the link is.
    EXPECT_EQ(model::read_file(home.path() + "/.quorly").text, "someone's file");
    EXPECT_EQ(app->ledger, current());
}

TEST(Purge, MissingFolderIsNoError) {
    TempHome home;
    // The new home has no data folder yet. That is already the state a purge aims for, so it
    // counts as success.
    auto app = make();
    EXPECT_TRUE(app->purge_all(false));
    EXPECT_EQ(app->status, "All data purged. Quorly is empty.");
}

TEST(Purge, ScreenshotModeLeavesTheFolderButReplacesTheLedger) {
    TempHome home;
    auto app = make(current(), home.path() + "/shot.png");
    fs::create_directories(fs::path(model::data_path()).parent_path());
    write_text(model::data_path(), "the user's file");
    ASSERT_TRUE(app->purge_all(false));
    EXPECT_EQ(model::read_file(model::data_path()).text, "the user's file");
    // current() has one transaction and the starter ledger none, so the empty list shows that the
    // ledger in memory was replaced although the file wasn't touched.
    EXPECT_TRUE(app->ledger.transactions.empty());
}

TEST(Purge, RemovingTheFolderDirectly) {
    TempHome home;
    std::string dir = home.path() + "/data";
    // A folder within the folder, to show that the removal goes all the way down and not just
    // through the top level.
    fs::create_directories(dir + "/inner");
    write_text(dir + "/inner/a", "a");
    model::FolderRemoval r = model::remove_data_folder(dir);
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_FALSE(r.partly_removed);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(model::remove_data_folder(dir).error, std::nullopt) << "missing is fine";
    EXPECT_EQ(model::remove_data_folder("").error, std::nullopt);
}

TEST(PurgeDialog, ButtonWaitsForTheCheckBox) {
    TempHome home;
    auto app = make();
    Headless h;
    // The first value is the check box, not ticked. The second stays false, so the purge ends in
    // the empty ledger.
    app->purge = std::make_pair(false, false);
    h.frame(*app);
    h.frame(*app);
    ImGuiWindow* w = ImGui::FindWindowByName("purge_dialog");
    ASSERT_NE(w, nullptr);
    ImVec2 purge_button(w->Pos.x + w->Size.x - 26 - 70, w->Pos.y + w->Size.y - 18 - 15);
    h.click(*app, purge_button.x, purge_button.y);
    ASSERT_TRUE(app->purge) << "disabled until understood";
    EXPECT_EQ(app->ledger, current());

    // The check box sits 16 + 30 points above the buttons' row.
    float box_y = w->Pos.y + w->Size.y - 18 - 30 - 16 - 13;
    // The height adds up from the bottom edge: 18 for the margin, 30 for the button, 16 for the
    // gap and 13 for half the box, so 77 points up. Across, it is the margin of 26 plus the same
    // half box.
    h.click(*app, w->Pos.x + 26 + 13, box_y);
    ASSERT_TRUE(app->purge);
    EXPECT_TRUE(app->purge->first);
    h.click(*app, purge_button.x, purge_button.y);
    EXPECT_EQ(app->purge, std::nullopt);
    EXPECT_EQ(app->status, "All data purged. Quorly is empty.");
}

TEST(PurgeDialog, PurgeClosesTheDialogsItWasOpenedOver) {
    TempHome home;
    auto app = make();
    Headless h;
    // The purge dialog is drawn inside the account and restore dialogs.
    app->open_account_form(1);
    app->pending_restore = filemenu::PendingRestore{backup_ledger(), "b.json"};
    // The check box counts as ticked, so one click on the button is enough.
    app->purge = std::make_pair(true, false);
    h.frame(*app);
    h.frame(*app);
    ImGuiWindow* w = ImGui::FindWindowByName("purge_dialog");
    ASSERT_NE(w, nullptr);
    h.click(*app, w->Pos.x + w->Size.x - 26 - 70, w->Pos.y + w->Size.y - 18 - 15);
    EXPECT_EQ(app->status, "All data purged. Quorly is empty.");
    EXPECT_EQ(app->account_form, std::nullopt);
    // If the restore stayed pending, its dialog would still offer the old backup on top of the
    // ledger just emptied. The last check tells the two outcomes apart: the backup has one
    // transaction, the starter ledger none.
    EXPECT_EQ(app->pending_restore, std::nullopt);
    EXPECT_EQ(app->purge, std::nullopt);
    EXPECT_TRUE(app->ledger.transactions.empty()) << "the backup wasn't restored over the purge";
}

TEST(PurgeDialog, NamesTheSetAsideFilesItWouldErase) {
    using List = filemenu::SetAsideList;
    // With no files set aside there is no list at all, rather than an introduction with nothing
    // under it.
    EXPECT_EQ(filemenu::set_aside_list({}), std::nullopt);
    const std::string a = "ledger (couldn't be read) 2026-03-14 101500.json";
    const std::string b = "ledger (changed outside Quorly) 2026-03-15 090000.json";
    std::optional<List> one = filemenu::set_aside_list({a});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->intro,
              "Among them is a data file Quorly set aside because it couldn't be read or saved, or another program "
              "changed it:");
    EXPECT_EQ(one->names, std::vector<std::string>{a});
    EXPECT_EQ(one->more, std::nullopt);
    std::optional<List> two = filemenu::set_aside_list({b, a});
    ASSERT_TRUE(two);
    EXPECT_EQ(two->intro,
              "Among them are 2 data files Quorly set aside because they couldn't be read or saved, or another "
              "program changed them:");
    EXPECT_EQ(two->names, (std::vector<std::string>{b, a}));
    std::vector<std::string> six;
    // Six names that differ in their last digit, 0 to 5. The list spells out the first four and
    // counts the others, 6 - 4 = 2, so a long list can't push the buttons off the window.
    for (int i = 0; i < 6; ++i) six.push_back(fmt::format("ledger (couldn't be read) 2026-03-14 10150{}.json", i));
    std::optional<List> many = filemenu::set_aside_list(six);
    ASSERT_TRUE(many);
    EXPECT_EQ(many->names, std::vector<std::string>(six.begin(), six.begin() + 4));
    EXPECT_EQ(many->more, "and 2 more");

    // Drawn in the dialog (which grows by them), and erased by its purge.
    TempHome home;
    auto app = make();
    Headless h;
    // Measures the dialog as newly opened. The frame after reset() lets it close, and the two
    // after setting it let it open and settle. A missing window gives 0, which the assertion on
    // the first measurement catches.
    auto dialog_height = [&] {
        // Opened anew: it lists the folder as it opens.
        app->purge.reset();
        h.frame(*app);
        app->purge = std::make_pair(true, false);
        h.frame(*app);
        h.frame(*app);
        ImGuiWindow* w = ImGui::FindWindowByName("purge_dialog");
        return w ? w->Size.y : 0.0f;
    };
    const float without = dialog_height();
    ASSERT_GT(without, 0);
    fs::path dir = fs::path(model::data_path()).parent_path();
    fs::create_directories(dir);
    write_text((dir / a).string(), "{");
    write_text((dir / b).string(), "{}");
    const float with = dialog_height();
    // Three more lines, the introduction and two names, at no less than 12 points each, so over 36
    // points of growth.
    EXPECT_GT(with, without + 3 * 12) << "the line and two names";
    ImGuiWindow* w = ImGui::FindWindowByName("purge_dialog");
    h.click(*app, w->Pos.x + w->Size.x - 26 - 70, w->Pos.y + w->Size.y - 18 - 15);
    EXPECT_EQ(app->status, "All data purged. Quorly is empty.");
    EXPECT_FALSE(fs::exists(dir / a));
    EXPECT_FALSE(fs::exists(dir / b));
}

// The dialog lists the data folder when it opens, when a save's outcome
// comes while it is open, and at its confirming click, not in every frame.
// A file set aside after the last listing is named before a purge erases
// it: that click shows it, and the purge waits for the next.
TEST(PurgeDialog, ListsTheFolderOnlyWhenItMayHaveChanged) {
    TempHome home;
    auto app = make();
    Headless h;
    const fs::path dir = fs::path(model::data_path()).parent_path();
    fs::create_directories(dir);
    const std::string a = "ledger (couldn't be read) 2026-03-14 101500.json";
    const std::string b = "ledger (changed outside Quorly) 2026-03-15 090000.json";
    const std::string c = "ledger (changed outside Quorly) 2026-03-15 090500.json";
    write_text((dir / a).string(), "{");
    app->purge = std::make_pair(true, false);
    for (int i = 0; i < 10; ++i) h.frame(*app);
    EXPECT_EQ(app->purge_listings, 1u) << "once, as it opened";
    EXPECT_TRUE(regtest::painted_text("purge_dialog", a));

    // A save ends while the dialog is open: what it may have set aside is
    // listed from the next frame.
    app->mark_changed();
    // This frame hands the changed ledger to the background writer, which is why the writer exists
    // on the next line.
    h.frame(*app);
    ASSERT_TRUE(app->writer);
    write_text((dir / b).string(), "{}");
    // Waits for the writer alone and leaves its outcome for the following frames to take in.
    // Taking in that outcome is what has the dialog list the folder again, and by then the second
    // file is there.
    app->writer->wait();
    for (int i = 0; i < 5; ++i) h.frame(*app);
    EXPECT_EQ(app->purge_listings, 2u);
    EXPECT_TRUE(regtest::painted_text("purge_dialog", b));

    // Set aside with no save's outcome to tell: found at the click, which
    // then names it instead of erasing it unseen.
    write_text((dir / c).string(), "{}");
    for (int i = 0; i < 5; ++i) h.frame(*app);
    EXPECT_EQ(app->purge_listings, 2u);
    EXPECT_FALSE(regtest::painted_text("purge_dialog", c));
    // Looks the window up on every click, because the dialog grows with each name it lists and its
    // button moves down with it.
    const auto confirm = [&] {
        const ImGuiWindow* w = ImGui::FindWindowByName("purge_dialog");
        h.click(*app, w->Pos.x + w->Size.x - 26 - 70, w->Pos.y + w->Size.y - 18 - 15);
    };
    confirm();
    ASSERT_TRUE(app->purge) << "still open";
    EXPECT_EQ(app->ledger, current());
    EXPECT_TRUE(fs::exists(dir / c));
    // The click made the third listing. One more frame paints what it found.
    h.frame(*app);
    EXPECT_EQ(app->purge_listings, 3u);
    EXPECT_TRUE(regtest::painted_text("purge_dialog", c));

    // Nothing new since: the next click purges, the files with the rest.
    confirm();
    EXPECT_EQ(app->purge, std::nullopt);
    EXPECT_EQ(app->status, "All data purged. Quorly is empty.");
    // This click listed the folder too, found nothing that wasn't already shown, and went on to
    // purge. The count rises by one for each confirming click, whether or not it goes through.
    EXPECT_EQ(app->purge_listings, 4u);
    for (const std::string& name : {a, b, c}) EXPECT_FALSE(fs::exists(dir / name)) << name;

    // Opened again, it lists the folder again (the purge's own save done
    // first: its outcome would have it listed once more).
    app->wait_for_save();
    app->purge = std::make_pair(false, false);
    for (int i = 0; i < 3; ++i) h.frame(*app);
    // The fifth listing belongs to the new opening. The folder holds no set-aside files now, so
    // the earlier names must not linger from the last time.
    EXPECT_EQ(app->purge_listings, 5u);
    EXPECT_FALSE(regtest::painted_text("purge_dialog", a));
}

TEST(PurgeDialog, EscapeClosesEveryOpenDialogAtOnce) {
    TempHome home;
    auto app = make();
    Headless h;
    // The check box is ticked, so a purge carried out by mistake would change the ledger, and the
    // last check would catch it.
    app->purge = std::make_pair(true, true);
    app->pending_restore = filemenu::PendingRestore{backup_ledger(), "b.json"};
    app->delete_account = 1;
    h.frame(*app);
    h.frame(*app);
    // One press closes all three dialogs, not one dialog per press, and none of them acts.
    h.press_key(*app, 256);
    EXPECT_EQ(app->purge, std::nullopt);
    EXPECT_EQ(app->pending_restore, std::nullopt);
    EXPECT_EQ(app->delete_account, std::nullopt);
    EXPECT_EQ(app->ledger, current());
}

// ---------------------------------------------------------------- the menu

namespace {

std::vector<std::string> labels(const std::vector<filemenu::MenuEntry>& entries) {
    // An entry without a command is a separator and is shown as "--", so the expected lists can
    // check the grouping along with the order.
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.command ? e.label : "--");
    return out;
}

}  // namespace

TEST(MoreMenu, EntriesFollowTheState) {
    // The three arguments say whether an account is chosen, whether closed accounts are shown and
    // whether the sidebar is hidden.
    std::vector<std::string> all = labels(filemenu::menu_entries(false, false, false));
    const std::vector<std::string> expected = {
        "Add account\u2026", "Save a Backup\u2026", "Restore from Backup\u2026", "Import Quicken CSV File\u2026",
        "Import Mint.com File (CSV)\u2026", "Import Bank File (QFX, OFX)\u2026", "Remove Duplicate Imports\u2026",
        "--", "Connect a Bank Account (Plaid)\u2026", "Update All Bank Accounts", "Bank Connections (Plaid)\u2026",
        "--", "Purge All Data\u2026", "--", "Show closed accounts", "Hide sidebar   Ctrl+S",
    };
    EXPECT_EQ(all, expected);
    std::vector<std::string> with_account = labels(filemenu::menu_entries(true, true, true));
    // Without an account the menu has 16 entries, the last two at 14 and 15. The two entries for
    // the chosen account come in before those and push them to 16 and 17, where the flipped flags
    // also change their wording.
    EXPECT_EQ(with_account[14], "Edit this account\u2026");
    EXPECT_EQ(with_account[15], "Delete this account\u2026");
    EXPECT_EQ(with_account[16], "Hide closed accounts");
    EXPECT_EQ(with_account[17], "Show sidebar   Ctrl+S");
    for (const auto& e : filemenu::menu_entries(false, false, false)) {
        // Checks both directions at once: the purge entry is marked as dangerous, and no other
        // entry of this menu is.
        EXPECT_EQ(e.danger, e.label == "Purge All Data\u2026") << e.label;
    }
}

TEST(MoreMenu, Commands) {
    TempHome home;
    auto app = make();
    using C = filemenu::MenuCommand;
    app->run_menu_command(C::Purge);
    // The dialog opens with its check box clear, so the menu can't lead to a purge in a single
    // click.
    EXPECT_EQ(app->purge, std::make_pair(false, false));
    EXPECT_EQ(app->ledger, current()) << "only the dialog opens";

    // Hidden first, so that showing closed accounts has to bring the sidebar back. Otherwise the
    // command would seem to do nothing.
    app->sidebar_collapsed = true;
    app->run_menu_command(C::ToggleClosed);
    EXPECT_TRUE(app->show_closed);
    EXPECT_FALSE(app->sidebar_collapsed) << "the hidden list is in the sidebar";
    EXPECT_EQ(labels(filemenu::menu_entries(false, app->show_closed, app->sidebar_collapsed)).back(),
              "Hide sidebar   Ctrl+S");
    app->run_menu_command(C::ToggleSidebar);
    EXPECT_TRUE(app->sidebar_collapsed);

    // The edit and delete commands act on the chosen account, so one has to be chosen.
    app->account = 1;
    app->run_menu_command(C::DeleteAccount);
    EXPECT_EQ(app->delete_account, 1u);
    // The command just opens the question; the account is still in the ledger.
    EXPECT_NE(app->ledger.account(1), nullptr);
    app->run_menu_command(C::EditAccount);
    ASSERT_TRUE(app->account_form);
    EXPECT_EQ(app->account_form->editing, 1u);
    app->run_menu_command(C::AddAccount);
    // The form was open on account 1. Adding starts it afresh: an empty `editing` means a new
    // account, and it begins at the first step.
    EXPECT_EQ(app->account_form->editing, std::nullopt);
    EXPECT_EQ(app->account_form->step, 0);
}

TEST(MoreMenu, OpensUnderItsButtonAndRunsTheChosenEntry) {
    TempHome home;
    auto app = make();
    Headless h;
    // A made-up button of 32 by 32 points, so the menu can be tested without the toolbar that
    // normally draws it. `clicked` is set for one frame, as a real click would be, and cleared
    // before the next so that the menu isn't asked to open again.
    widgets::Response button;
    button.min = ImVec2(100, 40);
    button.max = ImVec2(132, 72);
    button.clicked = true;
    h.frame([&] { app->more_menu(button); });
    button.clicked = false;
    h.frame([&] { app->more_menu(button); });
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // ImGui's own stack of open pop-ups: one entry means the menu is open and nothing else is.
    ASSERT_EQ(g.OpenPopupStack.Size, 1);
    ImGuiWindow* menu = g.OpenPopupStack[0].Window;
    ASSERT_NE(menu, nullptr);
    EXPECT_NEAR(menu->Pos.x, 100, 2);
    // The button ends at 72, and the menu hangs 4 points below it, its left edge in line with the
    // button's.
    EXPECT_NEAR(menu->Pos.y, 76, 2);
    // The first entry, "Add account…".
    ImGui::GetIO().MousePos = ImVec2(menu->Pos.x + 30, menu->Pos.y + 6 + 8);
    // The mouse moves, presses and releases in separate frames, because ImGui works out hovering
    // and clicks from one frame to the next. The menu has to be drawn in each of them, or it would
    // close.
    h.frame([&] { app->more_menu(button); });
    ImGui::GetIO().MouseDown[0] = true;
    h.frame([&] { app->more_menu(button); });
    ImGui::GetIO().MouseDown[0] = false;
    h.frame([&] { app->more_menu(button); });
    ASSERT_TRUE(app->account_form);
    EXPECT_EQ(app->account_form->step, 0);
    // Drawn once more before the stack is checked, so that the closing has taken effect.
    h.frame([&] { app->more_menu(button); });
    EXPECT_EQ(g.OpenPopupStack.Size, 0) << "choosing closes the menu";
}
