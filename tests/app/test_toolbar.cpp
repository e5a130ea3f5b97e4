// The top tabs and the bottom toolbar run headless: tab clicks, the
// register's buttons and the two-click Delete.
#include <gtest/gtest.h>

#include "app/toolbar.hpp"
#include "support/headless.hpp"
#include "register/fixtures.hpp"

using namespace regtest;
using testsupport::Headless;
using testsupport::TempHome;

namespace {

model::Ledger two_transactions() {
    model::Ledger l = basic_ledger();
    l.transactions.push_back(txn(1, 1, day(2026, 5, 1), "First", "Food", -1));
    l.transactions.push_back(txn(2, 1, day(2026, 5, 2), "Second", "Food", -2, model::Cleared::No, 2));
    return l;
}

// The centre of the bottom bar's button `k` (New, Edit, Split, Delete).
ImVec2 tool(const App& app, int k) {
    float top = 800 - app.toolbar_height + 4;
    return ImVec2(290 + 12 + static_cast<float>(k) * (68 + 4) + 34, top + 24);
}

// The centre of top tab `k` (Home, Reports, Budgets, Categories).
ImVec2 tab(int k) {
    const char* labels[] = {"Home", "Reports", "Budgets", "Categories"};
    float widths[4], row = 90;
    for (int i = 0; i < 4; ++i) row += widths[i] = widgets::text_size(labels[i], 14.5f, widgets::Family::Semibold).x;
    float avail = 1280 - 290 - 28;
    float x = 290 + 14 + std::round((avail - row) * 0.5f * 32) / 32;
    for (int i = 0; i < k; ++i) x += widths[i] + 30;
    return ImVec2(x + widths[k] * 0.5f, 8 + 16);
}

void click(Headless& h, App& app, ImVec2 p) {
    h.click(app, p.x, p.y);
    for (int i = 0; i < 30; ++i) h.frame(app);  // no double click with the next one
}

}  // namespace

TEST(TopTabs, AnotherTabDropsTheRowTheCurrentOneKeepsIt) {
    TempHome home;
    auto app = make(two_transactions());
    Headless h;
    h.frame(*app);
    app->new_transaction();
    app->selected_txn = 1;
    app->delete_armed = true;
    h.frame(*app);
    click(h, *app, tab(0));
    EXPECT_EQ(app->view, View::Home);
    EXPECT_FALSE(app->form);
    EXPECT_FALSE(app->delete_armed);

    app->new_transaction();  // a row that somehow stays while Home is shown
    click(h, *app, tab(0));
    EXPECT_EQ(app->view, View::Home);
    EXPECT_TRUE(app->form) << "the current tab does nothing";
    click(h, *app, tab(3));
    EXPECT_EQ(app->view, View::Categories);
    click(h, *app, tab(1));
    EXPECT_EQ(app->view, View::Reports);
    click(h, *app, tab(2));
    EXPECT_EQ(app->view, View::Budgets);
}

TEST(Toolbar, DeleteTakesTwoClicksOnTheSameSelection) {
    TempHome home;
    auto app = make(two_transactions());
    app->account = 1;
    Headless h;
    h.frame(*app);
    h.frame(*app);
    app->new_transaction();  // an open row is dropped by the deletion
    app->selected_txn = 2;
    for (int i = 0; i < 3; ++i) h.frame(*app);  // the row's payee takes the focus
    click(h, *app, tool(*app, 3));
    EXPECT_TRUE(app->delete_armed);
    EXPECT_EQ(app->ledger.transactions.size(), 2u) << "the first click only arms it";
    click(h, *app, tool(*app, 3));
    EXPECT_FALSE(app->delete_armed);
    ASSERT_EQ(app->ledger.transactions.size(), 1u) << "both sides of the transfer go, being one record";
    EXPECT_EQ(app->ledger.transactions[0].id, 1u);
    EXPECT_EQ(app->selected_txn, std::nullopt);
    EXPECT_FALSE(app->form);
    EXPECT_EQ(app->status, "Transaction deleted.");

    // With nothing selected the buttons do nothing.
    click(h, *app, tool(*app, 3));
    EXPECT_FALSE(app->delete_armed);
    click(h, *app, tool(*app, 1));
    EXPECT_FALSE(app->form);
}

TEST(Toolbar, ANewSelectionDisarmsDelete) {
    TempHome home;
    auto app = make(two_transactions());
    app->account = 1;
    Headless h;
    h.frame(*app);
    app->selected_txn = 1;
    click(h, *app, tool(*app, 3));
    ASSERT_TRUE(app->delete_armed);
    // The selection moves without any of the moves that disarm on their
    // own, as a start-up request or a dialog could move it.
    app->selected_txn = 2;
    h.frame(*app);
    EXPECT_FALSE(app->delete_armed);
    click(h, *app, tool(*app, 3));
    EXPECT_TRUE(app->delete_armed);
    EXPECT_EQ(app->ledger.transactions.size(), 2u) << "one click never deletes what it wasn't armed for";

    // A click on another line disarms it as well.
    ImVec2 line = line_point(*app, 1, 3);
    click(h, *app, line);
    EXPECT_EQ(app->selected_txn, 1u);
    EXPECT_FALSE(app->delete_armed);
    // The filters leave it armed.
    click(h, *app, tool(*app, 3));
    ASSERT_TRUE(app->delete_armed);
    app->search = "First";
    h.frame(*app);
    EXPECT_TRUE(app->delete_armed);
}

TEST(Toolbar, NewEditAndSplit) {
    TempHome home;
    auto app = make(two_transactions());
    app->account = 1;
    Headless h;
    h.frame(*app);
    click(h, *app, tool(*app, 2));
    EXPECT_FALSE(app->form) << "Split is off with nothing selected and no row";
    click(h, *app, tool(*app, 0));
    ASSERT_TRUE(app->form);
    EXPECT_FALSE(app->form->mode.edit);
    app->form->target = entry::Target::category_of("Food");
    click(h, *app, tool(*app, 2));
    ASSERT_TRUE(app->form) << "Split works on a new row with nothing selected";
    EXPECT_TRUE(app->form->show_splits);
    app->form.reset();
    app->selected_txn = 1;
    click(h, *app, tool(*app, 1));
    ASSERT_TRUE(app->form);
    EXPECT_EQ(app->form->mode, entry::Mode::edit_of(1));
}

// ---------------------------------------------------------------- the status line

namespace {

// What the bottom bar painted, as texts.
std::vector<PaintedText> toolbar_texts() { return painted_runs(window_named("toolbar")); }

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : " ") + l;
    return out;
}

}  // namespace

// Outcome messages read whole: a message that doesn't fit beside the
// buttons takes more lines, and only what is beyond the last is cut.
TEST(StatusLine, WrapsOntoMoreLinesAndCutsOnlyBeyondTheLast) {
    Headless h;  // the program's fonts
    const std::string import_result =
        "Imported 1,234 transactions (2 new accounts, 1 hidden account shown again, 3 new categories, 3 skipped as "
        "already here).";
    const std::string refusal =
        "Couldn't import statement.csv. Unable to interpret the Date format used: \"31.12.2025\" (line 7). Edit the "
        "CSV file to use a format like 12/31/2021.";
    const std::string bank = "Bank update: 4 new transactions, 2 updated, 1 pending (they'll come once they post).";
    const std::string failures =
        "Bank update: 0 new transactions. First Bank: the bank asks you to sign in again. Second Bank: the server "
        "couldn't be reached.";
    const auto w = [](const std::string& s) { return widgets::text_size(s, widgets::BODY).x; };
    const struct {
        const char* what;
        std::string text;
        float share;  // the line's width as a share of the text's, 0: 420 points
        std::vector<std::string> lines;  // empty: only the count and the cut are checked
        size_t count;
        bool cut;
    } cases[] = {
        {"empty", "", 0, {}, 0, false},
        {"fits", "Transaction deleted.", 0, {"Transaction deleted."}, 1, false},
        {"fits just", import_result, 1, {import_result}, 1, false},
        {"an import's result", import_result, 0.6f, {}, 2, false},
        {"a refusal with its line and advice", refusal, 0.6f, {}, 2, false},
        {"a bank update with pending lines", bank, 0.6f, {}, 2, false},
        {"a refresh with two failures", failures, 0.6f, {}, 2, false},
        {"three lines' worth", import_result, 0.4f, {}, 3, false},
        {"four lines' worth", import_result, 0.3f, {}, 3, true},
        {"its own line breaks", "First line\nSecond line", 0, {"First line", "Second line"}, 2, false},
        {"a third line break", "One\nTwo\nThree", 0, {"One", "Two", "Three"}, 3, false},
        {"a fourth line break", "One\nTwo\nThree\nFour", 0, {"One", "Two", "Three\u2026"}, 3, true},
    };
    for (const auto& c : cases) {
        const float width = c.share > 0 ? std::ceil(w(c.text) * c.share) : 420;
        const toolbar::StatusLines s = toolbar::status_lines(c.text, width);
        ASSERT_EQ(s.lines.size(), c.count) << c.what;
        EXPECT_EQ(s.cut, c.cut) << c.what;
        if (!c.lines.empty()) {
            EXPECT_EQ(s.lines, c.lines) << c.what;
        }
        for (const std::string& line : s.lines) EXPECT_LE(w(line), width) << c.what << ": " << line;
        if (c.count > 1 && !c.cut && c.text.find('\n') == std::string::npos) {
            EXPECT_EQ(joined(s.lines), c.text) << c.what << ": broken between words, nothing lost";
        }
        if (c.cut) {
            EXPECT_TRUE(s.lines.back().ends_with("\u2026")) << c.what;
            EXPECT_EQ(c.text.rfind(s.lines[0], 0), 0u) << c.what;
        }
    }
    // The last part of each message, once lost to the cut, now shows.
    const auto last_line = [&](const std::string& text) {
        return toolbar::status_lines(text, std::ceil(w(text) * 0.6f)).lines.back();
    };
    EXPECT_TRUE(last_line(import_result).ends_with("3 skipped as already here)."));
    EXPECT_TRUE(last_line(refusal).ends_with("a format like 12/31/2021."));
    EXPECT_TRUE(last_line(bank).ends_with("come once they post)."));
    EXPECT_TRUE(last_line(failures).ends_with("Second Bank: the server couldn't be reached."));

    // A word wider than a line is broken inside; every line moves on.
    const std::string path(200, 'x');
    const toolbar::StatusLines long_word = toolbar::status_lines("Couldn't open " + path, 200);
    ASSERT_EQ(long_word.lines.size(), toolbar::STATUS_MAX_LINES);
    EXPECT_TRUE(long_word.cut);
    EXPECT_EQ(long_word.lines[0], "Couldn't open");
    for (const std::string& line : long_word.lines) EXPECT_LE(w(line), 200);
    EXPECT_EQ(toolbar::status_lines("Anything", 0).lines.size(), toolbar::STATUS_MAX_LINES)
        << "no room: still a line's start each";
}

TEST(StatusLine, TheBarGrowsByALineAndTheButtonsStayPut) {
    const std::string result =
        "Imported 1,234 transactions (2 new accounts, 1 hidden account shown again, 3 new categories, 3 skipped as "
        "already here).";
    for (float width : {1280.0f, 960.0f}) {
        TempHome home;
        auto app = make(two_transactions());
        Headless h(width, 800);
        app->status = "Transaction deleted.";
        for (int i = 0; i < 3; ++i) h.frame(*app);
        const float one_line_bar = app->toolbar_height;
        const std::optional<PaintedText> button = painted_text("toolbar", "New");
        ASSERT_TRUE(button);

        app->status = result;
        for (int i = 0; i < 3; ++i) h.frame(*app);
        const float line = widgets::text_size("A", widgets::BODY).y;
        EXPECT_FLOAT_EQ(app->toolbar_height, one_line_bar + line) << width;
        const std::optional<PaintedText> moved = painted_text("toolbar", "New");
        ASSERT_TRUE(moved);
        EXPECT_FLOAT_EQ(moved->pos.y, button->pos.y) << width << ": the button stays under the pointer";
        EXPECT_FLOAT_EQ(moved->pos.x, button->pos.x) << width;

        std::vector<PaintedText> status;
        for (const PaintedText& t : toolbar_texts()) {
            if (t.colour == widgets::MUTED) status.push_back(t);
        }
        ASSERT_EQ(status.size(), width == 1280 ? 2u : toolbar::STATUS_MAX_LINES) << width;
        EXPECT_GT(status[1].pos.y, status[0].pos.y);
        EXPECT_EQ(status[0].pos.x, status[1].pos.x);
        const bool cut = status.back().text.ends_with("\u2026");
        if (width == 1280) {
            EXPECT_EQ(status[0].text + " " + status[1].text, result) << "two lines hold it whole";
            EXPECT_FALSE(cut);
        } else {
            EXPECT_TRUE(cut) << "beyond three lines at the smallest width";
        }

        // The hover text shows all of a cut message, and only then.
        h.move_mouse(status[0].pos.x + 10, status[0].pos.y + 4);
        for (int i = 0; i < 3; ++i) h.frame(*app);
        const ImGuiWindow* tip = window_named("##Tooltip");
        EXPECT_EQ(tip != nullptr, cut) << width;
        if (tip) {
            std::string shown;
            for (const std::string& s : painted_texts(tip)) shown += (shown.empty() ? "" : " ") + s;
            EXPECT_EQ(shown, result);
        }

        // A short message gives the line back.
        app->status = "Transaction deleted.";
        for (int i = 0; i < 3; ++i) h.frame(*app);
        EXPECT_FLOAT_EQ(app->toolbar_height, one_line_bar) << width;
    }
}

// Each of the program's own messages stands whole beside the register's
// buttons at 1280, inside the room left of Reconcile and Copy; at the
// smallest width the file it names (or the whole hint) still reads whole.
TEST(StatusLine, TheProgramsOwnMessagesStandWhole) {
    TempHome home;
    for (float width : {1280.0f, 960.0f}) {
        SCOPED_TRACE(width);
        auto app = make(two_transactions());
        Headless h(width, 560);
        for (const OwnMessage& m : own_status_messages()) {
            SCOPED_TRACE(m.what);
            ASSERT_FALSE(m.text.empty());
            app->status = m.text;
            for (int i = 0; i < 3; ++i) h.frame(*app);
            std::vector<std::string> lines;
            float right = 0;
            for (const PaintedText& t : toolbar_texts()) {
                if (t.colour != widgets::MUTED) continue;
                lines.push_back(t.text);
                right = std::max(right, t.pos.x + widgets::text_size(t.text, widgets::BODY).x);
            }
            const std::optional<PaintedText> copy = painted_text("toolbar", "Copy");
            ASSERT_TRUE(copy);
            EXPECT_LT(right, copy->pos.x) << "clear of the tools on the right";
            const std::string shown = joined(lines);
            if (width == 1280 || !m.kept_at_960) {
                EXPECT_EQ(shown, m.text);
            } else {
                EXPECT_NE(shown.find(*m.kept_at_960), std::string::npos) << shown;
            }
        }
    }
}

// ---------------------------------------------------------------- hover texts

// The shortcuts' hover texts name the keys as this keyboard has them.
TEST(HoverTexts, ShortcutsNameTheCtrlKey) {
    TempHome home;
    const auto tip_at = [](Headless& h, App& app, ImVec2 p) {
        h.move_mouse(p.x, p.y);
        for (int i = 0; i < 3; ++i) h.frame(app);
        std::string shown;
        if (const ImGuiWindow* tip = window_named("##Tooltip")) {
            for (const std::string& s : painted_texts(tip)) shown += s;
        }
        return shown;
    };
    // The first hover text met along a column of the window.
    const auto tip_in_column = [&](Headless& h, App& app, float x, float y0, float y1) {
        for (float y = y0; y <= y1; y += 2) {
            std::string shown = tip_at(h, app, ImVec2(x, y));
            if (!shown.empty()) return shown;
        }
        return std::string();
    };
    auto app = make(two_transactions());
    Headless h;
    for (int i = 0; i < 3; ++i) h.frame(*app);
    EXPECT_EQ(tip_at(h, *app, tool(*app, 0)), "Add a transaction (Ctrl+N)");
    EXPECT_EQ(tip_in_column(h, *app, 290 - 8 - 34 + 15, 4, 70), "Hide the sidebar (Ctrl+S)");
    app->sidebar_collapsed = true;
    h.move_mouse(-1, -1);
    for (int i = 0; i < 3; ++i) h.frame(*app);
    EXPECT_EQ(tip_in_column(h, *app, 34, 4, 70), "Show the sidebar (Ctrl+S)");
    app->sidebar_collapsed = false;

    // Printing, from the library and from an open report.
    app->view = View::Reports;
    app->selected_report = ReportKey::standard(0);
    h.move_mouse(-1, -1);
    for (int i = 0; i < 3; ++i) h.frame(*app);
    std::optional<PaintedText> print = painted_text("central", "Print");
    ASSERT_TRUE(print);
    EXPECT_EQ(tip_at(h, *app, print->centre()), "Print the selected report (Ctrl+P)");
    app->open_report(ReportKey::standard(0));
    h.move_mouse(-1, -1);
    for (int i = 0; i < 3; ++i) h.frame(*app);
    print = painted_text("central", "Print");
    ASSERT_TRUE(print);
    EXPECT_EQ(tip_at(h, *app, print->centre()), "Print this report (Ctrl+P)");
}
