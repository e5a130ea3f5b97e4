// The report dialog run headless: what it opens with, what a commit stores
// and says, Enter, Escape, Cancel and the close dot, editing the report the
// view shows, and the start-up request that opens it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "support/headless.hpp"
#include "test_report_fixtures.hpp"

using model::Period;
using model::ReportKind;
using regtest::painted_runs;
using regtest::PaintedText;
using regtest::window_named;
using testsupport::env_of;
using testsupport::Headless;
using testsupport::TempHome;

namespace {

// Opens the dialog by calling App or from a start-up variable, then either commits it directly or
// runs frames and works on what was painted. Text lookups read the last frame, so frames must run
// before a text is sought or clicked. A committed editor is expected to show up in the ledger, the
// open report, the folder and the status line together. The date is fixed, and each App starts
// from a ledger with two saved reports, so ids and counts can be written out as numbers.
const model::Date TODAY{2026, 6, 15};

// The sample's own reports are replaced, so the saved ones are exactly 501 and 502. next_id is the
// last id handed out, not the next free one: starting at 700, the first report created gets 701
// and next_id then reads 701. It must stay above 502 or a new report could share an id.
model::Ledger dialog_ledger() {
    model::Ledger l = model::Ledger::sample(TODAY);
    l.reports = {{501, "Trips", ReportKind::Spending, Period::Last3, "Every trip"},
                 {502, "Worth", ReportKind::NetWorth, Period::Last12, ""}};
    l.next_id = 700;
    return l;
}

// The view is set after the App is built, so it replaces whatever view `vars` asked for.
std::unique_ptr<App> make(std::map<std::string, std::string> vars = {}) {
    auto app = app::make_app_with(dialog_ledger(), env_of(std::move(vars)), std::nullopt, platform::quiet_desktop(),
                                  TODAY);
    app->view = View::Reports;
    return app;
}

// Looked up afresh on each call. The result is null once the dialog has closed and frames have
// run, which is how the tests tell that it is gone.
ImGuiWindow* dialog() { return window_named("report_dialog"); }

// Matches the whole text, not a part of it, and gives the first match of the last frame. It is
// empty when the window is missing.
std::optional<PaintedText> painted(const std::string& text) { return reptest::painted("report_dialog", text); }

// Thirty frames run after the click, so what a test reads next is the settled state. A text that
// isn't found fails inside the helper, which ends the helper but not the test.
void click_text(Headless& h, App& app, const std::string& text) { reptest::click_text(h, app, "report_dialog", text); }

void frames(Headless& h, App& app) { reptest::frames(h, app, 3); }

}  // namespace

TEST(ReportDialog, NewOpensEmptyWithTheNameFocused) {
    TempHome home;
    auto app = make();
    app->new_report();
    ASSERT_TRUE(app->report_editor);
    const ReportEditor& e = *app->report_editor;
    EXPECT_EQ(e.editing, std::nullopt);
    EXPECT_EQ(e.name, "");
    EXPECT_EQ(e.description, "");
    // A one-time request: new_report sets it, and drawing the dialog moves the keyboard to the
    // name and clears it. Left set, it would pull the keyboard back to the name on every frame.
    EXPECT_TRUE(e.focus);
    EXPECT_EQ(e.kind, ReportKind::Spending);
    EXPECT_EQ(e.period, Period::ThisMonth);
    Headless h;
    frames(h, *app);
    ASSERT_TRUE(dialog());
    EXPECT_FALSE(app->report_editor->focus) << "asked for once";
    // The title twice (bar and heading), the name's hint, the choices and
    // the description's hint.
    std::vector<std::string> texts;
    // Kept as a list because painted() stops at the first match and couldn't count the title's two
    // appearances.
    for (const PaintedText& t : painted_runs(dialog())) texts.push_back(t.text);
    for (const char* expected : {"New Report", "Report Name:", "Spending by Category", "Report Type:",
                                 "Where your money went, largest first.", "Date Range:", "This Month",
                                 "Description:", "Optional", "Cancel", "Create"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    }
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "New Report"), 2);
    // ImGui raises this flag while a text field is active. Nothing has been clicked yet, so only
    // the focus request can have caused it.
    EXPECT_TRUE(ImGui::GetIO().WantTextInput) << "the name field has the keyboard";
    // Typing goes into the name.
    h.type(*app, "Fun");
    // The field takes typed characters while a frame is drawn, so one runs before the name is
    // read.
    h.frame(*app);
    EXPECT_EQ(app->report_editor->name, "Fun");
    // Choosing another kind changes the description under it.
    app->report_editor->kind = ReportKind::NetWorth;
    // The kind was changed behind the dialog's back, and painted() still sees the old texts until
    // another frame is drawn.
    h.frame(*app);
    EXPECT_TRUE(painted("Everything you own minus everything you owe, at each month's end."));
    EXPECT_FALSE(painted("Where your money went, largest first."));
}

// A type picked in the box shows in the empty name's hint in the same frame
// as the pick.
TEST(ReportDialog, TheNameHintFollowsTheTypeAtOnce) {
    TempHome home;
    auto app = make();
    app->new_report();
    // Starts from another kind so that picking Spending is a real change and its label can't
    // already be in the name's hint.
    app->report_editor->kind = ReportKind::NetWorth;
    Headless h;
    frames(h, *app);
    const std::optional<PaintedText> name_label = painted("Report Name:");
    const std::optional<PaintedText> type_label = painted("Report Type:");
    ASSERT_TRUE(name_label && type_label);
    // The box is found from its label: 112 points right of where the label ends, at the label's
    // height.
    reptest::click(h, *app, ImVec2(type_label->end_x + 12 + 100, type_label->centre().y));
    std::optional<PaintedText> item;
    // ImGui keeps windows that are no longer shown in this list, hence the check for Active. The
    // dialog is passed over by name so that its own texts can't be taken for an item of the list.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (!w->Active || !(w->Flags & ImGuiWindowFlags_Popup) || w->Name == std::string("report_dialog")) continue;
        for (const PaintedText& t : painted_runs(w)) {
            if (t.text == "Spending by Category") item = t;
        }
    }
    ASSERT_TRUE(item) << "the type box's list is open";
    // A bare click, not reptest::click, whose 30 extra frames would hide a hint that changed late.
    h.click(*app, item->centre().x, item->centre().y);
    EXPECT_EQ(app->report_editor->kind, ReportKind::Spending);
    bool hint = false;
    for (const PaintedText& t : painted_runs(dialog())) {
        // The type box now shows the same words, so the hint is told apart by height: its centre
        // must lie within 8 points of the name label's.
        hint = hint || (t.text == "Spending by Category" && std::abs(t.centre().y - name_label->centre().y) < 8);
    }
    EXPECT_TRUE(hint) << "the name's hint in the frame of the pick";
}

// No frames are run: commit_report does all the work checked here, so each case needs only a fresh
// App.
TEST(ReportDialog, CreatingStoresTrimmedTextsAndOpensTheReport) {
    struct Case {
        const char* name;
        const char* description;
        ReportKind kind;
        Period period;
        const char* stored_name;
        const char* stored_description;
    };
    // Spaces and tabs are cut from both ends, and a name with nothing left becomes the kind's
    // label: "   " with BudgetVsActual is stored as "Budget vs. Actual". A blank description stays
    // empty. The name "{} %s" checks that a name is never used as a format string.
    const Case cases[] = {
        {"  Fun money  ", "\tweekends ", ReportKind::Spending, Period::LastMonth, "Fun money", "weekends"},
        {"", "", ReportKind::NetWorth, Period::Last12, "Net Worth", ""},
        {"   ", "  ", ReportKind::BudgetVsActual, Period::ThisMonth, "Budget vs. Actual", ""},
        {"{} %s", "", ReportKind::IncomeExpense, Period::YearToDate, "{} %s", ""},
    };
    for (const Case& c : cases) {
        auto app = make();
        // Starts outside My Reports so that the move to that folder can be seen.
        app->report_folder = Folder::All;
        // An earlier entry shows that the new report goes in front of the recent ones and doesn't
        // replace them.
        app->recent_reports = {ReportKey::standard(1)};
        app->new_report();
        app->report_editor->name = c.name;
        app->report_editor->description = c.description;
        app->report_editor->kind = c.kind;
        app->report_editor->period = c.period;
        app->commit_report(*app->report_editor);
        ASSERT_EQ(app->ledger.reports.size(), 3u);
        EXPECT_EQ(app->ledger.reports[2],
                  (model::SavedReport{701, c.stored_name, c.kind, c.period, c.stored_description}))
            << c.name;
        // The counter and the new report's id are the same number, 700 + 1.
        EXPECT_EQ(app->ledger.next_id, 701u);
        EXPECT_EQ(app->report_folder, Folder::Mine);
        EXPECT_EQ(app->opened_report, ReportKey::saved(701));
        EXPECT_EQ(app->selected_report, ReportKey::saved(701));
        EXPECT_EQ(app->recent_reports, (std::vector<ReportKey>{ReportKey::saved(701), ReportKey::standard(1)}));
        EXPECT_EQ(app->report_kind, c.kind);
        EXPECT_EQ(app->report_period, c.period);
        // The name goes in as an argument, so its braces are kept as text: the last case reads
        // Created the report "{} %s" in My Reports.
        EXPECT_EQ(app->status, fmt::format("Created the report \"{}\" in My Reports.", c.stored_name));
        // Still set because no frame has run; the save at the end of a frame clears it.
        EXPECT_TRUE(app->dirty);
    }
}

TEST(ReportDialog, EditingChangesTheReportInPlace) {
    auto app = make();
    app->edit_report(ReportKey::saved(502));
    ASSERT_TRUE(app->report_editor);
    EXPECT_EQ(app->report_editor->editing, 502u);
    EXPECT_EQ(app->report_editor->name, "Worth");
    EXPECT_EQ(app->report_editor->description, "") << "the stored text, not the kind's stand-in";
    EXPECT_EQ(app->report_editor->kind, ReportKind::NetWorth);
    EXPECT_EQ(app->report_editor->period, Period::Last12);
    EXPECT_TRUE(app->report_editor->focus);

    // The report the view shows takes the change at once; another one open
    // keeps the view as it is.
    struct Case {
        std::optional<ReportKey> open;
        ReportKind kind;
        Period period;
    };
    // The kind and period here are what the view should show after the commit, not what is stored.
    // With 502 open they follow the edit; with 501 open they stay Spending and Last3, its own;
    // with nothing open they aren't checked.
    const Case cases[] = {{ReportKey::saved(502), ReportKind::IncomeExpense, Period::LastMonth},
                          {ReportKey::saved(501), ReportKind::Spending, Period::Last3},
                          {std::nullopt, ReportKind::Spending, Period::Last3}};
    for (const Case& c : cases) {
        auto a = make();
        if (c.open) a->open_report(*c.open);
        a->edit_report(ReportKey::saved(502));
        a->report_editor->name = " Everything ";
        a->report_editor->kind = ReportKind::IncomeExpense;
        a->report_editor->period = Period::LastMonth;
        a->commit_report(*a->report_editor);
        // The edited report keeps its id and its place at index 1, so the list is changed in place
        // and not added to.
        EXPECT_EQ(a->ledger.reports[1], (model::SavedReport{502, "Everything", ReportKind::IncomeExpense,
                                                             Period::LastMonth, ""}));
        EXPECT_EQ(a->ledger.reports.size(), 2u);
        // An edit uses up no id.
        EXPECT_EQ(a->ledger.next_id, 700u);
        EXPECT_EQ(a->status, "Saved the report \"Everything\".");
        EXPECT_EQ(a->opened_report, c.open);
        if (c.open) {
            EXPECT_EQ(a->report_kind, c.kind);
            EXPECT_EQ(a->report_period, c.period);
        }
        EXPECT_TRUE(a->dirty);
    }

    // A built-in or unknown report opens no dialog; one deleted while its
    // dialog was open is not made again.
    auto b = make();
    b->edit_report(ReportKey::standard(2));
    b->edit_report(ReportKey::saved(404));
    EXPECT_FALSE(b->report_editor);
    b->edit_report(ReportKey::saved(501));
    // Takes out 501, the first entry, while the editor still refers to it by id.
    b->ledger.reports.erase(b->ledger.reports.begin());
    // Copied after the erase, so the comparison covers only what the commit does.
    const model::Ledger before = b->ledger;
    b->commit_report(*b->report_editor);
    EXPECT_EQ(b->ledger, before);
    EXPECT_EQ(b->status, "Saved the report \"Trips\".");
}

TEST(ReportDialog, EnterSavesEscapeCancelAndTheDotDropIt) {
    TempHome home;
    Headless h;
    struct Case {
        const char* what;
        std::function<void(Headless&, App&)> act;
        bool saved;
    };
    // Each act gets a dialog with "Holiday" already typed, so the ways that drop it have something
    // to lose. Keys go by number: 257 for Enter, 256 for Escape.
    const Case cases[] = {
        {"Enter in the name field", [](Headless& hh, App& a) { hh.press_key(a, 257); }, true},
        {"Create", [](Headless& hh, App& a) { click_text(hh, a, "Create"); }, true},
        {"Escape", [](Headless& hh, App& a) { hh.press_key(a, 256); }, false},
        {"Cancel", [](Headless& hh, App& a) { click_text(hh, a, "Cancel"); }, false},
        {"the close dot",
         [](Headless& hh, App& a) {
             // The dot has no text to look for, so it is clicked by its offset from the dialog's
             // top left corner, read at the moment of the click.
             const ImVec2 o = dialog()->Pos;
             hh.click(a, o.x + 22, o.y + 20);
         },
         false},
    };
    for (const Case& c : cases) {
        auto app = make();
        app->new_report();
        // The dialog must be drawn before typing, since drawing it is what gives the name field
        // the keyboard.
        frames(h, *app);
        h.type(*app, "Holiday");
        h.frame(*app);
        c.act(h, *app);
        frames(h, *app);
        EXPECT_FALSE(app->report_editor) << c.what;
        EXPECT_FALSE(dialog()) << c.what;
        EXPECT_EQ(app->ledger.reports.size(), c.saved ? 3u : 2u) << c.what;
        if (c.saved) {
            EXPECT_EQ(app->ledger.reports.back().name, "Holiday") << c.what;
            EXPECT_EQ(app->opened_report, ReportKey::saved(701)) << c.what;
        } else {
            // make() opens no report, so a dropped dialog must leave it that way.
            EXPECT_EQ(app->opened_report, std::nullopt) << c.what;
        }
    }
    // Enter in the description field saves too; the dialog for an edited
    // report says Save.
    auto app = make();
    app->edit_report(ReportKey::saved(501));
    frames(h, *app);
    EXPECT_TRUE(painted("Edit Report"));
    ASSERT_TRUE(painted("Save"));
    // The field's contents are painted as text, so the field can be found by the description
    // stored for 501.
    std::optional<PaintedText> description = painted("Every trip");
    ASSERT_TRUE(description);
    h.click(*app, description->centre().x, description->centre().y);
    // The click left the caret in the middle of the text. Without End, " away" would be inserted
    // there and not at its end.
    h.press_key(*app, 269);  // End
    h.type(*app, " away");
    h.frame(*app);
    h.press_key(*app, 257);
    frames(h, *app);
    EXPECT_FALSE(app->report_editor);
    EXPECT_EQ(app->ledger.reports[0].description, "Every trip away");
    EXPECT_EQ(app->status, "Saved the report \"Trips\".");
}

TEST(ReportDialog, TheStartUpRequestOpensIt) {
    TempHome home;
    auto app = make({{"TESSARY_REPORT", "new"}, {"TESSARY_VIEW", "reports"}});
    // The editor is there before any frame is drawn: building the App acts on the request.
    ASSERT_TRUE(app->report_editor);
    EXPECT_EQ(app->report_editor->editing, std::nullopt);
    EXPECT_EQ(app->report_editor->kind, ReportKind::Spending);
    EXPECT_EQ(app->report_editor->period, Period::ThisMonth);
    EXPECT_TRUE(app->report_editor->focus);
    Headless h;
    frames(h, *app);
    EXPECT_TRUE(painted("New Report"));
    // A restore or purge closes it with every other dialog.
    app->forget_old_ledger();
    EXPECT_FALSE(app->report_editor);
}
