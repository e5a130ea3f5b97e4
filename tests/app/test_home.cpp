// The home page in the application: what it shows of the ledger, its links
// and what they open, and its figures kept between frames against a fresh
// computation.
#include <gtest/gtest.h>

#include "support/gen_ledger.hpp"
#include "support/headless.hpp"
#include "register/fixtures.hpp"

using namespace regtest;
using testsupport::Headless;

namespace {

// A fixed mid-month day, so the month to date and last month's end come out the same whatever the
// real date is.
const model::Date TODAY = day(2026, 6, 15);

std::unique_ptr<App> home_app(model::Ledger l) {
    return app::make_app_with(std::move(l), env_of({{"TESSARY_VIEW", "home"}}), std::nullopt,
                              platform::quiet_desktop(), TODAY);
}

// Net worth at 31 May is 100 + 50 - 20 + 500 = 630. The lines below add 2000 - 60 - 900 = 1040,
// giving 1670.
model::Ledger home_ledger() {
    model::Ledger l = basic_ledger();
    l.accounts.push_back(acct(4, "Old Savings", model::AccountKind::Savings, 500, true));
    // Replaces the basic ledger's transactions. Two lines share 2 June, so only the id can order
    // them, and the list itself is not in date order.
    l.transactions = {txn(1, 1, day(2026, 6, 2), "Market", "Food:Groceries", -60),
                      txn(2, 1, day(2026, 6, 2), "Corner Shop", "Food:Dining", 0),
                      txn(3, 1, day(2026, 6, 1), "Acme", "Salary", 2000),
                      txn(4, 1, day(2026, 7, 1), "Landlord", "Rent", -900)};
    return l;
}

void frames(Headless& h, App& app, int n = 2) {
    for (int i = 0; i < n; ++i) h.frame(app);
}

}  // namespace

TEST(HomePage, ShowsTheLedgerAsOfToday) {
    auto app = home_app(home_ledger());
    Headless h;
    frames(h, *app, 3);
    // 100 + 50 - 20 + 500 (hidden) + 2000 - 60 - 900 (dated after today).
    EXPECT_TRUE(painted_text("central", "Monday, June 15, 2026"));
    ImGuiWindow* central = window_named("central");
    int worth = 0;
    // Each run equal to the whole text adds one; a longer text that merely contains the figure is
    // not counted.
    for (const PaintedText& t : painted_runs(central)) worth += t.text == "$1,670.00";
    EXPECT_EQ(worth, 2) << "in the header and in its card";
    EXPECT_TRUE(painted_text("central", "+$1,040.00 since last month")) << "against 31 May";
    EXPECT_TRUE(painted_text("central", "June so far"));
}

TEST(HomePage, ListsOpenAccountsAndTheLatestTransactions) {
    auto app = home_app(home_ledger());
    Headless h;
    frames(h, *app, 3);
    for (const char* name : {"Checking", "Savings", "Card"}) EXPECT_TRUE(painted_text("##home_scroll", name)) << name;
    EXPECT_FALSE(painted_text("##home_scroll", "Old Savings")) << "hidden accounts have no row";
    // Newest first: the July rent, then two lines of 2 June (higher id first).
    const auto landlord = painted_text("##home_scroll", "Landlord");
    const auto corner = painted_text("##home_scroll", "Corner Shop");
    const auto market = painted_text("##home_scroll", "Market");
    // Stops here if a row is missing, since the lines below dereference all three.
    ASSERT_TRUE(landlord && corner && market);
    // Screen y grows downwards, so the smaller y is the higher row.
    EXPECT_LT(landlord->pos.y, corner->pos.y);
    EXPECT_LT(corner->pos.y, market->pos.y);
    // A zero amount shows in green.
    std::optional<PaintedText> zero;
    for (const PaintedText& t : painted_runs(window_named("##home_scroll"))) {
        // The amount is matched by height, within 2 pixels of the payee, so a $0.00 elsewhere on
        // the page isn't taken for this row's.
        if (t.text == "$0.00" && std::fabs(t.pos.y - corner->pos.y) < 2) zero = t;
    }
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->colour, widgets::GREEN);
    // The month's spending by top-level category.
    const auto food = painted_text("##home_scroll", "Food");
    ASSERT_TRUE(food);
    // Groceries at -60 and Dining at 0 add up under Food, and spending is shown without its minus
    // sign.
    EXPECT_TRUE(painted_text("##home_scroll", "$60.00"));
}

TEST(HomePage, AnEmptyLedger) {
    auto app = home_app(model::Ledger{});
    Headless h;
    frames(h, *app);
    EXPECT_TRUE(painted_text("##home_scroll", "No spending yet this month."));
    EXPECT_TRUE(painted_text("central", "+$0.00 since last month"));
}

TEST(HomePage, LinksOpenARegisterOrTheBudget) {
    auto app = home_app(home_ledger());
    Headless h;
    frames(h, *app, 3);
    // State left over from a register, set beforehand so that the checks after the click show it
    // being cleared.
    app->selected_txn = 3;
    app->delete_armed = true;
    const auto card = painted_text("##home_scroll", "Card");
    ASSERT_TRUE(card);
    // A few pixels in from the text's corner, so that the click lands on the link.
    h.click(*app, card->pos.x + 5, card->pos.y + 6);
    EXPECT_EQ(app->view, View::Register);
    EXPECT_EQ(app->account, 3u);
    EXPECT_EQ(app->selected_txn, std::nullopt);
    EXPECT_FALSE(app->form);
    EXPECT_FALSE(app->delete_armed);

    app->view = View::Home;
    // The page has to be drawn again before the next link's position is looked up.
    frames(h, *app);
    app->form = entry::TxnForm{};
    app->delete_armed = true;
    const auto budget = painted_text("##home_scroll", "Open the budget");
    ASSERT_TRUE(budget);
    h.click(*app, budget->pos.x + 5, budget->pos.y + 6);
    EXPECT_EQ(app->view, View::Budgets);
    EXPECT_FALSE(app->form) << "the entry row closes";
    EXPECT_FALSE(app->delete_armed);
    // Neither click may count as a change to the ledger.
    EXPECT_FALSE(app->dirty);
}

TEST(HomePage, ARequestForTheShownViewChangesNothing) {
    auto app = home_app(home_ledger());
    app->form = entry::TxnForm{};
    // The view already is the one requested. Were the request treated as a move, the form and the
    // armed delete would be dropped, as they are when a link opens the budget.
    app->view = View::Budgets;
    app->delete_armed = true;
    home::Requests req;
    req.view = View::Budgets;
    app->apply_home_requests(req);
    EXPECT_TRUE(app->form);
    EXPECT_TRUE(app->delete_armed);
}

TEST(HomeFiguresKept, FollowTheLedgerAndTheDay) {
    testsupport::GenOptions o;
    o.transactions = 3000;
    o.years = 2;
    o.last_day = TODAY;
    auto app = home_app(testsupport::generate_ledger(o));
    Headless h;
    // A fixed seed repeats the same 30 steps on every run, so a failing step number can be
    // reproduced.
    uint64_t rng = 11;
    const auto next = [&](uint64_t n) {
        rng = rng * 6364136223846793005ull + 1442695040888963407ull;
        // The high bits are used because the low bits of a generator that wraps at 2^64 repeat
        // quickly. The result is 0 to n - 1, so n must not be zero.
        return (rng >> 33) % n;
    };
    for (int step = 0; step < 30; ++step) {
        SCOPED_TRACE(step);
        model::Ledger& l = app->ledger;
        switch (next(5)) {
            case 0: {  // a new latest transaction
                model::Transaction t = l.transactions[next(l.transactions.size())];
                // A fresh id keeps the copy distinct from its source, and being the highest it
                // comes first among today's lines.
                t.id = ++l.next_id;
                t.date = app->today();
                l.transactions.push_back(t);
                app->mark_changed();
                break;
            }
            case 1:  // an account hidden or shown
                l.accounts[next(l.accounts.size())].closed ^= true;
                app->mark_changed();
                break;
            case 2:  // a budget
                l.set_budget(app->today(), l.categories[next(l.categories.size())].name, double(next(300)));
                app->mark_changed();
                break;
            case 3:  // changed after this frame's figures, marked only dirty
                // Drawing first has the figures computed before the amount changes. Without it
                // they might first be computed afterwards, and a stale copy would go unnoticed.
                h.frame(*app);
                l.transactions[next(l.transactions.size())].amount += 1;
                app->dirty = true;
                break;
            default:  // the turn of a day, or of a month
                // Moves 1 to 20 days forward, never back: from 15 June, 15 days stay in June and
                // 16 reach 1 July.
                app->today_override = app->today().plus_days(static_cast<int64_t>(1 + next(20)));
                break;
        }
        // Taken before the fresh computation and compared without tolerance, so even a rounding
        // difference between the two fails.
        const home::Figures kept = *app->home_figures();
        const home::Figures fresh = home::figures(l, app->today());
        EXPECT_EQ(kept.net_worth, fresh.net_worth);
        EXPECT_EQ(kept.net_worth_last_month, fresh.net_worth_last_month);
        EXPECT_EQ(kept.spending, fresh.spending);
        EXPECT_EQ(kept.budgeted_spending, fresh.budgeted_spending);
        EXPECT_EQ(kept.top, fresh.top);
        EXPECT_EQ(kept.balances, fresh.balances);
        EXPECT_EQ(kept.recent, fresh.recent);
        // Only every fourth step ends with a frame, so several changes can pile up between frames
        // and the kept figures must still be right when asked for.
        if (step % 4 == 0) h.frame(*app);
    }
}
