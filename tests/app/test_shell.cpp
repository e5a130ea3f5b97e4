// The frame, the end-of-frame save, start-up variables and the screenshot
// countdown, run headless.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "app/startup.hpp"
#include "model/storage.hpp"
#include "support/gen_ledger.hpp"
#include "support/headless.hpp"
#include "support/kept_records.hpp"

#include <imgui_internal.h>

namespace fs = std::filesystem;
using testsupport::Headless;
using testsupport::TempHome;

namespace {

using testsupport::env_of;

model::Ledger small_ledger() {
    model::Ledger l;
    l.accounts.push_back({1, "Checking", model::AccountKind::Checking, 100, {2026, 1, 1}, false});
    l.accounts.push_back({2, "Old Savings", model::AccountKind::Savings, 50, {2026, 1, 1}, true});
    l.accounts.push_back({3, "Card", model::AccountKind::CreditCard, -20, {2026, 1, 1}, false});
    return l;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(WindowWidth, ParsesLikeAFloatWithLimits) {
    struct Case {
        std::optional<std::string> value;
        float width;
    };
    const Case cases[] = {
        {std::nullopt, 1280}, {"500", 960},    {"1500.5", 1500.5f}, {"word", 1280},   {"", 1280},
        {"960", 960},         {"1e3", 1000},   {"+1100", 1100},     {" 1100", 1280},  {"1100 ", 1280},
        {"nan", 960},         {"NaN", 960},    {"inf", 16384},      {"-inf", 960},    {"infinity", 16384},
        {"20000", 16384},     {"16384", 16384}, {"1e400", 16384},   {"0x500", 1280},  {"-5", 960},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::window_width(c.value), c.width) << (c.value ? *c.value : "(unset)");
    }
}

TEST(CommandLine, OptionValueIsTheNextArgumentOfTheFirstOccurrence) {
    using V = std::vector<std::string>;
    EXPECT_EQ(app::option_value(V{"quorly", "--backup", "a.json"}, "--backup"), "a.json");
    EXPECT_EQ(app::option_value(V{"quorly", "--backup"}, "--backup"), std::nullopt);
    EXPECT_EQ(app::option_value(V{"quorly", "--backup", "--backup", "b"}, "--backup"), "--backup");
    EXPECT_EQ(app::option_value(V{"--backup", "x"}, "--backup"), std::nullopt);  // position 0 is the program
    EXPECT_EQ(app::option_value(V{"quorly", "--Backup", "x"}, "--backup"), std::nullopt);
}

TEST(Startup, ViewAccountAndSidebarVariables) {
    auto make = [](std::map<std::string, std::string> vars) {
        return app::make_app_with(small_ledger(), env_of(std::move(vars)), std::nullopt);
    };
    EXPECT_EQ(make({})->view, View::Register);
    EXPECT_EQ(make({{"TESSARY_VIEW", "home"}})->view, View::Home);
    EXPECT_EQ(make({{"TESSARY_VIEW", "budget"}})->view, View::Budgets);
    EXPECT_EQ(make({{"TESSARY_VIEW", "budgets"}})->view, View::Register);  // only the singular
    EXPECT_EQ(make({{"TESSARY_VIEW", "reports"}})->view, View::Reports);
    EXPECT_EQ(make({{"TESSARY_VIEW", "categories"}})->view, View::Categories);
    EXPECT_EQ(make({{"TESSARY_VIEW", "Home"}})->view, View::Register);

    // A hidden account can be named; an unknown name selects the first shown
    // account only for "account".
    EXPECT_EQ(make({{"QUORLY_ACCOUNT", "Old Savings"}})->account, 2u);
    EXPECT_EQ(make({{"QUORLY_ACCOUNT", "nobody"}})->account, std::nullopt);
    EXPECT_EQ(make({{"QUORLY_ACCOUNT", "nobody"}, {"TESSARY_VIEW", "account"}})->account, 1u);
    EXPECT_EQ(make({{"TESSARY_VIEW", "account"}})->account, 1u);

    auto spending = make({{"TESSARY_VIEW", "spending"}});
    EXPECT_EQ(spending->register_view, RegisterView::Spending);
    EXPECT_EQ(spending->view, View::Register);
    EXPECT_EQ(make({{"TESSARY_VIEW", "savings"}})->scope, RegisterScope::kind(model::AccountKind::Savings));
    EXPECT_EQ(make({{"TESSARY_VIEW", "banking"}})->scope, RegisterScope::group("Banking"));

    EXPECT_TRUE(make({{"TESSARY_SIDEBAR", "collapsed"}})->sidebar_collapsed);
    EXPECT_FALSE(make({{"TESSARY_SIDEBAR", "yes"}})->sidebar_collapsed);
}

TEST(Startup, DialogsServerAndFolderVariables) {
    auto make = [](std::map<std::string, std::string> vars, model::Ledger l = small_ledger()) {
        return app::make_app_with(std::move(l), env_of(std::move(vars)), std::nullopt);
    };
    EXPECT_EQ(make({{"QUORLY_DELETE_ACCOUNT", "Old Savings"}})->delete_account, 2u);
    EXPECT_EQ(make({{"QUORLY_DELETE_ACCOUNT", "old savings"}})->delete_account, std::nullopt);
    EXPECT_EQ(make({{"QUORLY_PURGE", "1"}})->purge, std::make_pair(false, false));
    EXPECT_EQ(make({{"QUORLY_PURGE", "yes"}})->purge, std::nullopt);
    EXPECT_FALSE(make({{"QUORLY_IMPORT_APPLY", "1"}})->startup.import_apply);  // without QUORLY_IMPORT

    auto server = make({{"QUORLY_PLAID_SERVER", "  https://bank.example/ "}});
    EXPECT_EQ(server->ledger.plaid.server_url, "  https://bank.example/ ");  // untrimmed
    model::Ledger with_server = small_ledger();
    with_server.plaid.server_url = "https://old.example";
    EXPECT_EQ(make({{"QUORLY_PLAID_SERVER", ""}}, with_server)->ledger.plaid.server_url, "");
    EXPECT_EQ(make({}, with_server)->ledger.plaid.server_url, "https://old.example");

    EXPECT_EQ(make({})->report_folder, Folder::All);
    model::Ledger with_report = small_ledger();
    with_report.reports.push_back({7, "Mine", model::ReportKind::Spending, model::Period::ThisMonth, ""});
    EXPECT_EQ(make({}, with_report)->report_folder, Folder::Mine);

    EXPECT_EQ(make({{"QUORLY_PLAID", "refresh"}})->plaid_automation, "refresh");
}

TEST(Frame, AutomationCommandIsTakenInTheFirstFrame) {
    TempHome home;
    auto app = app::make_app_with(small_ledger(), env_of({{"QUORLY_PLAID", "settings"}}), std::nullopt);
    Headless h;
    h.frame(*app);
    EXPECT_EQ(app->plaid_automation, std::nullopt);
}

TEST(Frame, ChangedFrameSavesTheLedger) {
    TempHome home;
    auto app = app::make_app_with(small_ledger(), env_of({}), std::nullopt);
    Headless h;
    h.frame(*app);
    EXPECT_FALSE(fs::exists(model::data_path())) << "nothing is written before a change";
    app->ledger.accounts[0].name = "Renamed";
    app->dirty = true;
    unsigned long repaints = app->frame_ctx.repaint_requests();
    h.frame(*app);
    EXPECT_FALSE(app->dirty);
    app->wait_for_save();
    // The writer asks right after it says it is done, on its own thread.
    for (int i = 0; i < 2000 && app->frame_ctx.repaint_requests() == repaints; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(app->frame_ctx.repaint_requests(), repaints) << "the writer asks for the frame after it";
    model::ReadResult back = model::read_ledger(read_all(model::data_path()));
    ASSERT_TRUE(back.ledger) << back.error;
    EXPECT_EQ(back.ledger->accounts[0].name, "Renamed");
    EXPECT_EQ(app->status, "Changes are saved automatically.");
}

namespace {

// Holds the writer's thread after each write until opened, so that a test
// can make changes while the writer is busy; notes what each write left in
// the data file.
class Gate {
public:
    // Called on the writer's thread when a write is done.
    void pass(std::string written) {
        std::unique_lock<std::mutex> lock(mutex_);
        written_.push_back(std::move(written));
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // Until `n` writes have arrived at the gate.
    void wait_for(size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return written_.size() >= n; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> written() {
        std::lock_guard<std::mutex> lock(mutex_);
        return written_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::vector<std::string> written_;
};

void rename_first_account(App& app, const std::string& name) {
    app.ledger.accounts[0].name = name;
    app.mark_changed();
}

// An application over a data file that couldn't be read and stays where it
// is: every save of it is refused.
std::unique_ptr<App> app_over_unreadable_file() {
    fs::create_directories(fs::path(model::data_path()).parent_path());
    std::ofstream(model::data_path()) << "{ not a ledger";
    auto app = app::make_app_with(small_ledger(), env_of({}), std::nullopt);
    app->save_blocked = "the data file couldn't be read";
    return app;
}

std::string saved_name() {
    model::ReadResult back = model::read_ledger(read_all(model::data_path()));
    return back.ledger ? back.ledger->accounts[0].name : "(unreadable: " + back.error + ")";
}

}  // namespace

// An application whose writer stops at a gate after each write, so that a
// test can make changes while it is busy.
class WriterAtAGate : public ::testing::Test {
protected:
    WriterAtAGate() : app(app::make_app_with(small_ledger(), env_of({}), std::nullopt)) {
        app->writer = std::make_unique<model::LedgerWriter>(model::data_path(), [this] { gate.pass(saved_name()); });
    }
    ~WriterAtAGate() override {
        gate.open();
        app.reset();
    }

    // A is written and the writer waits at the gate; B is handed over but
    // can't start: the writer is busy.
    void busy_writing_b() {
        rename_first_account(*app, "A");
        h.frame(*app);
        gate.wait_for(1);
        rename_first_account(*app, "B");
        h.frame(*app);
        ASSERT_TRUE(app->writer->busy());
    }

    TempHome home;
    Gate gate;
    std::unique_ptr<App> app;
    Headless h;
};

// The frame hands the ledger to the writer and goes on. Changes made while a
// write runs wait, and all go into one next write of the newest ledger,
// which the frame hands over once the writer asks for it.
TEST_F(WriterAtAGate, ChangesWhileTheWriterWritesGoIntoOneNextWrite) {
    busy_writing_b();
    for (const char* name : {"C", "D"}) {
        rename_first_account(*app, name);
        h.frame(*app);
        EXPECT_TRUE(app->save_waiting) << name;
    }
    gate.open();
    app->wait_for_save();
    h.frame(*app);
    gate.wait_for(3);
    app->wait_for_save();
    EXPECT_FALSE(app->save_waiting);
    EXPECT_EQ(gate.written(), (std::vector<std::string>{"A", "B", "D"}));
    EXPECT_EQ(saved_name(), "D");
    EXPECT_EQ(app->status, "Changes are saved automatically.");
}

// Closing waits for the writer and then writes what still waited for it.
TEST_F(WriterAtAGate, ClosingWaitsForTheWriterAndWritesWhatWaited) {
    busy_writing_b();
    rename_first_account(*app, "Last");
    h.frame(*app);
    ASSERT_TRUE(app->save_waiting);
    gate.open();
    EXPECT_TRUE(app->on_close());
    EXPECT_EQ(app->exit_status, 0);
    EXPECT_EQ(saved_name(), "Last");
}

// A save runs beside the frames after each change. Frames that only show
// the transactions must not reach them for changing: the save would keep a
// copy of each such one aside, and the frame would wait for the save.
TEST(Frame, FramesThatOnlyShowReachNoTransactionForChanging) {
    TempHome home;
    testsupport::GenOptions options;
    options.transactions = 3000;
    options.years = 2;
    auto app = app::make_app_with(testsupport::generate_ledger(options), env_of({}), std::nullopt);
    Headless h;
    for (int k = 0; k < 3; ++k) h.frame(*app);
    app->wait_for_save();
    const uint32_t first_account = app->ledger.accounts.at(0).id;
    const size_t kept = testsupport::kept_for_reader(app->ledger.transactions, [&] {
        for (View view : {View::Home, View::Register, View::Budgets, View::Reports, View::Categories}) {
            app->view = view;
            for (std::optional<uint32_t> account : {std::optional<uint32_t>(), std::optional<uint32_t>(first_account)}) {
                app->account = account;
                // The pointer over the page's lines, their dots and hover texts.
                for (float y = 60; y < 760; y += 23) {
                    h.move_mouse(y < 400 ? 330 : 700, y);
                    h.frame(*app);
                }
            }
        }
    });
    EXPECT_EQ(kept, 0u);
    EXPECT_FALSE(app->dirty) << "nothing was changed";
}

// When the last save fails, closing keeps the window open once and says so;
// closing again quits with status 1, unless the save then succeeds.
TEST(Frame, FailedLastSaveKeepsTheWindowOpenOnce) {
    for (bool mended : {false, true}) {
        TempHome home;
        std::ofstream(home.path() + "/.quorly") << "in the way";
        auto app = app::make_app_with(small_ledger(), env_of({}), std::nullopt);
        Headless h;
        rename_first_account(*app, "Unsaved");
        h.frame(*app);
        app->wait_for_save();
        EXPECT_FALSE(app->on_close());
        EXPECT_EQ(app->status, "Couldn't save your data: File exists (os error 17). Close again to quit without saving.");
        h.frame(*app);
        if (mended) fs::remove(home.path() + "/.quorly");
        EXPECT_TRUE(app->on_close());
        EXPECT_EQ(app->exit_status, mended ? 0 : 1);
        EXPECT_EQ(fs::exists(model::data_path()), mended);
    }

    // A data file that must not be replaced refuses the last save too; the
    // ledger is kept in a rescue file beside it instead, so the close quits.
    TempHome home;
    auto app = app_over_unreadable_file();
    Headless h;
    EXPECT_TRUE(app->on_close()) << "nothing changed: nothing to lose";
    rename_first_account(*app, "Unsaved");
    h.frame(*app);
    EXPECT_TRUE(app->on_close());
    EXPECT_EQ(app->exit_status, 0);
    EXPECT_EQ(read_all(model::data_path()), "{ not a ledger");
    const std::vector<std::string> rescued = testsupport::files_in_data_folder("ledger (couldn't be saved) ");
    ASSERT_EQ(rescued.size(), 1u);
    model::ReadResult kept = model::load_ledger_text(read_all(rescued[0]));
    ASSERT_TRUE(kept.ledger);
    EXPECT_EQ(kept.ledger->accounts[0].name, "Unsaved");
}

// A screenshot run asked to end (a close, an end signal) before its capture
// wrote no image: it fails.
TEST(Frame, ScreenshotRunClosedBeforeItsCaptureFails) {
    TempHome home;
    std::string shot = home.path() + "/shot.png";
    auto app = app::make_app_with(small_ledger(), env_of({}), shot);
    Headless h;
    h.frame(*app);
    EXPECT_TRUE(app->on_close());
    EXPECT_EQ(app->exit_status, 1);
    EXPECT_FALSE(fs::exists(shot));
}

// Whatever changed, and whether the change named the transactions it changed
// (the dots, Reconcile and the entry row do) or not, the file the frame's
// save writes is the ledger's own text.
TEST(Frame, EveryChangeReachesTheFile) {
    TempHome home;
    testsupport::GenOptions options;
    options.transactions = 400;
    auto app = app::make_app_with(testsupport::generate_ledger(options), env_of({}), std::nullopt);
    app->prepare_saving();
    Headless h;
    h.frame(*app);
    std::mt19937 rng(11);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const char* steps[] = {"dot",    "reconcile", "edit",      "enter",          "rename an account",
                           "delete", "flag only", "dot twice", "dot and rename", "dot then enter"};
    for (int round = 0; round < 60; ++round) {
        std::string step = steps[pick(std::size(steps))];
        model::TxnList& t = app->ledger.transactions;
        auto dot = [&] { app->toggle_cleared(pick(t.size())); };
        auto rename = [&] {
            app->ledger.accounts[0].name = "Round " + std::to_string(round);
            app->mark_changed();
        };
        auto enter = [&](bool edit) {
            if (edit) app->edit_transaction(t[pick(t.size())].id);
            else app->new_transaction();
            ASSERT_TRUE(app->form) << step;
            app->form->payee = "Round " + std::to_string(round);
            app->form->memo = step;
            if (!edit) app->form->amount = "-1.25";
            EXPECT_EQ(app->commit_form(*app->form), std::nullopt) << step;
            app->form.reset();
        };
        if (step == "dot") dot();
        if (step == "dot twice") dot(), dot();
        if (step == "dot and rename") dot(), rename();
        if (step == "rename an account") rename();
        if (step == "reconcile") {
            app->account = app->ledger.accounts[pick(app->ledger.accounts.size())].id;
            dot();
            app->reconcile();
        }
        if (step == "edit") enter(true);
        if (step == "enter") enter(false);
        if (step == "delete") {
            t.erase(t.begin() + static_cast<std::ptrdiff_t>(pick(t.size())));
            app->mark_changed();
        }
        if (step == "flag only") {
            t[pick(t.size())].memo = "only the flag says so";
            app->dirty = true;
        }
        if (step == "dot then enter") {
            // The entry may find the writer still writing the dot: then it
            // waits, and goes into the next write.
            dot();
            h.frame(*app);
            enter(false);
            h.frame(*app);
        }
        h.frame(*app);
        app->wait_for_save();
        h.frame(*app);
        app->wait_for_save();
        ASSERT_EQ(read_all(model::data_path()), model::write_ledger(app->ledger)) << "round " << round << ": " << step;
    }
}

TEST(Frame, FailedSaveReportsOnceAndIsRetriedAfterTheNextChange) {
    TempHome home;
    // A plain file where the data folder should be: holds even as root.
    std::ofstream(home.path() + "/.quorly") << "in the way";
    auto app = app::make_app_with(small_ledger(), env_of({}), std::nullopt);
    Headless h;
    app->dirty = true;
    h.frame(*app);
    EXPECT_FALSE(app->dirty);
    app->wait_for_save();
    EXPECT_EQ(app->status.rfind("Couldn't save your data: ", 0), 0u) << app->status;
    app->status = "something else";
    h.frame(*app);
    app->wait_for_save();
    EXPECT_EQ(app->status, "something else") << "not retried without a change";

    fs::remove(home.path() + "/.quorly");
    app->dirty = true;
    h.frame(*app);
    app->wait_for_save();
    EXPECT_TRUE(fs::exists(model::data_path()));
}

TEST(Frame, FailedLastSaveIsRetriedWhenTheWindowCloses) {
    TempHome home;
    std::ofstream(home.path() + "/.quorly") << "in the way";
    auto app = app::make_app_with(small_ledger(), env_of({}), std::nullopt);
    Headless h;
    app->ledger.accounts[0].name = "Last change";
    app->dirty = true;
    h.frame(*app);
    app->wait_for_save();
    ASSERT_TRUE(app->last_save_failed);
    fs::remove(home.path() + "/.quorly");
    EXPECT_TRUE(app->on_close());
    EXPECT_EQ(app->exit_status, 0);
    model::ReadResult back = model::read_ledger(read_all(model::data_path()));
    ASSERT_TRUE(back.ledger) << back.error;
    EXPECT_EQ(back.ledger->accounts[0].name, "Last change");
}

TEST(Frame, ScreenshotModeNeverWritesTheDataFile) {
    TempHome home;
    auto app = app::make_app_with(small_ledger(), env_of({}), std::string(home.path() + "/shot.png"));
    Headless h;
    app->dirty = true;
    h.frame(*app);
    EXPECT_FALSE(app->dirty);
    EXPECT_FALSE(fs::exists(model::data_path()));
    EXPECT_TRUE(h.last_frame().repaint) << "screenshot mode paints continuously";
    EXPECT_TRUE(h.last_frame().keep_painting);
}

TEST(Frame, BlockedDataFileIsNeverReplaced) {
    TempHome home;
    auto app = app_over_unreadable_file();
    Headless h;
    app->dirty = true;
    h.frame(*app);
    app->wait_for_save();
    EXPECT_EQ(read_all(model::data_path()), "{ not a ledger");
    const std::vector<std::string> rescued = testsupport::files_in_data_folder("ledger (couldn't be saved) ");
    ASSERT_EQ(rescued.size(), 1u);
    EXPECT_EQ(app->status, app::rescued_notice("ledger.json couldn't be read", rescued[0]));
}

TEST(Frame, CtrlSTogglesTheRailInTheSameFrame) {
    TempHome home;
    auto app = app::make_app_with(small_ledger(), env_of({}), std::nullopt);
    Headless h;
    h.frame(*app);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown['S'] = true;
    h.frame(*app);
    EXPECT_TRUE(app->sidebar_collapsed);
    EXPECT_NE(ImGui::FindWindowByName("sidebar_rail"), nullptr);
    EXPECT_FALSE(ImGui::IsKeyPressed('S', false)) << "the shortcut took its key press";
    io.KeysDown['S'] = false;
    h.frame(*app);
    EXPECT_TRUE(app->sidebar_collapsed) << "held keys toggle once";
    io.KeyCtrl = false;
}

TEST(Screenshot, CountdownAsksForTheCaptureOnceAfter120Frames) {
    uint32_t frames = 0, waits = 0;
    bool requested = false;
    for (int i = 1; i < 120; ++i) {
        EXPECT_EQ(screenshot_tick(frames, waits, requested, false), ScreenshotAction::Count);
    }
    EXPECT_EQ(screenshot_tick(frames, waits, requested, false), ScreenshotAction::Capture);
    EXPECT_EQ(frames, 120u);
    EXPECT_EQ(screenshot_tick(frames, waits, requested, false), ScreenshotAction::Count);
}

TEST(Screenshot, BankJobHoldsTheCountAtOneThenGivesUpAfter3599Waits) {
    uint32_t frames = 0, waits = 0;
    bool requested = false;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(screenshot_tick(frames, waits, requested, true), ScreenshotAction::Wait);
    EXPECT_EQ(frames, 1u);
    // The job ends: 119 counted frames to the capture.
    int counted = 0;
    while (screenshot_tick(frames, waits, requested, false) != ScreenshotAction::Capture) ++counted;
    EXPECT_EQ(counted, 118);

    frames = 0;
    waits = 0;
    requested = false;
    int waited = 0;
    while (screenshot_tick(frames, waits, requested, true) == ScreenshotAction::Wait) ++waited;
    EXPECT_EQ(waited, 3599);
    EXPECT_EQ(frames, 2u) << "the 3600th waiting frame counts";
    int more = 0;
    while (screenshot_tick(frames, waits, requested, true) != ScreenshotAction::Capture) ++more;
    EXPECT_EQ(frames, 120u);
    EXPECT_EQ(more, 117);
}

TEST(Frame, CtrlNOpensARowOnlyOnTheRegisterEvenUnderADialog) {
    TempHome home;
    auto app = app::make_app_with(small_ledger(), env_of({{"TESSARY_VIEW", "home"}}), std::nullopt);
    Headless h;
    h.frame(*app);
    h.press_key(*app, 'N', true);
    EXPECT_FALSE(app->form) << "nothing on the Home page";

    app->view = View::Register;
    app->purge = std::make_pair(false, false);  // a dialog is open
    h.frame(*app);
    h.press_key(*app, 'N', true);
    EXPECT_TRUE(app->form) << "a blank entry row on the register";
    EXPECT_TRUE(app->purge) << "the dialog stays";
}

TEST(Startup, APinnedDayHoldsFromTheStart) {
    auto app = app::make_app_with(small_ledger(), env_of({{"TESSARY_ADD", "banking"}}), std::nullopt,
                                  platform::quiet_desktop(), model::Date{2025, 2, 14});
    EXPECT_EQ(app->budget_month, (model::Date{2025, 2, 1}));
    ASSERT_TRUE(app->account_form);
    EXPECT_EQ(app->account_form->date, (model::Date{2025, 2, 14})) << "the new account's date is that day";
}
