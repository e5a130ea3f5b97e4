// The report view's kept sums against the plain passes, to the bit: every
// report kind's table and chart figures over every period after every step
// of long series of random changes (entries, edits and deletes in and out
// of the periods, cleared dots, budgets, categories, accounts, changes that
// say nothing, the turn of a day) on ledgers whose months are out of order;
// and which single changes leave the kept positions and sums standing.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <random>

#include "app/accounts.hpp"
#include "support/gen_ledger.hpp"
#include "support/headless.hpp"
#include "register/fixtures.hpp"

using namespace regtest;
using testsupport::Headless;

namespace {

const model::Date TODAY = day(2026, 6, 15);

// A generated ledger with its transactions partly shuffled, so that the
// months' positions interleave, and with the texts whose signs and skips
// the actuals have rules for.
model::Ledger report_ledger(uint64_t seed, size_t transactions = 1200) {
    testsupport::GenOptions o;
    o.transactions = transactions;
    o.years = 2;
    o.last_day = day(2026, 7, 10);
    o.seed = static_cast<uint32_t>(seed);
    model::Ledger l = testsupport::generate_ledger(o);
    auto& txns = l.transactions;
    std::mt19937 rng(static_cast<uint32_t>(seed));
    for (size_t k = 0; k < txns.size() / 3; ++k) std::swap(txns[rng() % txns.size()], txns[rng() % txns.size()]);
    txns[3].category = "Mystery";
    txns[5].category = "Transfer";
    txns[7].category = "";
    txns[9].amount /= 3.0;  // not a whole number of cents
    txns[11].transfer = txns[11].account;  // to itself
    return l;
}

std::unique_ptr<App> report_app(model::Ledger l) {
    auto app = app::make_app_with(std::move(l), env_of({{"TESSARY_VIEW", "reports"}}), std::nullopt,
                                  platform::quiet_desktop(), TODAY);
    app->screenshot_path = "/nonexistent/shot.png";  // the save writes nothing
    return app;
}

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

::testing::AssertionResult same_totals(const model::Totals& kept, const model::Totals& plain) {
    if (kept.size() != plain.size())
        return ::testing::AssertionFailure() << kept.size() << " paths against " << plain.size();
    for (auto a = kept.begin(), b = plain.begin(); a != kept.end(); ++a, ++b) {
        if (a->first != b->first || !same_bits(a->second, b->second))
            return ::testing::AssertionFailure() << a->first << " " << a->second << " against " << b->first << " "
                                                 << b->second;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_values(const std::vector<double>& kept, const std::vector<double>& plain) {
    if (kept.size() != plain.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (size_t k = 0; k < kept.size(); ++k) {
        if (!same_bits(kept[k], plain[k]))
            return ::testing::AssertionFailure() << k << ": " << kept[k] << " against " << plain[k];
    }
    return ::testing::AssertionSuccess();
}

// Every kind over every period: the tables the view shows, the charts'
// figures and the sums beneath them.
void expect_as_plain(App& app, int step) {
    const model::Ledger& l = app.ledger;
    const model::Date today = app.today();
    reports::KeptSums kept(app);
    reports::PlainSums plain(l);
    for (model::Period p : model::PERIODS) {
        SCOPED_TRACE(::testing::Message() << "step " << step << ", " << model::label(p));
        const reports::DateRange r = reports::range(p, today);
        for (model::ReportKind kind : model::REPORT_KINDS) {
            const reports::Table a = app.report_table(kind, r.start, r.end);
            const reports::Table b = reports::report_table(l, kind, r.start, r.end, today);
            ASSERT_EQ(a.rows, b.rows) << model::label(kind);
            ASSERT_EQ(a.bold, b.bold) << model::label(kind);
        }
        ASSERT_TRUE(same_totals(kept.actuals(r.start, r.end), l.actuals(r.start, r.end)));
        const std::vector<model::Date> months = reports::months_in(r.start, r.end);
        const std::vector<reports::MonthTotals> mk = kept.month_totals_each(months);
        const std::vector<reports::MonthTotals> mp = plain.month_totals_each(months);
        ASSERT_EQ(mk.size(), mp.size());
        for (size_t k = 0; k < mk.size(); ++k) {
            ASSERT_TRUE(same_bits(mk[k].income, mp[k].income) && same_bits(mk[k].expenses, mp[k].expenses)) << k;
        }
        std::vector<model::Date> ends;
        for (model::Date m : months) ends.push_back(reports::month_end(m, today));
        const auto bk = kept.balances_at_each(ends);
        const auto bp = plain.balances_at_each(ends);
        ASSERT_EQ(bk.size(), bp.size());
        for (size_t k = 0; k < bk.size(); ++k) ASSERT_TRUE(same_values(bk[k], bp[k])) << "month end " << k;

        const auto paired_k = reports::budget_chart(l, kept, r.start, r.end);
        const auto paired_p = reports::budget_chart(l, r.start, r.end);
        ASSERT_EQ(paired_k.size(), paired_p.size());
        for (size_t k = 0; k < paired_k.size(); ++k) {
            ASSERT_EQ(paired_k[k].path, paired_p[k].path);
            ASSERT_TRUE(same_bits(paired_k[k].actual, paired_p[k].actual) &&
                        same_bits(paired_k[k].budget, paired_p[k].budget));
        }
        const auto bars_k = reports::spending_chart(l, kept, r.start, r.end);
        const auto bars_p = reports::spending_chart(l, r.start, r.end);
        ASSERT_EQ(bars_k.size(), bars_p.size());
        for (size_t k = 0; k < bars_k.size(); ++k) {
            ASSERT_EQ(bars_k[k].label, bars_p[k].label);
            ASSERT_TRUE(same_bits(bars_k[k].amount, bars_p[k].amount));
        }
        for (const auto& [ck, cp] : {std::pair{reports::income_expense_chart(kept, r.start, r.end),
                                               reports::income_expense_chart(l, r.start, r.end)},
                                     std::pair{reports::net_worth_chart(kept, r.start, r.end, today),
                                               reports::net_worth_chart(l, r.start, r.end, today)}}) {
            ASSERT_EQ(ck.labels, cp.labels);
            ASSERT_EQ(ck.series.size(), cp.series.size());
            for (size_t s = 0; s < ck.series.size(); ++s) ASSERT_TRUE(same_values(ck.series[s].values, cp.series[s].values));
        }
    }
}

// Enters, edits or deletes one transaction as the entry row and the toolbar
// do: mostly in the months the periods cover, sometimes long before them or
// after today, with categories of every sign and splits.
void change_one(App& app, Rng& rng) {
    auto& txns = app.ledger.transactions;
    const char* odd[] = {"Mystery", "", "Transfer", "Food", "Groceries:Snacks"};
    auto any_category = [&]() -> std::string {
        if (rng.one_in(2)) return odd[rng.pick(std::size(odd))];
        return app.ledger.categories[rng.pick(app.ledger.categories.size())].name;
    };
    auto any_account = [&] { return app.ledger.accounts[rng.pick(app.ledger.accounts.size())].id; };
    const size_t kind = txns.empty() ? 0 : rng.pick(3);
    if (kind == 2) {
        app.delete_transaction(txns[rng.pick(txns.size())].id);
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
        const size_t when = rng.pick(8);
        f.date = when == 0   ? "3/9/2024"
                 : when == 1 ? "12/31/2026"
                             : fmt::format("{}/{}/{}", 1 + rng.pick(12), 1 + rng.pick(28), rng.one_in(3) ? 2025 : 2026);
    }
    if (f.splits.empty() && (kind == 0 || rng.one_in(2)))
        f.amount = fmt::format("{:.2f}", static_cast<double>(static_cast<int>(rng.pick(20000)) - 15000) / 100.0);
    if (kind == 0 || rng.one_in(3)) {
        f.splits.clear();
        if (rng.one_in(5)) {
            f.target = entry::Target::transfer_to(any_account());
        } else if (rng.one_in(4)) {
            f.splits = {{any_category(), "-1.25", "a"}, {any_category(), "-2.10", ""}};
        } else {
            f.target = entry::Target::category_of(any_category());
        }
    }
    if (rng.one_in(6)) f.account = any_account();
    app.commit_form(f);
}

// A budget typed, or a category added or renamed (a rename changes
// transactions too).
void change_lists(App& app, Rng& rng) {
    model::Ledger& l = app.ledger;
    if (rng.one_in(2)) {
        budget::Requests req;
        req.commits.emplace_back(l.categories[rng.pick(l.categories.size())].name,
                                 static_cast<double>(rng.pick(90000)) / 100.0);
        app.apply_budget_requests(req);
        return;
    }
    if (rng.one_in(2)) {
        app.new_category_name = rng.one_in(2) ? "Mystery" : fmt::format("New {}", rng.pick(5));
        app.new_category_parent.reset();
        app.new_category_kind = rng.one_in(2) ? model::CatKind::Income : model::CatKind::Expense;
        app.add_category_now();
        return;
    }
    budget::CategoryRequests req;
    const std::string path = l.categories[rng.pick(l.categories.size())].name;
    req.rename_commit.emplace(path, std::string(model::cat_leaf(path)) + " 2");
    app.apply_category_requests(req);
}

// An account added, deleted or its opening changed.
void change_accounts(App& app, Rng& rng) {
    model::Ledger& l = app.ledger;
    switch (l.accounts.size() < 3 ? 0 : rng.pick(3)) {
        case 0: {
            accounts::AccountForm f = accounts::new_form(app.today().plus_days(static_cast<int64_t>(rng.pick(90)) - 60));
            f.name = fmt::format("Added {}", rng.pick(1000));
            f.balance = fmt::format("{}.50", rng.pick(900));
            f.step = 1;
            app.save_account_form(f);
            break;
        }
        case 1: app.delete_account_now(l.accounts[rng.pick(l.accounts.size())].id); break;
        default: {
            accounts::AccountForm f = accounts::form_for(l.accounts[rng.pick(l.accounts.size())]);
            f.balance = fmt::format("{}.25", rng.pick(900));
            f.date = app.today().plus_days(static_cast<int64_t>(rng.pick(200)) - 150);
            app.save_account_form(f);
        }
    }
}

// Opens the built-in report of a kind over a period in the view.
void show(App& app, model::ReportKind kind, model::Period period) {
    static constexpr uint64_t REPORT_OF_KIND[] = {1, 3, 4, 6};
    app.view = View::Reports;
    app.open_report(ReportKey::standard(REPORT_OF_KIND[static_cast<size_t>(kind)]));
    app.report_period = period;
}

}  // namespace

TEST(ReportCache, MatchesThePlainSumsAfterRandomSteps) {
    for (uint64_t seed : {3u, 17u}) {
        SCOPED_TRACE(seed);
        auto app = report_app(report_ledger(seed, 800));
        Headless h;
        Rng rng{seed};
        show(*app, model::ReportKind::NetWorth, model::Period::Last12);
        h.frame(*app);
        expect_as_plain(*app, -1);
        uint64_t single = 0, months_kept = 0;
        for (int step = 0; step < 160; ++step) {
            const uint64_t months = app->report_cache.builds.months;
            bool follows = false;
            switch (rng.pick(10)) {
                case 0:
                case 1:
                case 2:
                case 3:
                    change_one(*app, rng);
                    follows = true;
                    break;
                case 4:
                    app->toggle_cleared(rng.pick(app->ledger.transactions.size()));
                    follows = true;
                    break;
                case 5: change_lists(*app, rng); break;
                case 6: change_accounts(*app, rng); break;
                case 7:
                    show(*app, model::REPORT_KINDS[rng.pick(4)], model::PERIODS[rng.pick(5)]);
                    break;
                case 8: app->today_override = TODAY.plus_days(static_cast<int64_t>(rng.pick(120)) - 60); break;
                default: {
                    // Something nothing kept follows: it all goes.
                    auto& t = app->ledger.transactions[rng.pick(app->ledger.transactions.size())];
                    t.date = t.date.plus_days(40);
                    if (!app->dirty && rng.one_in(3)) app->dirty = true;
                    else app->mark_changed();
                }
            }
            expect_as_plain(*app, step);
            if (HasFatalFailure()) return;
            if (follows) {
                ++single;
                months_kept += app->report_cache.builds.months == months;
            }
            if (rng.one_in(2)) {
                // The frame ends with the save; the next one draws the view.
                app->end_of_frame_save();
                h.frame(*app);
                expect_as_plain(*app, step);
                if (HasFatalFailure()) return;
            }
        }
        EXPECT_EQ(months_kept, single) << "the positions stand through the changes they follow";
        EXPECT_GT(single, 50u);
    }
}

// Every transaction deleted, the last one included, then new ones entered
// on one day, dated in the periods and out of them.
TEST(ReportCache, DownToNoTransactionAndBack) {
    model::Ledger l = basic_ledger();
    l.transactions = {txn(1, 1, day(2026, 6, 2), "Market", "Food:Groceries", -60),
                      txn(2, 2, day(2026, 5, 31), "Move", "", -25, model::Cleared::No, 1),
                      txn(3, 1, day(2026, 3, 1), "Acme", "Salary", 2000), txn(4, 3, day(2026, 6, 2), "Cafe", "", -4)};
    auto app = report_app(std::move(l));
    Headless h;
    show(*app, model::ReportKind::Spending, model::Period::Last3);
    const auto settle = [&](const char* what) {
        SCOPED_TRACE(what);
        h.frame(*app);
        expect_as_plain(*app, static_cast<int>(app->ledger.transactions.size()));
    };
    settle("four");
    app->delete_transaction(2);
    settle("the transfer deleted");
    while (!app->ledger.transactions.empty()) {
        app->delete_transaction(app->ledger.transactions.front().id);
        settle("the first one deleted");
        if (HasFatalFailure()) return;
    }
    for (int k = 0; k < 8; ++k) {
        entry::TxnForm f;
        f.mode = entry::Mode::new_transaction();
        f.account = 1 + k % 3;
        f.payee = "Again";
        f.date = k % 3 == 2 ? "1/4/2025" : "6/3/2026";
        f.amount = fmt::format("-{}.10", k + 1);
        f.target = entry::Target::category_of(k % 2 ? "Food:Dining" : "Salary");
        ASSERT_EQ(app->commit_form(f), std::nullopt);
        settle("entered");
        if (HasFatalFailure()) return;
    }
}

// A change of one transaction makes nothing again from the whole ledger:
// the positions are patched, a sum it doesn't touch is kept, a balance it
// is the last term of is patched; a dot or a budget keeps every sum, a new
// category every position.
TEST(ReportCache, OneChangeMakesAgainOnlyWhatItTouches) {
    model::Ledger l = basic_ledger();
    l.transactions = {txn(1, 1, day(2026, 6, 2), "Market", "Food:Groceries", -60),
                      txn(2, 1, day(2026, 1, 3), "Bistro", "Food:Dining", -25),
                      txn(3, 2, day(2026, 6, 1), "Acme", "Salary", 2000),
                      txn(4, 3, day(2025, 2, 9), "Old", "Rent", -900)};
    l.next_id = 4;
    auto app = report_app(std::move(l));
    Headless h;
    show(*app, model::ReportKind::NetWorth, model::Period::Last12);
    h.frame(*app);
    const reports::DateRange r3 = reports::range(model::Period::Last3, TODAY);
    const reports::DateRange r12 = reports::range(model::Period::Last12, TODAY);
    // Spending and Income vs. Expense over three months, Net Worth over
    // twelve: what each step asks for, after the frame that ends with it.
    const auto step = [&](int n) {
        app->end_of_frame_save();
        h.frame(*app);
        app->report_table(model::ReportKind::Spending, r3.start, r3.end);
        app->report_table(model::ReportKind::IncomeExpense, r3.start, r3.end);
        app->report_table(model::ReportKind::NetWorth, r12.start, r12.end);
        const reports::Cache::Builds made = app->report_cache.builds;
        expect_as_plain(*app, n);
        app->report_table(model::ReportKind::Spending, r3.start, r3.end);
        app->report_table(model::ReportKind::IncomeExpense, r3.start, r3.end);
        app->report_table(model::ReportKind::NetWorth, r12.start, r12.end);
        return made;
    };
    const auto edit = [&](size_t at, model::Date date, double amount) {
        app->ledger.transactions[at].date = date;
        app->ledger.transactions[at].amount = amount;
        app->mark_txn_changed(reg::Change::Edited, at);
    };
    step(0);
    reports::Cache::Builds before = app->report_cache.builds;
    ASSERT_EQ(before.months, 1u);

    edit(1, day(2026, 1, 4), -30);  // January: before the three months, inside the twelve
    reports::Cache::Builds made = step(1);
    EXPECT_EQ(made.ranges, before.ranges);
    EXPECT_EQ(made.month_sums, before.month_sums);
    EXPECT_EQ(made.days, before.days + 1) << "the month ends from January on, in one pass";

    before = app->report_cache.builds;
    edit(0, day(2026, 6, 3), -70);  // this month
    made = step(2);
    EXPECT_EQ(made.ranges, before.ranges + 1);
    EXPECT_EQ(made.month_sums, before.month_sums + 1) << "June's alone";
    EXPECT_EQ(made.days, before.days + 1);

    before = app->report_cache.builds;
    entry::TxnForm f;
    f.mode = entry::Mode::new_transaction();
    f.account = 2;
    f.payee = "Late";
    f.date = "6/10/2026";
    f.amount = "-12.34";
    f.target = entry::Target::category_of("Rent");
    ASSERT_EQ(app->commit_form(f), std::nullopt);
    made = step(3);
    EXPECT_EQ(made.days, before.days) << "a new transaction is the last term of the balances";
    EXPECT_EQ(made.month_sums, before.month_sums + 1);

    for (int k : {4, 5}) {
        before = app->report_cache.builds;
        if (k == 4) {
            app->toggle_cleared(2);
        } else {
            budget::Requests req;
            req.commits.emplace_back("Rent", 950);
            app->apply_budget_requests(req);
        }
        made = step(k);
        EXPECT_EQ(made.ranges, before.ranges) << k;
        EXPECT_EQ(made.month_sums, before.month_sums) << k;
        EXPECT_EQ(made.days, before.days) << k;
    }

    app->new_category_name = "Travel";
    app->add_category_now();
    step(6);
    app->delete_transaction(1);
    step(7);
    EXPECT_EQ(app->report_cache.builds.months, 1u) << "no change here moved the positions";
    EXPECT_EQ(app->report_cache.months.size(), 3u) << "February 2025, and January and June 2026";
}

// Accounts changed with no word of it, the transactions as they were: the
// register's facts don't fit the account list, so the sums come from the
// records.
TEST(ReportCache, AccountsChangedUnsaidGetSumsFromTheRecords) {
    for (bool added : {true, false}) {
        SCOPED_TRACE(added);
        auto app = report_app(report_ledger(5, 300));
        Headless h;
        show(*app, model::ReportKind::NetWorth, model::Period::Last12);
        h.frame(*app);
        if (added) app->ledger.accounts.push_back(acct(999, "Wallet", model::AccountKind::Cash, 5));
        else app->ledger.accounts.pop_back();
        expect_as_plain(*app, 0);
    }
}
