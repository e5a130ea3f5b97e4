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

// The entry row's pickers show what they hold as the lines above show it,
// at least the first three letters, and the split button stays in the row:
// in the default window in the cells' own places, at the smallest width
// with the category picker reaching into the payee's cell and the split
// button beside it or on the second line. A click on the split button
// shows the split lines.
TEST(EntryRow, PickersShowTheirValuesAndTheSplitButtonStays) {
    TempHome home;
    model::Ledger l = coffee_ledger();
    l.accounts[0].name = "Everyday Household Checking";
    l.categories.push_back({"Household Supplies", model::CatKind::Expense});
    l.transactions.push_back(txn(3, 1, day(2026, 5, 3), "Hardware", "Household Supplies", -12));
    l.next_id = 3;
    for (float width : {960.0f, 1280.0f}) {
        for (bool all : {false, true}) {
            for (uint64_t id : {uint64_t(0), uint64_t(3), uint64_t(2)}) {  // new, then two lines
                SCOPED_TRACE(::testing::Message() << width << (all ? " all" : " one") << " line " << id);
                auto app = make(l);
                if (!all) app->account = 1;
                Headless h(width, 560);
                h.frame(*app);
                if (id == 0) app->new_transaction();
                else app->edit_transaction(id);
                idle(h, *app, 3);
                const ImGuiWindow* table = window_named("##register_table");
                ASSERT_TRUE(table);
                const reg::Columns cols = reg::table_columns(table->InnerClipRect.GetWidth(), all);
                entry::Slot slot;
                for (size_t c = 0; c < cols.left.size(); ++c) {
                    slot.cell_left.push_back(table->Pos.x + cols.left[c]);
                    slot.cell_right.push_back(table->Pos.x + cols.right[c]);
                }
                slot.account_column = all;
                const entry::RowLayout lay = entry::row_layout(slot);
                if (width == 1280) {
                    EXPECT_FLOAT_EQ(lay.picker_left, slot.cell_left[4]) << "the cells' own places";
                    EXPECT_FLOAT_EQ(lay.payee_right, slot.cell_right[3]);
                    EXPECT_FALSE(lay.split_below);
                    if (all) {
                        EXPECT_FLOAT_EQ(lay.account_left, slot.cell_left[7]);
                    }
                }
                EXPECT_GE(lay.payee_right - slot.cell_left[3], entry::ENTRY_PAYEE_LEAST);
                EXPECT_GE(lay.picker_right - lay.picker_left, entry::ENTRY_PICKER_LEAST);
                EXPECT_LE(lay.payee_right + reg::COLUMN_GAP, lay.picker_left + 0.01f) << "no overlap";
                const float y = entry_point(*app, 3, false, id == 2 ? 1 : 0).y;  // newest first
                // What a picker's face shows between two edges of the upper line.
                const auto face = [&](float left, float right) {
                    for (const PaintedText& t : painted_runs(table)) {
                        if (t.pos.x >= left && t.end_x <= right && std::abs(t.centre().y - y) < 10) return t.text;
                    }
                    return std::string();
                };
                const std::string category = id == 0 ? "Uncategorized" : app->form->target.category;
                const std::vector<std::pair<std::string, std::string>> pickers = [&] {
                    std::vector<std::pair<std::string, std::string>> out{
                        {category, face(lay.picker_left, lay.picker_right)}};
                    if (all) out.push_back({l.accounts[0].name, face(lay.account_left, slot.cell_right[7])});
                    return out;
                }();
                for (const auto& [value, shown] : pickers) {
                    std::string letters = shown;
                    if (letters.ends_with("\u2026")) letters.resize(letters.size() - std::string("\u2026").size());
                    EXPECT_GE(letters.size(), 3u) << value << " shows \"" << shown << "\"";
                    EXPECT_EQ(value.rfind(letters, 0), 0u) << value << " shows \"" << shown << "\"";
                }
                // The split button, where the layout puts it.
                const float split_y = y + (lay.split_below ? 38 : 0);
                const ImVec2 at(lay.split_right - 13, split_y);
                h.move_mouse(at.x, at.y);
                idle(h, *app, 3);
                const ImGuiWindow* tip = window_named("##Tooltip");
                ASSERT_TRUE(tip);
                EXPECT_EQ(painted_texts(tip), std::vector<std::string>{"Split across categories"});
                h.click(*app, at.x, at.y);
                idle(h, *app, 3);
                ASSERT_TRUE(app->form);
                EXPECT_TRUE(app->form->show_splits);
            }
        }
    }
}
