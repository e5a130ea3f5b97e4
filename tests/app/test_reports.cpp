// Reports in the application: opening a report, printing (the shortcut on
// every page, the view's and the library's Print buttons, what is printed,
// where the page goes and what the status line says), the start-up report
// requests and the charts drawn headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/startup.hpp"
#include "model/print_page.hpp"
#include "support/headless.hpp"
#include "test_report_fixtures.hpp"

namespace fs = std::filesystem;
using model::Period;
using model::ReportKind;
using testsupport::env_of;
using testsupport::Headless;

namespace {

// The tests pin this day as the application's today, so expected periods can be written out. From
// 18 March 2026, Last Month is 1 to 28 February, Last 3 Months runs from 1 January to 31 March,
// and Last 12 Months starts on 1 April 2025.
const model::Date TODAY{2026, 3, 18};

// Replaces the sample's own saved reports with two known ones, so that ids, catalogue size and the
// first saved report don't depend on the sample. The rest of the sample ledger stays, as the
// tables and charts need its transactions and budgets.
model::Ledger ledger_with_reports() {
    model::Ledger l = model::Ledger::sample(TODAY);
    l.reports.clear();
    // The name holds characters that need escaping in HTML and that don't survive in the page's
    // file name. The empty description makes the catalogue and the printed page fall back to the
    // text of the report's kind.
    l.reports.push_back({501, "Bills <Q> & co", ReportKind::Spending, Period::Last3, ""});
    l.reports.push_back({502, "Worth", ReportKind::NetWorth, Period::Last12, "Mine"});
    return l;
}

// Builds the application with TODAY pinned and a quiet desktop; tests that watch for opened files
// replace `desktop.open_file` afterwards. Passing a screenshot path puts the application in
// screenshot mode. Start-up requests in `vars` have already run when this returns.
std::unique_ptr<App> make(std::map<std::string, std::string> vars = {}, model::Ledger l = ledger_with_reports(),
                          std::optional<std::string> screenshot = std::nullopt) {
    return app::make_app_with(std::move(l), env_of(std::move(vars)), std::move(screenshot), platform::quiet_desktop(),
                              TODAY);
}

// A file that can't be opened reads as an empty string, so a missing page shows up as a failed
// text search in the caller.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder that TMPDIR names while the test runs.
class TempFolder {
public:
    // Must be constructed before the code that looks up TMPDIR runs. The old value is copied into
    // a string before `setenv`, because the pointer from `getenv` may not outlive a change to the
    // variable.
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "quorly-print-test-XXXXXX").string();
        // `mkdtemp` writes the chosen name over the X's in the buffer, so `pattern` has to be a
        // writable string and is copied to `path_` only after the call.
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        setenv("TMPDIR", path_.c_str(), 1);
    }
    // Puts the environment back as it was, telling an unset TMPDIR from an empty one. The removal
    // takes an error code so that a failure doesn't throw out of the destructor.
    ~TempFolder() {
        if (old_) setenv("TMPDIR", old_->c_str(), 1);
        else unsetenv("TMPDIR");
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // TMPDIR names this instead.
    void point_at(const std::string& path) { setenv("TMPDIR", path.c_str(), 1); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    // Empty when TMPDIR wasn't set before the test.
    std::optional<std::string> old_;
};

// The temporary folder of the test, and what the program opened.
struct PrintSpy {
    TempFolder tmp;
    std::vector<std::string> opened;
    // What the replaced `open_file` returns: empty stands for success, a text for the reason it
    // failed.
    std::optional<std::string> open_error;

    // The callback keeps a pointer to this spy, so the spy must outlive the application's use of
    // it and must not move. The tests declare the spy first, which destroys the application before
    // it.
    void attach(App& app) {
        app.desktop.open_file = [this](const std::string& path) {
            opened.push_back(path);
            return open_error;
        };
    }
    std::string folder() const { return tmp / "Quorly Print"; }
    // Names of the pages written so far. The folder is checked first because iterating over a
    // missing one throws, and the set makes comparisons independent of directory order.
    std::set<std::string> pages() const {
        std::set<std::string> out;
        if (!fs::exists(folder())) return out;
        for (const auto& e : fs::directory_iterator(folder())) out.insert(e.path().filename().string());
        return out;
    }
};

}  // namespace

TEST(OpenReport, OpensKnownReportsAndRemembersThem) {
    auto app = make();
    app->view = View::Home;
    // Standard reports are numbered from 0 to 7, so 8 is just past the end. Neither this key nor
    // the unknown saved id may change the view or the recent list.
    app->open_report(ReportKey::standard(8));
    app->open_report(ReportKey::saved(999));
    EXPECT_EQ(app->view, View::Home);
    EXPECT_EQ(app->opened_report, std::nullopt);
    EXPECT_TRUE(app->recent_reports.empty());

    app->open_report(ReportKey::standard(3));
    EXPECT_EQ(app->view, View::Reports);
    EXPECT_EQ(app->opened_report, ReportKey::standard(3));
    EXPECT_EQ(app->selected_report, ReportKey::standard(3));
    EXPECT_EQ(app->report_kind, ReportKind::Spending);
    EXPECT_EQ(app->report_period, Period::Last3);

    app->report_period = Period::LastMonth;  // chosen in the view
    app->open_report(ReportKey::saved(502));
    EXPECT_EQ(app->report_kind, ReportKind::NetWorth);
    EXPECT_EQ(app->report_period, Period::Last12);
    app->open_report(ReportKey::standard(3));
    EXPECT_EQ(app->report_period, Period::Last3);  // reopening starts from its own period
    // Three openings leave two entries: standard 3, saved 502, then standard 3 again moves it to
    // the front instead of listing it twice.
    EXPECT_EQ(app->recent_reports, (std::vector<ReportKey>{ReportKey::standard(3), ReportKey::saved(502)}));
    // Opening a report is no change to the ledger, so it must not set off a save.
    EXPECT_FALSE(app->dirty);
}

TEST(OpenReport, TheCatalogueAndTheEngineThroughTheApp) {
    auto app = make();
    // Eight standard reports plus the two saved ones from the fixture.
    EXPECT_EQ(app->all_reports().size(), 10u);
    EXPECT_EQ(app->report_entry(ReportKey::saved(501))->description, "Where your money went, largest first.");
    EXPECT_EQ(app->period_range(Period::LastMonth), (reports::DateRange{{2026, 2, 1}, {2026, 2, 28}}));
    const reports::Table t = app->report_table(ReportKind::NetWorth, {2026, 3, 1}, {2026, 3, 31});
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][0], "03/18/2026");  // today, not the month's end
    const std::string csv = app->report_csv(ReportKind::IncomeExpense, Period::Last3);
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "Month,Income,Expenses,Net,Saved");
    // The leading line break ties the match to the start of a row, so the month has to be in the
    // first column.
    EXPECT_NE(csv.find("\nMarch 2026,"), std::string::npos);
    const reports::MonthTotals march = app->month_totals({2026, 3, 1});
    EXPECT_GT(march.income, 0);
    EXPECT_GT(march.expenses, 0);
}

TEST(PrintCurrent, NeedsTheReportsPageAndAReport) {
    PrintSpy spy;
    auto app = make();
    spy.attach(*app);
    // A valid selection is set on purpose: on the register page the refusal must come from the
    // page, not from a missing report.
    app->selected_report = ReportKey::standard(1);
    app->view = View::Register;
    app->print_current();
    EXPECT_EQ(app->status, "Open a report, then choose Print.");
    app->view = View::Reports;
    app->selected_report = ReportKey::saved(404);  // deleted
    app->print_current();
    EXPECT_EQ(app->status, "Select a report to print.");
    app->selected_report.reset();
    // An opened report whose key is no longer in the catalogue gets the same message as a missing
    // selection.
    app->opened_report = ReportKey::saved(404);
    app->print_current();
    EXPECT_EQ(app->status, "Select a report to print.");
    EXPECT_TRUE(spy.pages().empty());
    EXPECT_TRUE(spy.opened.empty());
    // Checked apart from `pages()`, which is empty for a missing folder as well as for an empty
    // one: a refused print doesn't even create the folder.
    EXPECT_FALSE(fs::exists(spy.folder()));
}

TEST(PrintCurrent, TheSelectedReportPrintsAsSavedAndOpens) {
    PrintSpy spy;
    auto app = make();
    spy.attach(*app);
    app->view = View::Reports;
    app->selected_report = ReportKey::saved(501);
    app->print_current();
    // `<`, `>` and `&` each become an underscore in the file name, while spaces stay.
    const std::string page = spy.folder() + "/Bills _Q_ _ co.html";
    EXPECT_EQ(spy.opened, std::vector<std::string>{page});
    // The name goes unescaped into the status line, escaped into the page.
    EXPECT_EQ(app->status, "Opened \u201cBills <Q> & co\u201d for printing. Choose your printer in the Print window.");
    const std::string html = read(page);
    EXPECT_NE(html.find("<title>Bills &lt;Q&gt; &amp; co</title>"), std::string::npos);
    EXPECT_NE(html.find("<div class=\"sub\">Where your money went, largest first.</div>"), std::string::npos);
    EXPECT_NE(html.find("Last 3 Months: 01/01/2026 \u2013 03/31/2026"), std::string::npos);
    EXPECT_NE(html.find("<th class=\"num\">Per month</th>"), std::string::npos);
    EXPECT_FALSE(app->dirty);
}

TEST(PrintCurrent, TheOpenedReportPrintsWithThePeriodChosenInTheView) {
    PrintSpy spy;
    auto app = make();
    spy.attach(*app);
    app->open_report(ReportKey::standard(0));
    // A different selection shows which one wins: the opened report is printed, and the page list
    // below proves that "Worth" wasn't.
    app->selected_report = ReportKey::saved(502);
    app->report_period = Period::LastMonth;
    app->print_current();
    // The file keeps the report's own name, "This Month" included, though the range printed inside
    // it is last month. The dot of "vs." becomes an underscore.
    const std::string html = read(spy.folder() + "/Budget vs_ Actual This Month.html");
    EXPECT_NE(html.find("<div class=\"range\">Last Month: 02/01/2026 \u2013 02/28/2026</div>"), std::string::npos);
    EXPECT_NE(html.find("Total expenses"), std::string::npos);
    EXPECT_EQ(spy.pages(), std::set<std::string>{"Budget vs_ Actual This Month.html"});
}

TEST(PrintCurrent, FailuresGoToTheStatusLine) {
    {
        PrintSpy spy;
        auto app = make();
        spy.attach(*app);
        spy.open_error = "No such file or directory (os error 2)";
        app->open_report(ReportKey::standard(2));
        app->print_current();
        EXPECT_EQ(app->status, "Couldn't open the report for printing: No such file or directory (os error 2)");
        EXPECT_EQ(spy.pages(), std::set<std::string>{"Spending by Category.html"});  // the page stays
    }
    {
        // A temporary folder that is a plain file: no page, nothing opened.
        TempFolder tmp;
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before TMPDIR is pointed at the file.
        std::ofstream(tmp / "file") << "x";
        tmp.point_at(tmp / "file");
        auto app = make();
        bool opened = false;
        app->desktop.open_file = [&](const std::string&) {
            opened = true;
            return std::optional<std::string>();
        };
        app->open_report(ReportKey::standard(2));
        app->print_current();
        // The print folder would have to be made inside a plain file, which the system refuses
        // with error 20. Preparing the page and opening it have separate messages.
        EXPECT_EQ(app->status, "Couldn't prepare the report for printing: Not a directory (os error 20)");
        EXPECT_FALSE(opened);
        EXPECT_EQ(read(tmp / "file"), "x");
    }
}

TEST(PrintCurrent, ScreenshotModeWritesThePageButOpensNothing) {
    PrintSpy spy;
    auto app = make({}, ledger_with_reports(), spy.tmp / "shot.png");
    spy.attach(*app);
    app->open_report(ReportKey::standard(6));
    // A marker text: any message from printing would overwrite it.
    app->status = "as it was";
    app->print_current();
    EXPECT_EQ(app->status, "as it was");
    EXPECT_TRUE(spy.opened.empty());
    EXPECT_EQ(spy.pages(), std::set<std::string>{"Net Worth Over Time.html"});
}

TEST(PrintShortcut, CtrlPPrintsOnEveryPage) {
    PrintSpy spy;
    testsupport::TempHome home;
    auto app = make();
    spy.attach(*app);
    Headless h;
    h.frame(*app);
    // The application starts on the register, so the shortcut is taken there but only explains
    // what to do.
    h.press_key(*app, 'P', true);
    EXPECT_EQ(app->status, "Open a report, then choose Print.");
    EXPECT_TRUE(spy.pages().empty());

    app->open_report(ReportKey::standard(4));
    h.frame(*app);
    h.press_key(*app, 'P', false);  // P alone is no shortcut
    EXPECT_TRUE(spy.opened.empty());
    h.press_key(*app, 'P', true);
    EXPECT_EQ(spy.opened, std::vector<std::string>{spy.folder() + "/Income vs_ Expense by Month.html"});
    EXPECT_EQ(app->status,
              "Opened \u201cIncome vs. Expense by Month\u201d for printing. Choose your printer in the Print window.");
}

TEST(Startup, ReportRequests) {
    PrintSpy spy;
    auto open = make({{"TESSARY_REPORT", "open"}});
    EXPECT_EQ(open->opened_report, ReportKey::saved(501));
    EXPECT_EQ(open->view, View::Reports);
    model::Ledger none = ledger_with_reports();
    none.reports.clear();
    // With no saved report to open, the request falls back to standard report 2.
    EXPECT_EQ(make({{"TESSARY_REPORT", "open"}}, none)->opened_report, ReportKey::standard(2));

    auto select = make({{"TESSARY_REPORT", "select"}});
    EXPECT_EQ(select->report_folder, Folder::All);
    EXPECT_EQ(select->selected_report, ReportKey::standard(2));
    EXPECT_EQ(select->opened_report, std::nullopt);
    EXPECT_EQ(make({{"TESSARY_REPORT", "standard"}})->report_folder, Folder::All);
    // Without a request, a ledger that has saved reports starts in their folder; "select" and
    // "standard" switch to the folder of all reports.
    EXPECT_EQ(make({})->report_folder, Folder::Mine);
    // The values are case-sensitive: "Print" is ignored and the start-up view stays the register.
    auto other = make({{"TESSARY_REPORT", "Print"}});
    EXPECT_EQ(other->opened_report, std::nullopt);
    EXPECT_EQ(other->view, View::Register);

    // The page is written while the application is being made, so TMPDIR must already name the
    // spy's folder. In screenshot mode the status line keeps its usual text.
    auto print = make({{"TESSARY_REPORT", "print"}}, ledger_with_reports(), spy.tmp / "shot.png");
    EXPECT_EQ(print->opened_report, ReportKey::standard(0));
    EXPECT_EQ(print->status, "Changes are saved automatically.");
    EXPECT_EQ(spy.pages(), std::set<std::string>{"Budget vs_ Actual This Month.html"});
}

TEST(ReportChart, EachKindDrawsInItsSpace) {
    auto app = make();
    Headless h;
    const reports::DateRange r = app->period_range(Period::Last12);
    struct Case {
        ReportKind kind;
        float min_height, max_height;
    };
    // Column charts are 230 high (and a legend); the demonstration ledger
    // has 13 budgeted expense categories, 30 a row, and spends in 10, 22 a
    // bar (each with the layout's spacing).
    const Case cases[] = {{ReportKind::NetWorth, 230, 240},
                          {ReportKind::IncomeExpense, 245, 265},
                          {ReportKind::BudgetVsActual, 13 * 30 + 12, 13 * 36 + 30},
                          {ReportKind::Spending, 10 * 22, 10 * 30}};
    // The height is the distance the layout cursor moves while the chart is drawn. For the budget
    // chart the limits work out to 402 and 498, for spending to 220 and 300.
    for (const Case& c : cases) {
        float used = 0;
        h.frame([&] {
            app->report_kind = c.kind;
            const float top = ImGui::GetCursorScreenPos().y;
            app->report_chart(r.start, r.end);
            used = ImGui::GetCursorScreenPos().y - top;
        });
        EXPECT_GE(used, c.min_height) << model::label(c.kind);
        EXPECT_LE(used, c.max_height) << model::label(c.kind);
    }
    // A period without spending says so in one line.
    auto bare = make({}, model::Ledger());
    // An empty ledger has no spending in any period, so the bars give way to a single line of
    // text, between 10 and 30 high.
    bare->report_kind = ReportKind::Spending;
    float used = 0;
    h.frame([&] {
        const float top = ImGui::GetCursorScreenPos().y;
        bare->report_chart(r.start, r.end);
        used = ImGui::GetCursorScreenPos().y - top;
    });
    EXPECT_GT(used, 10);
    EXPECT_LT(used, 30);
}

TEST(PrintFromThePages, TheViewAndTheLibraryPrintWhatTheyShow) {
    PrintSpy spy;
    testsupport::TempHome home;
    auto app = make();
    spy.attach(*app);
    Headless h;
    // The view prints the period chosen in it, with the subtitle it shows:
    // the kind's description for a report that has none.
    app->open_report(ReportKey::saved(501));
    library::ViewRequests req;
    req.period = Period::LastMonth;
    // Stands in for the user picking a period in the view: only `period` is set in the request, so
    // the empty text and table carry nothing.
    app->apply_view_requests(*app->report_entry(ReportKey::saved(501)), "", reports::Table(), req);
    h.frame(*app);
    h.frame(*app);
    reptest::click_text(h, *app, "central", "Print");
    const std::string page = spy.folder() + "/Bills _Q_ _ co.html";
    // Stops the test here if nothing was opened, as the checks below need the page.
    ASSERT_EQ(spy.opened, std::vector<std::string>{page});
    std::string html = read(page);
    EXPECT_NE(html.find("<div class=\"sub\">Where your money went, largest first.</div>"), std::string::npos);
    EXPECT_NE(html.find("Last Month: 02/01/2026 \u2013 02/28/2026"), std::string::npos);

    // The library prints the selected line as it is saved: from its button
    // and from the shortcut.
    app->opened_report.reset();
    // The opened report had to be reset first, since it would be printed in place of the
    // selection.
    app->selected_report = ReportKey::saved(502);
    h.frame(*app);
    h.frame(*app);
    reptest::click_text(h, *app, "central", "Print");
    ASSERT_EQ(spy.opened.size(), 2u);
    EXPECT_EQ(spy.opened[1], spy.folder() + "/Worth.html");
    html = read(spy.opened[1]);
    EXPECT_NE(html.find("<div class=\"sub\">Mine</div>"), std::string::npos);
    EXPECT_NE(html.find("Last 12 Months: 04/01/2025 \u2013 03/31/2026"), std::string::npos);
    // No click this time: the shortcut alone must print the new selection, not the line the button
    // printed before.
    app->selected_report = ReportKey::standard(6);
    h.press_key(*app, 'P', true);
    ASSERT_EQ(spy.opened.size(), 3u);
    EXPECT_EQ(spy.opened[2], spy.folder() + "/Net Worth Over Time.html");
    EXPECT_EQ(app->status,
              "Opened \u201cNet Worth Over Time\u201d for printing. Choose your printer in the Print window.");
}
