// The entry row run headless: Return, Tab and Escape, pop-ups that Escape
// closes on their own, the calendar, a field that keeps editing while
// scrolled out of view, and Return in a split line.
#include <gtest/gtest.h>

#include "app/calendar.hpp"
#include "support/headless.hpp"
#include "register/fixtures.hpp"

using namespace regtest;
using model::Cleared;
using testsupport::Headless;
using testsupport::TempHome;

namespace {

constexpr int ESCAPE = 256;
constexpr int ENTER = 257;
constexpr int TAB = 258;

// A point in the entry row's slot `k` (0: above the newest line).
ImVec2 entry_point(const App& app, int column, bool lower = false, size_t k = 0) {
    ImVec2 p = line_point(app, k, column);
    float top = p.y - reg::LINE_HEIGHT * 0.5f;
    return ImVec2(p.x, top + (lower ? 57.0f : 19.0f));
}

model::Ledger coffee_ledger() {
    model::Ledger l = basic_ledger();
    l.categories.push_back({"Coffee", model::CatKind::Expense});
    l.transactions.push_back(txn(1, 1, day(2026, 5, 1), "Starbucks", "Coffee", -4.75));
    l.transactions.push_back(txn(2, 1, day(2026, 5, 2), "Grocer", "Food", -20));
    l.next_id = 2;
    return l;
}

void idle(Headless& h, App& app, int frames = 30) {
    for (int i = 0; i < frames; ++i) h.frame(app);
}

}  // namespace

TEST(EntryRow, ReturnInThePayeeAutofillsThenCommits) {
    TempHome home;
    auto app = make(coffee_ledger());
    app->account = 1;
    Headless h;
    h.frame(*app);
    app->new_transaction();
    idle(h, *app, 3);
    h.type(*app, "star");
    ASSERT_TRUE(app->form);
    EXPECT_EQ(app->form->payee, "star") << "the payee field has the focus";
    h.press_key(*app, ENTER);
    EXPECT_FALSE(app->form);
    const model::Transaction& t = app->ledger.transactions.back();
    EXPECT_EQ(t.id, 3u);
    EXPECT_EQ(t.payee, "Starbucks");
    EXPECT_EQ(t.category, "Coffee");
    EXPECT_EQ(t.amount, -4.75);
    EXPECT_EQ(app->status, "Entered -$4.75 for Starbucks in Checking.");
    EXPECT_EQ(app->selected_txn, 3u);
}

// Return held down from before the row's field took the focus (pressed as
// the window starts): the key's repeat is what leaves the field, and that
// commits the row as a press does, instead of leaving the row with no field
// to press Return in.
TEST(EntryRow, ReturnHeldFromBeforeTheFieldHasTheFocusCommits) {
    TempHome home;
    auto app = make(coffee_ledger());
    app->account = 1;
    Headless h;
    h.frame(*app);
    app->edit_transaction(1);
    ImGui::GetIO().KeysDown[ENTER] = true;
    idle(h, *app, 60);  // a second: past the key repeat's delay
    ImGui::GetIO().KeysDown[ENTER] = false;
    idle(h, *app, 2);
    EXPECT_FALSE(app->form) << "the row is committed";
    EXPECT_EQ(app->ledger.transactions[0].payee, "Starbucks");
}

TEST(EntryRow, TabLeavesThePayeeForTheMemoAndAutofills) {
    TempHome home;
    auto app = make(coffee_ledger());
    app->account = 1;
    Headless h;
    h.frame(*app);
    app->new_transaction();
    idle(h, *app, 3);
    h.type(*app, "star");
    h.press_key(*app, TAB);
    h.type(*app, "memo");
    ASSERT_TRUE(app->form) << "Tab submits nothing";
    EXPECT_EQ(app->form->payee, "Starbucks");
    EXPECT_EQ(app->form->target, entry::Target::category_of("Coffee"));
    EXPECT_EQ(app->form->amount, "-4.75");
    EXPECT_EQ(app->form->memo, "memo") << "the focus moved on to the memo";
    EXPECT_EQ(app->ledger.transactions.size(), 2u);
    // Tab again: on to the amount, past the category picker; the field
    // comes with its text selected, so typing replaces it.
    h.press_key(*app, TAB);
    h.type(*app, "-5");
    EXPECT_EQ(app->form->memo, "memo");
    EXPECT_EQ(app->form->amount, "-5");
    EXPECT_EQ(app->ledger.transactions.size(), 2u);
}

TEST(EntryRow, EscapeCancelsButFirstClosesAnOpenPopUp) {
    TempHome home;
    auto app = make(coffee_ledger());
    app->account = 1;
    Headless h;
    h.frame(*app);
    app->new_transaction();
    idle(h, *app, 3);
    h.type(*app, "typed");
    // Open the category picker.
    ImVec2 cat = entry_point(*app, 4);
    h.click(*app, cat.x - 20, cat.y);
    ASSERT_NE(top_popup(), nullptr) << "the picker is open";
    h.press_key(*app, ESCAPE);
    EXPECT_EQ(top_popup(), nullptr) << "Escape closed the picker";
    ASSERT_TRUE(app->form) << "and only the picker";
    EXPECT_EQ(app->form->payee, "typed");

    // The calendar the same way.
    ImVec2 cal = entry_point(*app, 0);
    h.click(*app, cal.x, cal.y);
    ASSERT_NE(top_popup(), nullptr) << "the calendar is open";
    h.press_key(*app, ESCAPE);
    EXPECT_EQ(top_popup(), nullptr);
    ASSERT_TRUE(app->form);

    app->status = "something";
    h.press_key(*app, ESCAPE);
    EXPECT_FALSE(app->form) << "with nothing open, Escape drops the row";
    EXPECT_EQ(app->status, "Changes are saved automatically.");
    EXPECT_EQ(app->ledger.transactions.size(), 2u);
}

TEST(EntryRow, TheCalendarSetsTheDate) {
    TempHome home;
    auto app = make(coffee_ledger());
    app->account = 1;
    Headless h;
    h.frame(*app);
    app->new_transaction();
    idle(h, *app, 3);
    ImVec2 cal = entry_point(*app, 0);
    h.click(*app, cal.x, cal.y);
    ImGuiWindow* pop = top_popup();
    ASSERT_NE(pop, nullptr);
    // June 2026 starts on a Monday; the 20th is the Saturday of the third week.
    calendar::Grid g = calendar::grid({2026, 6});
    ASSERT_EQ(g[20], 20);
    float x = pop->Pos.x + 10 + 6 * (32 + 2) + 16;
    float y = pop->Pos.y + 10 + (26 + 2) + (18 + 2) + 2 * (26 + 2) + 13;
    h.click(*app, x, y);
    ASSERT_TRUE(app->form);
    EXPECT_EQ(app->form->date, "06/20/2026");
    EXPECT_EQ(top_popup(), nullptr) << "a picked day closes the calendar";
}

TEST(EntryRow, TheFieldKeepsEditingWhileScrolledAway) {
    TempHome home;
    model::Ledger l = coffee_ledger();
    for (uint64_t i = 3; i < 203; ++i) l.transactions.push_back(txn(i, 1, day(2026, 4, 1), "Filler", "Food", -1));
    l.transactions.push_back(txn(203, 1, day(2026, 3, 1), "Green Basket Market", "Food", -61.5));
    l.next_id = 203;
    auto app = make(l);
    app->account = 1;
    Headless h;
    h.frame(*app);
    app->new_transaction();
    idle(h, *app, 3);
    ImGuiWindow* table = window_named("##register_table");
    ASSERT_NE(table, nullptr);
    h.move_mouse(table->Pos.x + 300, table->Pos.y + 200);
    ImGui::GetIO().MouseWheel = -60;
    h.frame(*app);
    ImGui::GetIO().MouseWheel = 0;
    idle(h, *app, 3);
    table = window_named("##register_table");
    ASSERT_GT(table->Scroll.y, 200) << "the new row is far above the view";
    h.type(*app, "gree");
    ASSERT_TRUE(app->form);
    EXPECT_EQ(app->form->payee, "gree") << "typing still reaches the field";
    // A click on a line leaves the field (the autofill runs) and then
    // saves the row before selecting.
    h.click(*app, table->Pos.x + 400, table->Pos.y + 300);
    EXPECT_FALSE(app->form);
    const model::Transaction& t = app->ledger.transactions.back();
    EXPECT_EQ(t.id, 204u);
    EXPECT_EQ(t.payee, "Green Basket Market");
    EXPECT_EQ(t.amount, -61.5);
    EXPECT_NE(app->selected_txn, 204u) << "the clicked line is selected afterwards";
}

TEST(EntryRow, ReturnInASplitLineSubmitsTheRow) {
    TempHome home;
    model::Ledger l = coffee_ledger();
    model::Transaction split = txn(3, 1, day(2026, 5, 3), "Market", "", -30);
    split.splits = {{"Food", -20, ""}, {"Coffee", -10, ""}};
    l.transactions.push_back(split);
    auto app = make(l);
    app->account = 1;
    Headless h;
    h.frame(*app);
    app->selected_txn = 3;
    app->split_selected();
    ASSERT_TRUE(app->form && app->form->show_splits);
    idle(h, *app, 3);
    // The memo of the first line: under the two bands, the header and its gap.
    ImGuiWindow* table = window_named("##register_table");
    float band_w = reg::table_columns(table->InnerClipRect.GetWidth(), false).width;
    float width = std::min(band_w - 40, 780.0f);
    float x0 = table->Pos.x + (band_w - width) * 0.5f;
    float y = entry_point(*app, 1).y - 19 + 76 + 12 + 24 + 6 + 14;
    h.click(*app, x0 + 440 + 100, y);
    h.type(*app, "note");
    h.press_key(*app, ENTER);
    EXPECT_FALSE(app->form);
    EXPECT_EQ(app->status, "Saved changes to Market.");
    EXPECT_EQ(app->ledger.transactions.back().splits[0].memo, "note");
    EXPECT_EQ(app->ledger.transactions.back().amount, -30);
}

// Only a click on another top tab drops the row (TopTabs tests the click):
// frames of another page shown some other way keep it, typed text and all.
TEST(EntryRow, AnotherPageShownWithoutATabClickKeepsTheRow) {
    TempHome home;
    auto app = make(coffee_ledger());
    Headless h;
    h.frame(*app);
    app->new_transaction();
    app->form->payee = "typed";
    app->view = View::Home;
    h.frame(*app);
    ASSERT_TRUE(app->form);
    app->view = View::Register;
    h.frame(*app);
    ASSERT_TRUE(app->form);
    EXPECT_EQ(app->form->payee, "typed");
}

TEST(Calendar, MonthsAndGrids) {
    using calendar::Month;
    EXPECT_EQ(calendar::title({2026, 6}), "June 2026");
    EXPECT_EQ(calendar::shift({2026, 12}, 1), (Month{2027, 1}));
    EXPECT_EQ(calendar::shift({2026, 1}, -1), (Month{2025, 12}));
    EXPECT_EQ(calendar::shift({2026, 3}, -27), (Month{2023, 12}));
    EXPECT_EQ(calendar::month_of(day(2024, 2, 29)), (Month{2024, 2}));
    calendar::Grid feb = calendar::grid({2028, 2});  // a leap year starting on a Tuesday
    EXPECT_EQ(feb[0], 0);
    EXPECT_EQ(feb[2], 1);
    EXPECT_EQ(feb[30], 29);
    EXPECT_EQ(feb[31], 0);
    calendar::Grid feb15 = calendar::grid({2015, 2});  // 28 days from a Sunday: four weeks
    EXPECT_EQ(feb15[0], 1);
    EXPECT_EQ(feb15[27], 28);
    EXPECT_EQ(feb15[28], 0);
    calendar::Grid aug = calendar::grid({2026, 8});  // 31 days from a Saturday: six weeks
    EXPECT_EQ(aug[6], 1);
    EXPECT_EQ(aug[36], 31);
    EXPECT_EQ(calendar::day_of({2026, 2}, 31), day(2026, 2, 28));
}

// A CATEGORY cell too narrow for a picker beside the split button (the
// smallest window) keeps the picker across the whole cell: the split
// button gives way, the picker shows what it holds on hover and opens its
// list on a click there. The default window keeps both.
TEST(EntryRow, ANarrowCategoryCellKeepsItsPicker) {
    TempHome home;
    struct Case {
        float width;
        const char* hover;  // over the cell's last 13 points
    };
    for (const Case& c : {Case{960, "Uncategorized"}, Case{1280, "Split across categories"}}) {
        SCOPED_TRACE(c.width);
        auto app = make(coffee_ledger());
        app->account = 1;
        Headless h(c.width, 560);
        h.frame(*app);
        app->new_transaction();
        idle(h, *app, 3);
        const ImGuiWindow* table = window_named("##register_table");
        ASSERT_TRUE(table);
        const reg::Columns cols = reg::table_columns(table->InnerClipRect.GetWidth(), false);
        const bool narrow = cols.right[4] - cols.left[4] - 32 < entry::PICKER_BESIDE_SPLIT_LEAST;
        EXPECT_EQ(narrow, c.width == 960);
        const ImVec2 at(table->Pos.x + cols.right[4] - 13, entry_point(*app, 4).y);
        h.move_mouse(at.x, at.y);
        idle(h, *app, 3);
        const ImGuiWindow* tip = window_named("##Tooltip");
        ASSERT_TRUE(tip);
        EXPECT_EQ(painted_texts(tip), std::vector<std::string>{c.hover});
        h.click(*app, at.x, at.y);
        idle(h, *app, 3);
        if (narrow) {
            ASSERT_TRUE(top_popup());
            EXPECT_TRUE(painted_text(top_popup()->Name, "Expense Categories:"));
        } else {
            EXPECT_TRUE(app->form->show_splits) << "the split button";
        }
    }
}
