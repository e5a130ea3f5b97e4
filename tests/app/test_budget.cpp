// The budget and categories pages in the application: their apply steps
// with the messages and what they clear, the boxes and the add field driven
// by keys and clicks headless, the shared fold state, and the pages'
// figures kept between frames against a fresh computation.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>

#include "app/combo.hpp"
#include "support/gen_ledger.hpp"
#include "support/headless.hpp"
#include "register/fixtures.hpp"

using namespace regtest;
using model::CatKind;
using testsupport::Headless;

namespace {

// These are GLFW's key numbers, in the form press_key takes them. Letters go in as their capital,
// such as 'A'.
constexpr int ENTER = 257;
constexpr int TAB = 258;
// page() hands this to the app as the current day, so June 2026 is "this month" throughout,
// whatever the clock of the machine says.
const model::Date TODAY = day(2026, 6, 15);
const model::Date JUNE = day(2026, 6, 1);

// The page to open is chosen through the environment, as "budget", "categories" or "register". No
// frame has been drawn yet when this returns, so a test can still set state that the first frame
// should find.
std::unique_ptr<App> page(model::Ledger l, const char* view) {
    return app::make_app_with(std::move(l), env_of({{"TESSARY_VIEW", view}}), std::nullopt, platform::quiet_desktop(),
                              TODAY);
}

// The ledger of the register tests with a June of spending and budgets.
model::Ledger june_ledger() {
    // The figures the tests rely on: June spending is 60 + 25 = 85 for Food and 900 for Rent, 985
    // in all. The budgets under Food add up to 30 + 20 = 50. The single May line, 123.50 of
    // groceries, is what the fill button works from.
    model::Ledger l = basic_ledger();
    l.transactions = {txn(1, 1, day(2026, 6, 2), "Market", "Food:Groceries", -60),
                      txn(2, 1, day(2026, 6, 3), "Bistro", "Food:Dining", -25),
                      txn(3, 1, day(2026, 6, 1), "Landlord", "Rent", -900),
                      txn(4, 1, day(2026, 6, 1), "Acme", "Salary", 2000),
                      txn(5, 1, day(2026, 5, 9), "Market", "Food:Groceries", -123.5)};
    l.set_budget(JUNE, "Food:Dining", 30);
    l.set_budget(JUNE, "Food:Groceries", 20);
    l.set_budget(JUNE, "Rent", 900);
    return l;
}

// Where a text was painted in a window whose name holds `window`.
std::optional<ImVec2> place_of(const char* window, std::string_view text) {
    // The place is where the text begins, so callers add a few points to x and y before clicking
    // to land inside the text or its button. A text that isn't painted gives no value, which is
    // how the tests see that a row is hidden.
    if (std::optional<PaintedText> t = painted_text(window, text)) return t->pos;
    return std::nullopt;
}

bool painted(const char* window, std::string_view text) { return place_of(window, text).has_value(); }

// The budget box on the line of a category's painted name, under the
// "Budget" header of its panel.
ImVec2 box_of(std::string_view leaf) {
    // Names and boxes are painted separately, so the box is found by crossing the name's line with
    // the Budget column. The loop keeps the last header above the name, which with several panels
    // is the one painted latest before that line. If either text is missing the result is (-1,
    // -1), so callers must check x before they click.
    const std::optional<ImVec2> name = place_of("##budget_scroll", leaf);
    if (!name) return ImVec2(-1, -1);
    std::optional<ImVec2> column;
    for (const PaintedText& t : painted_runs(window_named("##budget_scroll"))) {
        if (t.text == "Budget" && t.pos.y < name->y) column = t.pos;
    }
    if (!column) return ImVec2(-1, -1);
    return ImVec2(column->x + 30, name->y + 8);
}

// Two frames are the default because what a click or key asks for may only show in the frame after
// the one that handled it.
void frames(Headless& h, App& app, int n = 2) {
    for (int i = 0; i < n; ++i) h.frame(app);
}

}  // namespace

// ---------------------------------------------------------------- the budget page

TEST(BudgetPage, BoxesHoldEachCategorysTotal) {
    model::Ledger l = june_ledger();
    l.set_budget(JUNE, "Interest", -20);   // only a file can hold this
    // An amount that rounds to nothing still shows as "0.00", which sets it apart from the empty
    // text of a category with no budget.
    l.budgets["2026-06"]["Salary"] = 0.001;  // nor this
    auto app = page(l, "budget");
    app->refill_budget_buf();
    // The whole map is compared, so an entry too many fails as well. Food has no amount of its own
    // here: its 50.00 is the sum of Dining's 30 and Groceries' 20.
    EXPECT_EQ(app->budget_buf, (std::map<std::string, std::string>{{"Food", "50.00"},
                                                                   {"Food:Dining", "30.00"},
                                                                   {"Food:Groceries", "20.00"},
                                                                   {"Rent", "900.00"},
                                                                   {"Salary", "0.00"},
                                                                   {"Interest", "-20.00"}}));
    EXPECT_EQ(app->budget_buf_month, JUNE);
    app->budget_month = day(2026, 7, 1);
    app->refill_budget_buf();
    EXPECT_EQ(app->budget_buf.at("Food"), "") << "no budget: an empty box";
}

TEST(BudgetPage, CommitsAreAppliedAfterTheGridsInOrder) {
    auto app = page(june_ledger(), "budget");
    // Set by hand, as no frame has filled the boxes yet. Without it the later check for an empty
    // value would hold even if the commits had not reset it.
    app->budget_buf_month = JUNE;
    budget::Requests req;
    // The first commit is accepted and the second refused, since 40 is below the 50 already given
    // to Food's subcategories. A refusal doesn't undo the commit before it.
    req.commits = {{"Rent", 950}, {"Food", 40}};
    app->apply_budget_requests(req);
    EXPECT_EQ(app->status, "Food's subcategories are already budgeted $50.00; enter at least that.")
        << "the last commit's outcome shows";
    EXPECT_EQ(app->ledger.budgets["2026-06"]["Rent"], 950);
    EXPECT_FALSE(app->ledger.budgets["2026-06"].contains("Food"));
    EXPECT_TRUE(app->dirty) << "any commit marks the ledger changed";
    EXPECT_EQ(app->budget_buf_month, std::nullopt) << "every box is refilled next frame";

    // Nothing asked: nothing changes.
    app->dirty = false;
    app->budget_buf_month = JUNE;
    // The revision is compared too, because a needless bump would make kept figures be computed
    // again although the dirty flag stayed off.
    const uint64_t revision = app->revision;
    app->apply_budget_requests(budget::Requests{});
    EXPECT_FALSE(app->dirty);
    EXPECT_EQ(app->revision, revision);
    EXPECT_EQ(app->budget_buf_month, JUNE);
}

TEST(BudgetPage, FillButtonsAndMonthControls) {
    auto app = page(june_ledger(), "budget");
    app->budget_buf_month = JUNE;
    budget::Requests req;
    req.fill = true;
    app->apply_budget_requests(req);
    EXPECT_EQ(app->status, "Filled the budget from last month's actual amounts.");
    // May's groceries came to 123.50, and the filled budget is the whole amount 124.
    EXPECT_EQ(app->ledger.budgets["2026-06"]["Food:Groceries"], 124);
    EXPECT_EQ(app->budget_buf_month, std::nullopt);
    EXPECT_TRUE(app->dirty);

    // What is asked for in the frame of a month change acts on the month the
    // page showed; the new month shows from the next frame.
    const struct {
        const char* what;
        bool copy, fill;
        std::vector<std::pair<std::string, double>> commits;
        const char* status;
        model::BudgetMonth june;
    } cases[] = {
        {"copy (May has no budget)", true, false, {}, "Copied last month's budget.", {}},
        {"fill", false, true, {}, "Filled the budget from last month's actual amounts.",
         {{"Food:Dining", 30}, {"Food:Groceries", 124}, {"Rent", 900}}},
        {"a box", false, false, {{"Rent", 950}}, "Budget updated.",
         {{"Food:Dining", 30}, {"Food:Groceries", 20}, {"Rent", 950}}},
    };
    // June's expected contents follow from May. Copying May's missing budget leaves June empty.
    // Filling changes only Groceries, the one category May has spending in, so Dining stays at 30
    // and Rent at 900. July must have no entry at all, which shows that nothing was written to the
    // month being switched to.
    for (const auto& c : cases) {
        auto a = page(june_ledger(), "budget");
        // Emptied so that the message checked below can only come from the step under test.
        a->status.clear();
        req = {};
        req.month = day(2026, 7, 1);
        req.copy = c.copy;
        req.fill = c.fill;
        req.commits = c.commits;
        a->apply_budget_requests(req);
        EXPECT_EQ(a->budget_month, day(2026, 7, 1)) << c.what;
        EXPECT_EQ(a->status, c.status) << c.what;
        EXPECT_EQ(a->ledger.budgets["2026-06"], c.june) << c.what;
        EXPECT_FALSE(a->ledger.budgets.contains("2026-07")) << c.what;
    }
}

TEST(BudgetPage, TypingIntoABoxCommitsWhenItLetsGo) {
    struct Case {
        const char* what;
        std::string leaf;
        std::string typed;
        int leave;  // a key, or 0 for a click elsewhere
        std::optional<double> stored;  // June's budget of the path afterwards
        std::string status;
        std::string box;  // the box's text once refilled
    };
    // Food at 80 stores 30, because the box holds the total and the subcategories already have 50
    // of it. Food at 40 is refused, and the refill brings back 50.00. Typing 900.004 is the same
    // as 900 to the cent, so nothing is committed and, with no refill, the typed text stays. The
    // same goes for "abc", which can't be read as an amount.
    const Case cases[] = {
        {"Enter on an empty leaf", "Interest", "100", ENTER, 100, "Budget updated.", "100.00"},
        {"Tab on to the next box", "Interest", "12.5", TAB, 12.5, "Budget updated.", "12.50"},
        {"a click elsewhere", "Interest", "7", 0, 7, "Budget updated.", "7.00"},
        {"text that is no amount stays as typed", "Interest", "abc", ENTER, std::nullopt,
         "Changes are saved automatically.", "abc"},
        {"a parent's total above its subcategories", "Food", "80", ENTER, 30, "Budget updated.", "80.00"},
        {"a parent's total below its subcategories", "Food", "40", ENTER, std::nullopt,
         "Food's subcategories are already budgeted $50.00; enter at least that.", "50.00"},
        {"the same amount commits nothing", "Rent", "900.004", ENTER, 900, "Changes are saved automatically.",
         "900.004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto app = page(june_ledger(), "budget");
        Headless h;
        frames(h, *app, 3);
        const ImVec2 box = box_of(c.leaf);
        // box_of gives a negative x when it finds nothing, and clicking there would make the rest
        // of the case fail in a confusing way.
        ASSERT_GT(box.x, 0) << "the box of " << c.leaf;
        h.click(*app, box.x, box.y);
        h.press_key(*app, 'A', true);  // all of the box's text, replaced by what is typed
        h.type(*app, c.typed);
        // The point (5, 5) lies outside the box, so the click takes the keyboard away from it
        // without any key being pressed.
        if (c.leave) h.press_key(*app, c.leave);
        else h.click(*app, 5, 5);
        frames(h, *app);
        // Leaf and path are the same only because the cases use top-level categories. A case for a
        // subcategory would need its full path here, such as Food:Dining.
        const std::string& path = c.leaf;
        auto& june = app->ledger.budgets["2026-06"];
        if (c.stored) EXPECT_DOUBLE_EQ(june[path], *c.stored);
        else EXPECT_FALSE(june.contains(path));
        EXPECT_EQ(app->status, c.status);
        EXPECT_EQ(app->budget_buf[path], c.box);
    }
}

TEST(BudgetPage, FoldingHidesRowsOnBothPagesButNotFromTheTotals) {
    auto app = page(june_ledger(), "budget");
    Headless h;
    frames(h, *app, 3);
    EXPECT_TRUE(painted("##budget_scroll", "Dining"));
    // The position is taken while Food is unfolded. Food's own row stays when its children go, and
    // the chevron lies 11 points to the left of the name.
    const std::optional<ImVec2> food = place_of("##budget_scroll", "Food");
    ASSERT_TRUE(food);
    const std::optional<ImVec2> total = place_of("##budget_scroll", "$85.00");
    ASSERT_TRUE(total) << "the expense panel's total actual, before folding";
    h.click(*app, food->x - 11, food->y + 8);  // its chevron
    frames(h, *app);
    EXPECT_EQ(app->folded_categories, (std::set<std::string>{"Food"}));
    EXPECT_FALSE(painted("##budget_scroll", "Dining"));
    EXPECT_FALSE(painted("##budget_scroll", "Groceries"));
    EXPECT_TRUE(painted("##budget_scroll", "Food"));
    // 60 + 25 + 900 = 985. The hidden rows' spending has to be part of it, or folding would change
    // the figures.
    EXPECT_TRUE(painted("##budget_scroll", "$985.00")) << "Food and Rent still count in the total";
    EXPECT_TRUE(painted("central", "$985.00")) << "and in the spending card";

    // The view is switched on the same app, so the row can only be hidden here if both pages read
    // the one folded_categories set.
    app->view = View::Categories;
    frames(h, *app);
    EXPECT_FALSE(painted("##categories_scroll", "Dining"));
    // A click on a parent's name unfolds it again.
    const std::optional<ImVec2> again = place_of("##categories_scroll", "Food");
    ASSERT_TRUE(again);
    h.click(*app, again->x + 5, again->y + 8);
    frames(h, *app);
    EXPECT_TRUE(app->folded_categories.empty());
    EXPECT_TRUE(painted("##categories_scroll", "Dining"));
}

TEST(BudgetPage, ThisMonthButtonOnlyAwayFromTheCurrentMonth) {
    auto app = page(june_ledger(), "budget");
    Headless h;
    frames(h, *app);
    EXPECT_TRUE(painted("central", "June 2026"));
    EXPECT_FALSE(painted("central", "This month"));
    // The left-pointing triangle is the button for the month before. The texts are looked up in
    // the window "central", as the month controls are not inside the scrolling table.
    const std::optional<ImVec2> back = place_of("central", "\u25C0");
    ASSERT_TRUE(back);
    h.click(*app, back->x + 2, back->y + 6);
    frames(h, *app);
    EXPECT_EQ(app->budget_month, day(2026, 5, 1));
    EXPECT_TRUE(painted("central", "May 2026"));
    EXPECT_TRUE(painted("central", "This month"));
    EXPECT_EQ(app->budget_buf_month, day(2026, 5, 1)) << "the boxes were refilled for May";
    EXPECT_EQ(app->budget_buf.at("Rent"), "");
}

// The month's name takes the room of the longest one, so the buttons after
// it stay put: one spot clicked again and again walks month by month.
TEST(BudgetPage, TheMonthButtonsStayPut) {
    // Made before anything is measured, because the widths below depend on the loaded fonts.
    Headless h;  // the program's fonts
    const float widest = budget::month_label_width(2026);
    EXPECT_FLOAT_EQ(widest, widgets::text_size("September 2026", 17, widgets::Family::Semibold).x);
    // Going through all twelve names guards the choice of September: with another font a different
    // month could be the widest and would push the buttons along.
    for (int m = 1; m <= 12; ++m) {
        const std::string name = reports::month_year(day(2026, m, 1));
        EXPECT_LE(widgets::text_size(name, 17, widgets::Family::Semibold).x, widest) << name;
    }

    auto app = page(june_ledger(), "budget");
    frames(h, *app);
    const std::optional<ImVec2> start = place_of("central", "\u25B6");
    ASSERT_TRUE(start);
    // Found once and then reused for every click. If the arrow moved, a later click would miss it
    // and the month check would fail.
    const ImVec2 spot(start->x + 4, start->y + 6);
    std::optional<ImVec2> this_month;
    // June, July, ... on to the next March: names short and long.
    for (int k = 1; k <= 9; ++k) {
        h.click(*app, spot.x, spot.y);
        frames(h, *app, 30);  // no double click with the next one
        const model::Date want = model::add_months(JUNE, k);
        ASSERT_EQ(app->budget_month, want) << k;
        const std::optional<ImVec2> next = place_of("central", "\u25B6");
        ASSERT_TRUE(next);
        EXPECT_FLOAT_EQ(next->x, start->x) << reports::month_year(want);
        const std::optional<ImVec2> back_home = place_of("central", "This month");
        ASSERT_TRUE(back_home);
        // "This month" isn't painted in June, so its place is first known after one click. From
        // then on each step is compared with the step before it.
        if (this_month) {
            EXPECT_FLOAT_EQ(back_home->x, this_month->x) << reports::month_year(want);
        }
        this_month = back_home;
    }
}

// The fill buttons (160 and 155 wide here) after the month controls: at
// the right end with 412 points to spare, else after the controls with a
// gap of 12, narrowed to the item spacing before they take another line.
TEST(BudgetPage, TheFillButtonsKeepToTheMonthsRow) {
    using Place = budget::FillButtons::Place;
    const struct {
        float remaining;
        Place place;
        float gap;
    } cases[] = {
        {500, Place::RightEnd, 8}, {412, Place::RightEnd, 8}, {411, Place::After, 12}, {327, Place::After, 12},
        {326, Place::After, 11},   {323.5f, Place::After, 8}, {323, Place::After, 8},  {322, Place::Wrapped, 12},
    };
    // After the controls the gap is the remaining width less the buttons' 160 + 155 = 315, at most
    // 12 and in whole points: 326 leaves 11, and 323.5 leaves 8.5, which becomes 8. At 322 only 7
    // would be left, less than the spacing of 8, so the buttons take a line of their own. From 412
    // on they sit at the right end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remaining);
        const budget::FillButtons b = budget::place_fill_buttons(c.remaining, 160, 155, 8);
        EXPECT_EQ(b.place, c.place);
        EXPECT_EQ(b.gap, c.gap);
    }
}

// At the smallest window the month header stays one row for the current
// month, the month before and one far ahead with the longest name, every
// button whole inside the band.
TEST(BudgetPage, TheMonthHeaderIsOneRowAtTheSmallestWindow) {
    for (float height : {560.0f, 800.0f}) {
        for (const model::Date month : {JUNE, day(2026, 5, 1), day(2026, 9, 1)}) {
            SCOPED_TRACE(::testing::Message() << height << " " << reports::month_year(month));
            auto app = page(june_ledger(), "budget");
            // Set before the first frame, so the header is laid out for this month from the start
            // and no click is needed to get there.
            app->budget_month = month;
            Headless h(960, height);
            frames(h, *app, 3);
            const std::optional<PaintedText> back = painted_text("central", "\u25C0");
            const std::optional<PaintedText> fill = painted_text("central", "Use last month's actuals");
            const std::optional<PaintedText> copy = painted_text("central", "Copy last month's budget");
            ASSERT_TRUE(back && fill && copy);
            // The middles are compared, not the tops, so the arrow and the labels may differ in
            // height and still count as one row. A wrapped button would be a whole line lower, far
            // beyond the one point allowed.
            EXPECT_NEAR(fill->centre().y, back->centre().y, 1);
            EXPECT_NEAR(copy->centre().y, back->centre().y, 1);
            // "This month" takes room only away from June, so the other two months test the
            // tighter header.
            EXPECT_EQ(painted("central", "This month"), month != JUNE);
            const ImGuiWindow* central = window_named("central");
            const float band_right = central->Pos.x + central->Size.x - 18 - 10;
            // The text ends before its button does, so 10 is added for the padding. The half point
            // leaves room for rounding in the layout.
            EXPECT_LE(std::max(fill->end_x, copy->end_x) + 10, band_right + 0.5f) << "the button's padding too";
        }
    }
}

// The Remaining cell is red only in the expense panel and only below zero
// (an income received beyond its budget is no fault); the "Left to spend"
// card turns red at any overspending, even one that shows as $0.00.
TEST(BudgetPage, OverBudgetColours) {
    const ImU32 FIGURE = widgets::rgb(0x323232);
    // The middle rows show that colour follows the exact amount and not the text. A rent of
    // 900.001 leaves -0.001, which prints as $0.00 and is still red, while exactly 900 leaves 0
    // and isn't.
    const struct {
        double rent;  // June's rent, against a budget of 900
        const char* rent_left;
        ImU32 rent_colour;
        const char* left_value;
        ImU32 left_colour;
        const char* left_note;
    } cases[] = {
        {-950, "-$50.00", widgets::RED, "-$50.00", widgets::RED, "over budget"},
        {-900.001, "$0.00", widgets::RED, "$0.00", widgets::RED, "over budget"},
        {-900, "$0.00", FIGURE, "$0.00", widgets::ACCENT, "this month"},
        {-899.999, "$0.00", FIGURE, "$0.00", widgets::ACCENT, "this month"},
    };
    for (const auto& c : cases) {
        model::Ledger l = basic_ledger();
        l.transactions = {txn(1, 1, day(2026, 6, 1), "Landlord", "Rent", c.rent),
                          txn(2, 1, day(2026, 6, 1), "Acme", "Salary", 2000)};
        l.set_budget(JUNE, "Rent", 900);
        // Salary brings in 2000 against 1500, so its Remaining is -500 in each case. It has to
        // keep the plain figure colour, which shows that a minus sign alone doesn't make a cell
        // red.
        l.set_budget(JUNE, "Salary", 1500);
        auto app = page(l, "budget");
        Headless h;
        frames(h, *app);
        // The fourth cell on a category's line.
        const auto remaining = [](std::string_view leaf, std::string_view text) -> std::optional<PaintedText> {
            const std::optional<ImVec2> name = place_of("##budget_scroll", leaf);
            if (!name) return std::nullopt;
            for (const PaintedText& t : painted_runs(window_named("##budget_scroll"))) {
                if (t.text == text && std::fabs(t.pos.y - name->y) < 4) return t;
            }
            return std::nullopt;
        };
        const std::optional<PaintedText> rent = remaining("Rent", c.rent_left);
        ASSERT_TRUE(rent) << c.rent;
        EXPECT_EQ(rent->colour, c.rent_colour) << c.rent;
        const std::optional<PaintedText> salary = remaining("Salary", "-$500.00");
        ASSERT_TRUE(salary) << c.rent;
        EXPECT_EQ(salary->colour, FIGURE) << "income beyond its budget, " << c.rent;

        // The card: its caption, value and note start at the same x.
        const std::optional<PaintedText> caption = painted_text("central", "Left to spend");
        ASSERT_TRUE(caption) << c.rent;
        std::optional<PaintedText> value, note;
        for (const PaintedText& t : painted_runs(window_named("central"))) {
            if (std::fabs(t.pos.x - caption->pos.x) > 1 || t.pos.y <= caption->pos.y) continue;
            if (!value) value = t;
            else if (!note) note = t;
        }
        // Both have to be found before they are read. A missing note would otherwise mean reading
        // an empty optional.
        ASSERT_TRUE(value && note) << c.rent;
        EXPECT_EQ(value->text, c.left_value) << c.rent;
        EXPECT_EQ(value->colour, c.left_colour) << c.rent;
        EXPECT_EQ(note->text, c.left_note) << c.rent;
    }
}

TEST(BudgetPage, UncategorisedWarning) {
    model::Ledger l = june_ledger();
    l.transactions.push_back(txn(9, 1, day(2026, 6, 4), "Somewhere", "", -42.10));
    auto app = page(l, "budget");
    Headless h;
    frames(h, *app);
    EXPECT_TRUE(painted("central", "$42.10 of this month's transactions have no category."));
    // The warning is about the net amount: -42.10 + 42.10 is 0, so it disappears although two
    // lines still have no category.
    app->ledger.transactions.push_back(txn(10, 1, day(2026, 6, 5), "Back", "", 42.10));
    // The line was added straight to the ledger, so the page has to be told. Its figures are kept
    // between frames and could otherwise still hold the old sum.
    app->mark_changed();
    frames(h, *app);
    EXPECT_FALSE(painted("central", "$42.10 of this month's transactions have no category."));
}

TEST(BudgetPage, FoldedAway) {
    auto app = page(basic_ledger(), "budget");
    app->folded_categories = {"A", "X:Y"};
    const std::pair<const char*, bool> cases[] = {
        {"A", false},       {"A:B", true},   {"A:B:C", true}, {"AB:C", false},
        {"X:Y", false},     {"X:Y:Z", true}, {"X", false},    {"B:A", false},
    };
    // Only a folded ancestor hides a row; a folded category's own row stays. "AB:C" isn't hidden
    // by the fold of "A", since the match has to end at a colon, and "X" isn't hidden by the fold
    // of its child "X:Y".
    for (const auto& [path, away] : cases) EXPECT_EQ(app->cat_folded_away(path), away) << path;
}

TEST(ColumnFit, NarrowPagesGiveWayInOrder) {
    struct Case {
        const char* what;
        float available;
        std::vector<float> widths;
        float spacing;
    };
    // First column 170, fixed columns wanting 100, 100, 200 and able to
    // shrink to 90, 60, 120; spaces of 28 down to 12 (four of them).
    const Case cases[] = {
        {"everything fits", 1000, {100, 100, 200}, 28},
        {"just fits", 682, {100, 100, 200}, 28},
        {"the spaces shrink first", 650, {100, 100, 200}, 20},
        {"then the columns, each in proportion", 553, {95, 80, 160}, 12},
        {"never below their least", 300, {90, 60, 120}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Everything fits from 170 + 400 + 4 * 28 = 682. At 650 the missing 32 come off the four
        // spaces, 8 each, which gives 20. At 553 the spaces are down to 12 and 335 is left for the
        // columns, 65 short. They can give 10 + 40 + 80 = 130, so each gives half of its share:
        // 95, 80 and 160. At 300 the least widths stand, although they need 488.
        const budget::ColumnFit fit = budget::fit_columns(c.available, 170, {100, 100, 200}, {90, 60, 120}, 28, 12);
        EXPECT_EQ(fit.widths, c.widths);
        EXPECT_EQ(fit.spacing, c.spacing);
    }
}

// ---------------------------------------------------------------- the categories page

TEST(CategoriesPage, AddTakesEnterNeverTab) {
    auto app = page(june_ledger(), "categories");
    Headless h;
    frames(h, *app);
    // The hint is painted only while the field is empty, so its place is found now and used again
    // after the name has been typed.
    const std::optional<ImVec2> field = place_of("central", "New category name");
    ASSERT_TRUE(field);
    h.click(*app, field->x + 10, field->y + 6);
    h.type(*app, "Coffee");
    h.press_key(*app, TAB);
    frames(h, *app);
    EXPECT_FALSE(app->ledger.category_kind("Coffee"));
    h.click(*app, 5, 5);  // leaving the field by a click doesn't add either
    frames(h, *app);
    EXPECT_FALSE(app->ledger.category_kind("Coffee"));
    EXPECT_EQ(app->new_category_name, "Coffee");
    // The typed name outlived both ways of leaving the field, so a click back into it and Enter
    // are enough to add the category.
    h.click(*app, field->x + 60, field->y + 6);
    h.press_key(*app, ENTER);
    frames(h, *app);
    // No kind was chosen in this test, so Expense is what a new top-level category starts with.
    EXPECT_EQ(app->ledger.category_kind("Coffee"), CatKind::Expense);
    EXPECT_EQ(app->status, "Added the category Coffee.");
    EXPECT_EQ(app->new_category_name, "");
    EXPECT_TRUE(painted("##categories_scroll", "Coffee")) << "the table shows it";
}

TEST(CategoriesPage, AddUnderAFoldedParentUnfoldsIt) {
    auto app = page(june_ledger(), "categories");
    app->folded_categories = {"Food"};
    budget::CategoryRequests req;
    // This request only chooses the parent and tells the user what to do next. The ledger is
    // unchanged until add_category_now runs, so dirty stays off.
    req.add_under = "Food";
    app->apply_category_requests(req);
    EXPECT_EQ(app->new_category_parent, "Food");
    EXPECT_EQ(app->status, "Type the new subcategory's name at the top; it goes under Food.");
    EXPECT_FALSE(app->dirty);
    app->new_category_name = "Coffee";
    // Food is an Expense category, so the Income set here has to be overruled, or parent and child
    // would be of different kinds.
    app->new_category_kind = CatKind::Income;  // a parent's kind wins
    app->budget_buf_month = JUNE;
    app->add_category_now();
    EXPECT_EQ(app->status, "Added the subcategory Coffee under Food.");
    EXPECT_EQ(app->ledger.category_kind("Food:Coffee"), CatKind::Expense);
    EXPECT_TRUE(app->folded_categories.empty());
    EXPECT_EQ(app->new_category_parent, "Food") << "the parent stays chosen";
    EXPECT_EQ(app->new_category_name, "");
    EXPECT_TRUE(app->dirty);
    EXPECT_EQ(app->budget_buf_month, std::nullopt);

    // A refused add changes nothing but the status, and keeps the name.
    app->dirty = false;
    app->budget_buf_month = JUNE;
    // The parent is still Food from the first add, so the full name is Food:Coffee again and
    // clashes with the category just made.
    app->new_category_name = "Coffee";
    app->add_category_now();
    EXPECT_EQ(app->status, "There's already a category called Food:Coffee.");
    EXPECT_EQ(app->new_category_name, "Coffee");
    EXPECT_FALSE(app->dirty);
    EXPECT_EQ(app->budget_buf_month, JUNE);
}

TEST(CategoriesPage, KindFollowsAnExistingParent) {
    auto app = page(june_ledger(), "categories");
    Headless h;
    // Only the parent is set here. Drawing the page is what brings the kind in line with it, so
    // the check has to come after the frames.
    app->new_category_parent = "Salary";
    frames(h, *app);
    EXPECT_EQ(app->new_category_kind, CatKind::Income);
    EXPECT_TRUE(painted("central", "Add Subcategory"));
    EXPECT_TRUE(painted("central", "New subcategory name"));
    app->new_category_parent.reset();
    app->new_category_kind = CatKind::Income;
    frames(h, *app);
    EXPECT_EQ(app->new_category_kind, CatKind::Income) << "a top-level choice stays";
    EXPECT_TRUE(painted("central", "Add Category"));
}

TEST(CategoriesPage, RenameStartCancelAndCommit) {
    auto app = page(june_ledger(), "categories");
    app->folded_categories = {"Food"};
    budget::CategoryRequests req;
    req.rename_start = "Food";
    app->apply_category_requests(req);
    ASSERT_TRUE(app->category_rename);
    // The pair holds the full path of the category and the text in the field. The text starts as
    // the present name.
    EXPECT_EQ(*app->category_rename, (std::pair<std::string, std::string>{"Food", "Food"}));
    req = {};
    req.rename_start = "Food:Dining";  // another row takes the rename over
    app->apply_category_requests(req);
    EXPECT_EQ(app->category_rename->first, "Food:Dining");
    req = {};
    req.rename_cancel = true;
    app->apply_category_requests(req);
    EXPECT_FALSE(app->category_rename);

    // A taken name keeps the field open.
    app->category_rename.emplace("Food", "Rent");
    req = {};
    req.rename_commit.emplace("Food", "Rent");
    app->apply_category_requests(req);
    EXPECT_EQ(app->status, "Pick a new, unused name.");
    EXPECT_TRUE(app->category_rename);
    EXPECT_FALSE(app->dirty);

    req = {};
    // The path is the old one and the second value only the new leaf. Everything below Food has to
    // move along: Food:Groceries becomes Meals:Groceries in the transactions and Food:Dining
    // becomes Meals:Dining in the budgets.
    req.rename_commit.emplace("Food", "Meals");
    app->budget_buf_month = JUNE;
    app->apply_category_requests(req);
    EXPECT_EQ(app->status, "Renamed Food to Meals.");
    EXPECT_FALSE(app->category_rename);
    EXPECT_EQ(app->folded_categories, (std::set<std::string>{"Meals"})) << "the fold follows the rename";
    EXPECT_EQ(app->ledger.transactions[0].category, "Meals:Groceries");
    EXPECT_EQ(app->ledger.budgets["2026-06"]["Meals:Dining"], 30);
    EXPECT_TRUE(app->dirty);
    // The box texts are keyed by category path, so they have to be refilled once a path has
    // changed.
    EXPECT_EQ(app->budget_buf_month, std::nullopt);
}

TEST(CategoriesPage, SaveCleansTheTypedNameAndEnterSavesToo) {
    auto app = page(june_ledger(), "categories");
    Headless h;
    frames(h, *app);
    // The spaces at both ends are dropped, and the colon becomes a space because a colon separates
    // the levels of a path. Left in, it would make Away a subcategory of Take.
    app->category_rename.emplace("Food:Dining", "  Take:Away ");
    frames(h, *app);
    const std::optional<ImVec2> save = place_of("##categories_scroll", "Save");
    ASSERT_TRUE(save);
    h.click(*app, save->x + 4, save->y + 6);
    frames(h, *app);
    EXPECT_EQ(app->status, "Renamed Dining to Take Away.");
    EXPECT_TRUE(app->ledger.category_kind("Food:Take Away"));

    budget::CategoryRequests req;
    req.rename_start = "Rent";
    app->apply_category_requests(req);
    frames(h, *app);
    const std::optional<ImVec2> field = place_of("##categories_scroll", "Rent");
    ASSERT_TRUE(field) << "the field holds the name";
    // The click lands in the field 40 points from the start of the name, and typing then adds to
    // it: "Rent" and "al" give "Rental". A field whose text was still selected would end up as
    // "al".
    h.click(*app, field->x + 40, field->y + 6);
    h.type(*app, "al");
    h.press_key(*app, ENTER);
    frames(h, *app);
    EXPECT_EQ(app->status, "Renamed Rent to Rental.");
    EXPECT_FALSE(app->category_rename);
}

TEST(CategoriesPage, RenameGivesTheNameFieldTheKeyboard) {
    auto app = page(june_ledger(), "categories");
    Headless h;
    frames(h, *app);
    const std::optional<ImVec2> rename = place_of("##categories_scroll", "Rename");
    ASSERT_TRUE(rename);
    // The first Rename button found will do, as the test is about the field that opens and not
    // about which category it is.
    h.click(*app, rename->x + 4, rename->y + 6);
    ASSERT_TRUE(app->category_rename);
    frames(h, *app, 3);
    EXPECT_TRUE(ImGui::GetIO().WantTextInput) << "typing needs no click into the field";
    // The name comes selected: what is typed replaces it.
    h.type(*app, "Meals");
    frames(h, *app);
    EXPECT_EQ(app->category_rename->second, "Meals");
    // A request still standing would take the keyboard and select the text again in every frame,
    // so typing further letters would not work.
    EXPECT_FALSE(app->category_rename_focus) << "asked for once";
}

// The rename box stays within the Name column, also at the smallest window
// where the column is narrower than the box's 200 points and the box would
// run under the Type column's "Expense"; where the column has the room it
// is 200 wide.
TEST(CategoriesPage, TheRenameBoxStaysInItsColumn) {
    const struct {
        float width, height;
        const char* category;
    } cases[] = {{960, 560, "Food"}, {960, 560, "Food:Dining"}, {960, 800, "Food:Dining"},
                 {1280, 800, "Food"}, {1280, 800, "Food:Dining"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " " << c.category);
        auto app = page(june_ledger(), "categories");
        Headless h(c.width, c.height);
        // Opens the rename directly, with the focus request set as well, so the box is active
        // without a click and can be identified through ImGui's active item.
        app->category_rename.emplace(c.category, std::string(model::cat_leaf(c.category)));
        app->category_rename_focus = true;
        frames(h, *app, 3);
        ImGuiWindow* w = window_named("##categories_scroll");
        ASSERT_NE(w, nullptr);
        const ImGuiTable* table = ImGui::TableFindByID(w->GetID("cats_tree"));
        ASSERT_NE(table, nullptr);
        // WorkMaxX is the right-hand limit for the contents of column 0, the Name column. The
        // table is fetched from ImGui by its id, as this limit isn't painted anywhere.
        const float name_end = table->Columns[0].WorkMaxX;
        const std::optional<PaintedText> text = painted_text("##categories_scroll", model::cat_leaf(c.category));
        ASSERT_TRUE(text);
        const ImGuiID field = ImGui::GetActiveID();
        ASSERT_NE(field, 0u) << "the box has the keyboard";
        // Which item the pointer is over, at x on the box's line.
        const auto over_field = [&](float x) {
            h.move_mouse(x, text->centre().y);
            h.frame(*app);
            return ImGui::GetCurrentContext()->HoveredId == field;
        };
        // The text starts one frame padding inside the box, so stepping back by that much gives
        // the left edge.
        const float box_left = text->pos.x - ImGui::GetStyle().FramePadding.x;
        // The box ends after 200 points or at the end of the column, whichever comes first. The
        // checks one point to either side of that edge then hold for both window sizes.
        const float box_right = std::min(box_left + 200, name_end);
        EXPECT_TRUE(over_field(box_left + 2));
        EXPECT_TRUE(over_field(box_right - 1));
        EXPECT_FALSE(over_field(box_right + 1));
        EXPECT_FALSE(over_field(name_end + 1)) << "nothing of it past the column";
        if (c.width >= 1280) EXPECT_LE(box_left + 200, name_end) << "the whole 200 where there is room";
        else EXPECT_LT(name_end, box_left + 200) << "the column is narrower than the box here";
    }
}

TEST(CategoriesPage, RenameReachesTheRegistersCaches) {
    auto app = page(june_ledger(), "register");
    app->search = "groceries";
    // The two rows are the June and the May groceries. Asking now also makes the register build
    // its search results, so the later checks run against an app that has something kept.
    ASSERT_EQ(app->visible_rows(true).size(), 2u);
    app->search = "meals";
    // The empty result for "meals" is asked for on purpose before the rename: if it were kept, the
    // same search afterwards would still find nothing.
    EXPECT_TRUE(app->visible_rows(true).empty());
    budget::CategoryRequests req;
    req.rename_commit.emplace("Food", "Meals");
    app->apply_category_requests(req);
    EXPECT_EQ(app->visible_rows(true).size(), 3u) << "two lines of Meals:Groceries, one of Meals:Dining";
    app->register_view = RegisterView::Spending;
    app->search.clear();
    std::vector<std::string> slices;
    // The chart is built from category names as well, so it has to show the new top-level name and
    // no slice under the old one.
    for (const reg::Slice& s : app->chart_figures()->slices) slices.push_back(s.name);
    EXPECT_NE(std::find(slices.begin(), slices.end(), "Meals"), slices.end());
    EXPECT_EQ(std::find(slices.begin(), slices.end(), "Food"), slices.end());
}

TEST(CategoriesPage, DeleteOnlyUnusedLeaves) {
    model::Ledger l = june_ledger();
    l.categories.push_back({"Gifts", CatKind::Expense});
    // Run after the direct push so that the list is in the order the ledger keeps before the app
    // gets it.
    l.normalize_categories();
    // A budget doesn't count as a use. Gifts has one in January and one in June and can still be
    // deleted, and both have to go with it.
    l.set_budget(day(2026, 1, 1), "Gifts", 25);
    l.set_budget(JUNE, "Gifts", 40);
    auto app = page(l, "categories");
    Headless h;
    frames(h, *app);
    // Food has subcategories, Rent a use, Gifts neither.
    const std::optional<ImVec2> gifts = place_of("##categories_scroll", "Gifts");
    ASSERT_TRUE(gifts);
    EXPECT_TRUE(painted("##categories_scroll", "Unused"));
    std::vector<ImVec2> deletes;
    for (const PaintedText& t : painted_runs(window_named("##categories_scroll"))) {
        if (t.text == "Delete") deletes.push_back(t.pos);
    }
    // Each category has a Delete, the disabled ones included, so the clicks on Rent and Food below
    // do land on a button. Counting them also shows that every row was painted and none scrolled
    // away.
    ASSERT_EQ(deletes.size(), l.categories.size());
    // A click on a disabled Delete does nothing.
    const auto on_line = [&](const ImVec2& name) {
        // Buttons and names are painted separately and belong together when their heights differ
        // by less than 4 points. With no match the point (-1, -1) comes back, which is on no
        // button.
        for (const ImVec2& d : deletes) {
            if (std::fabs(d.y - name.y) < 4) return d;
        }
        return ImVec2(-1, -1);
    };
    const ImVec2 rent_delete = on_line(*place_of("##categories_scroll", "Rent"));
    h.click(*app, rent_delete.x + 4, rent_delete.y + 6);
    frames(h, *app);
    EXPECT_TRUE(app->ledger.category_kind("Rent"));
    EXPECT_FALSE(app->dirty);
    const ImVec2 food_delete = on_line(*place_of("##categories_scroll", "Food"));
    h.click(*app, food_delete.x + 4, food_delete.y + 6);
    frames(h, *app);
    EXPECT_TRUE(app->ledger.category_kind("Food"));

    const ImVec2 gifts_delete = on_line(*gifts);
    h.click(*app, gifts_delete.x + 4, gifts_delete.y + 6);
    h.frame(*app);
    EXPECT_EQ(app->status, "Deleted the category Gifts.");
    EXPECT_FALSE(app->ledger.category_kind("Gifts"));
    // January held nothing but the Gifts budget, so its month is left empty.
    EXPECT_TRUE(app->ledger.budgets["2026-01"].empty());
    EXPECT_FALSE(app->ledger.budgets["2026-06"].contains("Gifts"));
    EXPECT_EQ(app->budget_buf_month, std::nullopt);
}

TEST(CategoriesPage, CountLabel) {
    model::Ledger l;
    for (const char* top : {"A", "B", "C", "D", "E"}) {
        l.categories.push_back({top, CatKind::Expense});
        // A gets four subcategories and B to E two each: 4 + 4 * 2 = 12, and with the five
        // top-level ones 17 in all.
        for (int k = 0; k < (top[0] == 'A' ? 4 : 2); ++k)
            l.categories.push_back({std::string(top) + ":" + char('a' + k), CatKind::Expense});
    }
    auto app = page(l, "categories");
    Headless h;
    frames(h, *app);
    EXPECT_TRUE(painted("central", "17 categories (5 top-level, 12 subcategories)"));

    // One of a kind is named in the singular.
    const struct {
        size_t categories, top_level;
        const char* label;
    } counts[] = {
        {0, 0, "0 categories (0 top-level, 0 subcategories)"},
        {1, 1, "1 category (1 top-level, 0 subcategories)"},
        {2, 1, "2 categories (1 top-level, 1 subcategory)"},
        {2, 2, "2 categories (2 top-level, 0 subcategories)"},
        {3, 1, "3 categories (1 top-level, 2 subcategories)"},
    };
    // Subcategories are the difference of the two numbers, and each of the two words that can be
    // singular is chosen by its own count: 2 and 1 give "2 categories" but "1 subcategory".
    for (const auto& c : counts) EXPECT_EQ(budget::count_label(c.categories, c.top_level), c.label);
    model::Ledger one;
    one.categories.push_back({"Food", CatKind::Expense});
    auto single = page(one, "categories");
    frames(h, *single);
    EXPECT_TRUE(painted("central", "1 category (1 top-level, 0 subcategories)"));
}

// Escape gives the old name back and leaves the rename, as Cancel does.
TEST(CategoriesPage, EscapeLeavesTheRename) {
    constexpr int ESCAPE = 256;
    auto app = page(june_ledger(), "categories");
    Headless h;
    frames(h, *app);
    const std::optional<ImVec2> rename = place_of("##categories_scroll", "Rename");
    ASSERT_TRUE(rename);
    h.click(*app, rename->x + 4, rename->y + 6);
    ASSERT_TRUE(app->category_rename);
    frames(h, *app, 3);
    h.type(*app, "Meals");
    frames(h, *app);
    // The typed text is already in the rename state before anything is saved, so Escape has
    // something to throw away.
    ASSERT_EQ(app->category_rename->second, "Meals");
    h.press_key(*app, ESCAPE);
    frames(h, *app);
    EXPECT_FALSE(app->category_rename) << "out of rename mode";
    // The ledger was not touched: the typed name lived only in category_rename.
    EXPECT_FALSE(app->dirty);
    EXPECT_TRUE(painted("##categories_scroll", "Rename")) << "the row shows its buttons again";
    EXPECT_FALSE(painted("##categories_scroll", "Save"));
}

// ---------------------------------------------------------------- kept figures

// The pages index their kept figures by list position: a category or
// account list of another size than they were built for gets fresh figures
// even when nothing said the ledger changed.
TEST(BudgetFigures, RebuiltForListsOfAnotherSize) {
    auto app = page(june_ledger(), "budget");
    Headless h;
    frames(h, *app);
    const auto month = app->budget_month_view();
    const auto facts = app->category_facts();
    const auto home = app->home_figures();
    // Comparing what the calls return shows that the same object comes back, so nothing was
    // computed again for the second call.
    ASSERT_EQ(app->budget_month_view(), month) << "kept while nothing changed";
    ASSERT_EQ(app->category_facts(), facts);
    ASSERT_EQ(app->home_figures(), home);

    // These lists are changed without mark_changed and without the dirty flag, so their sizes are
    // the only sign that the kept figures no longer fit.
    app->ledger.categories.push_back({"Travel", CatKind::Expense});
    app->ledger.accounts.push_back(acct(4, "Wallet", model::AccountKind::Cash, 5));
    app->ledger.transactions.resize(2);
    EXPECT_EQ(app->budget_month_view()->own_budget.size(), app->ledger.categories.size());
    EXPECT_EQ(app->budget_month_view()->rolled_actual.size(), app->ledger.categories.size());
    EXPECT_EQ(app->category_facts()->uses.size(), app->ledger.categories.size());
    EXPECT_EQ(app->home_figures()->balances.size(), app->ledger.accounts.size());
    // The recent list holds positions in the transaction list. With that list cut down to two, an
    // old position such as 4 would read past its end.
    for (size_t k : app->home_figures()->recent) EXPECT_LT(k, app->ledger.transactions.size());
    // Drawing the three pages makes each one use its figures with the grown lists. The new account
    // showing up on the home page proves that fresh ones were used.
    for (View v : {View::Budgets, View::Categories, View::Home}) {
        app->view = v;
        frames(h, *app);
    }
    EXPECT_TRUE(painted("##home_scroll", "Wallet"));
}

TEST(BudgetFigures, KeptUntilTheLedgerOrTheMonthChanges) {
    testsupport::GenOptions o;
    o.transactions = 4000;
    o.years = 2;
    o.last_day = TODAY;
    auto app = page(testsupport::generate_ledger(o), "budget");
    Headless h;
    uint64_t rng = 7;
    // A small generator with a fixed start value, so each run takes the same steps and a failing
    // step number can be reproduced. The product wraps round at 64 bits as unsigned arithmetic
    // does, and the shift takes the upper bits, which vary better than the lower ones.
    const auto next = [&](uint64_t n) {
        rng = rng * 6364136223846793005ull + 1442695040888963407ull;
        return (rng >> 33) % n;
    };
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        model::Ledger& l = app->ledger;
        // next(6) gives 0 to 5, so 5 falls to the default case and each kind of change has about
        // the same chance.
        switch (next(6)) {
            case 0: {  // an edited amount
                l.transactions[next(l.transactions.size())].amount -= 10;
                app->mark_changed();
                break;
            }
            case 1: {  // a budget typed
                budget::Requests req;
                // The commit may be refused, for example when a parent gets less than its
                // subcategories. That doesn't matter here, because kept and fresh figures are
                // compared either way.
                req.commits.emplace_back(l.categories[next(l.categories.size())].name, double(next(500)));
                app->apply_budget_requests(req);
                break;
            }
            case 2:  // another month
                app->budget_month = model::add_months(app->budget_month, next(2) ? 1 : -1);
                break;
            case 3: {  // a rename
                // The path has to be a copy: applying the rename changes the category names, and a
                // reference into the list would change or dangle with them.
                const std::string path = l.categories[next(l.categories.size())].name;
                budget::CategoryRequests req;
                req.rename_commit.emplace(path, std::string(model::cat_leaf(path)) + "x");
                app->apply_category_requests(req);
                break;
            }
            case 4:  // a change that only sets the dirty flag, after the figures of this frame
                // The frame comes first so that the figures are already built when the category
                // changes. Otherwise they would be computed after the change and would be right
                // without noticing the flag.
                h.frame(*app);
                l.transactions[next(l.transactions.size())].category = l.categories[0].name;
                app->dirty = true;
                break;
            default:  // a new day
                // The day moves on by 0 to 19 days and the ledger stays the same. The category
                // facts depend on the current day, so a new day alone has to renew them when it
                // matters.
                app->today_override = app->today().plus_days(static_cast<int64_t>(next(20)));
                break;
        }
        // Taken by value, so the comparison has its own copy beside the figures computed from the
        // ledger without any keeping.
        const budget::MonthView kept = *app->budget_month_view();
        const budget::MonthView fresh = budget::month_view(l, app->budget_month);
        EXPECT_EQ(kept.rolled_budget, fresh.rolled_budget);
        EXPECT_EQ(kept.rolled_actual, fresh.rolled_actual);
        EXPECT_EQ(kept.planned_spending, fresh.planned_spending);
        EXPECT_EQ(kept.actual_income, fresh.actual_income);
        EXPECT_EQ(kept.uncategorized, fresh.uncategorized);
        const budget::CategoryFacts facts = *app->category_facts();
        const budget::CategoryFacts plain = budget::category_facts(l, app->today());
        EXPECT_EQ(facts.uses, plain.uses);
        EXPECT_EQ(facts.month_amount, plain.month_amount);
        // Drawing only at every fifth step gives both situations: changes that pile up between two
        // frames and changes that follow a drawn page.
        if (step % 5 == 0) h.frame(*app);
    }
}

// A drop-down list shows its last entry whole: the list has air at its
// ends, and one that scrolls ends on a whole entry.
TEST(PickLists, TheLastEntryShowsWhole) {
    auto app = page(june_ledger(), "categories");
    Headless h;
    frames(h, *app);
    const std::optional<ImVec2> face = place_of("central", "Expense");
    ASSERT_TRUE(face);
    h.click(*app, face->x + 4, face->y + 6);
    frames(h, *app, 3);
    // ImGui gives the popup of an outermost combo this name, so the open list can be found without
    // knowing which combo it belongs to.
    ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
    ASSERT_TRUE(list && list->Active);
    const std::optional<PaintedText> last = painted_text("##Combo_00", "Income");
    ASSERT_TRUE(last);
    // The inner edge of the list, without its border. At least 4 points have to remain between it
    // and the last entry's letters.
    const float bottom = list->Pos.y + list->Size.y - list->WindowBorderSize;
    EXPECT_LE(last->pos.y + last->height, bottom - 4) << "its letters clear the border";

    const float pitch = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
    for (float max : {400.0f, 420.0f, 440.0f, 500.0f, 320.0f}) {
        const float h_list = widgets::whole_entries_height(max);
        EXPECT_LE(h_list, max);
        // A list of n entries is n pitches high less one spacing, as no spacing follows the last
        // entry, plus the padding at both ends. Turning that round has to give a whole number, or
        // an entry would be cut off at the bottom.
        const float entries = (h_list - 2 * widgets::LIST_PADDING_Y + ImGui::GetStyle().ItemSpacing.y) / pitch;
        EXPECT_NEAR(entries, std::round(entries), 1e-3) << max;
        EXPECT_GT(h_list + pitch, max) << max << ": as many entries as fit";
    }
    // A limit of 0 means that the list may grow freely, so it comes back as the largest float and
    // not as a height of zero.
    EXPECT_EQ(widgets::whole_entries_height(0), FLT_MAX) << "no limit";
}
