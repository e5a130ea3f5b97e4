// The home, budget and categories pages' kept figures against a fresh
// computation after every step of a long series of random changes (entries,
// edits, deletes, cleared dots, budgets typed and filled, categories added,
// deleted and renamed) mixed with page switches, month changes and the turn
// of a day; and which changes leave the parts made from the transactions
// standing.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "model/budget.hpp"
#include "model/home.hpp"
#include "model/storage.hpp"
#include "support/gen_ledger.hpp"
#include "support/headless.hpp"
#include "support/temp_home.hpp"
#include "test_register_fixtures.hpp"

using namespace regtest;
using testsupport::Headless;

namespace {

const model::Date TODAY = day(2026, 6, 15);

struct Rng {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    size_t pick(size_t n) { return n == 0 ? 0 : next() % n; }
    bool one_in(uint32_t n) { return next() % n == 0; }
};

std::unique_ptr<App> page_app(const char* view) {
    testsupport::GenOptions o;
    o.transactions = 1500;
    o.years = 2;
    o.last_day = day(2026, 7, 10);
    model::Ledger l = testsupport::generate_ledger(o);
    // A path no category names, and a transfer category, for the signs.
    l.transactions[3].category = "Mystery";
    l.transactions[5].category = "Transfer";
    auto app = app::make_app_with(std::move(l), env_of({{"TESSARY_VIEW", view}}), std::nullopt,
                                  platform::quiet_desktop(), TODAY);
    app->screenshot_path = "/nonexistent/shot.png";  // the save writes nothing
    return app;
}

// Enters, edits or deletes one transaction as the entry row and the
// toolbar do, mostly in the months the pages show.
void change_one(App& app, Rng& rng) {
    auto& txns = app.ledger.transactions;
    const char* categories[] = {"Mystery", "", "Transfer", "Food", "Groceries:Snacks"};
    auto any_category = [&]() -> std::string {
        if (rng.one_in(2)) return categories[rng.pick(std::size(categories))];
        return app.ledger.categories[rng.pick(app.ledger.categories.size())].name;
    };
    auto any_account = [&] { return app.ledger.accounts[rng.pick(app.ledger.accounts.size())].id; };
    const size_t kind = txns.empty() ? 0 : rng.pick(3);
    if (kind == 2) {
        // Mostly one of the latest, so that the recent list changes too.
        const size_t at = rng.one_in(2) ? txns.size() - 1 - rng.pick(std::min<size_t>(txns.size(), 30))
                                        : rng.pick(txns.size());
        app.delete_transaction(txns[at].id);
        return;
    }
    entry::TxnForm f;
    if (kind == 1) {
        app.edit_transaction(txns[rng.pick(txns.size())].id);
        if (!app.form) return;
        f = *app.form;
        app.form.reset();
    } else {
        f.mode = entry::Mode::new_transaction();
        f.account = any_account();
        f.payee = "New Payee";
    }
    if (kind == 0 || rng.one_in(2)) {
        // This month, last month, the months around, or long ago.
        const int month = 4 + static_cast<int>(rng.pick(4));
        f.date = rng.one_in(5) ? "3/9/2025" : fmt::format("{}/{}/2026", month, 1 + rng.pick(30));
    }
    if (f.splits.empty() && (kind == 0 || rng.one_in(2)))
        f.amount = fmt::format("{:.2f}", static_cast<double>(static_cast<int>(rng.pick(20000)) - 15000) / 100.0);
    if (kind == 0 || rng.one_in(3)) {
        f.splits.clear();
        if (rng.one_in(5)) {
            f.target = entry::Target::transfer_to(any_account());
        } else if (rng.one_in(4)) {
            f.splits = {{any_category(), "-1.25", "a"}, {any_category(), "-2.50", ""}};
        } else {
            f.target = entry::Target::category_of(any_category());
        }
    }
    if (rng.one_in(6)) f.account = any_account();
    app.commit_form(f);
}

// A budget typed, a month copied or filled from the one before.
void change_budget(App& app, Rng& rng) {
    budget::Requests req;
    switch (rng.pick(4)) {
        case 0: req.copy = true; break;
        case 1: req.fill = true; break;
        default: {
            const std::string& path = app.ledger.categories[rng.pick(app.ledger.categories.size())].name;
            req.commits.emplace_back(path, static_cast<double>(rng.pick(90000)) / 100.0);
        }
    }
    app.apply_budget_requests(req);
}

// A category added (under a parent or not, sometimes one that transactions
// already use), an unused one deleted, or one renamed (merging sometimes).
void change_categories(App& app, Rng& rng) {
    model::Ledger& l = app.ledger;
    budget::CategoryRequests req;
    switch (rng.pick(4)) {
        case 0:
        case 1:
            app.new_category_name = rng.one_in(2) ? "Mystery" : fmt::format("New {}", rng.pick(5));
            app.new_category_parent.reset();
            if (rng.one_in(2)) app.new_category_parent = l.categories[rng.pick(l.categories.size())].name;
            app.new_category_kind = rng.one_in(2) ? model::CatKind::Income : model::CatKind::Expense;
            app.add_category_now();
            return;
        case 2: {
            const std::shared_ptr<const budget::CategoryFacts> facts = app.category_facts();
            for (size_t i = 0; i < l.categories.size(); ++i) {
                if (facts->uses[i] == 0 && !facts->has_children[i]) {
                    req.remove = l.categories[i].name;
                    break;
                }
            }
            break;
        }
        default: {
            const std::string path = l.categories[rng.pick(l.categories.size())].name;
            const std::string name =
                rng.one_in(2) ? std::string(model::cat_leaf(l.categories[rng.pick(l.categories.size())].name))
                              : std::string(model::cat_leaf(path)) + " 2";
            req.rename_commit.emplace(path, name);
        }
    }
    app.apply_category_requests(req);
}

void expect_same(App& app, int step) {
    const model::Date today = app.today();
    const home::Figures kept = *app.home_figures();
    const home::Figures fresh = home::figures(app.ledger, today);
    ASSERT_EQ(kept.net_worth, fresh.net_worth) << step;
    ASSERT_EQ(kept.net_worth_last_month, fresh.net_worth_last_month) << step;
    ASSERT_EQ(kept.income, fresh.income) << step;
    ASSERT_EQ(kept.spending, fresh.spending) << step;
    ASSERT_EQ(kept.budgeted_spending, fresh.budgeted_spending) << step;
    ASSERT_EQ(kept.top, fresh.top) << step;
    ASSERT_EQ(kept.balances, fresh.balances) << step;
    ASSERT_EQ(kept.recent, fresh.recent) << step;

    const budget::MonthView month = *app.budget_month_view();
    const budget::MonthView plain = budget::month_view(app.ledger, app.budget_month);
    ASSERT_EQ(month.first, plain.first) << step;
    ASSERT_EQ(month.rolled_budget, plain.rolled_budget) << step;
    ASSERT_EQ(month.own_budget, plain.own_budget) << step;
    ASSERT_EQ(month.rolled_actual, plain.rolled_actual) << step;
    ASSERT_EQ(month.has_children, plain.has_children) << step;
    ASSERT_EQ(month.planned_income, plain.planned_income) << step;
    ASSERT_EQ(month.actual_income, plain.actual_income) << step;
    ASSERT_EQ(month.planned_spending, plain.planned_spending) << step;
    ASSERT_EQ(month.actual_spending, plain.actual_spending) << step;
    ASSERT_EQ(month.uncategorized, plain.uncategorized) << step;
    ASSERT_EQ(month.expense_total.budget, plain.expense_total.budget) << step;
    ASSERT_EQ(month.expense_total.actual, plain.expense_total.actual) << step;
    ASSERT_EQ(month.income_total.budget, plain.income_total.budget) << step;
    ASSERT_EQ(month.income_total.actual, plain.income_total.actual) << step;

    const budget::CategoryFacts facts = *app.category_facts();
    const budget::CategoryFacts counted = budget::category_facts(app.ledger, today);
    ASSERT_EQ(facts.uses, counted.uses) << step;
    ASSERT_EQ(facts.month_amount, counted.month_amount) << step;
    ASSERT_EQ(facts.has_children, counted.has_children) << step;
    ASSERT_EQ(facts.top_level, counted.top_level) << step;
}

}  // namespace

// The plain computations stand for the rules: the model's tests compare
// them with the ledger's queries.
TEST(PageCache, MatchesAFreshComputationAfterRandomSteps) {
    auto app = page_app("home");
    Headless h;
    Rng rng{5};
    const View views[] = {View::Home, View::Budgets, View::Categories, View::Register};
    uint64_t steps_kept = 0, parts_kept = 0;
    h.frame(*app);
    expect_same(*app, -1);
    for (int step = 0; step < 1200; ++step) {
        const uint64_t parts = app->page_cache.builds.parts;
        bool keeps = true;
        switch (rng.pick(12)) {
            case 0:
            case 1:
            case 2:
            case 3: change_one(*app, rng); break;
            case 4:
                app->toggle_cleared(rng.pick(app->ledger.transactions.size()));
                break;
            case 5: change_budget(*app, rng); break;
            case 6:
                change_categories(*app, rng);
                keeps = false;  // a rename changes transactions
                break;
            case 7: app->view = views[rng.pick(std::size(views))]; break;
            case 8: app->budget_month = model::add_months(app->budget_month, rng.one_in(2) ? 1 : -1); break;
            case 9:
                if (rng.one_in(4)) {
                    app->today_override = TODAY.plus_days(static_cast<int64_t>(rng.pick(60)) - 20);
                } else {
                    app->budget_month = model::first_of_month(app->today());
                }
                break;
            default: {
                // Something the parts don't follow: it all goes.
                keeps = false;
                auto& t = app->ledger.transactions[rng.pick(app->ledger.transactions.size())];
                t.amount += 1;
                // Sometimes only the flag, as careless code might: seen only
                // while nothing was built since it was set.
                if (!app->dirty && rng.one_in(3)) app->dirty = true;
                else app->mark_changed();
                break;
            }
        }
        expect_same(*app, step);
        if (HasFatalFailure()) return;
        if (keeps) {
            ++steps_kept;
            parts_kept += app->page_cache.builds.parts == parts;
        }
        if (rng.one_in(2)) {
            // The frame ends with the save; the next one draws the page.
            app->end_of_frame_save();
            h.frame(*app);
            expect_same(*app, step);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_EQ(parts_kept, steps_kept) << "the parts stand through the changes they follow";
}

// Starting each step from current parts, a change they follow reads no
// transaction record again, and the register's account facts stay built.
TEST(PageCache, OneChangeMakesNothingAgainFromTheRecords) {
    auto app = page_app("categories");
    Headless h;
    Rng rng{9};
    const View views[] = {View::Home, View::Budgets, View::Categories};
    for (View v : views) {
        app->view = v;
        h.frame(*app);
    }
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE(step);
        for (View v : views) {
            app->view = v;
            h.frame(*app);
        }
        const pages::Cache::Builds before = app->page_cache.builds;
        const uint64_t facts = app->reg_cache.builds.facts;
        switch (step % 4) {
            case 0: change_one(*app, rng); break;
            case 1: app->toggle_cleared(rng.pick(app->ledger.transactions.size())); break;
            case 2: change_budget(*app, rng); break;
            default: {
                app->new_category_name = fmt::format("Added {}", step);
                app->new_category_parent.reset();
                app->add_category_now();
                break;
            }
        }
        app->end_of_frame_save();
        for (View v : views) {
            app->view = v;
            h.frame(*app);
        }
        expect_same(*app, step);
        if (HasFatalFailure()) return;
        const pages::Cache::Builds after = app->page_cache.builds;
        EXPECT_EQ(after.parts, before.parts);
        EXPECT_EQ(after.uses, before.uses);
        EXPECT_EQ(app->reg_cache.builds.facts, facts);
        if (step % 4 != 0) {
            // Neither a dot, nor a budget, nor a new category touches a sum;
            // filling a month from the one before reads that month's
            // records, once.
            EXPECT_LE(after.months, before.months + (step % 4 == 2 ? 1 : 0));
            EXPECT_EQ(after.then, before.then);
            EXPECT_EQ(after.recent, before.recent);
        }
    }
}

// An edit of a transaction of an earlier month keeps this month's sums,
// and one after the last month's end keeps the balances at its end.
TEST(PageCache, AnEditKeepsTheSumsItDoesNotTouch) {
    model::Ledger l = basic_ledger();
    l.transactions = {txn(1, 1, day(2026, 6, 2), "Market", "Food:Groceries", -60),
                      txn(2, 1, day(2026, 4, 3), "Bistro", "Food:Dining", -25),
                      txn(3, 2, day(2026, 6, 1), "Acme", "Salary", 2000)};
    auto app = app::make_app_with(std::move(l), env_of({{"TESSARY_VIEW", "home"}}), std::nullopt,
                                  platform::quiet_desktop(), TODAY);
    app->screenshot_path = "/nonexistent/shot.png";
    Headless h;
    h.frame(*app);
    h.frame(*app);
    const auto edit = [&](size_t at, double amount) {
        app->ledger.transactions[at].amount = amount;
        app->mark_txn_changed(reg::Change::Edited, at);
        app->end_of_frame_save();
        h.frame(*app);
    };
    pages::Cache::Builds before = app->page_cache.builds;
    edit(1, -30);  // April: last month's balances, not June's sums
    EXPECT_EQ(app->page_cache.builds.months, before.months);
    EXPECT_EQ(app->page_cache.builds.then, before.then + 1);
    EXPECT_EQ(app->home_figures()->net_worth_last_month, home::figures(app->ledger, TODAY).net_worth_last_month);
    before = app->page_cache.builds;
    edit(0, -70);  // June: its sums, not the balances at the end of May
    EXPECT_EQ(app->page_cache.builds.months, before.months + 1);
    EXPECT_EQ(app->page_cache.builds.then, before.then);
    EXPECT_EQ(app->home_figures()->spending, 70);
    EXPECT_EQ(app->page_cache.builds.recent, before.recent + 1) << "it is among the latest";
}

// An account added or removed with no word of it, the transactions as they
// were: the register's facts don't fit the account list, so the figures
// come from the records.
TEST(PageCache, AccountsChangedUnsaidGetFiguresFromTheRecords) {
    for (bool added : {true, false}) {
        SCOPED_TRACE(added);
        auto app = page_app("home");
        Headless h;
        h.frame(*app);
        h.frame(*app);
        if (added) app->ledger.accounts.push_back(acct(999, "Wallet", model::AccountKind::Cash, 5));
        else app->ledger.accounts.pop_back();
        const home::Figures kept = *app->home_figures();
        const home::Figures fresh = home::figures(app->ledger, TODAY);
        EXPECT_EQ(kept.balances, fresh.balances);
        EXPECT_EQ(kept.net_worth, fresh.net_worth);
        EXPECT_EQ(kept.net_worth_last_month, fresh.net_worth_last_month);
    }
}

// A budget typed and a category added are saved by comparing the lists
// beside the transactions alone; a change before them in the frame that
// said nothing is still found and saved.
TEST(PageCache, BudgetAndCategoryEditsReachTheFile) {
    testsupport::TempHome home;
    model::Ledger l = basic_ledger();
    l.transactions = {txn(1, 1, day(2026, 6, 2), "Market", "Food:Groceries", -60)};
    auto app = app::make_app_with(std::move(l), env_of({{"TESSARY_VIEW", "budget"}}), std::nullopt,
                                  platform::quiet_desktop(), TODAY);
    Headless h;
    h.frame(*app);
    const auto type_rent = [&](double amount) {
        budget::Requests req;
        req.commits.emplace_back("Rent", amount);
        app->apply_budget_requests(req);
        h.frame(*app);
    };
    type_rent(900);  // the first save compares everything
    app->wait_for_save();
    app->ledger.transactions[0].payee = "Changed unsaid";
    app->dirty = true;
    type_rent(950);
    app->new_category_name = "Travel";
    app->add_category_now();
    h.frame(*app);
    // A change that found the writer busy is handed over in a later frame.
    for (int i = 0; i < 3; ++i) {
        app->wait_for_save();
        h.frame(*app);
    }
    app->wait_for_save();
    const model::ReadResult back = model::read_ledger(model::read_file(model::data_path()).text);
    ASSERT_TRUE(back.ledger) << back.error;
    EXPECT_EQ(*back.ledger, app->ledger);
    EXPECT_EQ(back.ledger->transactions[0].payee, "Changed unsaid");
    EXPECT_EQ(back.ledger->budgets.at("2026-06").at("Rent"), 950);
}
