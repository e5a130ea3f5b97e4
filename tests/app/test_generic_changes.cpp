// Changes made straight to the ledger and said only to be some change
// (mark_changed), as imports, bank merges, renames and restores say them:
// every kind of change of one transaction, of two, of a transaction and
// what lies beside the transactions, of the list as a whole. After each,
// in every view, whatever the pages keep equals what an application made
// afresh from a copy of the same ledger shows; and a change that came to
// one transaction patched what was kept rather than building it again.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <iterator>
#include <utility>

#include "app/accounts.hpp"
#include "model/budget.hpp"
#include "model/home.hpp"
#include "model/reports.hpp"
#include "model/storage.hpp"
#include "support/gen_ledger.hpp"
#include "support/headless.hpp"
#include "register/expect.hpp"
#include "register/fixtures.hpp"

using namespace regtest;

namespace {

constexpr uint32_t GONE = 77;  // the awkward ledger's account no longer listed

// The awkward ledger (an id two accounts share, transactions sharing ids,
// of an account that is gone and transferring to one, out of order), with
// a transfer to its own account and a saved report.
model::Ledger odd_ledger() {
    model::Ledger l = awkward_ledger(500, day(2026, 7, 10));
    l.transactions[20].transfer = l.transactions[20].account;
    l.reports.push_back({++l.next_id, "Mine", model::ReportKind::Spending, model::Period::Last3, ""});
    return l;
}

// The settings that pick what the pages show, from one application to
// another.
void same_view(App& to, const App& from) {
    to.view = from.view;
    to.account = from.account;
    to.scope = from.scope;
    to.register_view = from.register_view;
    to.date_filter = from.date_filter;
    to.status_filter = from.status_filter;
    to.search = from.search;
    to.chart_pick = from.chart_pick;
    to.selected_txn = from.selected_txn;
    to.budget_month = from.budget_month;
    to.today_override = from.today_override;
}

void change_view(App& app, Rng& rng) {
    const char* searches[] = {"", "", "shop", "note", "12", "-1", "transfer", "uncat", "(deleted)", "twin"};
    switch (rng.pick(8)) {
        case 0: app.view = static_cast<View>(rng.pick(5)); break;
        case 1: {
            const size_t k = rng.pick(app.ledger.accounts.size() + 3);
            app.scope.reset();
            if (k == 0) app.account.reset();
            else if (k == 1) app.account = GONE;
            else if (k == 2) {
                app.account.reset();
                app.scope = RegisterScope::group("Banking");
            } else app.account = app.ledger.accounts[k - 3].id;
            break;
        }
        case 2: app.register_view = static_cast<RegisterView>(rng.pick(3)); break;
        case 3: app.date_filter = rng.one_in(2) ? reg::DateFilter::AllDates : static_cast<reg::DateFilter>(rng.pick(6)); break;
        case 4: app.status_filter = static_cast<reg::StatusFilter>(rng.pick(4)); break;
        case 5: app.search = searches[rng.pick(std::size(searches))]; break;
        case 6:
            if (rng.one_in(2)) app.chart_pick.reset();
            else app.chart_pick = rng.one_in(2) ? "Food" : "Uncategorized";
            break;
        default:
            app.budget_month = day(2026, 3 + static_cast<int>(rng.pick(5)), 1);
            if (const auto& txns = std::as_const(app.ledger.transactions); !txns.empty() && rng.one_in(2))
                app.selected_txn = txns[rng.pick(txns.size())].id;
            break;
    }
}

// --- one change of one transaction, of any field ---

std::string any_category(Rng& rng) {
    const char* c[] = {"Food", "Food:General", "Salary", "", "Transfer", "[Brokerage]", "Mystery", "Travel:Extra"};
    return c[rng.pick(std::size(c))];
}

uint32_t any_account(const model::Ledger& l, Rng& rng) {
    if (rng.one_in(6)) return GONE;
    if (rng.one_in(6)) return 5;  // the id two accounts share
    return l.accounts[rng.pick(l.accounts.size())].id;
}

model::Date any_date(Rng& rng) {
    // Mostly the months the pages show, now and then long ago or ahead.
    if (rng.one_in(6)) return day(2024 + static_cast<int>(rng.pick(4)), 1 + static_cast<int>(rng.pick(12)), 3);
    return day(2026, 3 + static_cast<int>(rng.pick(5)), 1 + static_cast<int>(rng.pick(28)));
}

void edit_field(model::Transaction& t, const model::Ledger& l, Rng& rng) {
    const auto& txns = std::as_const(l.transactions);
    switch (rng.pick(12)) {
        case 0: t.amount = static_cast<double>(static_cast<int>(rng.pick(40000)) - 30000) / 100.0; break;
        case 1: t.date = any_date(rng); break;
        case 2: t.account = any_account(l, rng); break;
        case 3:
            if (rng.one_in(3)) t.transfer.reset();
            else if (rng.one_in(4)) t.transfer = t.account;
            else t.transfer = any_account(l, rng);
            break;
        case 4:
            if (rng.one_in(3)) t.splits.clear();
            else t.splits = {{any_category(rng), t.amount - 1.5, "split note"}, {any_category(rng), 1.5, ""}};
            break;
        case 5: t.id = rng.one_in(2) ? l.next_id + 1 + rng.pick(5) : txns[rng.pick(txns.size())].id; break;
        case 6: t.payee = rng.one_in(2) ? "Shop 12" : "Twin Payee"; break;
        case 7: t.memo = rng.one_in(2) ? "note 12" : ""; break;
        case 8: t.number = rng.one_in(2) ? "CHK12" : ""; break;
        case 9: t.category = any_category(rng); break;
        case 10: t.cleared = static_cast<model::Cleared>((static_cast<int>(t.cleared) + 1) % 3); break;
        default:
            // A whole other transaction's values, id and all.
            t = txns[rng.pick(txns.size())];
            t.memo = "copied";
            break;
    }
}

model::Transaction new_txn(const model::Ledger& l, Rng& rng) {
    const auto& txns = std::as_const(l.transactions);
    model::Transaction t = txn(rng.one_in(5) && !txns.empty() ? txns[rng.pick(txns.size())].id : l.next_id + 1,
                               any_account(l, rng), any_date(rng), rng.one_in(2) ? "Shop 12" : "New Payee",
                               any_category(rng), static_cast<double>(static_cast<int>(rng.pick(20000)) - 15000) / 100.0,
                               static_cast<model::Cleared>(rng.pick(3)));
    if (rng.one_in(4)) t.transfer = any_account(l, rng);
    if (rng.one_in(5)) t.splits = {{any_category(rng), -1.25, "a"}, {any_category(rng), -2.5, ""}};
    return t;
}

// What a change is expected to leave: the kept columns and indexes patched
// (one transaction's change), built again, or either (nothing to tell).
enum class Expect { Patched, Rebuilt, Either };

Expect change_ledger(App& app, Rng& rng) {
    model::Ledger& l = app.ledger;
    model::TxnList& txns = l.transactions;
    const size_t n = txns.size();
    const size_t i = rng.pick(n), j = (i + 1 + rng.pick(n - 1)) % n;
    switch (rng.pick(20)) {
        case 0:
        case 1:
        case 2:
        case 3: edit_field(txns[i], l, rng); return Expect::Patched;
        case 4: txns.push_back(new_txn(l, rng)); return Expect::Patched;
        case 5: txns.erase(txns.begin() + static_cast<std::ptrdiff_t>(i)); return Expect::Patched;
        case 6: txns.pop_back(); return Expect::Patched;
        case 7:
            edit_field(txns[i], l, rng);
            edit_field(txns[j], l, rng);
            return Expect::Rebuilt;
        case 8:
            edit_field(txns[i], l, rng);
            // A budget beside it is no list the register reads; the pages
            // that read one make their figures again.
            if (rng.one_in(4)) {
                l.set_budget(day(2026, 5, 1), "Food", static_cast<double>(rng.pick(900)));
                return Expect::Patched;
            }
            switch (rng.pick(3)) {
                case 0: l.accounts[rng.pick(l.accounts.size())].opening_balance += 10; break;
                case 1: {
                    model::Category& c = l.categories[rng.pick(l.categories.size())];
                    c.kind = c.kind == model::CatKind::Income ? model::CatKind::Expense : model::CatKind::Income;
                    break;
                }
                default: l.reports.push_back({++l.next_id, "Another", model::ReportKind::NetWorth, model::Period::Last12, ""});
            }
            return Expect::Rebuilt;
        case 9:
            edit_field(txns[i], l, rng);
            l.plaid.server_url = fmt::format("https://bank{}.example", rng.pick(100));
            return Expect::Patched;
        case 10:
            l.next_id += 1 + rng.pick(3);
            return Expect::Rebuilt;
        case 11:
            txns.insert(txns.begin() + static_cast<std::ptrdiff_t>(i), new_txn(l, rng));
            return Expect::Rebuilt;
        case 12: {
            model::Ledger copy = std::as_const(l);
            edit_field(copy.transactions[i], copy, rng);
            l = std::move(copy);
            return Expect::Rebuilt;
        }
        case 13:
            edit_field(txns[i], l, rng);
            l.next_id += 2;
            return Expect::Patched;
        case 14:
            txns.push_back(new_txn(l, rng));
            edit_field(txns.back(), l, rng);
            return Expect::Patched;
        case 15: {
            // One record through every way to it, one step at a time.
            auto it = txns.begin() + static_cast<std::ptrdiff_t>(n - 1);
            (*it--).memo = "through the iterator";
            ++it;
            it->payee = "Shop 12";
            txns.back().amount += 1;
            txns.at(n - 1).number = "77";
            return Expect::Patched;
        }
        case 16:
            // Reached for changing, left as it was.
            (void)txns[i].amount;
            return Expect::Either;
        case 17:
            txns.erase(txns.begin() + static_cast<std::ptrdiff_t>(i));
            txns.push_back(new_txn(l, rng));
            return Expect::Rebuilt;
        case 18:
            std::swap(txns[i], txns[j]);
            return std::as_const(txns)[i] == std::as_const(txns)[j] ? Expect::Either : Expect::Rebuilt;
        default:
            // Changed and changed back: one transaction reached, none changed.
            txns[i].amount += 1;
            txns[i].amount -= 1;
            return Expect::Either;
    }
}

// --- what the pages keep against an application made afresh ---

// The indexes, text by text (the numbering of a patched index may differ
// from a build's).
void expect_same_indexes(App& kept, App& fresh) {
    const reg::CategoryIndex& a = kept.category_index();
    const reg::CategoryIndex& b = fresh.category_index();
    const reg::TextIndex& ta = kept.text_index();
    const reg::TextIndex& tb = fresh.text_index();
    const size_t n = std::as_const(fresh.ledger.transactions).size();
    ASSERT_EQ(a.category.size(), n);
    ASSERT_EQ(a.split_begin, b.split_begin);
    ASSERT_EQ(a.tabs, b.tabs);
    ASSERT_EQ(ta.payee.size(), n);
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(a.texts[a.category[i]].text, b.texts[b.category[i]].text);
        ASSERT_EQ(a.texts[a.category[i]].kind, b.texts[b.category[i]].kind);
        ASSERT_EQ(ta.lowered[ta.payee[i]], tb.lowered[tb.payee[i]]);
        ASSERT_EQ(ta.lowered[ta.memo[i]], tb.lowered[tb.memo[i]]);
        ASSERT_EQ(ta.lowered[ta.number[i]], tb.lowered[tb.number[i]]);
    }
    ASSERT_EQ(a.split_cats.size(), b.split_cats.size());
    for (size_t k = 0; k < a.split_cats.size(); ++k) {
        ASSERT_EQ(a.texts[a.split_cats[k]].text, b.texts[b.split_cats[k]].text);
        ASSERT_EQ(std::bit_cast<uint64_t>(a.split_amounts[k]), std::bit_cast<uint64_t>(b.split_amounts[k]));
        ASSERT_EQ(ta.lowered[ta.split_memos[k]], tb.lowered[tb.split_memos[k]]);
    }
}

void expect_as_fresh(App& kept) {
    auto fresh = make(model::Ledger(std::as_const(kept.ledger)));
    same_view(*fresh, kept);
    ASSERT_TRUE(std::as_const(*fresh).ledger == std::as_const(kept).ledger);

    // The register.
    ASSERT_EQ(kept.all_rows(), fresh->all_rows());
    ASSERT_EQ(kept.visible_rows(true), fresh->visible_rows(true));
    ASSERT_EQ(kept.visible_rows(false), fresh->visible_rows(false));
    ASSERT_EQ(kept.shown_rows()->rows, fresh->shown_rows()->rows);
    ASSERT_EQ(kept.shown_rows()->sum, fresh->shown_rows()->sum);
    if (kept.register_view != RegisterView::Transactions) {
        ASSERT_EQ(kept.chart_figures()->slices, fresh->chart_figures()->slices);
        ASSERT_EQ(kept.chart_figures()->total, fresh->chart_figures()->total);
    }
    expect_same_facts(kept.account_facts(), fresh->account_facts());
    if (::testing::Test::HasFatalFailure()) return;
    expect_same_indexes(kept, *fresh);
    if (::testing::Test::HasFatalFailure()) return;
    std::vector<uint32_t> ids = {GONE};
    for (const model::Account& a : std::as_const(kept.ledger).accounts) ids.push_back(a.id);
    for (uint32_t id : ids) {
        SCOPED_TRACE(id);
        ASSERT_EQ(kept.account_balance(id), fresh->account_balance(id));
        ASSERT_EQ(kept.account_cleared_balance(id), fresh->account_cleared_balance(id));
        ASSERT_EQ(kept.has_uncleared(id), fresh->has_uncleared(id));
        const accounts::DeleteEffect a = kept.delete_effect_of(id), b = fresh->delete_effect_of(id);
        ASSERT_EQ(a.deleted, b.deleted);
        ASSERT_EQ(a.transfers, b.transfers);
        ASSERT_EQ(a.own_kept, b.own_kept);
    }
    ASSERT_EQ(kept.net_worth(), fresh->net_worth());
    ASSERT_EQ(kept.known_payees(), fresh->known_payees());
    ASSERT_EQ(kept.selected_txn_exists(), fresh->selected_txn_exists());

    // The home, budget and categories pages.
    const home::Figures h = *kept.home_figures(), hf = *fresh->home_figures();
    ASSERT_EQ(h.net_worth, hf.net_worth);
    ASSERT_EQ(h.net_worth_last_month, hf.net_worth_last_month);
    ASSERT_EQ(h.income, hf.income);
    ASSERT_EQ(h.spending, hf.spending);
    ASSERT_EQ(h.budgeted_spending, hf.budgeted_spending);
    ASSERT_EQ(h.top, hf.top);
    ASSERT_EQ(h.balances, hf.balances);
    ASSERT_EQ(h.recent, hf.recent);
    const budget::MonthView m = *kept.budget_month_view(), mf = *fresh->budget_month_view();
    ASSERT_EQ(m.rolled_budget, mf.rolled_budget);
    ASSERT_EQ(m.own_budget, mf.own_budget);
    ASSERT_EQ(m.rolled_actual, mf.rolled_actual);
    ASSERT_EQ(m.planned_income, mf.planned_income);
    ASSERT_EQ(m.actual_income, mf.actual_income);
    ASSERT_EQ(m.planned_spending, mf.planned_spending);
    ASSERT_EQ(m.actual_spending, mf.actual_spending);
    ASSERT_EQ(m.uncategorized, mf.uncategorized);
    const budget::CategoryFacts c = *kept.category_facts(), cf = *fresh->category_facts();
    ASSERT_EQ(c.uses, cf.uses);
    ASSERT_EQ(c.month_amount, cf.month_amount);

    // The reports, every kind over this month and the last twelve.
    for (model::Period p : {model::Period::ThisMonth, model::Period::Last12}) {
        const reports::DateRange r = reports::range(p, kept.today());
        for (model::ReportKind k : model::REPORT_KINDS) {
            SCOPED_TRACE(::testing::Message() << model::label(k) << ", " << model::label(p));
            const reports::Table a = kept.report_table(k, r.start, r.end);
            const reports::Table b = fresh->report_table(k, r.start, r.end);
            ASSERT_EQ(a.rows, b.rows);
            ASSERT_EQ(a.bold, b.bold);
        }
    }
}

// The file, once every save waiting is written, holds what the ledger
// holds: the bank-sync state and the id counter too.
void expect_saved(App& app, const testsupport::TempHome& home) {
    app.wait_for_save();
    while (app.save_waiting) {
        app.end_of_frame_save();
        app.wait_for_save();
    }
    std::ifstream file(home.data_file(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(text == model::write_ledger(std::as_const(app).ledger));
}

}  // namespace

// Random changes of every kind made straight to the ledger, each said with
// mark_changed() and shown in a frame ended by the save, in every view:
// what every page keeps is what a fresh application shows, those that came
// to one transaction patched the register's columns, indexes and rows, and
// the file, once the writer has caught up, holds the ledger as it is.
TEST(GenericChanges, AChangeSaidOnlyToBeSomeChangeLeavesEveryKeptFigureAsAFreshBuild) {
    testsupport::TempHome home;
    auto app = make(odd_ledger());
    app->reg_cache.workers.least_piece = 64;
    app->reg_cache.workers.least_light_piece = 64;
    app->date_filter = reg::DateFilter::AllDates;
    testsupport::Headless h;
    for (int i = 0; i < 3; ++i) h.frame(*app);
    Rng rng{41};
    size_t patched = 0, single = 0;
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        if (step == 0 || rng.one_in(3)) {
            change_view(*app, rng);
            app->end_of_frame_save();
            h.frame(*app);
            // Everything kept is current before the change (as after the
            // last step's look at it): each is patched or built again by it.
            expect_as_fresh(*app);
            if (HasFatalFailure()) return;
        }
        const reg::Cache::Builds before = app->reg_cache.builds;
        // After a change that may have changed the lists beside the
        // transactions, nothing is known to compare them with until a change
        // is said to be of transactions alone.
        const bool lists_known = app->lists_seen.taken;
        Expect expect = change_ledger(*app, rng);
        if (expect == Expect::Patched && !lists_known) expect = Expect::Rebuilt;
        app->mark_changed();
        if (rng.one_in(5)) {
            // A second change in the same frame, after the first was said.
            if (change_ledger(*app, rng) != Expect::Patched || expect != Expect::Patched) expect = Expect::Either;
            app->mark_changed();
        }
        if (rng.one_in(5)) {
            // Saved at the end of the frame that shows it: what was patched
            // between frames is built again in it, and what that built
            // outlives the save for the next change.
            expect = Expect::Either;
        } else {
            app->end_of_frame_save();
        }
        h.frame(*app);
        const reg::Cache::Builds after = app->reg_cache.builds;
        const bool built = after.facts != before.facts || after.categories != before.categories ||
                           after.texts != before.texts || after.rows != before.rows;
        if (expect == Expect::Patched) {
            ++single;
            EXPECT_FALSE(built) << "one transaction's change built the register's columns again";
        } else if (expect == Expect::Rebuilt) {
            EXPECT_TRUE(built) << "a change of more than one transaction was patched";
        }
        patched += !built;
        expect_as_fresh(*app);
        if (HasFatalFailure()) return;
        if (rng.one_in(2)) {
            expect_saved(*app, home);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(single, 80u);
    EXPECT_GT(patched, single / 2);
    expect_saved(*app, home);
}

// A list changed with only the dirty flag set, as careless code might, and
// the frame that built from it saved; then changed back beside one
// transaction's change said only to be some change. The lists compare equal
// to those of the last change said, yet what is kept was built from the
// other ones: it is built again, not patched.
TEST(GenericChanges, AListChangedUnsaidAndBackIsNotTakenForOneTransactionsChange) {
    using Change = void (*)(model::Ledger&, int);
    const struct {
        const char* what;
        Change change;  // by +1, then back by -1
    } cases[] = {
        {"an opening balance", [](model::Ledger& l, int by) { l.accounts[0].opening_balance += 100 * by; }},
        {"an account hidden", [](model::Ledger& l, int) { l.accounts[1].closed = !l.accounts[1].closed; }},
        {"a category's kind",
         [](model::Ledger& l, int) {
             for (model::Category& c : l.categories) {
                 if (c.name.starts_with("Food"))
                     c.kind = c.kind == model::CatKind::Income ? model::CatKind::Expense : model::CatKind::Income;
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto app = make(odd_ledger());
        app->screenshot_path = "/nonexistent/shot.png";  // the save writes nothing
        app->date_filter = reg::DateFilter::AllDates;
        app->register_view = RegisterView::Spending;
        testsupport::Headless h;
        for (int i = 0; i < 3; ++i) h.frame(*app);
        expect_as_fresh(*app);
        c.change(app->ledger, 1);
        app->dirty = true;
        h.frame(*app);
        expect_as_fresh(*app);
        if (HasFatalFailure()) return;
        c.change(app->ledger, -1);
        app->ledger.transactions[5].memo = "beside it";
        app->mark_changed();
        app->end_of_frame_save();
        h.frame(*app);
        expect_as_fresh(*app);
        if (HasFatalFailure()) return;
    }
}
