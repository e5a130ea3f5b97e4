// The report library run headless: what each folder lists for a search,
// clicks, double clicks and Enter on the table, the toolbar's buttons with
// the two-press Delete and what disarms it, Duplicate and Export, the
// folder list with the plus of "My Reports", and long texts from a
// hand-edited file.
#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

#include "support/headless.hpp"
#include "test_report_fixtures.hpp"

using model::Period;
using model::ReportKind;
using regtest::painted_runs;
using regtest::PaintedText;
using regtest::window_named;
using reptest::click;
using reptest::click_text;
using reptest::painted;
using reptest::shows;
using testsupport::env_of;
using testsupport::Headless;
using testsupport::TempHome;

namespace {

// One fixed day feeds both the sample ledger and the app's own notion of today, so the texts,
// counts and periods the cases expect don't move with the real calendar.
const model::Date TODAY{2026, 6, 15};

// The sample ledger with its saved reports replaced by two known ones: 501 has a description and
// 502 has none, which is what the cases on default descriptions rely on. The id counter is set to
// 900, well above both, so the first report made afterwards gets 901.
model::Ledger library_ledger() {
    model::Ledger l = model::Ledger::sample(TODAY);
    l.reports = {{501, "Trips", ReportKind::Spending, Period::Last3, "Every trip"},
                 {502, "Worth", ReportKind::NetWorth, Period::Last12, ""}};
    l.next_id = 900;
    return l;
}

// Builds an app on the Reports page from a ledger it takes over, a made-up environment and a quiet
// desktop. Nothing is drawn yet: a case that looks for painted text or a table line has to run
// frames first.
std::unique_ptr<App> make(model::Ledger l = library_ledger(), std::map<std::string, std::string> vars = {}) {
    auto app =
        app::make_app_with(std::move(l), env_of(std::move(vars)), std::nullopt, platform::quiet_desktop(), TODAY);
    app->view = View::Reports;
    return app;
}

// The middle of line `k` of the report table, in the name column.
ImVec2 line_point(size_t k) {
    // The table's window exists only once a frame has drawn it; without it the point lies off the
    // screen, so a click there hits no line. Subtracting the scroll keeps the point on line k
    // after scrolling, and the added half row puts it in the line's middle. An x of 150 stays in
    // the name column even at its narrowest, which runs from 42 to 182.
    const ImGuiWindow* w = window_named("##report_table");
    if (!w) return ImVec2(-1, -1);
    return ImVec2(w->Pos.x + 150,
                  w->Pos.y + library::BODY_TOP - w->Scroll.y + library::ROW_HEIGHT * (static_cast<float>(k) + 0.5f));
}

size_t line_of(const App& app, const ReportKey& key) {
    // The index counts lines as the app lists them now, after folder and search, so it is only
    // good until either changes. A key that isn't listed fails the test but still returns 0, and
    // the case then goes on with the first line.
    const std::vector<library::Entry> lines = app.folder_reports();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].key == key) return i;
    }
    ADD_FAILURE() << "no such line";
    return 0;
}

}  // namespace

// Goes from the folder a ledger with saved reports starts in, through a click on another folder,
// to a typed search. Each step is checked both in the app's state and in what was painted, so a
// list that is right but not redrawn would fail.
TEST(ReportLibrary, TheFolderAndSearchGiveTheLines) {
    TempHome home;
    auto app = make();
    EXPECT_EQ(app->report_folder, Folder::Mine) << "a ledger with saved reports starts in My Reports";
    Headless h;
    h.frame(*app);
    h.frame(*app);
    EXPECT_TRUE(shows("central", "My Reports"));
    EXPECT_TRUE(shows("##report_table", "Trips"));
    EXPECT_TRUE(shows("##report_table", "Worth"));
    // This one is built in, so it belongs to All Reports and not to My Reports.
    EXPECT_FALSE(shows("##report_table", "Spending by Category"));
    // A saved report without a description shows its kind's.
    bool default_description = false;
    // Report 502 has an empty description, so the text looked for can only come from its kind.
    // Only the start is compared, since the column may cut the rest.
    for (const PaintedText& t : painted_runs(window_named("##report_table"))) {
        default_description = default_description || t.text.rfind("Everything you", 0) == 0;
    }
    EXPECT_TRUE(default_description);

    click_text(h, *app, "##report_folders", "All Reports");
    EXPECT_EQ(app->report_folder, Folder::All);
    // The two saved reports of the ledger and eight built-in ones.
    EXPECT_EQ(app->folder_reports().size(), 10u);
    // Typing in the search box narrows the folder at once.
    click_text(h, *app, "central", "Search All Reports");
    h.type(*app, "SUMMARY");
    h.frame(*app);
    EXPECT_EQ(app->report_search, "SUMMARY");
    // Neither of the two names expected here contains the word typed, so the search has to look at
    // more of a line than its name.
    std::vector<std::string> names;
    for (const library::Entry& e : app->folder_reports()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Spending by Category", "Spending, Last 3 Months"}));
    EXPECT_TRUE(shows("##report_table", "Spending, Last 3 Months"));
    EXPECT_FALSE(shows("##report_table", "Trips"));
    EXPECT_TRUE(shows("central", "All Reports")) << "the page is titled by its folder";
}

// An empty list is explained by a message that depends on the folder. Recent is empty by itself
// because nothing has been opened, while the other rows need a search that matches nothing, as
// their folders do hold reports.
TEST(ReportLibrary, EmptyFoldersSayWhy) {
    TempHome home;
    auto app = make();
    Headless h;
    struct Case {
        Folder folder;
        const char* search;
        const char* message;
    };
    const Case cases[] = {
        {Folder::Mine, "nothing like it",
         "No reports saved yet. Click New, or select a standard report and click Duplicate."},
        {Folder::Recent, "", "Reports you open will show up here."},
        {Folder::All, "nothing like it", "No reports match your search."},
        {Folder::standard(ReportKind::NetWorth), "nothing like it", "No reports match your search."},
    };
    // Folder and search are set directly on the one app, so each case replaces both and nothing
    // carries over from the case before.
    for (const Case& c : cases) {
        app->report_folder = c.folder;
        app->report_search = c.search;
        h.frame(*app);
        h.frame(*app);
        EXPECT_TRUE(shows("central", c.message)) << c.message;
    }
}

// Follows one table through a first click, a second click on the same line, a double click on
// another line and a click below the last one. The selection and the opened report are separate
// fields, and the case checks which of them each click moves.
TEST(ReportLibrary, AClickSelectsASecondClickOrADoubleClickOpens) {
    TempHome home;
    auto app = make();
    app->report_folder = Folder::All;
    // Delete starts armed for the selected report 501, so that the first click below has something
    // to disarm.
    app->report_delete_armed = true;
    app->report_delete_armed_for = ReportKey::saved(501);
    app->selected_report = ReportKey::saved(501);
    Headless h;
    h.frame(*app);
    h.frame(*app);
    const size_t k = line_of(*app, ReportKey::standard(2));
    click(h, *app, line_point(k));
    EXPECT_EQ(app->selected_report, ReportKey::standard(2));
    EXPECT_EQ(app->opened_report, std::nullopt);
    EXPECT_FALSE(app->report_delete_armed) << "another line disarms Delete";
    click(h, *app, line_point(k));
    EXPECT_EQ(app->opened_report, ReportKey::standard(2)) << "a click on the selected line opens it";
    // Opening also puts the report at the front of the recent ones, which is what the Recent
    // folder lists.
    EXPECT_EQ(app->recent_reports.front(), ReportKey::standard(2));

    // With no report open the library page is drawn again, and the two frames bring the table back
    // before its line is looked up and clicked.
    app->opened_report.reset();
    h.frame(*app);
    h.frame(*app);
    const size_t j = line_of(*app, ReportKey::saved(502));
    const ImVec2 p = line_point(j);
    h.click(*app, p.x, p.y);
    h.click(*app, p.x, p.y);
    EXPECT_EQ(app->opened_report, ReportKey::saved(502)) << "a double click opens";
    EXPECT_EQ(app->report_kind, ReportKind::NetWorth);

    // Below the last line is no line.
    app->opened_report.reset();
    app->selected_report.reset();
    // The idle frames put time between the double click above and the single click that follows,
    // so that the two aren't counted together.
    for (int i = 0; i < 30; ++i) h.frame(*app);
    click(h, *app, line_point(app->folder_reports().size() + 1));
    EXPECT_EQ(app->selected_report, std::nullopt);
}

// Calls the app with ready-made requests and draws nothing, so that several requests can meet in
// one call. Enter comes first, then a double click, then a click. A request that isn't allowed is
// passed over, and the next one in that order still counts.
TEST(ReportLibrary, WhatTheTableAsksForFirstMatchWins) {
    auto app = make();
    app->selected_report = ReportKey::standard(1);
    // Which dialog is open as the requests arrive. Each one but None holds back Enter, and none of
    // them is seen to hold back a double click.
    enum class Open { None, ReportDialog, DuplicateRemoval, AccountDeletion };
    struct Case {
        const char* what;
        library::TableRequests req;
        Open dialog;
        std::optional<ReportKey> opened;
        std::optional<ReportKey> selected;
    };
    const ReportKey a = ReportKey::standard(1), b = ReportKey::saved(501), c = ReportKey::standard(6);
    // The three keys of a request are Enter's, the double-clicked line's and the clicked line's.
    // In the first row all three are set and only a, Enter's, takes effect. In the fifth the open
    // dialog rules out Enter's a, so the double click's b is opened and selected.
    const Case cases[] = {
        {"Enter opens the selection the table started with", {a, b, c}, Open::None, a, a},
        {"not while the report dialog is open", {a, std::nullopt, std::nullopt}, Open::ReportDialog, std::nullopt, a},
        {"nor while another dialog is open", {a, std::nullopt, std::nullopt}, Open::DuplicateRemoval, std::nullopt,
         a},
        {"nor while an account is being deleted", {a, std::nullopt, std::nullopt}, Open::AccountDeletion,
         std::nullopt, a},
        {"with the dialog open a double click still opens", {a, b, std::nullopt}, Open::ReportDialog, b, b},
        {"a double click opens its line", {std::nullopt, b, c}, Open::None, b, b},
        {"a click on another line selects it", {std::nullopt, std::nullopt, c}, Open::None, std::nullopt, c},
        {"a click on the selected line opens it", {std::nullopt, std::nullopt, a}, Open::None, a, a},
    };
    for (const Case& t : cases) {
        // One app serves all the rows, so the selection goes back to a, and the opened report and
        // the three dialogs are cleared before each.
        app->selected_report = a;
        app->opened_report.reset();
        app->report_editor.reset();
        app->duplicates.reset();
        app->delete_account.reset();
        if (t.dialog == Open::ReportDialog) app->new_report();
        // With nothing drawn, these two dialogs are opened by setting the state that stands for
        // them.
        if (t.dialog == Open::DuplicateRemoval) app->duplicates = std::vector<uint64_t>{7};
        if (t.dialog == Open::AccountDeletion) app->delete_account = 1u;
        app->apply_report_table_requests(t.req);
        EXPECT_EQ(app->opened_report, t.opened) << t.what;
        EXPECT_EQ(app->selected_report, t.selected) << t.what;
    }
}

// Enter belongs to the search box while that has the keyboard, and to the table otherwise. The
// same key is pressed in both situations with the same report selected, so only the keyboard's
// owner makes the difference.
TEST(ReportLibrary, EnterOpensTheSelectionButNotWhileTyping) {
    TempHome home;
    auto app = make();
    app->report_folder = Folder::All;
    app->selected_report = ReportKey::standard(3);
    Headless h;
    h.frame(*app);
    h.frame(*app);
    click_text(h, *app, "central", "Search All Reports");
    h.type(*app, "spend");
    h.press_key(*app, 257);
    EXPECT_EQ(app->opened_report, std::nullopt) << "Enter in the search box";
    EXPECT_EQ(app->report_search, "spend");
    // The first Enter makes the box give up the keyboard; a frame has to pass before the next one
    // can reach the table.
    h.frame(*app);
    h.press_key(*app, 257);
    EXPECT_EQ(app->opened_report, ReportKey::standard(3)) << "once the box has let go of the keyboard";

    // With nothing selected Enter does nothing.
    app->opened_report.reset();
    app->selected_report.reset();
    h.frame(*app);
    h.press_key(*app, 257);
    EXPECT_EQ(app->opened_report, std::nullopt);
}

// Covers the rule twice: first in the function that carries out the requests, whatever the buttons
// looked like, then in the drawn buttons. The first part matters because a request must change
// nothing even if it arrives without a usable selection.
TEST(ReportLibrary, ButtonsActOnlyOnASelection) {
    TempHome home;
    auto app = make();
    std::vector<std::string> clipboard;
    app->desktop.set_clipboard = [&](const std::string& text) { clipboard.push_back(text); };
    library::PageRequests all;
    // All six at once, so one call shows whether any of them acts without a report to act on.
    all.open = all.edit = all.duplicate = all.print = all.export_csv = all.remove = true;
    const model::Ledger before = app->ledger;
    const std::string status = app->status;
    // Nothing selected, a selection that is gone, and a built-in report for
    // the two buttons that need a saved one.
    for (std::optional<ReportKey> sel : {std::optional<ReportKey>(), std::optional(ReportKey::saved(404))}) {
        app->selected_report = sel;
        app->apply_library_requests(all);
        EXPECT_EQ(app->ledger, before);
        EXPECT_EQ(app->status, status);
        EXPECT_EQ(app->opened_report, std::nullopt);
        EXPECT_FALSE(app->report_editor);
        EXPECT_FALSE(app->report_delete_armed);
        EXPECT_TRUE(clipboard.empty());
        EXPECT_FALSE(app->dirty);
    }
    app->selected_report = ReportKey::standard(2);
    // Only Edit and Delete are asked for here, since the other four buttons do work on a built-in
    // report.
    library::PageRequests saved_only;
    saved_only.edit = saved_only.remove = true;
    app->apply_library_requests(saved_only);
    EXPECT_FALSE(app->report_editor);
    EXPECT_FALSE(app->report_delete_armed);

    // Drawn: with nothing selected every button but New is greyed, and
    // the greyed Edit tells why over a built-in report.
    Headless h;
    app->selected_report.reset();
    h.frame(*app);
    h.frame(*app);
    const ImU32 grey = widgets::rgb(0xAFAFAF);
    for (const char* label : {"Open", "Edit", "Duplicate", "Print", "Export", "Delete"}) {
        std::optional<PaintedText> t = painted("central", label);
        ASSERT_TRUE(t) << label;
        EXPECT_EQ(t->colour, grey) << label;
    }
    EXPECT_NE(painted("central", "New")->colour, grey);
    app->selected_report = ReportKey::standard(2);
    h.frame(*app);
    const ImVec2 edit = painted("central", "Edit")->centre();
    h.move_mouse(edit.x, edit.y);
    // The tooltip needs the pointer to rest on the button for some frames before it is shown.
    for (int i = 0; i < 3; ++i) h.frame(*app);
    EXPECT_EQ(reptest::tooltip_text(), "Standard reports can't be changed. Duplicate one to make your own.");
    click(h, *app, edit);
    EXPECT_FALSE(app->report_editor);
    app->selected_report = ReportKey::saved(501);
    h.frame(*app);
    click_text(h, *app, "central", "Edit");
    ASSERT_TRUE(app->report_editor);
    // The editor holds the id of the report it changes; for a new report that field is empty.
    EXPECT_EQ(app->report_editor->editing, 501u);
}

// The copy is added at the end of the ledger's list under a fresh id and becomes the selection,
// and the folder switches to My Reports so that the copy is in view. The case works on the app's
// state alone, without a frame.
TEST(ReportLibrary, DuplicateSavesACopyUnderMyReports) {
    auto app = make();
    app->report_folder = Folder::All;
    app->duplicate_report(ReportKey::standard(2));
    ASSERT_EQ(app->ledger.reports.size(), 3u);
    // The counter goes up before it is used: from 900 it becomes 901, and that is the copy's id.
    // The name carries no suffix here, because the original is a built-in report and not another
    // saved one.
    EXPECT_EQ(app->ledger.reports[2], (model::SavedReport{901, "Spending by Category", ReportKind::Spending,
                                                           Period::ThisMonth, ""}));
    EXPECT_EQ(app->ledger.next_id, 901u);
    EXPECT_EQ(app->report_folder, Folder::Mine);
    EXPECT_EQ(app->selected_report, ReportKey::saved(901));
    EXPECT_EQ(app->status, "Saved a copy as \"Spending by Category\" in My Reports.");
    EXPECT_TRUE(app->dirty);
    // The copy stores an empty description, so the text shown is the default one and not something
    // copied into the ledger.
    EXPECT_EQ(app->report_entry(ReportKey::saved(901))->description, "Where your money went, largest first.");

    // A saved report's copy keeps its stored description (none stays none)
    // and its name takes the suffix, once more for a copy of a copy.
    app->duplicate_report(ReportKey::saved(501));
    EXPECT_EQ(app->ledger.reports[3], (model::SavedReport{902, "Trips (Copy)", ReportKind::Spending, Period::Last3,
                                                           "Every trip"}));
    app->duplicate_report(ReportKey::saved(902));
    EXPECT_EQ(app->ledger.reports[4].name, "Trips (Copy) (Copy)");
    app->duplicate_report(ReportKey::saved(502));
    // The fourth copy since the counter stood at 900, hence 904.
    EXPECT_EQ(app->ledger.reports[5], (model::SavedReport{904, "Worth (Copy)", ReportKind::NetWorth,
                                                           Period::Last12, ""}));
    // A key that names no report changes nothing.
    const model::Ledger before = app->ledger;
    app->duplicate_report(ReportKey::saved(404));
    app->duplicate_report(ReportKey::standard(8));
    EXPECT_EQ(app->ledger, before);
    // A duplicate that fails leaves the selection on the last copy that was made.
    EXPECT_EQ(app->selected_report, ReportKey::saved(904));
}

// The first press only arms the button and changes its label; the second removes the report from
// the ledger and from the recent reports, then clears both the selection and the arming.
TEST(ReportLibrary, DeleteTakesTwoPresses) {
    TempHome home;
    auto app = make();
    // The deleted report stands between two others, so the check below also shows that these stay
    // and keep their order.
    app->recent_reports = {ReportKey::standard(1), ReportKey::saved(502), ReportKey::saved(501)};
    app->selected_report = ReportKey::saved(502);
    Headless h;
    h.frame(*app);
    h.frame(*app);
    click_text(h, *app, "central", "Delete");
    EXPECT_TRUE(app->report_delete_armed);
    EXPECT_EQ(app->ledger.reports.size(), 2u) << "the first press deletes nothing";
    // The button is looked up again by its new label, and that place is what the second press
    // clicks.
    std::optional<PaintedText> armed = painted("central", "Confirm Delete");
    ASSERT_TRUE(armed);
    EXPECT_EQ(armed->colour, widgets::RED);
    click(h, *app, armed->centre());
    EXPECT_EQ(app->ledger.reports, (std::vector<model::SavedReport>{
                                       {501, "Trips", ReportKind::Spending, Period::Last3, "Every trip"}}));
    EXPECT_EQ(app->recent_reports, (std::vector<ReportKey>{ReportKey::standard(1), ReportKey::saved(501)}));
    EXPECT_EQ(app->selected_report, std::nullopt);
    EXPECT_FALSE(app->report_delete_armed);
    EXPECT_EQ(app->status, "Deleted the report \"Worth\".");
    EXPECT_TRUE(shows("central", "Delete"));
    EXPECT_FALSE(shows("##report_table", "Worth"));
}

// Delete stays armed only while the report it was pressed for stays
// selected: every other way the selection changes disarms it, so that no
// single press deletes a report it was never pressed for.
TEST(ReportLibrary, DeleteIsDisarmedWhenTheSelectionChanges) {
    // The armed state is judged twice for each action: by the label painted after it, and by
    // whether one more press deletes.
    struct Case {
        const char* what;
        std::function<void(App&)> act;
        bool still_armed;
    };
    // The actions call the app directly. Those that open a report or a dialog close it again, so
    // that the library page is what gets drawn. Searching for "trip" still finds the armed report,
    // Trips, and leaves the selection alone.
    const Case cases[] = {
        {"choosing a folder",
         [](App& a) {
             library::PageRequests r;
             r.folder = Folder::Mine;
             a.apply_library_requests(r);
         },
         false},
        {"clicking another line",
         [](App& a) {
             library::TableRequests r;
             r.clicked = ReportKey::saved(502);
             a.apply_report_table_requests(r);
         },
         false},
        {"duplicating: the copy is selected", [](App& a) { a.duplicate_report(ReportKey::saved(501)); }, false},
        {"creating a report in the dialog: it is selected",
         [](App& a) {
             a.new_report();
             a.commit_report(*a.report_editor);
             a.opened_report.reset();
         },
         false},
        {"opening another report", [](App& a) { a.open_report(ReportKey::saved(502)); a.opened_report.reset(); },
         false},
        {"searching", [](App& a) { a.report_search = "trip"; }, true},
        {"opening the armed report and coming back",
         [](App& a) {
             a.open_report(ReportKey::saved(501));
             a.opened_report.reset();
         },
         true},
        {"editing it", [](App& a) { a.edit_report(ReportKey::saved(501)); a.report_editor.reset(); }, true},
    };
    TempHome home;
    Headless h;
    for (const Case& c : cases) {
        // A new app for each action, because a press that deletes or arms would otherwise change
        // the next action's start.
        auto app = make();
        app->report_folder = Folder::All;
        app->selected_report = ReportKey::saved(501);
        library::PageRequests del;
        del.remove = true;
        app->apply_library_requests(del);
        ASSERT_TRUE(app->report_delete_is_armed());
        c.act(*app);
        h.frame(*app);
        h.frame(*app);
        EXPECT_EQ(shows("central", "Confirm Delete"), c.still_armed) << c.what;
        const size_t reports = app->ledger.reports.size();
        // The same request as the one that armed it. It deletes only if the arming outlived the
        // action, so the number of reports tells the two outcomes apart.
        app->apply_library_requests(del);
        const bool deleted = app->ledger.reports.size() < reports;
        EXPECT_EQ(deleted, c.still_armed) << c.what;
        // If the action left another saved report selected, this press counts as the first one for
        // that report. With no selection or a built-in report there is nothing to arm.
        if (!deleted && app->selected_report && !app->selected_report->builtin) {
            EXPECT_TRUE(app->report_delete_is_armed()) << c.what << ": a press arms it for the new selection";
        }
    }
}

// Export takes the kind and period of the selected line, here Spending over the last three months,
// and hands the text to the clipboard. The ledger isn't touched, so nothing becomes due for
// saving.
TEST(ReportLibrary, ExportAndPrintUseTheSelectedLine) {
    TempHome home;
    auto app = make();
    std::vector<std::string> clipboard;
    app->desktop.set_clipboard = [&](const std::string& text) { clipboard.push_back(text); };
    app->selected_report = ReportKey::saved(501);
    Headless h;
    h.frame(*app);
    h.frame(*app);
    click_text(h, *app, "central", "Export");
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_EQ(clipboard[0], app->report_csv(ReportKind::Spending, Period::Last3));
    EXPECT_EQ(clipboard[0].substr(0, clipboard[0].find('\n')), "Category,Spent,Share,Per month");
    EXPECT_EQ(app->status, "Copied Trips. Paste it into a spreadsheet.");
    EXPECT_FALSE(app->dirty);
}

// A name from a hand-edited file may hold line breaks; the one-line status
// bar shows its first line.
TEST(ReportLibrary, StatusLinesShowANameOnOneLine) {
    // Report 501 is renamed to two lines, and each action that names a report in the status bar is
    // tried on it. The expected form is the first line followed by an ellipsis, which shows that
    // something was left out.
    model::Ledger l = library_ledger();
    l.reports[0].name = "Two\nlines";
    auto app = make(std::move(l));
    app->desktop.set_clipboard = [](const std::string&) {};
    const ReportKey two = ReportKey::saved(501);
    // The actions share one app and run in this order. The delete has to stay last, because the
    // others still need report 501.
    const struct {
        const char* what;
        std::function<void()> act;
        const char* status;
    } cases[] = {
        {"export from the library",
         [&] {
             app->selected_report = two;
             library::PageRequests r;
             r.export_csv = true;
             app->apply_library_requests(r);
         },
         "Copied Two\u2026. Paste it into a spreadsheet."},
        {"export from the view",
         [&] {
             library::ViewRequests r;
             r.export_csv = true;
             app->apply_view_requests(*app->report_entry(two), "", reports::Table{}, r);
         },
         "Copied Two\u2026. Paste it into a spreadsheet."},
        {"a copy", [&] { app->duplicate_report(two); }, "Saved a copy as \"Two\u2026\" in My Reports."},
        {"an edit",
         [&] {
             app->edit_report(two);
             app->commit_report(*app->report_editor);
             app->report_editor.reset();
         },
         "Saved the report \"Two\u2026\"."},
        {"a new report",
         [&] {
             ReportEditor e;
             // A Windows line break: the carriage return has to go as well, or it would stay
             // between "New" and the ellipsis.
             e.name = "New\r\nname";
             app->commit_report(e);
         },
         "Created the report \"New\u2026\" in My Reports."},
        {"a delete",
         [&] {
             app->selected_report = two;
             app->delete_selected_report();
         },
         "Deleted the report \"Two\u2026\"."},
    };
    for (const auto& c : cases) {
        // Two export cases expect the same text, so without clearing it the second could pass on
        // the message of the first.
        app->status.clear();
        c.act();
        EXPECT_EQ(app->status, c.status) << c.what;
    }
}

// The plus lies inside the row of My Reports, so one row has two targets. The case clicks beside
// the plus and then slightly off its middle to pin down where one ends and the other begins, and
// then goes through the other rows and the group header.
TEST(ReportLibrary, FolderRowsThePlusAndTheStandardGroup) {
    TempHome home;
    auto app = make();
    app->report_folder = Folder::All;
    Headless h;
    h.frame(*app);
    h.frame(*app);
    const ImGuiWindow* folders = window_named("##report_folders");
    ASSERT_TRUE(folders);
    std::optional<PaintedText> mine = painted("##report_folders", "My Reports");
    ASSERT_TRUE(mine);
    // The plus is centred 203 points from the list's left edge, at the height of the row's label.
    const ImVec2 plus(folders->Pos.x + 219 - 16, mine->centre().y);
    // Twelve points left of the plus is the row, not the plus.
    click(h, *app, ImVec2(plus.x - 12, plus.y));
    EXPECT_EQ(app->report_folder, Folder::Mine);
    EXPECT_FALSE(app->report_editor);
    // Back to another folder first, so that the click on the plus can be seen to choose My Reports
    // as well as open the dialog.
    app->report_folder = Folder::All;
    h.frame(*app);
    click(h, *app, ImVec2(plus.x + 3, plus.y - 3));
    EXPECT_EQ(app->report_folder, Folder::Mine);
    ASSERT_TRUE(app->report_editor) << "the plus opens the dialog for a new report";
    EXPECT_FALSE(app->report_editor->editing);
    h.press_key(*app, 256);  // Escape closes it
    EXPECT_FALSE(app->report_editor);

    // The labels come from the library's own function, so the case follows the wording of the
    // rows.
    for (Folder f : {Folder::standard(ReportKind::IncomeExpense), Folder::Recent, Folder::All}) {
        click_text(h, *app, "##report_folders", library::folder_label(f));
        EXPECT_EQ(app->report_folder, f);
    }
    // The group header folds the four kind folders away and back; the
    // folder shown stays.
    app->report_folder = Folder::standard(ReportKind::NetWorth);
    h.frame(*app);
    click_text(h, *app, "##report_folders", "Standard Reports");
    EXPECT_FALSE(app->standard_reports_open);
    EXPECT_FALSE(shows("##report_folders", "Comparison"));
    EXPECT_EQ(app->report_folder, Folder::standard(ReportKind::NetWorth));
    click_text(h, *app, "##report_folders", "Standard Reports");
    EXPECT_TRUE(app->standard_reports_open);
    EXPECT_TRUE(shows("##report_folders", "Comparison"));
}

// Texts from a file may hold what a formatting function would take for placeholders, line breaks,
// or more than a column can show. They have to appear literally, on one line and cut with an
// ellipsis, with the full text left to the tooltip.
TEST(ReportLibrary, HandEditedTextsAreDrawnAsTextAndCut) {
    TempHome home;
    model::Ledger l = library_ledger();
    // The 200 letters make the name wider than its column at each width, and the placeholders at
    // the start stay visible after the cut.
    const std::string name = "100%s of %n {} " + std::string(200, 'x');
    const std::string description = "first line\nsecond line";
    l.reports.push_back({503, name, ReportKind::Spending, Period::ThisMonth, description});
    auto app = make(l);
    Headless h;
    h.frame(*app);
    h.frame(*app);
    const ImGuiWindow* table = window_named("##report_table");
    ASSERT_TRUE(table);
    // The column edges come from the library's own layout for the table's visible width, so the
    // limit checked below is the one for this window size.
    const library::Columns cols = library::table_columns(table->InnerClipRect.GetWidth());
    std::optional<PaintedText> cut_name, cut_description;
    for (const PaintedText& t : painted_runs(table)) {
        if (t.text.rfind("100%s of %n {} xxx", 0) == 0) cut_name = t;
        if (t.text.rfind("first line", 0) == 0) cut_description = t;
    }
    ASSERT_TRUE(cut_name);
    // The ellipsis is a single character but three bytes in UTF-8, hence the last three bytes of
    // the text.
    EXPECT_EQ(cut_name->text.substr(cut_name->text.size() - 3), "\u2026");
    EXPECT_LE(cut_name->end_x, table->Pos.x + cols.right[1] + 0.5f) << "the name stays in its column";
    ASSERT_TRUE(cut_description);
    EXPECT_EQ(cut_description->text, "first line\u2026") << "one line of it";
    EXPECT_FALSE(shows("##report_table", "second line"));
    // Its whole text on hover.
    h.move_mouse(cut_name->centre().x, cut_name->centre().y);
    for (int i = 0; i < 3; ++i) h.frame(*app);
    // Wrapped: every character but the space it broke at.
    std::string shown = reptest::tooltip_text();
    std::string expected = name;
    // Wrapping drops the space a line broke at, and which one depends on the width. With the
    // spaces taken out of both texts the rest has to match exactly.
    std::erase(shown, ' ');
    std::erase(expected, ' ');
    EXPECT_EQ(shown, expected);
}

// Shows that the line under the pointer is found with the scroll taken into account. Report i has
// id 1000 + i and sits on line i, so the selected id tells directly which line the click was taken
// for.
TEST(ReportLibrary, ManyReportsScrollAndClicksFindTheirLine) {
    TempHome home;
    model::Ledger l = library_ledger();
    l.reports.clear();
    for (int i = 0; i < 300; ++i) {
        l.reports.push_back({static_cast<uint64_t>(1000 + i), fmt::format("Report {:03}", i), ReportKind::Spending,
                             Period::ThisMonth, ""});
    }
    auto app = make(l);
    Headless h;
    h.frame(*app);
    h.frame(*app);
    EXPECT_TRUE(shows("##report_table", "Report 000"));
    EXPECT_FALSE(shows("##report_table", "Report 299")) << "only the lines in view are drawn";
    ImGuiWindow* table = window_named("##report_table");
    ASSERT_TRUE(table);
    // The wheel turns the window under the pointer, so the pointer has to be over the lines first.
    const ImVec2 inside(table->Pos.x + 150, table->Pos.y + 200);
    h.move_mouse(inside.x, inside.y);
    // Far more than the list is long; the table stops at its end.
    ImGui::GetIO().MouseWheel = -1000;  // to the end
    h.frame(*app);
    h.frame(*app);
    EXPECT_GT(table->Scroll.y, 1000);
    EXPECT_TRUE(shows("##report_table", "Report 299"));
    EXPECT_FALSE(shows("##report_table", "Report 000"));
    const float first_shown = table->Scroll.y / library::ROW_HEIGHT;
    const size_t k = static_cast<size_t>(first_shown) + 3;
    click(h, *app, line_point(k));
    EXPECT_EQ(app->selected_report, ReportKey::saved(1000 + k));
    // The header stays in place over the scrolled lines.
    EXPECT_TRUE(shows("##report_table", "REPORT NAME"));
}

// The description takes what the other columns leave, but no less than 100. Then the name gives
// way, from 220 down to 140. At 1000 there are 608 to share, so 220 and 388; at 652 there are 260,
// so 160 and 100. At 500 only 108 are left, both stay at their least, and the table becomes 632
// wide, more than there is room for.
TEST(ReportLibrary, TableColumns) {
    struct Case {
        float available;
        float name, description, width;
    };
    // The fixed columns take 352 and the gaps 40.
    const Case cases[] = {{1000, 220, 388, 1000}, {712, 220, 100, 712}, {652, 160, 100, 652}, {500, 140, 100, 632}};
    for (const Case& c : cases) {
        const library::Columns cols = library::table_columns(c.available);
        EXPECT_EQ(cols.right[1] - cols.left[1], c.name) << c.available;
        EXPECT_EQ(cols.right[3] - cols.left[3], c.description) << c.available;
        EXPECT_EQ(cols.width, c.width) << c.available;
        // A zero marks the two columns whose width depends on the space, name and description; the
        // cases above check those.
        const float fixed[6] = {34, 0, 110, 0, 84, 124};
        for (int i = 0; i < 6; ++i) {
            if (fixed[i] > 0) {
                EXPECT_EQ(cols.right[i] - cols.left[i], fixed[i]);
            }
            // Five gaps between six columns make up the 40, so each is 8 wide.
            if (i > 0) {
                EXPECT_EQ(cols.left[i] - cols.right[i - 1], library::COLUMN_GAP);
            }
        }
        EXPECT_EQ(cols.left[0], 0);
    }
}

// Saving a copy, a new report, a rename with a description, another period
// picked in the view and a delete each reach the data file, and none of them
// makes anything of the register, the pages or the report view again: only
// the saved reports' list changed.
TEST(ReportLibrary, SavedReportEditsReachTheFileAndKeepTheKeptResults) {
    // Each edit is made, saved and read back from the data file. The build counters of the three
    // caches are compared before and after, so a cache that was rebuilt for nothing shows up even
    // though its result would be the same.
    TempHome home;
    auto app = make();
    Headless h;
    // Every kept result built once, and a first save behind it.
    const auto every_view = [&] {
        for (View v : {View::Register, View::Home, View::Budgets, View::Categories}) {
            app->view = v;
            h.frame(*app);
        }
        app->open_report(ReportKey::standard(2));
        h.frame(*app);
        app->opened_report.reset();
        h.frame(*app);
    };
    // The first save and the first builds are done before counting starts. Otherwise the first
    // edit would be charged with work that any start of the app needs.
    app->mark_changed();
    every_view();
    app->wait_for_save();
    every_view();

    struct Edit {
        const char* what;
        std::function<void()> make;
    };
    // The edits run in order on one ledger. Report 501 is copied and given another period before
    // it is deleted, so the delete has to come last.
    const Edit edits[] = {
        {"a copy saved",
         [&] {
             app->duplicate_report(ReportKey::saved(501));
         }},
        {"a new report",
         [&] {
             // With no id to edit, the editor's contents become a new report; the next edit names
             // 502 and so changes that one in place.
             app->commit_report(
                 ReportEditor{std::nullopt, "Yearly", "", false, ReportKind::IncomeExpense, Period::Last12});
         }},
        {"renamed and described",
         [&] {
             app->commit_report(
                 ReportEditor{502, "Worth, renamed", "What we have", false, ReportKind::NetWorth, Period::Last12});
         }},
        {"another period in the view",
         [&] {
             app->open_report(ReportKey::saved(501));
             const std::optional<library::Entry> entry = app->report_entry(ReportKey::saved(501));
             // A failure here leaves only this function and not the test. The saved reports are
             // then unchanged, and the check right after the edit stops the case.
             ASSERT_TRUE(entry);
             library::ViewRequests req;
             req.period = Period::YearToDate;
             app->apply_view_requests(*entry, "", reports::Table{}, req);
             app->opened_report.reset();
         }},
        {"deleted",
         [&] {
             app->selected_report = ReportKey::saved(501);
             app->delete_selected_report();
         }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        // Copies, not references: the counters go on counting while the views are drawn again.
        const reg::Cache::Builds reg_before = app->reg_cache.builds;
        const reports::Cache::Builds report_before = app->report_cache.builds;
        const pages::Cache::Builds pages_before = app->page_cache.builds;
        const std::vector<model::SavedReport> had = app->ledger.reports;
        e.make();
        // An edit that did nothing would leave the counters alone too, and the checks below would
        // then prove nothing.
        ASSERT_NE(app->ledger.reports, had);
        app->end_of_frame_save();  // as the frame of the click ends
        every_view();
        app->wait_for_save();
        // One finished save may not be the end of it, so frames run until nothing is unsaved and
        // no save is waiting. Only then does the file have to match the ledger.
        while (app->dirty || app->save_waiting) {
            h.frame(*app);
            app->wait_for_save();
        }
        const model::ReadResult back = model::read_ledger(model::read_file(model::data_path()).text);
        ASSERT_TRUE(back.ledger) << back.error;
        // The list and the counter are compared on their own before the whole ledger, so that a
        // failure says which part was lost.
        EXPECT_EQ(back.ledger->reports, app->ledger.reports);
        EXPECT_EQ(back.ledger->next_id, app->ledger.next_id);
        EXPECT_EQ(*back.ledger, app->ledger);
        // The text index and the payee list are built by idle frames the
        // first time; once built they stay.
        const reg::Cache::Builds& reg_after = app->reg_cache.builds;
        EXPECT_EQ(reg_after.facts, reg_before.facts);
        EXPECT_EQ(reg_after.categories, reg_before.categories);
        EXPECT_EQ(reg_after.rows, reg_before.rows);
        EXPECT_EQ(reg_after.shown, reg_before.shown);
        EXPECT_EQ(reg_after.chart, reg_before.chart);
        // A count of zero means the text index wasn't built when the edit began, so a first build
        // during these frames is allowed. From one on, the number has to stay.
        if (reg_before.texts > 0) {
            EXPECT_EQ(reg_after.texts, reg_before.texts);
        }
        if (reg_before.payees > 0) {
            EXPECT_EQ(reg_after.payees, reg_before.payees);
        }
        EXPECT_EQ(app->report_cache.builds.months, report_before.months);
        EXPECT_EQ(app->report_cache.builds.ranges, report_before.ranges);
        EXPECT_EQ(app->report_cache.builds.month_sums, report_before.month_sums);
        EXPECT_EQ(app->report_cache.builds.days, report_before.days);
        EXPECT_EQ(app->page_cache.builds.parts, pages_before.parts);
        EXPECT_EQ(app->page_cache.builds.months, pages_before.months);
    }
    // Two at the start, plus the copy and the new report, less the deleted one.
    EXPECT_EQ(app->ledger.reports.size(), 3u);
}
