// The register table: its columns, where the entry row goes, and clicks on
// lines and dots run headless; and the category chart's slices and picks.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/headless.hpp"
#include "fixtures.hpp"

using namespace regtest;
using model::Cleared;
using testsupport::Headless;
using testsupport::TempHome;

namespace {

model::Ledger table_ledger() {
    model::Ledger l = basic_ledger();
    l.transactions.push_back(txn(1, 1, day(2026, 5, 1), "Grocer", "Food:Groceries", -42.5));
    l.transactions.push_back(txn(2, 1, day(2026, 5, 2), "Job", "Salary", 1250));
    l.transactions.push_back(txn(3, 1, day(2026, 5, 3), "Move", "", -50, Cleared::No, 2));
    l.transactions.push_back(txn(4, 1, day(2026, 5, 4), "Cafe", "Food:Dining", -4));
    return l;
}

}  // namespace

TEST(RegisterTable, ColumnsForOneAccountAndForAll) {
    reg::Columns one = reg::table_columns(1000, false);
    ASSERT_EQ(one.left.size(), 7u);
    const float widths[] = {26, 90, 70, -1, 220, 100, 124};
    for (size_t i = 0; i < 7; ++i) {
        if (widths[i] > 0) {
            EXPECT_EQ(one.right[i] - one.left[i], widths[i]) << i;
        }
        if (i > 0) {
            EXPECT_EQ(one.left[i] - one.right[i - 1], reg::COLUMN_GAP);
        }
    }
    EXPECT_EQ(one.width, 1000);
    reg::Columns all = reg::table_columns(1000, true);
    ASSERT_EQ(all.left.size(), 8u);
    EXPECT_EQ(all.right[4] - all.left[4], 180);
    EXPECT_EQ(all.right[6] - all.left[6], 116);
    EXPECT_EQ(all.right[7] - all.left[7], 160);
    // Too narrow: PAYEE keeps 120 and the table gets wider than the room.
    reg::Columns narrow = reg::table_columns(600, true);
    EXPECT_EQ(narrow.right[3] - narrow.left[3], 120);
    EXPECT_GT(narrow.width, 600);
}

TEST(RegisterTable, TheEntryRowTakesTheEditedLineOrComesFirst) {
    model::Ledger l = table_ledger();
    auto app = make(l);
    std::vector<reg::Row> rows = app->visible_rows(true);  // 4, 3 (Savings), 3 (Checking), 2, 1
    reg::EntrySlot s = reg::entry_slot(rows, app->ledger, true, 3, 1);
    EXPECT_EQ(s.at, 2u) << "the line of the side the row shows";
    EXPECT_TRUE(s.replaces);
    s = reg::entry_slot(rows, app->ledger, true, 3, 9);
    EXPECT_EQ(s.at, 1u) << "else the transaction's first line";
    s = reg::entry_slot(rows, app->ledger, true, 77, 1);
    EXPECT_EQ(s.at, 0u) << "an edited transaction the filters hide comes first";
    EXPECT_FALSE(s.replaces);
    s = reg::entry_slot(rows, app->ledger, false, 0, 1);
    EXPECT_EQ(s.at, 0u);
    EXPECT_FALSE(s.replaces);
}

TEST(RegisterTable, ClickSelectsDoubleClickOpensDotCycles) {
    TempHome home;
    auto app = make(table_ledger());
    app->account = 1;
    Headless h;
    h.frame(*app);
    h.frame(*app);
    app->selected_txn = 4;
    app->delete_armed = true;
    app->delete_armed_txn = 4;
    // Line 1 (the second from the top) is the transfer 3.
    h.click(*app, line_point(*app, 1, 3).x, line_point(*app, 1, 3).y);
    EXPECT_EQ(app->selected_txn, 3u);
    EXPECT_EQ(app->selected_account, 1u);
    EXPECT_FALSE(app->delete_armed);
    EXPECT_FALSE(app->form);
    ImVec2 p = line_point(*app, 1, 3);
    h.click(*app, p.x, p.y);
    ASSERT_TRUE(app->form) << "the second click of a double click opens the line";
    EXPECT_EQ(app->form->mode, entry::Mode::edit_of(3));
    EXPECT_FALSE(app->form->scroll_to);
    EXPECT_EQ(app->form->amount, "-50.00");
    app->form.reset();

    // Three dot clicks go round the three states; the selection stays.
    h.frame(*app);
    for (Cleared expected : {Cleared::Cleared, Cleared::Reconciled, Cleared::No}) {
        ImVec2 dot = line_point(*app, 0, 0);
        dot.x = window_named("##register_table")->Pos.x + reg::TABLE_MARGIN + 10;
        app->dirty = false;
        h.move_mouse(dot.x, dot.y);
        h.frame(*app);
        ImGui::GetIO().MouseDown[0] = true;
        h.frame(*app);
        ImGui::GetIO().MouseDown[0] = false;
        h.frame(*app);
        for (int i = 0; i < 30; ++i) h.frame(*app);  // no double click from the next one
        EXPECT_EQ(app->ledger.transactions[3].cleared, expected);
        EXPECT_EQ(app->selected_txn, 3u);
    }
}

TEST(RegisterTable, AClickIsDroppedWhileTheOpenRowCannotBeSaved) {
    auto app = make(table_ledger());
    app->account = 1;
    app->selected_txn = 2;
    app->edit_transaction(2);
    app->form->date = "13/45";
    App::TableRequests req;
    req.select = std::make_pair(uint64_t{1}, uint32_t{1});
    app->apply_table_requests(req);
    ASSERT_TRUE(app->form);
    EXPECT_EQ(app->form->error, "That date doesn't look right. Try 3/14/2026.");
    EXPECT_EQ(app->selected_txn, 2u);
    req = {};
    req.open = std::make_pair(uint64_t{1}, uint32_t{1});
    app->apply_table_requests(req);
    EXPECT_EQ(app->form->mode, entry::Mode::edit_of(2)) << "no other transaction is opened";
    // At most one request a frame: the dot wins.
    req.toggle = 0;
    app->form.reset();
    app->apply_table_requests(req);
    EXPECT_EQ(app->ledger.transactions[0].cleared, Cleared::Cleared);
    EXPECT_FALSE(app->form);
}

// Where the exact widths don't fit, CHECK #, CATEGORY and ACCOUNT give way
// in proportion to what each can give (PAYEE is at its least already);
// the dot, DATE, AMOUNT and BALANCE never change. 944 is the room of the
// 1280-point window, 624 that of the 960-point one, with the sidebar.
TEST(RegisterTable, NarrowRoomsNarrowTheTextColumnsFirst) {
    struct Case {
        const char* what;
        float available;
        bool all;
        std::vector<float> widths;  // dot, DATE, CHECK #, PAYEE, CATEGORY, AMOUNT, BALANCE[, ACCOUNT]
        float table;
    };
    const Case cases[] = {
        {"the default window, one account", 944, false, {26, 90, 70, 254, 220, 100, 124}, 944},
        {"the default window, all accounts", 944, true, {26, 90, 70, 134, 180, 100, 116, 160}, 944},
        {"all accounts, just fits", 930, true, {26, 90, 70, 120, 180, 100, 116, 160}, 930},
        // What the narrowed widths leave over, a point or two, goes to PAYEE.
        {"all accounts, a point short", 929, true, {26, 90, 69, 122, 179, 100, 116, 159}, 929},
        {"the smallest window, one account", 624, false, {26, 90, 36, 121, 67, 100, 124}, 624},
        {"the smallest window, all accounts", 624, true, {26, 90, 30, 122, 36, 100, 116, 36}, 624},
        {"all accounts at their least", 622, true, {26, 90, 30, 120, 36, 100, 116, 36}, 622},
        {"too narrow even for the least", 500, true, {26, 90, 30, 120, 36, 100, 116, 36}, 622},
        {"one account too narrow", 400, false, {26, 90, 30, 120, 36, 100, 124}, 586},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const reg::Columns cols = reg::table_columns(c.available, c.all);
        ASSERT_EQ(cols.left.size(), c.widths.size());
        EXPECT_EQ(cols.left[0], reg::TABLE_MARGIN);
        for (size_t i = 0; i < c.widths.size(); ++i) {
            EXPECT_EQ(cols.right[i] - cols.left[i], c.widths[i]) << i;
            if (i > 0) {
                EXPECT_EQ(cols.left[i] - cols.right[i - 1], reg::COLUMN_GAP) << i;
            }
        }
        EXPECT_EQ(cols.width, c.table);
    }
    // Point by point from far too narrow to wide: the money columns keep
    // their widths, the others stay between their least and exact widths
    // and only widen, and the table fills the room whenever it can.
    for (bool all : {false, true}) {
        const float least_table = reg::table_columns(0, all).width;
        reg::Columns before = reg::table_columns(300, all);
        for (float room = 301; room <= 1600; room += 1) {
            const reg::Columns cols = reg::table_columns(room, all);
            auto width = [&](const reg::Columns& c, size_t i) { return c.right[i] - c.left[i]; };
            EXPECT_EQ(width(cols, 0), 26);
            EXPECT_EQ(width(cols, 1), 90);
            EXPECT_EQ(width(cols, 5), 100);
            EXPECT_EQ(width(cols, 6), all ? 116 : 124);
            const float least[] = {0, 0, reg::LEAST_CHECK, reg::LEAST_PAYEE, reg::LEAST_CATEGORY, 0, 0,
                                   reg::LEAST_ACCOUNT};
            const float exact[] = {0, 0, 70, 1e9f, all ? 180.0f : 220.0f, 0, 0, 160};
            for (size_t i : {2u, 3u, 4u, 7u}) {
                if (i >= cols.left.size()) continue;
                EXPECT_GE(width(cols, i), least[i]) << room << " " << i;
                EXPECT_LE(width(cols, i), exact[i]) << room << " " << i;
                // PAYEE, at its least while the others narrow, also takes
                // the points their rounding leaves over.
                if (i != 3) {
                    EXPECT_GE(width(cols, i), width(before, i)) << room << " " << i;
                }
            }
            if (width(cols, 4) < (all ? 180 : 220)) {
                EXPECT_LE(width(cols, 3), reg::LEAST_PAYEE + 2) << room;
            }
            EXPECT_EQ(cols.width, std::max(room, least_table)) << room;
            before = cols;
        }
    }
}

// At the window's smallest size (the sidebar shown), both registers show
// every amount and balance whole, and the open entry row its Save and
// Cancel, with nothing to scroll sideways; only a sidebar dragged wider
// than the least widths allow makes the table scroll.
TEST(RegisterTable, AtTheSmallestWindowTheMoneyAndTheButtonsStayInView) {
    TempHome home;
    model::Ledger l = table_ledger();
    l.accounts[0].name = "Everyday Household Checking";
    l.transactions.push_back(txn(5, 1, day(2026, 5, 5), "A payee with a very long name indeed",
                                 "Food:Groceries", -12345.67));
    l.transactions.back().number = "100234";
    for (float height : {560.0f, 800.0f}) {
        for (bool all : {false, true}) {
            SCOPED_TRACE(::testing::Message() << height << (all ? " all accounts" : " one account"));
            auto app = make(l);
            if (!all) app->account = 1;
            app->new_transaction();
            Headless h(960, height);
            for (int i = 0; i < 3; ++i) h.frame(*app);
            ImGuiWindow* w = window_named("##register_table");
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->ScrollMax.x, 0) << "nothing to scroll sideways";
            const ImRect view = w->InnerClipRect;
            std::vector<std::string> whole = {"AMOUNT", "BALANCE", "Save", "Cancel", "-12,345.67", "DATE"};
            for (const reg::Row& r : app->visible_rows(true)) {
                whole.push_back(widgets::num(r.amount));
                whole.push_back(widgets::num(r.balance));
            }
            for (const std::string& text : whole) {
                const std::optional<PaintedText> t = painted_text("##register_table", text);
                ASSERT_TRUE(t) << text << " is painted whole";
                EXPECT_GE(t->pos.x, view.Min.x) << text;
                EXPECT_LE(t->end_x, view.Max.x + 0.5f) << text;
            }
            // CHECK # is narrower than its title, which is cut as its cells
            // are, inside the column.
            const reg::Columns cols = reg::table_columns(view.GetWidth(), all);
            EXPECT_FALSE(painted_text("##register_table", "CHECK #"));
            std::optional<PaintedText> title;
            for (const PaintedText& t : painted_runs(w)) {
                if (t.text.rfind("CH", 0) == 0 && t.text.ends_with("\u2026")) title = t;
            }
            ASSERT_TRUE(title);
            EXPECT_LE(title->end_x, w->Pos.x + cols.right[2] + 0.5f);
        }
    }
    auto app = make(l);
    app->sidebar_width = 500;
    Headless h(960, 560);
    for (int i = 0; i < 3; ++i) h.frame(*app);
    ImGuiWindow* w = window_named("##register_table");
    ASSERT_NE(w, nullptr);
    EXPECT_GT(w->ScrollMax.x, 0) << "too narrow even for the least widths";
}

TEST(RegisterTable, EmptyRegisterShowsOnlyTheHeaderAndTheHint) {
    TempHome home;
    auto app = make(basic_ledger());
    Headless h;
    h.frame(*app);
    h.frame(*app);
    ImGuiWindow* w = window_named("##register_table");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Size.y, reg::BODY_TOP);
    app->new_transaction();
    h.frame(*app);
    w = window_named("##register_table");
    EXPECT_GT(w->Size.y, reg::BODY_TOP) << "a new row alone fills the table";
}

// A text cut short in its cell shows whole on hover, whatever the length of
// what the ellipsis replaced: here cut by exactly the three bytes of "…".
TEST(RegisterTable, ACutTextShowsWholeOnHover) {
    TempHome home;
    Headless h;
    const float room = 70;  // the CHECK # column
    const std::string digits = "123456789012345678901234567890";
    const std::string cut_long = widgets::ellipsize(digits, room, widgets::BODY);
    ASSERT_NE(cut_long, digits);
    const std::string three = digits.substr(0, cut_long.size());  // its cut keeps as many bytes
    ASSERT_EQ(widgets::ellipsize(three, room, widgets::BODY).size(), three.size());
    ASSERT_NE(widgets::ellipsize(three, room, widgets::BODY), three);
    struct Case {
        std::string number;
        bool tip;
    };
    for (const Case& c : {Case{"1234", false}, Case{three, true}, Case{digits, true}}) {
        SCOPED_TRACE(c.number);
        model::Ledger l = basic_ledger();
        l.transactions.push_back(txn(1, 1, day(2026, 5, 1), "P", "", -1));
        l.transactions.back().number = c.number;
        auto app = make(l);
        app->account = 1;
        h.frame(*app);
        ImVec2 p = line_point(*app, 0, 2);
        h.move_mouse(p.x, p.y);
        h.frame(*app);
        h.frame(*app);
        ImGuiWindow* tip = window_named("##Tooltip");
        ASSERT_EQ(tip != nullptr, c.tip);
        if (tip) {
            EXPECT_EQ(painted_texts(tip), std::vector<std::string>{c.number});
        }
        h.move_mouse(-1, -1);
        h.frame(*app);
    }
}

// Tab moves between the entry row's fields, but the keys do nothing else in
// the table: no line gets the keyboard's focus, and the arrows neither move
// the selection nor scroll.
TEST(RegisterTable, KeysLeaveTheTableAlone) {
    TempHome home;
    model::Ledger l = basic_ledger();
    for (uint64_t i = 1; i <= 60; ++i) l.transactions.push_back(txn(i, 1, day(2026, 3, 1), "P", "", -1));
    auto app = make(l);
    app->account = 1;
    Headless h;
    h.frame(*app);
    h.frame(*app);
    ImVec2 p = line_point(*app, 2, 3);
    h.click(*app, p.x, p.y);
    ASSERT_EQ(app->selected_txn, 58u);
    for (int key : {264 /* down */, 265 /* up */, 262 /* right */, 269 /* end */, 258 /* tab */, 257 /* enter */}) {
        h.press_key(*app, key);
        EXPECT_EQ(app->selected_txn, 58u) << key;
        EXPECT_EQ(window_named("##register_table")->Scroll.y, 0) << key;
        EXPECT_EQ(ImGui::GetActiveID(), 0u) << key;
        EXPECT_FALSE(app->form) << key;
    }
}

// A dot double-clicked turns twice; when its line leaves the register after
// the first click (the status filter hides it), the second click doesn't
// turn the dot of the line that moved under the pointer.
TEST(RegisterTable, ADoubleClickOnADotTurnsOnlyThatDot) {
    TempHome home;
    model::Ledger l = basic_ledger();
    for (uint64_t i = 1; i <= 3; ++i) l.transactions.push_back(txn(i, 1, day(2026, 5, static_cast<int>(i)), "P", "", -1));
    for (reg::StatusFilter filter : {reg::StatusFilter::Any, reg::StatusFilter::Uncleared}) {
        SCOPED_TRACE(static_cast<int>(filter));
        auto app = make(l);
        app->account = 1;
        app->status_filter = filter;
        Headless h;
        h.frame(*app);
        h.frame(*app);
        ImVec2 dot = line_point(*app, 0, 0);  // transaction 3, the newest
        dot.x = window_named("##register_table")->Pos.x + reg::TABLE_MARGIN + 10;
        h.click(*app, dot.x, dot.y);
        h.click(*app, dot.x, dot.y);
        const bool shown = filter == reg::StatusFilter::Any;
        EXPECT_EQ(app->ledger.transactions[2].cleared, shown ? Cleared::Reconciled : Cleared::Cleared);
        EXPECT_EQ(app->ledger.transactions[1].cleared, Cleared::No);
    }
}

// --- the chart ---

namespace {

std::vector<reg::Slice> slices_of(App& app) { return app.chart_figures()->slices; }

}  // namespace

TEST(RegisterChart, SlicesByTopLevelCategory) {
    model::Ledger l = basic_ledger();
    l.transactions.push_back(txn(1, 1, day(2026, 5, 1), "a", "Food:Groceries", -50));
    l.transactions.push_back(txn(2, 1, day(2026, 5, 2), "b", "Food:Dining", -20));
    auto app = make(l);
    app->register_view = RegisterView::Spending;
    EXPECT_EQ(slices_of(*app), (std::vector<reg::Slice>{{"Food", 2, 70}}));
    app->ledger.transactions.push_back(txn(3, 1, day(2026, 5, 3), "refund", "Food", 30));
    app->mark_changed();
    EXPECT_EQ(slices_of(*app), (std::vector<reg::Slice>{{"Food", 3, 40}}));
    EXPECT_EQ(app->chart_figures()->total, 40);

    // A refund bigger than the spending: a negative slice, not in the total.
    app->ledger.transactions.push_back(txn(4, 1, day(2026, 5, 4), "back", "Rent", 100));
    app->ledger.transactions.push_back(txn(5, 1, day(2026, 5, 5), "x", "Other", -10));
    app->mark_changed();
    std::vector<reg::Slice> s = slices_of(*app);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s.front().name, "Food");
    EXPECT_EQ(s.back().name, "Rent");
    EXPECT_EQ(s.back().value, -100);
    EXPECT_EQ(app->chart_figures()->total, 50);
}

TEST(RegisterChart, SplitsCountWhereTheirKindBelongs) {
    model::Ledger l = basic_ledger();
    model::Transaction t = txn(1, 1, day(2026, 5, 1), "mixed", "", -5);
    t.splits = {{"Food", -10, ""}, {"Salary", 20, ""}, {"", -15, ""}, {"Transfer", -3, ""}};
    l.transactions.push_back(t);
    auto app = make(l);
    app->register_view = RegisterView::Spending;
    EXPECT_EQ(slices_of(*app),
              (std::vector<reg::Slice>{{"Uncategorized", 1, 15}, {"Food", 1, 10}, {"Transfer", 1, 3}}));
    app->register_view = RegisterView::Income;
    EXPECT_EQ(slices_of(*app), (std::vector<reg::Slice>{{"Salary", 1, 20}}));
}

TEST(RegisterChart, EqualValuesKeepTheOrderTheyWereMet) {
    model::Ledger l = basic_ledger();
    l.transactions.push_back(txn(1, 1, day(2026, 5, 1), "a", "Rent", -10));
    l.transactions.push_back(txn(2, 1, day(2026, 5, 2), "b", "Food", -10));
    auto app = make(l);
    app->register_view = RegisterView::Spending;
    // Rows come newest first, so Food is met first.
    std::vector<reg::Slice> s = slices_of(*app);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].name, "Food");
    EXPECT_EQ(s[1].name, "Rent");
    auto none = make(basic_ledger());
    none->register_view = RegisterView::Spending;
    EXPECT_TRUE(slices_of(*none).empty());
    EXPECT_EQ(none->chart_figures()->total, 0);
}

TEST(RegisterChart, ClickingALinePicksAndClickingAgainDrops) {
    TempHome home;
    model::Ledger l = basic_ledger();
    l.transactions.push_back(txn(1, 1, day(2026, 5, 1), "a", "Rent", -100));
    l.transactions.push_back(txn(2, 1, day(2026, 5, 2), "b", "Food", -10));
    auto app = make(l);
    app->register_view = RegisterView::Spending;
    Headless h;
    h.frame(*app);
    h.frame(*app);
    ImGuiWindow* table = window_named("cat_table");
    ASSERT_NE(table, nullptr);
    auto line = [&](int k) { return ImVec2(table->Pos.x + 60, table->Pos.y + 32.0f * static_cast<float>(k) + 16); };
    h.click(*app, line(0).x, line(0).y);
    EXPECT_EQ(app->chart_pick, "Rent");
    for (int i = 0; i < 30; ++i) h.frame(*app);
    h.click(*app, line(1).x, line(1).y);
    EXPECT_EQ(app->chart_pick, "Food") << "another line moves the pick";
    EXPECT_EQ(app->visible_rows(true).size(), 1u);
    for (int i = 0; i < 30; ++i) h.frame(*app);
    h.click(*app, line(1).x, line(1).y);
    EXPECT_EQ(app->chart_pick, std::nullopt);
}

// The first click of a double click closes the open entry row (saving or
// dropping it), which moves every line before the second click arrives: the
// double click still opens the line that was clicked.
TEST(RegisterTable, ADoubleClickOpensTheLineItsFirstClickHit) {
    TempHome home;
    model::Ledger l = basic_ledger();
    for (uint64_t i = 1; i <= 12; ++i) {
        l.transactions.push_back(txn(i, 1, day(2026, 5, static_cast<int>(i)), fmt::format("Payee {}", i), "Food", -1));
    }
    l.next_id = 12;
    enum class Open { Blank, Typed, Edit };
    for (Open open : {Open::Blank, Open::Typed, Open::Edit}) {
        SCOPED_TRACE(static_cast<int>(open));
        auto app = make(l);
        app->account = 1;
        Headless h;
        h.frame(*app);
        // Lines are newest first, 12 on top. The entry row of a new
        // transaction comes first; the edited transaction's takes its line.
        if (open == Open::Edit) {
            app->selected_txn = 11;
            app->edit_transaction(11);
        } else {
            app->new_transaction();
        }
        for (int i = 0; i < 3; ++i) h.frame(*app);
        if (open == Open::Typed) {
            h.type(*app, "Typed");
            ASSERT_TRUE(app->form);
            ASSERT_EQ(app->form->payee, "Typed");
            app->form->amount = "-5.00";
        }
        // Transaction 7, under the taller entry row.
        ImVec2 p = line_point(*app, open == Open::Edit ? 5 : 6, 3);
        p.y += entry::row_height(*app->form) - reg::LINE_HEIGHT;
        h.click(*app, p.x, p.y);
        ASSERT_EQ(app->selected_txn, 7u) << "the first click selects the line";
        EXPECT_FALSE(app->form && app->form->mode.edit && app->form->mode.id != 7);
        h.click(*app, p.x, p.y);
        ASSERT_TRUE(app->form) << "the second click opens it";
        EXPECT_TRUE(app->form->mode.edit);
        EXPECT_EQ(app->form->mode.id, 7u);
        EXPECT_EQ(app->form->payee, "Payee 7");
        EXPECT_EQ(app->selected_txn, 7u);
        EXPECT_EQ(app->selected_account, 1u);
        if (open == Open::Typed) {
            EXPECT_EQ(app->ledger.transactions.back().payee, "Typed") << "the typed row was saved";
        }
    }
}

TEST(RegisterChart, ColumnsStayInViewAndInOrder) {
    // Wide enough: the count and the value end at 62 and 82 per cent.
    for (float w : {460.0f, 600.0f, 780.0f}) {
        reg::ChartColumns c = reg::chart_columns(w, 90, 60);
        EXPECT_FLOAT_EQ(c.count_right, 0.62f * w);
        EXPECT_FLOAT_EQ(c.value_right, 0.82f * w);
        EXPECT_FLOAT_EQ(c.percent_right, w - 6);
    }
    // Narrower: placed from the right end, each column clear of the next.
    struct Case {
        float width, value, share;
    };
    for (const Case& k : {Case{459, 90, 60}, Case{300, 80, 60}, Case{270, 70, 58}}) {
        reg::ChartColumns c = reg::chart_columns(k.width, k.value, k.share);
        const float pill_left = k.width - 16 - k.share;
        EXPECT_LE(c.value_right, pill_left - 8) << k.width;
        EXPECT_LE(c.count_right, c.value_right - k.value - 8) << k.width;
        EXPECT_GT(c.count_right, 34) << k.width;
        EXPECT_FLOAT_EQ(c.percent_right, k.width - 6);
    }
}

TEST(RegisterChart, TheTableFitsTheSmallestWindow) {
    TempHome home;
    model::Ledger l = basic_ledger();
    // More categories than the list shows at once: it gets a scroll bar.
    for (int i = 0; i < 14; ++i) {
        std::string cat = fmt::format("Cat {:02}", i);
        l.categories.push_back({cat, model::CatKind::Expense});
        l.transactions.push_back(txn(static_cast<uint64_t>(i + 1), 1, day(2026, 5, 1 + i), "p", cat, -1234.5 - i));
    }
    auto app = make(l);
    app->register_view = RegisterView::Spending;
    for (float width : {1280.0f, 960.0f}) {
        SCOPED_TRACE(width);
        Headless h(width, 560);
        for (int i = 0; i < 3; ++i) h.frame(*app);
        ImGuiWindow* table = window_named("cat_table");
        ImGuiWindow* central = window_named("central");
        ASSERT_NE(table, nullptr);
        ASSERT_NE(central, nullptr);
        EXPECT_TRUE(table->ScrollbarY);
        // The whole table, value and percent included, is in the page.
        EXPECT_LE(table->Pos.x + table->Size.x, central->Pos.x + central->Size.x - 18 + 0.5f);
        ImGuiWindow* row = window_named("##chart_row");
        EXPECT_TRUE(row == nullptr || !row->Active || row->ScrollMax.x == 0) << "no sideways scrolling";
        // The lines end where the scroll bar begins.
        EXPECT_FLOAT_EQ(table->ContentSize.x, table->Size.x - table->ScrollbarSizes.x);
    }
}

// The chart box gives up width before the table does, and the ring its
// size with the box and with the row's height, so that the ring, the total
// and the note stay inside the row. Where everything fits, the places are
// the full box's.
TEST(RegisterChart, TheBoxGivesWayBeforeTheTable) {
    const reg::ChartLayout full = reg::chart_layout(966, 800, 460, 118, 170);
    EXPECT_FLOAT_EQ(full.box, 330);
    EXPECT_FLOAT_EQ(full.table, 620);
    EXPECT_FLOAT_EQ(full.height, 300);
    EXPECT_FLOAT_EQ(full.outer, 112);
    EXPECT_FLOAT_EQ(full.inner, 56);
    EXPECT_FLOAT_EQ(full.centre_x, 165);
    EXPECT_FLOAT_EQ(full.centre_y, 140);
    EXPECT_FLOAT_EQ(full.total_y, 262);
    EXPECT_FLOAT_EQ(full.note_y, 288);
    EXPECT_FALSE(full.note_wraps);
    EXPECT_FLOAT_EQ(reg::chart_layout(1400, 800, 460, 118, 0).table, 780) << "at most 780";

    const struct {
        const char* what;
        float w, h, least, note;
        float box, table;  // 0: not checked
    } cases[] = {
        {"the smallest window", 632, 560, 460, 170, 156, 460},
        {"narrower still: the box at its least", 560, 800, 460, 170, reg::CHART_BOX_LEAST, 394},
        {"a low row", 966, 330, 460, 170, 330, 620},
        {"low and narrow", 632, 200, 472, 170, 0, 0},
        {"no note", 632, 420, 460, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const reg::ChartLayout l = reg::chart_layout(c.w, c.h, c.least, 118, c.note);
        if (c.box > 0) {
            EXPECT_FLOAT_EQ(l.box, c.box);
            EXPECT_FLOAT_EQ(l.table, c.table);
        }
        EXPECT_LE(l.box + reg::CHART_GAP + l.table, c.w);
        EXPECT_GE(l.box, reg::CHART_BOX_LEAST);
        EXPECT_LE(l.height, reg::CHART_HEIGHT);
        EXPECT_GE(l.height, reg::CHART_HEIGHT_LEAST);
        if (c.h - 118 >= reg::CHART_HEIGHT_LEAST) {
            EXPECT_LE(l.height, c.h - 118) << "the register table keeps its room";
        }
        // The ring inside the box, under the title; the total and the note
        // (two lines in a box narrower than it) inside the row.
        EXPECT_GT(l.outer, 0);
        EXPECT_LE(l.centre_x + l.outer, l.box);
        EXPECT_GE(l.centre_x - l.outer, 0);
        EXPECT_GE(l.centre_y - l.outer, 28);
        EXPECT_FLOAT_EQ(l.inner, std::floor(l.outer * 0.5f));
        EXPECT_EQ(l.note_wraps, c.note > l.box - 8);
        const float note_end = l.note_y + (l.note_wraps ? reg::CHART_NOTE_LINE : 0) + reg::CHART_NOTE_LINE * 0.5f;
        EXPECT_LE(note_end, l.height);
        EXPECT_GT(l.total_y, l.centre_y + l.outer);
    }
}

// At the smallest window, on an account whose subtitle takes two lines,
// the Spending tab's table keeps its header, its columns at 62 and 82 per
// cent and names like "Phone & Internet" whole, its columns clear of each
// other; the total and the note under the ring are in view without
// scrolling the page.
TEST(RegisterChart, TheSmallestWindowShowsTheTableAndTheWholeChart) {
    TempHome home;
    model::Ledger l = basic_ledger();
    l.categories.push_back({"Phone & Internet", model::CatKind::Expense});
    l.categories.push_back({"Gifts", model::CatKind::Expense});
    l.transactions.push_back(txn(1, 1, day(2026, 5, 1), "Phone", "Phone & Internet", -95));
    l.transactions.push_back(txn(2, 1, day(2026, 5, 2), "Grocer", "Food:Groceries", -4263.2));
    l.transactions.push_back(txn(3, 1, day(2026, 5, 3), "Refund", "Gifts", 25));
    l.transactions.push_back(txn(4, 1, day(2026, 5, 4), "Rent", "Rent", -1450));
    l.next_id = 4;
    l.plaid.items.push_back({"item", "First Community Credit Union", "c", "2026-05-04 09:30", {}});
    l.plaid.links[1] = {"item", "acct", "Checking", "4821"};
    for (float width : {960.0f, 1280.0f}) {
        SCOPED_TRACE(width);
        auto app = make(l);
        app->account = 1;
        app->date_filter = reg::DateFilter::AllDates;
        app->register_view = RegisterView::Spending;
        Headless h(width, 560);
        for (int i = 0; i < 3; ++i) h.frame(*app);
        ImGuiWindow* central = window_named("central");
        ImGuiWindow* table = window_named("cat_table");
        ASSERT_TRUE(central && table);
        EXPECT_EQ(central->Scroll.y, 0);
        ASSERT_TRUE(painted_text("central", "CATEGORY")) << "the header";
        const std::optional<PaintedText> count_head = painted_text("central", "TRANSACTIONS");
        const std::optional<PaintedText> value_head = painted_text("central", "VALUE");
        ASSERT_TRUE(count_head && value_head);
        const float x = table->Pos.x, iw = table->Size.x - table->ScrollbarSizes.x;
        EXPECT_NEAR(count_head->end_x, x + 0.62f * iw, 1);
        EXPECT_NEAR(value_head->end_x, x + 0.82f * iw, 1);
        // Each line: the name whole, then the count, value and share clear
        // of each other.
        const std::vector<PaintedText> runs = painted_runs(table);
        bool phone = false;
        for (const PaintedText& name : runs) {
            if (name.pos.x > x + 40) continue;
            phone = phone || name.text == "Phone & Internet";
            std::vector<const PaintedText*> line;
            for (const PaintedText& t : runs) {
                if (std::abs(t.centre().y - name.centre().y) < 4 && &t != &name) line.push_back(&t);
            }
            std::sort(line.begin(), line.end(), [](auto* a, auto* b) { return a->pos.x < b->pos.x; });
            ASSERT_EQ(line.size(), 3u) << name.text;
            EXPECT_FALSE(name.text.ends_with("\u2026")) << name.text;
            EXPECT_LT(name.end_x, line[0]->pos.x) << name.text;
            EXPECT_NEAR(line[0]->end_x, x + 0.62f * iw, 1);
            EXPECT_LT(line[0]->end_x, line[1]->pos.x - 8);
            EXPECT_NEAR(line[1]->end_x, x + 0.82f * iw, 1);
            EXPECT_LT(line[1]->end_x, line[2]->pos.x - 5 - 8) << "clear of the pill";
        }
        EXPECT_TRUE(phone);
        const std::optional<PaintedText> total = painted_text("central", "$5,808.20");
        std::optional<PaintedText> note;
        for (const PaintedText& t : painted_runs(central)) {
            if (t.text.starts_with("Negative values")) note = t;
        }
        ASSERT_TRUE(total && note);
        const float bottom = central->InnerClipRect.Max.y;
        EXPECT_LE(total->pos.y + total->height, bottom);
        EXPECT_LE(note->pos.y + note->height, bottom);
        EXPECT_LT(note->end_x, x) << "beside the table";
    }
}

TEST(RegisterTable, RevealScrollsTheLeast) {
    const struct {
        const char* what;
        float scroll, top, height, want;
    } cases[] = {
        {"in view", 100, 150, 200, 100},
        {"just in view", 100, 150, 250, 100},
        {"past the bottom", 100, 300, 200, 200},
        {"above the top", 100, 60, 28, 60},
        {"taller than the view: its top", 100, 300, 420, 300},
        {"taller, its top in view: still its top", 100, 120, 420, 120},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reg::reveal_scroll(c.scroll, 300, c.top, c.height), c.want) << c.what;
    }
}

// A split transaction of three lines opened by a double click on the lowest
// line in view: the open row, taller by its split panel, is scrolled into
// view the least (its top at the view's top when it is taller than the
// view, at the smallest window). The same when the split panel is shown on
// a row opened that way without one.
TEST(RegisterTable, ARowOpenedLowInTheListComesWholeIntoView) {
    TempHome home;
    model::Ledger l = basic_ledger();
    for (uint64_t i = 1; i <= 40; ++i) {
        model::Transaction t = txn(i, 1, day(2026, 3, 1 + static_cast<int>(i) % 28), fmt::format("Payee {}", i), "",
                                   -30);
        if (i % 2 == 0) t.splits = {{"Food", -10, ""}, {"Rent", -15, ""}, {"Food:Dining", -5, ""}};
        else t.category = "Food";
        l.transactions.push_back(t);
    }
    l.next_id = 40;
    for (float height : {560.0f, 800.0f}) {
        for (bool split : {true, false}) {
            SCOPED_TRACE(::testing::Message() << height << (split ? " split" : " plain, then split"));
            auto app = make(l);
            app->account = 1;
            app->date_filter = reg::DateFilter::AllDates;
            Headless h(960, height);
            for (int i = 0; i < 3; ++i) h.frame(*app);
            const ImGuiWindow* w = window_named("##register_table");
            ASSERT_TRUE(w);
            const float view_top = w->Pos.y + reg::BODY_TOP;
            const float view_h = w->InnerClipRect.Max.y - view_top;
            // The lowest line wholly in view, of the kind asked for.
            const std::vector<reg::Row> rows = app->visible_rows(true);
            size_t k = static_cast<size_t>(view_h / reg::LINE_HEIGHT) - 1;
            while (app->ledger.transactions[rows[k].index].splits.empty() == split) --k;
            const uint64_t id = app->ledger.transactions[rows[k].index].id;
            const ImVec2 p = line_point(*app, k, 3);
            h.click(*app, p.x, p.y);
            h.click(*app, p.x, p.y);
            ASSERT_TRUE(app->form);
            ASSERT_EQ(app->form->mode, entry::Mode::edit_of(id));
            float scrolled = w->Scroll.y;
            for (int i = 0; i < 3; ++i) h.frame(*app);
            EXPECT_EQ(w->ScrollMax.x, 0) << "the split lines fit the table";
            const auto in_view = [&] {
                const float row_h = entry::row_height(*app->form);
                const float top = view_top - w->Scroll.y + static_cast<float>(k) * reg::LINE_HEIGHT;
                if (row_h > view_h) {
                    EXPECT_FLOAT_EQ(top, view_top) << "its top";
                } else {
                    EXPECT_GE(top, view_top);
                    EXPECT_LE(top + row_h, view_top + view_h);
                    if (w->Scroll.y != scrolled) {
                        EXPECT_FLOAT_EQ(top + row_h, view_top + view_h) << "moved the least";
                    }
                }
                scrolled = w->Scroll.y;
            };
            // Even a row without split lines is taller than its line.
            in_view();
            if (!split) {
                EXPECT_FALSE(app->form->show_splits);
                app->split_selected();
                for (int i = 0; i < 3; ++i) h.frame(*app);
                ASSERT_TRUE(app->form->show_splits);
                in_view();
            }
        }
    }
}

// A split transaction opened at start-up (TESSARY_EDIT=edit opens the
// fourth line) is revealed as a line opened by a double click is: whole
// when the view holds it, without scrolling a row already in view, else
// from its top.
TEST(RegisterTable, ARowOpenedAtStartUpComesWholeIntoView) {
    TempHome home;
    model::Ledger l = basic_ledger();
    for (uint64_t i = 1; i <= 40; ++i) {
        model::Transaction t = txn(i, 1, day(2026, 1 + static_cast<int>(i - 1) / 28, 1 + static_cast<int>(i - 1) % 28),
                                   fmt::format("Payee {}", i), "Food", -40);
        if (i == 37) {
            t.category.clear();
            t.splits = {{"Food", -10, ""}, {"Rent", -15, ""}, {"Food:Dining", -5, ""}, {"Food", -10, ""}};
        }
        l.transactions.push_back(t);
    }
    l.next_id = 40;
    for (float height : {560.0f, 800.0f}) {
        SCOPED_TRACE(height);
        auto app = make(l);
        app->account = 1;
        app->date_filter = reg::DateFilter::AllDates;
        app->apply_edit_request("edit");
        ASSERT_TRUE(app->form);
        ASSERT_EQ(app->form->mode, entry::Mode::edit_of(37));
        ASSERT_TRUE(app->form->show_splits);
        Headless h(960, height);
        for (int i = 0; i < 4; ++i) h.frame(*app);
        const ImGuiWindow* w = window_named("##register_table");
        ASSERT_TRUE(w);
        const float view_top = w->Pos.y + reg::BODY_TOP;
        const float view_h = w->InnerClipRect.Max.y - view_top;
        const float row_h = entry::row_height(*app->form);
        const float top = view_top - w->Scroll.y + 3 * reg::LINE_HEIGHT;
        if (row_h > view_h) {
            EXPECT_FLOAT_EQ(top, view_top) << "its top";
        } else {
            EXPECT_EQ(w->Scroll.y, 0) << "in view already: no scrolling";
            EXPECT_LE(top + row_h, view_top + view_h);
        }
    }
}

// With a drop-down list open over the page, the line under the pointer
// beside the list gets no hover shade (nor its hover text or cursor); once
// the list is closed it does.
TEST(RegisterTable, NoLineIsHoveredBehindAnOpenList) {
    TempHome home;
    model::Ledger l = table_ledger();
    l.transactions[0].number = "123456789012345678901234567890";  // a cut cell, whole on hover
    auto app = make(l);
    app->account = 1;
    app->date_filter = reg::DateFilter::AllDates;
    Headless h;
    for (int i = 0; i < 3; ++i) h.frame(*app);
    const auto shaded = [] {
        const ImGuiWindow* w = window_named("##register_table");
        for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
            if (v.col == widgets::rgb(0xEDF2FA)) return true;
        }
        return false;
    };
    // The oldest line, last in the list: its cut check number.
    const size_t last = app->visible_rows(true).size() - 1;
    const ImVec2 over_line = line_point(*app, last, 2);
    h.move_mouse(over_line.x, over_line.y);
    for (int i = 0; i < 2; ++i) h.frame(*app);
    ASSERT_TRUE(shaded()) << "the line under the pointer is shaded";
    ASSERT_TRUE(window_named("##Tooltip"));

    const std::optional<PaintedText> face = painted_text("central", "All Dates");
    ASSERT_TRUE(face);
    h.click(*app, face->centre().x, face->centre().y);
    ASSERT_TRUE(top_popup()) << "the date list is open";
    h.move_mouse(over_line.x, over_line.y);
    for (int i = 0; i < 2; ++i) h.frame(*app);
    ASSERT_TRUE(top_popup());
    const ImGuiWindow* list = top_popup();
    ASSERT_FALSE(ImRect(list->Pos, ImVec2(list->Pos.x + list->Size.x, list->Pos.y + list->Size.y))
                     .Contains(over_line))
        << "the pointer is beside the list";
    EXPECT_FALSE(shaded());
    EXPECT_FALSE(window_named("##Tooltip"));
}
