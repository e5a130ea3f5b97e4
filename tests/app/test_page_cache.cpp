// The home, budget and categories pages' kept figures against a fresh
// computation after every step of a long series of random changes (entries,
// edits, deletes, cleared dots, budgets typed and filled, categories added,
// deleted and renamed) mixed with page switches, month changes and the turn
// of a day; and which changes leave the parts made from the transactions
// standing.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/accounts.hpp"
#include "model/budget.hpp"
#include "model/home.hpp"
#include "model/storage.hpp"
#include "support/gen_ledger.hpp"
#include "support/headless.hpp"
#include "support/temp_home.hpp"
#include "register/fixtures.hpp"

using namespace regtest;
using testsupport::Headless;

namespace {

const model::Date TODAY = day(2026, 6, 15);

model::Ledger page_ledger(size_t transactions = 1500) {
    testsupport::GenOptions o;
    o.transactions = transactions;
    o.years = 2;
    o.last_day = day(2026, 7, 10);
    model::Ledger l = testsupport::generate_ledger(o);
    // A path no category names, and a transfer category, for the signs.
    l.transactions[3].category = "Mystery";
    l.transactions[5].category = "Transfer";
    return l;
}

std::unique_ptr<App> page_app(model::Ledger l, const char* view) {
    auto app = app::make_app_with(std::move(l), env_of({{"TESSARY_VIEW", view}}), std::nullopt,
                                  platform::quiet_desktop(), TODAY);
    app->screenshot_path = "/nonexistent/shot.png";  // the save writes nothing
    return app;
}

std::unique_ptr<App> page_app(const char* view) { return page_app(page_ledger(), view); }

// Enters, edits or deletes one transaction as the entry row and the
// toolbar do, mostly in the months the pages show (and, when given, often
// on one day).
void change_one(App& app, Rng& rng, const char* often = nullptr) {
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
        if (often && rng.one_in(2)) f.date = often;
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

// A budget typed or cleared, a month copied or filled from the one before.
void change_budget(App& app, Rng& rng) {
    budget::Requests req;
    switch (rng.pick(5)) {
        case 0: req.copy = true; break;
        case 1: req.fill = true; break;
        case 2: {
            // Cleared, or below 0.005: the budget goes (refused for a parent
            // whose subcategories hold some).
            const std::string& path = app.ledger.categories[rng.pick(app.ledger.categories.size())].name;
            req.commits.emplace_back(path, rng.one_in(2) ? 0.0 : 0.004);
            break;
        }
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

// The same figures as the ledger's own queries give them one at a time:
// balances, actuals, budgets and parts, with nothing shared with the page
// code but those queries.
void expect_as_queried(App& app, int step) {
    const model::Ledger& l = app.ledger;
    const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-7 * std::max(1.0, std::abs(b)); };
    const auto income = [&](std::string_view path) {
        bool in = false;
        for (const model::Category& c : l.categories) {
            if (c.name == path) in = c.kind == model::CatKind::Income;
        }
        return in;
    };
    const auto month_of = [](model::Date d) { return std::pair{model::first_of_month(d), model::last_of_month(d)}; };

    const model::Date today = app.today();
    const auto [m, e] = month_of(today);
    const home::Figures kept = *app.home_figures();
    double worth = 0, worth_then = 0;
    for (const model::Account& a : l.accounts) {
        worth += l.balance_at(a.id, std::nullopt);
        worth_then += l.balance_at(a.id, m.plus_days(-1));
    }
    ASSERT_TRUE(near(kept.net_worth, worth)) << step << ": " << kept.net_worth << " " << worth;
    ASSERT_TRUE(near(kept.net_worth_last_month, worth_then)) << step;
    ASSERT_EQ(kept.balances.size(), l.accounts.size()) << step;
    for (size_t i = 0; i < l.accounts.size(); ++i)
        ASSERT_TRUE(near(kept.balances[i], l.balance(l.accounts[i].id))) << step << ": account " << i;
    const model::Totals actuals = l.actuals(m, e);
    double in = 0, out = 0, budgeted = 0;
    std::map<std::string, double> tops;
    for (const auto& [path, amount] : actuals) {
        (income(path) ? in : out) += amount;
        tops[std::string(path.substr(0, path.find(':')))] += amount;
    }
    for (const model::Category& c : l.categories) {
        if (c.kind == model::CatKind::Expense) budgeted += l.budgeted(c.name, m, e);
    }
    ASSERT_TRUE(near(kept.income, in)) << step;
    ASSERT_TRUE(near(kept.spending, out)) << step;
    ASSERT_TRUE(near(kept.budgeted_spending, budgeted)) << step;
    std::vector<home::Spent> top;
    for (const auto& [path, amount] : tops) {
        if (amount > 0 && !income(path)) top.push_back({path, amount});
    }
    std::stable_sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.amount > b.amount; });
    if (top.size() > 8) top.resize(8);
    ASSERT_EQ(kept.top.size(), top.size()) << step;
    for (size_t i = 0; i < top.size(); ++i) {
        ASSERT_EQ(kept.top[i].category, top[i].category) << step;
        ASSERT_TRUE(near(kept.top[i].amount, top[i].amount)) << step;
    }
    std::vector<size_t> order(l.transactions.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const model::Transaction &x = l.transactions[a], &y = l.transactions[b];
        return x.date != y.date ? y.date < x.date : x.id > y.id;
    });
    if (order.size() > 10) order.resize(10);
    ASSERT_EQ(kept.recent, order) << step;

    const auto rolled_at = [](const model::Totals& rolled, const std::string& path) {
        const auto it = rolled.find(path);
        return it == rolled.end() ? 0.0 : it->second;
    };
    const auto [bm, be] = month_of(app.budget_month);
    const budget::MonthView month = *app.budget_month_view();
    const model::Totals month_actuals = l.actuals(bm, be);
    const model::Totals rolled = model::roll_up(month_actuals);
    double uncategorized = 0;
    for (const model::Transaction& t : l.transactions) {
        if (t.transfer || t.date < bm || t.date > be) continue;
        for (const auto& [category, amount] : t.parts()) {
            if (category.empty()) uncategorized -= amount;
        }
    }
    ASSERT_TRUE(near(month.uncategorized, uncategorized)) << step;
    ASSERT_EQ(month.rolled_actual.size(), l.categories.size()) << step;
    double planned[2] = {0, 0}, actual[2] = {0, 0}, total_budget[2] = {0, 0}, total_actual[2] = {0, 0};
    for (size_t i = 0; i < l.categories.size(); ++i) {
        const model::Category& c = l.categories[i];
        const size_t k = c.kind == model::CatKind::Income;
        const double b = l.budgeted_rolled(c.name, bm, be);
        ASSERT_TRUE(near(month.rolled_budget[i], b)) << step << ": " << c.name;
        ASSERT_TRUE(near(month.own_budget[i], l.budgeted(c.name, bm, be))) << step << ": " << c.name;
        ASSERT_TRUE(near(month.rolled_actual[i], rolled_at(rolled, c.name))) << step << ": " << c.name;
        planned[k] += l.budgeted(c.name, bm, be);
        actual[k] += rolled_at(month_actuals, c.name);
        if (c.name.find(':') == std::string::npos) {
            total_budget[k] += b;
            total_actual[k] += rolled_at(rolled, c.name);
        }
    }
    ASSERT_TRUE(near(month.planned_spending, planned[0]) && near(month.planned_income, planned[1])) << step;
    ASSERT_TRUE(near(month.actual_spending, actual[0]) && near(month.actual_income, actual[1])) << step;
    ASSERT_TRUE(near(month.expense_total.budget, total_budget[0]) && near(month.income_total.budget, total_budget[1]))
        << step;
    ASSERT_TRUE(near(month.expense_total.actual, total_actual[0]) && near(month.income_total.actual, total_actual[1]))
        << step;

    const budget::CategoryFacts facts = *app.category_facts();
    const model::Totals this_month = model::roll_up(actuals);
    std::map<std::string, uint64_t> uses;
    for (const model::Transaction& t : l.transactions) {
        for (const auto& [category, amount] : t.parts()) ++uses[std::string(category)];
    }
    ASSERT_EQ(facts.uses.size(), l.categories.size()) << step;
    for (size_t i = 0; i < l.categories.size(); ++i) {
        const std::string& name = l.categories[i].name;
        ASSERT_EQ(facts.uses[i], uses.contains(name) ? uses[name] : 0) << step << ": " << name;
        ASSERT_TRUE(near(facts.month_amount[i], rolled_at(this_month, name))) << step << ": " << name;
    }
}

// An account added, deleted, hidden or shown, or its opening changed, as
// the account dialog and the sidebar do it.
void change_accounts(App& app, Rng& rng) {
    model::Ledger& l = app.ledger;
    switch (l.accounts.size() < 3 ? 0 : rng.pick(4)) {
        case 0: {
            accounts::AccountForm f = accounts::new_form(app.today().plus_days(static_cast<int64_t>(rng.pick(90)) - 60));
            f.name = fmt::format("Added {}", rng.pick(1000));
            f.balance = fmt::format("{}.50", rng.pick(900));
            f.step = 1;
            app.save_account_form(f);
            break;
        }
        case 1: app.delete_account_now(l.accounts[rng.pick(l.accounts.size())].id); break;
        case 2: {
            App::SidebarRequests req;
            req.hide = l.accounts[rng.pick(l.accounts.size())].id;
            app.apply_sidebar_requests(req);
            break;
        }
        default: {
            accounts::AccountForm f = accounts::form_for(l.accounts[rng.pick(l.accounts.size())]);
            f.balance = fmt::format("{}.25", rng.pick(900));
            f.date = app.today().plus_days(static_cast<int64_t>(rng.pick(90)) - 60);
            app.save_account_form(f);
        }
    }
}

}  // namespace

// The plain computations are the oracle here; the model's tests compare
// them with the ledger's queries, and expect_as_queried below does too.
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

// The same from a ledger whose latest day holds many transactions, some of
// which share their ids, through steps that also add, delete, hide and
// change accounts: the kept figures against the plain computations and
// against the ledger's queries.
TEST(PageCache, MatchesTheQueriesThroughAccountChangesTiesAndSharedIds) {
    model::Ledger l = page_ledger();
    auto& txns = l.transactions;
    const size_t n = txns.size();
    for (size_t k = n - 40; k < n; ++k) txns[k].date = day(2026, 7, 10);
    txns[n - 3].id = txns[n - 7].id;
    txns[n - 12].id = txns[n - 1].id;
    txns[200].id = txns[n - 2].id;
    txns[200].date = day(2026, 7, 10);
    auto app = page_app(std::move(l), "home");
    Headless h;
    Rng rng{23};
    const View views[] = {View::Home, View::Budgets, View::Categories, View::Register};
    h.frame(*app);
    for (int step = 0; step < 600; ++step) {
        switch (rng.pick(10)) {
            case 0:
            case 1:
            case 2:
            case 3: change_one(*app, rng, "7/10/2026"); break;
            case 4: app->toggle_cleared(rng.pick(app->ledger.transactions.size())); break;
            case 5: change_budget(*app, rng); break;
            case 6: change_categories(*app, rng); break;
            case 7: change_accounts(*app, rng); break;
            case 8: app->view = views[rng.pick(std::size(views))]; break;
            default:
                app->today_override = TODAY.plus_days(static_cast<int64_t>(rng.pick(60)) - 20);
                if (rng.one_in(2)) app->budget_month = model::first_of_month(app->today());
                break;
        }
        expect_same(*app, step);
        if (HasFatalFailure()) return;
        expect_as_queried(*app, step);
        if (HasFatalFailure()) return;
        if (rng.one_in(2)) {
            app->end_of_frame_save();
            h.frame(*app);
            expect_as_queried(*app, step);
            if (HasFatalFailure()) return;
        }
    }
}

// Every transaction deleted, the last one included, then new ones entered
// on one day: the figures follow down to an empty ledger and back.
TEST(PageCache, DownToNoTransactionAndBack) {
    model::Ledger l = basic_ledger();
    l.transactions = {txn(1, 1, day(2026, 6, 2), "Market", "Food:Groceries", -60),
                      txn(2, 2, day(2026, 5, 31), "Move", "", -25, model::Cleared::No, 1),
                      txn(3, 1, day(2026, 6, 1), "Acme", "Salary", 2000), txn(4, 3, day(2026, 6, 2), "Cafe", "", -4)};
    auto app = page_app(std::move(l), "home");
    Headless h;
    const auto settle = [&](const char* what) {
        SCOPED_TRACE(what);
        for (View v : {View::Home, View::Budgets, View::Categories}) {
            app->view = v;
            h.frame(*app);
        }
        expect_same(*app, static_cast<int>(app->ledger.transactions.size()));
        expect_as_queried(*app, static_cast<int>(app->ledger.transactions.size()));
    };
    settle("four");
    app->delete_transaction(2);
    settle("the transfer deleted");
    while (!app->ledger.transactions.empty()) {
        app->delete_transaction(app->ledger.transactions.back().id);
        settle("the last one deleted");
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(app->home_figures()->recent, std::vector<size_t>{});
    EXPECT_EQ(app->home_figures()->spending, 0);
    for (int k = 0; k < 12; ++k) {
        entry::TxnForm f;
        f.mode = entry::Mode::new_transaction();
        f.account = 1 + k % 3;
        f.payee = "Again";
        f.date = "6/3/2026";
        f.amount = fmt::format("-{}.00", k + 1);
        f.target = entry::Target::category_of(k % 2 ? "Food:Dining" : "");
        ASSERT_EQ(app->commit_form(f), std::nullopt);
        settle("entered on one day");
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(app->home_figures()->recent.front(), 11u) << "the highest id first among one day's";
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

// Changes of every kind, several in one frame, and frames that find the
// writer still writing the last one: whenever it has caught up, the file
// holds the ledger as it is.
TEST(PageCache, EveryChangeReachesTheFile) {
    testsupport::TempHome home;
    auto app = app::make_app_with(page_ledger(300), env_of({{"TESSARY_VIEW", "budget"}}), std::nullopt,
                                  platform::quiet_desktop(), TODAY);
    Headless h;
    Rng rng{31};
    const View views[] = {View::Home, View::Budgets, View::Categories, View::Register};
    h.frame(*app);
    int compared = 0;
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE(step);
        for (size_t k = 1 + rng.pick(3); k > 0; --k) {
            switch (rng.pick(6)) {
                case 0:
                case 1: change_one(*app, rng); break;
                case 2: app->toggle_cleared(rng.pick(app->ledger.transactions.size())); break;
                case 3: change_budget(*app, rng); break;
                case 4: change_categories(*app, rng); break;
                default:
                    if (rng.one_in(3)) change_accounts(*app, rng);
                    else app->view = views[rng.pick(std::size(views))];
            }
        }
        h.frame(*app);  // ends with the save, handed over unless the writer is busy
        if (!rng.one_in(6)) continue;
        app->wait_for_save();
        while (app->dirty || app->save_waiting) {
            h.frame(*app);
            app->wait_for_save();
        }
        const model::ReadResult back = model::read_ledger(model::read_file(model::data_path()).text);
        ASSERT_TRUE(back.ledger) << back.error;
        ASSERT_EQ(*back.ledger, app->ledger);
        ++compared;
    }
    EXPECT_GT(compared, 20);
}
