// The register's cached results against a plain reading of the rules, after
// a long series of random changes to the ledger, the filters and the view;
// and the cache's staleness within a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <compare>

#include <fmt/format.h>

#include "support/gen_ledger.hpp"
#include "support/headless.hpp"
#include "support/no_threads.hpp"
#include "expect.hpp"
#include "fixtures.hpp"

using namespace regtest;

namespace {

// --- the rules as written, with nothing kept between calls ---

std::vector<reg::Row> plain_all_rows(const App& app) {
    const model::Ledger& l = app.ledger;
    std::vector<reg::Row> rows;
    double opening = 0.0;
    if (app.account) {
        for (const model::RegisterRow& r : l.register_rows(*app.account))
            rows.push_back({r.index, r.amount, r.balance, *app.account});
        if (const model::Account* a = l.account(*app.account)) opening = a->opening_balance;
    } else {
        for (const model::Account& a : l.accounts) {
            if (!app.in_scope(a)) continue;
            opening += a.opening_balance;
            for (const model::RegisterRow& r : l.register_rows(a.id)) rows.push_back({r.index, r.amount, r.balance, a.id});
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const reg::Row& x, const reg::Row& y) {
        const model::Transaction& a = l.transactions[x.index];
        const model::Transaction& b = l.transactions[y.index];
        if (a.date != b.date) return a.date < b.date;
        if (a.id != b.id) return a.id < b.id;
        return x.account < y.account;
    });
    double running = opening;
    for (reg::Row& r : rows) {
        running += r.amount;
        r.balance = running;
    }
    return rows;
}

bool plain_search(const App& app, const reg::Row& r, const std::string& needle) {
    const model::Transaction& t = app.ledger.transactions[r.index];
    auto has = [&](const std::string& text) { return text.find(needle) != std::string::npos; };
    if (has(model::to_lower(t.payee)) || has(model::to_lower(t.memo))) return true;
    for (const model::Split& s : t.splits) {
        if (has(model::to_lower(s.category)) || has(model::to_lower(s.memo))) return true;
    }
    if (has(model::to_lower(t.number))) return true;
    if (has(model::to_lower(app.category_text(t, r.account)))) return true;
    if (has(model::to_lower(app.ledger.account_name(r.account)))) return true;
    return has(widgets::num(r.amount));
}

std::vector<reg::Row> plain_visible(const App& app, bool with_pick) {
    std::vector<reg::Row> out;
    std::string needle = model::to_lower(app.search);
    for (const reg::Row& r : plain_all_rows(app)) {
        const model::Transaction& t = app.ledger.transactions[r.index];
        if (app.register_view == RegisterView::Spending && !app.is_spending(t)) continue;
        if (app.register_view == RegisterView::Income && !app.is_income(t)) continue;
        if (with_pick && app.chart_pick) {
            bool keep = app.chart_name(t, r.account) == *app.chart_pick;
            for (const model::Split& s : t.splits) {
                std::string top = s.category.empty() ? "Uncategorized" : std::string(model::cat_top(s.category));
                if (top == *app.chart_pick) keep = true;
            }
            if (!keep) continue;
        }
        if (!reg::keeps(app.date_filter, t.date, app.today())) continue;
        if (!reg::keeps(app.status_filter, t.cleared)) continue;
        if (!needle.empty() && !plain_search(app, r, needle)) continue;
        out.push_back(r);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

reg::Chart plain_chart(const App& app, bool spending) {
    reg::Chart c;
    auto add = [&](const std::string& name, double amount) {
        if (spending) amount = -amount;
        for (reg::Slice& s : c.slices) {
            if (s.name == name) {
                s.count += 1;
                s.value += amount;
                return;
            }
        }
        c.slices.push_back({name, 1, amount});
    };
    for (const reg::Row& r : plain_visible(app, false)) {
        const model::Transaction& t = app.ledger.transactions[r.index];
        if (!t.splits.empty()) {
            for (const model::Split& s : t.splits) {
                std::optional<model::CatKind> kind = app.ledger.category_kind(s.category);
                bool keep = spending ? (!kind || *kind == model::CatKind::Expense) : kind == model::CatKind::Income;
                if (keep) add(std::string(model::cat_top(App::part_name(s.category))), s.amount);
            }
        } else {
            add(app.chart_name(t, r.account), r.amount);
        }
    }
    std::stable_sort(c.slices.begin(), c.slices.end(),
                     [](const reg::Slice& a, const reg::Slice& b) { return std::strong_order(b.value, a.value) < 0; });
    for (const reg::Slice& s : c.slices) {
        if (s.value > 0) c.total += s.value;
    }
    return c;
}

// One random change of the ledger.
void change_ledger(model::Ledger& l, Rng& rng) {
    auto& txns = l.transactions;
    const char* categories[] = {"Food", "Food:General", "Salary", "Housing:Monthly", "", "Transfer", "[Brokerage]",
                                "credit card payment", "Mystery", ":odd", "Travel:Extra"};
    auto any_category = [&] { return std::string(categories[rng.pick(std::size(categories))]); };
    auto any_account = [&] { return l.accounts.empty() ? 1u : l.accounts[rng.pick(l.accounts.size())].id; };
    switch (rng.pick(10)) {
        case 0: {  // a new transaction
            model::Transaction t = txn(++l.next_id, any_account(), day(2026, 1 + static_cast<int>(rng.pick(12)), 1 + static_cast<int>(rng.pick(28))),
                                       rng.one_in(3) ? "Shop 7" : "New Payee", any_category(),
                                       static_cast<double>(static_cast<int>(rng.pick(20000)) - 15000) / 100.0);
            if (rng.one_in(4)) t.transfer = any_account();
            if (rng.one_in(5)) t.splits = {{any_category(), -1.25, "a"}, {any_category(), -2.5, ""}};
            if (rng.one_in(6)) t.number = rng.one_in(2) ? "CHK12" : "1200";
            if (rng.one_in(6)) t.cleared = static_cast<model::Cleared>(rng.pick(3));
            txns.push_back(std::move(t));
            break;
        }
        case 1:
            if (!txns.empty()) txns.erase(txns.begin() + static_cast<std::ptrdiff_t>(rng.pick(txns.size())));
            break;
        case 2:
            if (!txns.empty()) txns[rng.pick(txns.size())].amount = static_cast<double>(rng.pick(5000)) / 7.0 - 300;
            break;
        case 3:
            if (!txns.empty()) {
                model::Cleared& c = txns[rng.pick(txns.size())].cleared;
                c = static_cast<model::Cleared>((static_cast<int>(c) + 1) % 3);
            }
            break;
        case 4:
            if (!txns.empty()) txns[rng.pick(txns.size())].category = any_category();
            break;
        case 5:
            if (!txns.empty()) {
                model::Transaction& t = txns[rng.pick(txns.size())];
                t.transfer = rng.one_in(3) ? std::nullopt : std::optional<uint32_t>(any_account());
            }
            break;
        case 6:
            if (!l.accounts.empty()) {
                model::Account& a = l.accounts[rng.pick(l.accounts.size())];
                a.closed = !a.closed;
            }
            break;
        case 7:
            if (!l.accounts.empty()) l.accounts[rng.pick(l.accounts.size())].name = rng.one_in(2) ? "Renamed" : "Wallet";
            break;
        case 8:
            if (rng.one_in(2)) l.categories.push_back({"Mystery", model::CatKind::Income});
            else if (!l.categories.empty()) l.categories.erase(l.categories.begin() + static_cast<std::ptrdiff_t>(rng.pick(l.categories.size())));
            break;
        case 9:
            if (!txns.empty()) {
                model::Transaction& t = txns[rng.pick(txns.size())];
                t.payee = rng.one_in(2) ? "STARLIGHT Cinema" : "";
                t.memo = rng.one_in(2) ? "note 12" : "";
            }
            break;
    }
}

// One transaction entered, edited or deleted as the entry row and the
// toolbar do it: the caches follow that one change in place.
void change_one(App& app, Rng& rng, bool twins = true) {
    auto& txns = app.ledger.transactions;
    const char* categories[] = {"Food", "Food:General", "Salary", "", "Transfer", "Mystery", "Travel:Extra"};
    auto any_account = [&] { return app.ledger.accounts[rng.pick(app.ledger.accounts.size())].id; };
    const size_t kind = txns.empty() ? 0 : rng.pick(3);
    if (kind == 2) {
        // Sometimes an id two transactions share: both go.
        const uint64_t id = txns[rng.pick(txns.size())].id;
        if (twins && rng.one_in(8)) {
            model::Transaction twin = txns[rng.pick(txns.size())];
            twin.id = id;
            txns.push_back(twin);
            app.mark_changed();
        }
        app.delete_transaction(id);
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
        f.payee = rng.one_in(3) ? "Shop 7" : "New Payee";
    }
    if (kind == 0 || rng.one_in(2))
        f.date = fmt::format("{}/{}/2026", 1 + rng.pick(12), 1 + rng.pick(28));
    if (f.splits.empty() && (kind == 0 || rng.one_in(2)))
        f.amount = fmt::format("{:.2f}", static_cast<double>(static_cast<int>(rng.pick(20000)) - 15000) / 100.0);
    if (kind == 0 || rng.one_in(3)) {
        f.splits.clear();
        if (rng.one_in(4)) {
            f.target = entry::Target::transfer_to(any_account());
        } else if (rng.one_in(5)) {
            f.splits = {{categories[rng.pick(std::size(categories))], "-1.25", "a"}, {"Food", "-2.50", ""}};
        } else {
            f.target = entry::Target::category_of(categories[rng.pick(std::size(categories))]);
        }
    }
    if (rng.one_in(4)) f.memo = rng.one_in(2) ? "note 12" : "";
    if (rng.one_in(5)) f.number = rng.one_in(2) ? "CHK12" : "";
    if (rng.one_in(6)) f.account = any_account();
    app.commit_form(f);
}

// One random change of what the register shows.
void change_view(App& app, Rng& rng) {
    const char* searches[] = {"", "", "shop", "NOTE", "12", "-1", ",0", "transfer", "split", "uncat", "(deleted)", "ren",
                              "zzz", "chk", "first p", "a"};
    const char* picks[] = {"Food", "Uncategorized", "Salary", "Housing", "Transfer: Brokerage", "\u2014 Split \u2014", ""};
    switch (rng.pick(7)) {
        case 0: {
            size_t k = rng.pick(app.ledger.accounts.size() + 2);
            if (k == 0) app.account.reset();
            else if (k == 1) app.account = 999;  // no such account
            else app.account = app.ledger.accounts[k - 2].id;
            app.scope.reset();
            break;
        }
        case 1: {
            app.account.reset();
            size_t k = rng.pick(6);
            if (k == 0) app.scope.reset();
            else if (k < 4) app.scope = RegisterScope::group(model::ACCOUNT_GROUPS[k - 1]);
            else app.scope = RegisterScope::kind(model::ACCOUNT_KINDS[rng.pick(7)]);
            break;
        }
        case 2: app.register_view = static_cast<RegisterView>(rng.pick(3)); break;
        case 3: app.date_filter = static_cast<reg::DateFilter>(rng.pick(6)); break;
        case 4: app.status_filter = static_cast<reg::StatusFilter>(rng.pick(4)); break;
        case 5: app.search = searches[rng.pick(std::size(searches))]; break;
        case 6:
            if (rng.one_in(3)) app.chart_pick.reset();
            else app.chart_pick = picks[rng.pick(std::size(picks))];
            if (rng.one_in(4)) app.today_override = day(2026, 1 + static_cast<int>(rng.pick(12)), 10);
            break;
    }
}

void expect_same(App& app, int step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(app.all_rows(), plain_all_rows(app));
    std::vector<reg::Row> shown = app.visible_rows(true);
    ASSERT_EQ(shown, plain_visible(app, true));
    ASSERT_EQ(app.visible_rows(false), plain_visible(app, false));
    double sum = 0;
    for (const reg::Row& r : shown) sum += r.amount;
    ASSERT_EQ(app.shown_rows()->sum, sum);
    if (app.register_view != RegisterView::Transactions) {
        reg::Chart plain = plain_chart(app, app.register_view == RegisterView::Spending);
        std::shared_ptr<const reg::Chart> fast = app.chart_figures();
        ASSERT_EQ(fast->slices, plain.slices);
        ASSERT_EQ(fast->total, plain.total);
    }
    for (const model::Account& a : app.ledger.accounts) {
        ASSERT_EQ(app.account_balance(a.id), app.ledger.balance(a.id)) << a.id;
        ASSERT_EQ(app.account_cleared_balance(a.id), app.ledger.cleared_balance(a.id));
        const auto& txns = std::as_const(app.ledger.transactions);
        bool uncleared = std::any_of(txns.begin(), txns.end(),
                                     [&](const model::Transaction& t) {
                                         return t.cleared == model::Cleared::No && t.touches(a.id);
                                     });
        ASSERT_EQ(app.has_uncleared(a.id), uncleared);
        accounts::DeleteEffect fast = app.delete_effect_of(a.id), plain = accounts::delete_effect(app.ledger, a.id);
        ASSERT_EQ(fast.deleted, plain.deleted) << a.id;
        ASSERT_EQ(fast.transfers, plain.transfers) << a.id;
        ASSERT_EQ(fast.own_kept, plain.own_kept) << a.id;
    }
    ASSERT_EQ(app.net_worth(), app.ledger.net_worth_at(std::nullopt));
}

}  // namespace

TEST(RegisterCache, MatchesAPlainRecomputationAfterRandomChanges) {
    testsupport::GenOptions opt;
    opt.transactions = 800;
    opt.years = 2;
    opt.last_day = day(2026, 12, 15);
    model::Ledger l = testsupport::generate_ledger(opt);
    // Two accounts sharing an id, as an old file could hold them.
    l.accounts.push_back(acct(5, "Twin Card", model::AccountKind::CreditCard, 33));
    auto app = make(std::move(l));
    Rng rng{7};
    // The selection and an open row, changed now and then: the toolbar's
    // and the table's answers for them against a plain reading.
    entry::TxnForm form;
    auto any_id = [&] {
        const auto& txns = app->ledger.transactions;
        if (txns.empty() || rng.one_in(4)) return app->ledger.next_id + 1 + rng.pick(3);  // none has it
        return txns[rng.pick(txns.size())].id;
    };
    for (int step = 0; step < 1500; ++step) {
        if (rng.one_in(3)) {
            change_one(*app, rng);
        } else if (rng.one_in(2)) {
            change_ledger(app->ledger, rng);
            // Mostly through the proper call; sometimes only the dirty flag,
            // as careless code might: the caches must not be trusted then.
            if (rng.one_in(4)) app->dirty = true;
            else app->mark_changed();
        } else {
            change_view(*app, rng);
        }
        if (rng.one_in(3)) app->selected_txn = rng.one_in(8) ? std::nullopt : std::optional<uint64_t>(any_id());
        if (rng.one_in(8)) {
            // Mostly a transaction on a shown line, from either side.
            form.mode = entry::Mode::edit_of(any_id());
            form.account = app->ledger.accounts[rng.pick(app->ledger.accounts.size())].id;
            const std::vector<reg::Row>& shown = app->shown_rows()->rows;
            if (!shown.empty() && !rng.one_in(3)) {
                const reg::Row& r = shown[rng.pick(shown.size())];
                form.mode = entry::Mode::edit_of(app->ledger.transactions[r.index].id);
                if (!rng.one_in(4)) form.account = r.account;
            } else if (rng.one_in(3)) {
                form.mode = entry::Mode::new_transaction();
            }
        }
        expect_same(*app, step);
        if (HasFatalFailure()) return;
        if (rng.one_in(3)) {
            ASSERT_EQ(app->known_payees(), app->ledger.known_payees()) << step;
        }
        const auto& txns = app->ledger.transactions;
        ASSERT_EQ(app->selected_txn_exists(),
                  app->selected_txn && std::any_of(txns.begin(), txns.end(), [&](const model::Transaction& t) {
                      return t.id == *app->selected_txn;
                  })) << step;
        const std::vector<reg::Row>& rows = app->shown_rows()->rows;
        reg::EntrySlot fast = app->entry_slot_of(rows, form);
        reg::EntrySlot plain = reg::entry_slot(rows, app->ledger, form.mode.edit, form.mode.id, form.account);
        ASSERT_EQ(fast.at, plain.at) << step;
        ASSERT_EQ(fast.replaces, plain.replaces) << step;
        if (rng.one_in(3) && app->dirty) {
            // The end of a frame.
            app->dirty = false;
            ++app->revision;
        }
    }
}

// The same in frames, as the program makes its changes: inside a frame,
// each ended by the save. Cleared dots and Reconcile keep what doesn't read
// the cleared states, and what a frame built after its last change outlives
// the save's bump of the revision.
TEST(RegisterCache, MatchesAPlainRecomputationFrameByFrame) {
    testsupport::GenOptions opt;
    opt.transactions = 600;
    opt.years = 2;
    opt.last_day = day(2026, 12, 15);
    auto app = make(testsupport::generate_ledger(opt));
    // Builds in pieces, side by side, even at this size.
    app->reg_cache.workers.least_piece = 64;
    app->reg_cache.workers.least_light_piece = 64;
    app->screenshot_path = "/nonexistent/shot.png";  // the save writes nothing
    testsupport::Headless h;
    Rng rng{11};
    uint64_t rebuilt_rows = 0, steps_with_rows = 0;
    for (int step = 0; step < 1500; ++step) {
        const uint64_t rows_before = app->reg_cache.builds.rows;
        switch (rng.pick(8)) {
            case 6:
            case 7: change_one(*app, rng); break;
            case 0:
            case 1:
                if (!app->ledger.transactions.empty()) app->toggle_cleared(rng.pick(app->ledger.transactions.size()));
                break;
            case 2:
                if (rng.one_in(4)) {
                    app->account = app->ledger.accounts[rng.pick(app->ledger.accounts.size())].id;
                    app->reconcile();
                } else {
                    change_ledger(app->ledger, rng);
                    // Sometimes only the dirty flag, as careless code might;
                    // seen only while nothing was built since it was set.
                    if (!app->dirty && rng.one_in(3)) app->dirty = true;
                    else app->mark_changed();
                }
                break;
            default: change_view(*app, rng); break;
        }
        if (rng.one_in(3)) app->status_filter = rng.one_in(2) ? reg::StatusFilter::Any : reg::StatusFilter::Cleared;
        // An idle frame's part of an index, now and then.
        if (rng.one_in(3)) app->warm_register(reg::StepBudget::count(97));
        if (!rng.one_in(4)) {
            // Mostly a view that shows many lines, so that changes show.
            app->search.clear();
            app->chart_pick.reset();
            if (rng.one_in(2)) app->date_filter = reg::DateFilter::AllDates;
        }
        expect_same(*app, step);
        if (HasFatalFailure()) return;
        // Now and then the autofill's list, which otherwise stays in the
        // making across changes.
        if (rng.one_in(4)) {
            ASSERT_EQ(app->known_payees(), app->ledger.known_payees()) << step;
        }
        if (rng.one_in(2)) {
            // The frame ends with the save; the next one begins.
            app->end_of_frame_save();
            h.frame([] {});
            expect_same(*app, step);
            if (HasFatalFailure()) return;
        }
        ++steps_with_rows;
        rebuilt_rows += app->reg_cache.builds.rows - rows_before;
    }
    EXPECT_LT(rebuilt_rows, steps_with_rows) << "most steps keep the rows";
}

TEST(RegisterCache, AnUnchangedFrameRebuildsNothing) {
    testsupport::TempHome home;
    auto app = make(testsupport::generate_ledger({3000, 2, day(2026, 6, 1), 5}));
    app->register_view = RegisterView::Spending;
    testsupport::Headless h;
    h.frame(*app);
    h.frame(*app);
    reg::Cache::Builds before = app->reg_cache.builds;
    for (int i = 0; i < 5; ++i) h.frame(*app);
    reg::Cache::Builds after = app->reg_cache.builds;
    EXPECT_EQ(after.facts, before.facts);
    EXPECT_EQ(after.rows, before.rows);
    EXPECT_EQ(after.shown, before.shown);
    EXPECT_EQ(after.chart, before.chart);
    EXPECT_EQ(after.categories, before.categories);

    // A change marked in the middle of a frame is seen at once, and what is
    // built after it in that frame is reused.
    app->ledger.transactions.front().amount += 1;
    app->dirty = true;  // no new revision: only the flag says so
    size_t rows_before = app->reg_cache.builds.rows;
    app->all_rows_cached();
    EXPECT_EQ(app->reg_cache.builds.rows, rows_before + 1);
    h.frame(*app);  // draws while dirty, saves, bumps the revision
    EXPECT_FALSE(app->dirty);
    uint64_t after_frame = app->reg_cache.builds.rows;
    h.frame(*app);
    EXPECT_EQ(app->reg_cache.builds.rows, after_frame) << "built after the change, in the frame that saved it";
    h.frame(*app);
    EXPECT_EQ(app->reg_cache.builds.rows, after_frame);
    // A dot's click changes the cleared states only: the rows stand. (As
    // in a frame: the change, then the save at the frame's end.)
    app->toggle_cleared(0);
    app->end_of_frame_save();
    h.frame(*app);
    h.frame(*app);
    EXPECT_EQ(app->reg_cache.builds.rows, after_frame);
    EXPECT_EQ(app->reg_cache.builds.shown, after.shown + 1) << "the frame after the careless change only";

    // A filter change rebuilds the shown rows but not the rows under them.
    uint64_t rows = app->reg_cache.builds.rows, shown = app->reg_cache.builds.shown;
    app->search = "shop";
    h.frame(*app);
    EXPECT_EQ(app->reg_cache.builds.rows, rows);
    EXPECT_EQ(app->reg_cache.builds.shown, shown + 1);
}

TEST(RegisterCache, AnEntryAnEditAndADeleteKeepEverythingBuilt) {
    testsupport::TempHome home;
    auto app = make(testsupport::generate_ledger({3000, 2, day(2026, 6, 1), 5}));
    app->register_view = RegisterView::Spending;
    app->search = "shop";
    testsupport::Headless h;
    for (int i = 0; i < 3; ++i) h.frame(*app);
    while (app->warm_register()) {
    }
    h.frame(*app);
    // The idle frames made each account's positions; a cleared dot's click
    // keeps them, and sums from them alone.
    ASSERT_TRUE(app->reg_cache.facts.touching_kept);
    for (size_t i : {size_t{0}, size_t{1500}, app->ledger.transactions.size() - 1}) {
        const uint64_t facts = app->reg_cache.builds.facts;
        app->toggle_cleared(i);
        app->end_of_frame_save();
        h.frame(*app);
        EXPECT_TRUE(app->reg_cache.facts.touching_kept) << i;
        EXPECT_EQ(app->reg_cache.builds.facts, facts) << i;
        expect_same(*app, static_cast<int>(i));
        if (HasFatalFailure()) return;
    }
    Rng rng{3};
    for (int step = 0; step < 30; ++step) {
        SCOPED_TRACE(step);
        reg::Cache::Builds before = app->reg_cache.builds;
        change_one(*app, rng, false);
        app->end_of_frame_save();
        h.frame(*app);
        reg::Cache::Builds after = app->reg_cache.builds;
        EXPECT_EQ(after.facts, before.facts);
        EXPECT_EQ(after.rows, before.rows);
        EXPECT_EQ(after.categories, before.categories);
        EXPECT_EQ(after.texts, before.texts);
        expect_same(*app, step);
        if (HasFatalFailure()) return;
    }
}

TEST(RegisterCache, RowsOfALedgerInNoOrderAreSortedAsAStableSortWould) {
    testsupport::GenOptions opt;
    opt.transactions = 3000;
    opt.years = 3;
    model::Ledger l = testsupport::generate_ledger(opt);
    auto& txns = l.transactions;
    for (size_t i = txns.size() - 1; i > 0; --i) std::swap(txns[i], txns[(i * 2654435761u) % (i + 1)]);
    // Transactions sharing an id and a date, on several accounts.
    for (uint32_t a : {3u, 1u, 2u}) txns.push_back(txn(42, a, txns[10].date, "Twin", "Food", -1.0 * a, model::Cleared::No, a == 1 ? std::optional<uint32_t>(5) : std::nullopt));
    auto app = make(l);
    for (int view = 0; view < 3; ++view) {
        if (view == 1) app->account = 1;
        if (view == 2) {
            // Ids too far apart to fold with the dates: the plain sort.
            app->ledger.transactions[5].id = uint64_t{1} << 62;
            app->account.reset();
            app->mark_changed();
        }
        SCOPED_TRACE(view);
        EXPECT_EQ(app->all_rows(), plain_all_rows(*app));
    }
}

TEST(RegisterCache, IdleFramesGetTheNextSearchReadyOneIndexAtATime) {
    testsupport::TempHome home;
    auto app = make(testsupport::generate_ledger({3000, 2, day(2026, 6, 1), 5}));
    testsupport::Headless h;
    // How far an idle frame gets goes by the clock: counted here are only
    // what every frame does, whatever the machine's speed.
    auto whole = [&] {
        const reg::Cache& c = app->reg_cache;
        return app->reg_fresh(c.categories_stamp) && app->reg_fresh(c.texts_stamp) && app->reg_fresh(c.payees_stamp);
    };
    auto built = [&] {
        const reg::Cache::Builds& b = app->reg_cache.builds;
        return b.categories + b.texts + b.payees;
    };
    h.frame(*app);
    int frames = 0;
    for (; !whole(); ++frames) {
        ASSERT_LT(frames, 1000) << "the idle frames never finish";
        const uint64_t before = built();
        const unsigned long asked = h.last_frame().ctx->repaint_requests();
        h.frame(*app);
        EXPECT_GT(h.last_frame().ctx->repaint_requests(), asked) << "an idle frame that built asks for the next";
        EXPECT_LE(built(), before + 1) << "at most one index per idle frame";
    }
    EXPECT_GE(frames, 3) << "one index per idle frame at most";
    const unsigned long asked = h.last_frame().ctx->repaint_requests();
    h.frame(*app);
    EXPECT_EQ(h.last_frame().ctx->repaint_requests(), asked) << "nothing left to build, no frame asked for";
    reg::Cache::Builds ready = app->reg_cache.builds;
    app->search = "shop";
    h.frame(*app);
    EXPECT_EQ(app->reg_cache.builds.texts, ready.texts) << "the first keystroke finds the index built";
    EXPECT_EQ(app->reg_cache.builds.shown, ready.shown + 1);
    app->register_view = RegisterView::Spending;
    h.frame(*app);
    EXPECT_EQ(app->reg_cache.builds.categories, ready.categories);
    app->new_transaction();
    h.frame(*app);
    EXPECT_EQ(app->reg_cache.builds.payees, ready.payees);
}

namespace {

// Each transaction's entries in the category and text indexes against its
// own texts and tabs.
void expect_indexes_hold(App& app) {
    const reg::CategoryIndex& cats = app.category_index();
    const reg::TextIndex& texts = app.text_index();
    const auto& txns = app.ledger.transactions;
    ASSERT_EQ(cats.category.size(), txns.size());
    ASSERT_EQ(cats.tabs.size(), txns.size());
    ASSERT_EQ(cats.split_begin.size(), txns.size() + 1);
    ASSERT_EQ(texts.payee.size(), txns.size());
    ASSERT_EQ(texts.memo.size(), txns.size());
    ASSERT_EQ(texts.number.size(), txns.size());
    ASSERT_EQ(cats.split_cats.size(), texts.split_memos.size());
    ASSERT_EQ(cats.split_amounts.size(), cats.split_cats.size());
    for (size_t i = 0; i < txns.size(); ++i) {
        SCOPED_TRACE(i);
        const model::Transaction& t = txns[i];
        ASSERT_EQ(cats.texts[cats.category[i]].text, t.category);
        ASSERT_EQ(cats.tabs[i], (app.is_spending(t) ? 1 : 0) | (app.is_income(t) ? 2 : 0));
        ASSERT_EQ(texts.lowered[texts.payee[i]], model::to_lower(t.payee));
        ASSERT_EQ(texts.lowered[texts.memo[i]], model::to_lower(t.memo));
        ASSERT_EQ(texts.lowered[texts.number[i]], model::to_lower(t.number));
        const uint32_t begin = cats.split_begin[i];
        ASSERT_EQ(cats.split_begin[i + 1] - begin, t.splits.size());
        for (size_t k = 0; k < t.splits.size(); ++k) {
            ASSERT_EQ(cats.texts[cats.split_cats[begin + k]].text, t.splits[k].category);
            ASSERT_EQ(std::bit_cast<uint64_t>(cats.split_amounts[begin + k]), std::bit_cast<uint64_t>(t.splits[k].amount));
            ASSERT_EQ(texts.lowered[texts.split_memos[begin + k]], model::to_lower(t.splits[k].memo));
        }
    }
}

void enter(App& app, const char* payee) {
    entry::TxnForm f;
    f.mode = entry::Mode::new_transaction();
    f.account = 2;
    f.date = "3/2/2026";
    f.payee = payee;
    f.amount = "-5.25";
    f.splits = {{"Food", "-5.00", "part one"}, {"", "-0.25", "Part Two"}};
    ASSERT_EQ(app.commit_form(f), std::nullopt);
}

void edit(App& app, size_t at, const char* payee) {
    app.edit_transaction(app.ledger.transactions[at].id);
    ASSERT_TRUE(app.form);
    entry::TxnForm f = *app.form;
    app.form.reset();
    if (payee) f.payee = payee;
    f.memo = "Edited Memo";
    f.amount = "-77.70";
    ASSERT_EQ(app.commit_form(f), std::nullopt);
}

}  // namespace

// The idle frames build the indexes and the payee list a part at a time. A
// change between any two parts (or before the first, or after the last),
// and the parts after it, must leave them as a whole build would: the
// category and text indexes hold every transaction's texts, the payee list
// equals the ledger's, and the register's answers equal a plain reading.
// Right after the change the autofill may also ask for the payee list at
// once.
TEST(RegisterCache, BuildsInStepsInterruptedByAChangeAtEveryStep) {
    testsupport::GenOptions opt;
    opt.transactions = 40;
    opt.years = 1;
    opt.last_day = day(2026, 6, 1);
    model::Ledger base = testsupport::generate_ledger(opt);
    // Payees in several spellings, which the list merges or keeps apart.
    const char* spellings[] = {"Shop 3", "shop 3", "SHOP 3", "Caf\u00e9", "CAF\u00c9", "", "Zed"};
    for (size_t i = 0; i < base.transactions.size(); i += 3) base.transactions[i].payee = spellings[i % 7];
    constexpr size_t STEP = 7;
    // Frames counted, so that what a change keeps outlives the save's bump.
    testsupport::Headless h;
    auto part = [](App& app) { return app.warm_register(reg::StepBudget::count(STEP)); };
    auto start = [&] {
        auto app = make(base);
        app->screenshot_path = "/nonexistent/shot.png";  // the save writes nothing
        app->date_filter = reg::DateFilter::AllDates;
        app->shown_rows();  // as the first frame builds them
        return app;
    };
    size_t parts = 0;
    for (auto app = start(); part(*app);) ++parts;
    ASSERT_GT(parts, 12u) << "every index takes several parts";

    struct Case {
        const char* name;
        void (*change)(App&);
    };
    const Case cases[] = {
        {"enter a payee the list has", [](App& a) { enter(a, "Shop 3"); }},
        {"enter another spelling of it", [](App& a) { enter(a, "sHOP 3"); }},
        {"enter a new payee", [](App& a) { enter(a, "Aardvark"); }},
        {"edit keeping the payee", [](App& a) { edit(a, 3, nullptr); }},
        {"edit the payee", [](App& a) { edit(a, 4, "CAF\u00c9"); }},
        {"delete the first", [](App& a) { a.delete_transaction(a.ledger.transactions.front().id); }},
        {"delete one in the middle", [](App& a) { a.delete_transaction(a.ledger.transactions[21].id); }},
        {"delete the last", [](App& a) { a.delete_transaction(a.ledger.transactions.back().id); }},
        {"a cleared dot", [](App& a) { a.toggle_cleared(9); }},
        {"any other change", [](App& a) {
             a.ledger.transactions[12].payee = "zed";
             a.mark_changed();
         }},
    };
    for (size_t before = 0; before <= parts; ++before) {
        for (const Case& c : cases) {
            SCOPED_TRACE(fmt::format("{} after {} parts", c.name, before));
            auto app = start();
            for (size_t k = 0; k < before; ++k) part(*app);
            c.change(*app);
            if (HasFatalFailure()) return;
            app->end_of_frame_save();
            h.frame([] {});
            part(*app);
            if (before % 2) {
                ASSERT_EQ(app->known_payees(), app->ledger.known_payees()) << "built at once";
            }
            for (size_t k = 0; part(*app); ++k) ASSERT_LT(k, 100u);
            ASSERT_TRUE(app->reg_fresh(app->reg_cache.payees_stamp));
            ASSERT_EQ(app->known_payees(), app->ledger.known_payees());
            expect_indexes_hold(*app);
            if (HasFatalFailure()) return;
            app->register_view = RegisterView::Spending;
            app->search = "shop";
            expect_same(*app, static_cast<int>(before));
            if (HasFatalFailure()) return;
        }
    }
}

// The payee list read in steps of any size, against the ledger's own, on
// payees that differ in letter case (ASCII or not), are empty or repeat.
TEST(RegisterCache, PayeeListInStepsEqualsTheLedgers) {
    const char* spellings[] = {"Coffee Shop", "coffee shop", "COFFEE SHOP", "Caf\u00e9", "CAF\u00c9", "caf\u00e9",
                               "",            "Zeta",        "zeta",        "\u00c4pfel", "\u00e4pfel", "Bank",
                               "bank ",       "B"};
    Rng rng{5};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        model::Ledger l;
        const size_t n = rng.pick(30);
        for (size_t i = 0; i < n; ++i)
            l.transactions.push_back(txn(i + 1, 1, day(2026, 1, 1), spellings[rng.pick(std::size(spellings))], "", -1));
        const size_t step = 1 + rng.pick(5);
        reg::PayeeList list;
        list.start(l);
        for (size_t k = 0; !list.step(l, step); ++k) ASSERT_LT(k, 100u);
        ASSERT_TRUE(list.whole());
        ASSERT_EQ(list.list(), l.known_payees());
    }
}

// What start-up builds before the first frame (on its loading thread) is
// what that frame shows, and the frame builds none of it again; whatever
// the tab, account or scope.
TEST(RegisterCache, WhatIsPreparedBeforeTheFirstFrameIsWhatItShows) {
    testsupport::TempHome home;
    const model::Ledger ledger = testsupport::generate_ledger({3000, 2, day(2026, 6, 1), 5});
    struct Case {
        RegisterView tab;
        bool one_account;
        bool banking;
    };
    const Case cases[] = {{RegisterView::Transactions, false, false},
                          {RegisterView::Spending, false, false},
                          {RegisterView::Income, false, true},
                          {RegisterView::Transactions, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.tab) << c.one_account << c.banking);
        auto set_up = [&](App& app) {
            app.register_view = c.tab;
            if (c.one_account) app.account = app.ledger.accounts.front().id;
            if (c.banking) app.scope = RegisterScope::group("Banking");
        };
        auto prepared = make(ledger);
        set_up(*prepared);
        prepared->prepare_first_frame();
        const reg::Cache::Builds before = prepared->reg_cache.builds;
        EXPECT_EQ(before.shown, 1u);
        testsupport::Headless h;
        h.frame(*prepared);
        const reg::Cache::Builds after = prepared->reg_cache.builds;
        EXPECT_EQ(after.facts, before.facts);
        EXPECT_EQ(after.rows, before.rows);
        EXPECT_EQ(after.shown, before.shown);

        auto plain = make(ledger);
        set_up(*plain);
        testsupport::Headless h2;
        h2.frame(*plain);
        EXPECT_EQ(prepared->shown_rows()->rows, plain->shown_rows()->rows);
        EXPECT_EQ(prepared->shown_rows()->sum, plain->shown_rows()->sum);
    }
}

namespace {

// The accounts' kept columns and sums against a build from scratch: each
// sum exactly a build's, as the same terms in the same order.
void expect_facts_hold(App& app) {
    const reg::AccountFacts& kept = app.account_facts();
    reg::AccountFacts plain;
    plain.build(app.ledger);
    expect_same_facts(kept, plain);
    if (::testing::Test::HasFatalFailure()) return;
    if (!kept.touching_kept) return;
    ASSERT_TRUE(plain.build_touching());
    ASSERT_EQ(kept.touching, plain.touching);
}

}  // namespace

// The heaviest views (all accounts or a group, mostly on the Spending and
// Income tabs, with a search typed letter by letter, a pick and a status
// filter now and then) through a long run of single changes as the program
// makes them: entries, edits, deletes and cleared dots, each in a frame
// ended by the save. After each, what the register keeps was patched in place, not
// built again, and every kept figure (the accounts' columns and sums, the
// category and text indexes, the rows, the shown rows, their sum and the
// chart) equals a plain recomputation.
TEST(RegisterCache, TheHeaviestViewsPatchEveryKeptFigureAfterEachChange) {
    testsupport::GenOptions opt;
    opt.transactions = 1200;
    opt.years = 2;
    opt.last_day = day(2026, 12, 15);
    auto app = make(testsupport::generate_ledger(opt));
    // Builds in pieces, side by side, even at this size.
    app->reg_cache.workers.least_piece = 64;
    app->reg_cache.workers.least_light_piece = 64;
    app->screenshot_path = "/nonexistent/shot.png";  // the save writes nothing
    app->register_view = RegisterView::Spending;
    app->date_filter = reg::DateFilter::AllDates;
    testsupport::Headless h;
    for (int i = 0; i < 3; ++i) h.frame(*app);
    while (app->warm_register()) {
    }
    h.frame(*app);
    Rng rng{29};
    // Searches typed a letter at a time (each keystroke narrowing the last
    // one's rows), cleared now and then.
    // Amounts among them: the two sides of a transfer show the same figure
    // with opposite signs.
    const char* words[] = {"shop 1", "-1", "12.", "note 1", "-2", "transfer", "split", "uncategorized", "3.",
                           "first p", "cash"};
    const char* word = words[0];
    size_t typed = 0;
    uint64_t single_changes = 0, patched_before = app->reg_cache.builds.shown_patched;
    for (int step = 0; step < 500; ++step) {
        SCOPED_TRACE(step);
        const reg::Cache::Builds before = app->reg_cache.builds;
        const size_t kind = rng.pick(10);
        bool single = false;
        if (kind < 4) {
            change_one(*app, rng, false);
            single = true;
        } else if (kind < 6) {
            if (!app->ledger.transactions.empty()) app->toggle_cleared(rng.pick(app->ledger.transactions.size()));
            single = true;
        } else if (kind < 8) {
            if (typed == std::strlen(word) || rng.one_in(6)) {
                word = words[rng.pick(std::size(words))];
                typed = 0;
            }
            app->search = std::string(word, ++typed);
        } else {
            switch (rng.pick(5)) {
                case 0: app->register_view = static_cast<RegisterView>(rng.pick(3)); break;
                case 1: app->status_filter = rng.one_in(2) ? reg::StatusFilter::Any : reg::StatusFilter::Uncleared; break;
                case 2:
                    if (rng.one_in(2)) app->chart_pick.reset();
                    else app->chart_pick = rng.one_in(2) ? "Food" : "Uncategorized";
                    break;
                case 3:
                    app->account.reset();
                    app->scope = rng.one_in(2) ? std::optional<RegisterScope>() : RegisterScope::group("Banking");
                    break;
                default: app->date_filter = rng.one_in(2) ? reg::DateFilter::AllDates : reg::DateFilter::ThisYear; break;
            }
        }
        app->end_of_frame_save();
        h.frame(*app);
        const reg::Cache::Builds after = app->reg_cache.builds;
        // A change of one transaction, or a keystroke, builds none of the
        // columns, indexes and rows again.
        EXPECT_EQ(after.facts, before.facts);
        EXPECT_EQ(after.categories, before.categories);
        EXPECT_EQ(after.texts, before.texts);
        if (kind < 8) {
            EXPECT_EQ(after.rows, before.rows);
        }
        single_changes += single;
        expect_same(*app, step);
        if (HasFatalFailure()) return;
        expect_indexes_hold(*app);
        if (HasFatalFailure()) return;
        expect_facts_hold(*app);
        if (HasFatalFailure()) return;
    }
    // Most single changes filtered only their transaction's rows again (the
    // others were made in a view shown for the first time).
    EXPECT_GT(app->reg_cache.builds.shown_patched - patched_before, single_changes / 2);
}

// A change said only to be some change of the ledger (as an import, a bank
// merge or a rename says it) that came to one transaction entered, edited
// or removed, and to nothing else the kept results read, is patched as the
// entry row's change is; anything more, or less that is known, and every
// kept result is built again. Either way every kept figure is a plain
// recomputation's, and the file gets all of it.
TEST(RegisterCache, AChangeSaidOnlyToBeSomeChangeIsPatchedWhenItCameToOneTransaction) {
    using Change = void (*)(App&);
    const struct {
        const char* what;
        Change change;
        bool patched;
    } cases[] = {
        {"an amount edited", [](App& a) { a.ledger.transactions[700].amount -= 12.5; }, true},
        {"a payee and a split's category edited",
         [](App& a) {
             model::Transaction& t = a.ledger.transactions[40];
             t.payee = "Shopwright Hall";
             t.splits = {{"Food", t.amount - 1.0, "first part"}, {"Travel:Extra", 1.0, ""}};
         },
         true},
        {"the date moved a year back", [](App& a) { a.ledger.transactions[3].date = day(2025, 2, 3); }, true},
        {"one added at the end",
         [](App& a) {
             model::Transaction t = txn(++a.ledger.next_id, 2, day(2026, 5, 5), "Shop 77", "Food", -40.0);
             t.transfer = 3;
             a.ledger.transactions.push_back(std::move(t));
         },
         true},
        {"one removed", [](App& a) { a.ledger.transactions.erase(a.ledger.transactions.begin() + 1200); }, true},
        {"the last removed", [](App& a) { a.ledger.transactions.pop_back(); }, true},
        {"one edited and the bank state changed",
         [](App& a) {
             a.ledger.transactions[9].memo = "note 12";
             a.ledger.plaid.server_url = "https://bank.example";
         },
         true},
        {"two edited",
         [](App& a) {
             a.ledger.transactions[10].amount = 1;
             a.ledger.transactions[11].amount = 2;
         },
         false},
        {"one removed and one added",
         [](App& a) {
             a.ledger.transactions.erase(a.ledger.transactions.begin() + 5);
             a.ledger.transactions.push_back(txn(++a.ledger.next_id, 2, day(2026, 5, 6), "Shop 78", "Food", -4.0));
         },
         false},
        {"one edited and an account renamed",
         [](App& a) {
             a.ledger.transactions[12].amount = 3;
             a.ledger.accounts[0].name = "Renamed";
         },
         false},
        {"one edited and a category's kind changed",
         [](App& a) {
             a.ledger.transactions[13].amount = 4;
             for (model::Category& c : a.ledger.categories) {
                 if (c.name.starts_with("Food")) c.kind = model::CatKind::Income;
             }
         },
         false},
        {"one edited and a budget set",
         [](App& a) {
             a.ledger.transactions[14].amount = 5;
             a.ledger.set_budget(day(2026, 5, 1), "Food", 300);
         },
         true},
        {"one put among the others",
         [](App& a) {
             a.ledger.transactions.insert(a.ledger.transactions.begin() + 3,
                                          txn(++a.ledger.next_id, 2, day(2026, 5, 7), "Shop 79", "Food", -5.0));
         },
         false},
        {"every transaction walked", [](App& a) {
             for (model::Transaction& t : a.ledger.transactions) t.memo += "";
         },
         false},
        {"one edited after another was changed unsaid",
         [](App& a) {
             a.ledger.transactions[20].payee = "Unsaid";
             a.ledger.transactions.begin_journal();  // as if another change had begun it
             a.dirty = true;
             a.ledger.transactions[21].payee = "Said";
         },
         false},
        {"nothing the journal saw", [](App& a) { a.ledger.next_id += 1; }, false},
        // The lists are taken again by every change that may have changed
        // them: the next change can be told from them.
        {"one edited right after a change that rebuilt", [](App& a) { a.ledger.transactions[22].amount = 7; }, true},
    };
    testsupport::TempHome home;
    auto app = make(testsupport::generate_ledger({3000, 2, day(2026, 6, 1), 5}));
    app->register_view = RegisterView::Spending;
    app->search = "shop";
    app->date_filter = reg::DateFilter::AllDates;
    testsupport::Headless h;
    for (int i = 0; i < 3; ++i) h.frame(*app);
    while (app->warm_register()) {
    }
    h.frame(*app);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const reg::Cache::Builds before = app->reg_cache.builds;
        c.change(*app);
        app->mark_changed();
        app->end_of_frame_save();
        h.frame(*app);
        const reg::Cache::Builds after = app->reg_cache.builds;
        if (c.patched) {
            EXPECT_EQ(after.facts, before.facts);
            EXPECT_EQ(after.categories, before.categories);
            EXPECT_EQ(after.texts, before.texts);
            EXPECT_EQ(after.rows, before.rows);
        } else {
            EXPECT_GT(after.rows, before.rows);
        }
        expect_same(*app, 0);
        if (HasFatalFailure()) return;
        expect_indexes_hold(*app);
        if (HasFatalFailure()) return;
        expect_facts_hold(*app);
        if (HasFatalFailure()) return;
        ASSERT_EQ(app->known_payees(), app->ledger.known_payees());
    }
    // A save that waited for the one before it is handed over too.
    app->wait_for_save();
    while (app->save_waiting) {
        app->end_of_frame_save();
        app->wait_for_save();
    }
    EXPECT_TRUE(model::Ledger::load() == app->ledger);
}

namespace {

// Whether two builds of the category and text indexes are the same, number
// for number.
void expect_same_indexes(const reg::CategoryIndex& a, const reg::CategoryIndex& b, const reg::TextIndex& ta,
                         const reg::TextIndex& tb) {
    ASSERT_EQ(a.texts.size(), b.texts.size());
    for (size_t k = 0; k < a.texts.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(a.texts[k].text, b.texts[k].text);
        ASSERT_EQ(a.texts[k].kind, b.texts[k].kind);
        ASSERT_EQ(a.texts[k].transfer, b.texts[k].transfer);
        ASSERT_EQ(a.texts[k].top, b.texts[k].top);
        ASSERT_EQ(a.texts[k].lowered, b.texts[k].lowered);
    }
    ASSERT_EQ(a.category, b.category);
    ASSERT_EQ(a.split_begin, b.split_begin);
    ASSERT_EQ(a.split_cats, b.split_cats);
    ASSERT_EQ(a.split_amounts, b.split_amounts);
    ASSERT_EQ(a.tabs, b.tabs);
    ASSERT_EQ(ta.lowered, tb.lowered);
    ASSERT_EQ(ta.payee, tb.payee);
    ASSERT_EQ(ta.memo, tb.memo);
    ASSERT_EQ(ta.number, tb.number);
    ASSERT_EQ(ta.split_memos, tb.split_memos);
}

// The changes a full rebuild follows: renames touching many transactions,
// deletes here and there (the ones after them moving by more than one), an
// import's worth at the end and in the middle, a category's kind, a restore.
void change_much(model::Ledger& l, int round) {
    auto& txns = l.transactions;
    switch (round % 6) {
        case 0:
            for (model::Transaction& t : txns) {
                if (t.category == "Food:Groceries") t.category = "Food:Market";
            }
            break;
        case 1:
            for (size_t i = txns.size() / 3; i > 0 && i < txns.size(); i += txns.size() / 7)
                txns.erase(txns.begin() + static_cast<std::ptrdiff_t>(i));
            for (int k = 0; k < 5 && !txns.empty(); ++k)
                txns.erase(txns.begin() + static_cast<std::ptrdiff_t>(txns.size() / 2));
            break;
        case 2:
            for (int k = 0; k < 400; ++k) {
                model::Transaction t = txns.empty() ? model::Transaction{} : txns[static_cast<size_t>(k) * 5 % txns.size()];
                if (txns.empty()) t.account = 1;
                t.id = ++l.next_id;
                t.payee = "Imported " + std::to_string(k % 37);
                t.splits.clear();
                t.category = k % 3 ? "Brand New" : "";
                if (k % 2) txns.push_back(std::move(t));
                else txns.insert(txns.begin() + static_cast<std::ptrdiff_t>(txns.size() / 2), std::move(t));
            }
            break;
        case 3:
            for (model::Category& c : l.categories) {
                if (c.name.starts_with("Food")) c.kind = model::CatKind::Income;
            }
            for (size_t i = 0; i < txns.size(); i += 5) txns[i].payee = "Payee " + std::to_string(i % 300);
            // Many out of order, as in a ledger kept in no order at all.
            for (size_t i = 0; i < txns.size(); i += 7) txns[i].date = txns[i * 7 % txns.size()].date;
            break;
        case 4:
            for (size_t i = 1; i < txns.size(); i += 9) {
                model::Transaction& t = txns[i];
                if (!t.splits.empty()) t.splits.front().category = "Split Renamed";
                t.number = i % 4 ? "" : std::to_string(i);
            }
            break;
        default: {
            testsupport::GenOptions opt;
            opt.transactions = 2500;
            opt.years = 1;
            opt.seed = 99 + static_cast<uint32_t>(round);
            l = testsupport::generate_ledger(opt);
            break;
        }
    }
}

}  // namespace

// A full rebuild cut into pieces that the register's threads build side by
// side (and that goes on from the numbering of the last build) gives what
// one thread builds in one pass: the same columns, sums and indexes number
// for number, and the same rows, shown rows and chart in every view. And
// where no thread can be made at all, the calling thread alone still gives
// them.
TEST(RegisterCache, BuildsInPiecesSideBySideAreTheOneThreadBuild) {
    model::Ledger ledger = awkward_ledger();
    auto one = make(ledger);
    one->reg_cache.workers.most_threads = 0;
    // Threads asked for whatever the machine's count of cores.
    auto side_by_side = make(ledger);
    side_by_side->reg_cache.workers.least_piece = 100;
    side_by_side->reg_cache.workers.least_light_piece = 100;
    side_by_side->reg_cache.workers.most_threads = 3;
    auto alone = make(ledger);
    alone->reg_cache.workers.least_piece = 100;
    alone->reg_cache.workers.least_light_piece = 100;
    alone->reg_cache.workers.most_threads = 3;
    testsupport::NoThreads no_threads;
    const bool refused = no_threads.refused();
    no_threads.allow();
    App* apps[] = {one.get(), side_by_side.get(), alone.get()};
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            for (App* app : apps) {
                change_much(app->ledger, round);
                app->mark_changed();
                // The end of the frame: what is built next stands.
                app->dirty = false;
                ++app->revision;
            }
        }
        // The index builds themselves, on their own and from nothing.
        {
            reg::Workers workers;
            workers.least_piece = 100;
            workers.least_light_piece = 100;
            workers.most_threads = 3;
            reg::AccountFacts f1, f2;
            f1.build(ledger);
            f2.build(ledger, &workers);
            expect_same_facts(f1, f2);
            if (HasFatalFailure()) return;
            reg::CategoryIndex c1, c2;
            reg::TextIndex t1, t2;
            c1.build(ledger);
            c2.build(ledger, &workers);
            t1.build(ledger);
            t2.build(ledger, &workers);
            expect_same_indexes(c1, c2, t1, t2);
            if (HasFatalFailure()) return;
            change_much(ledger, round + 1);
        }
        // Every view of the register, in all three.
        for (int view = 0; view < 18; ++view) {
            SCOPED_TRACE(view);
            for (App* app : apps) {
                app->account = view % 3 == 0 ? std::nullopt : std::optional<uint32_t>(view % 3 == 1 ? 1 : 77);
                app->register_view = static_cast<RegisterView>(view / 3 % 3);
                app->search = view < 9 ? "" : view % 2 ? "shop" : "12";
                app->date_filter = reg::DateFilter::AllDates;
                app->chart_pick = view % 4 == 3 ? std::optional<std::string>("Food") : std::nullopt;
            }
            const std::vector<reg::Row> rows = one->all_rows(), shown = one->visible_rows(true);
            ASSERT_EQ(rows, side_by_side->all_rows());
            ASSERT_EQ(shown, side_by_side->visible_rows(true));
            if (refused) {
                no_threads.refuse();
                const std::vector<reg::Row> alone_rows = alone->all_rows(), alone_shown = alone->visible_rows(true);
                no_threads.allow();
                ASSERT_EQ(alone_rows, rows);
                ASSERT_EQ(alone_shown, shown);
            }
            ASSERT_EQ(one->visible_rows(false), side_by_side->visible_rows(false));
            ASSERT_EQ(one->shown_rows()->sum, side_by_side->shown_rows()->sum);
            ASSERT_EQ(one->chart_figures()->slices, side_by_side->chart_figures()->slices);
            for (const model::Account& a : one->ledger.accounts) {
                ASSERT_EQ(one->account_balance(a.id), side_by_side->account_balance(a.id));
                ASSERT_EQ(one->account_cleared_balance(a.id), side_by_side->account_cleared_balance(a.id));
                ASSERT_EQ(one->has_uncleared(a.id), side_by_side->has_uncleared(a.id));
            }
            ASSERT_EQ(one->net_worth(), side_by_side->net_worth());
        }
        // The same history, the same numbering; and each transaction's
        // texts where they should be.
        expect_same_indexes(one->category_index(), side_by_side->category_index(), one->text_index(),
                            side_by_side->text_index());
        if (HasFatalFailure()) return;
        expect_indexes_hold(*side_by_side);
        if (HasFatalFailure()) return;
        expect_facts_hold(*side_by_side);
        if (HasFatalFailure()) return;
        expect_same(*side_by_side, round);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(side_by_side->reg_cache.workers.pieces_for(3000), 1u) << "built in pieces";
    if (!refused) GTEST_SKIP() << "threads can't be refused here: the build with none to be had was not tried";
}

namespace {

// Builds the facts and both indexes in `pieces` pieces, each read in parts
// of a few transactions, the pieces taken by the workers' threads in
// whichever order they come to them.
void build_in_pieces(const model::Ledger& ledger, size_t pieces, reg::Workers& workers, reg::AccountFacts& facts,
                     reg::CategoryIndex& cats, reg::TextIndex& texts) {
    const size_t n = ledger.transactions.size();
    facts.start(ledger);
    facts.begin_pieces(ledger, pieces);
    cats.start(ledger);
    cats.begin_pieces(pieces, n);
    texts.start(ledger);
    texts.begin_pieces(pieces, n);
    reg::run_pieces(&workers, pieces, [&](size_t k) {
        const size_t from = reg::piece_start(n, pieces, k), to = reg::piece_start(n, pieces, k + 1);
        for (size_t b = from; b < to; b += 3) {
            const size_t e = std::min(to, b + 3);
            facts.read(ledger, k, b, e);
            cats.read(ledger, k, b, e);
            texts.read(ledger, k, b, e);
        }
    });
    facts.end_pieces(ledger, &workers);
    cats.end_pieces(&workers, n);
    texts.end_pieces(&workers, n);
}

}  // namespace

// The facts and indexes built in any number of pieces (one, a few, more
// than there are transactions) are the one-pass build's, number for number,
// on an empty ledger, one of a single transaction and an awkward one, from
// nothing and after changes of many transactions; the balances are the
// ledger's own. Where no thread can be made the caller runs every piece
// itself, to the same result.
TEST(RegisterCache, EveryPieceCountBuildsTheOnePassFactsAndIndexes) {
    model::Ledger single = basic_ledger();
    single.transactions.push_back(txn(1, 2, day(2026, 3, 1), "Only One", "Food", -12.5));
    const std::pair<const char*, model::Ledger> ledgers[] = {
        {"empty", basic_ledger()}, {"single", single}, {"awkward", awkward_ledger()}};
    testsupport::NoThreads no_threads;
    const bool can_refuse = no_threads.refused();
    no_threads.allow();
    for (const auto& [name, start] : ledgers) {
        const size_t n = start.transactions.size();
        for (const size_t pieces : {size_t{1}, size_t{2}, size_t{7}, n + 5}) {
            for (const bool refused : {false, true}) {
                if (refused && !can_refuse) continue;
                SCOPED_TRACE(std::string(name) + ", " + std::to_string(pieces) + " pieces" +
                             (refused ? ", no threads" : ""));
                if (refused) no_threads.refuse();
                reg::Workers workers;
                workers.least_piece = 1;
                workers.least_light_piece = 1;
                workers.pieces_for(1000);  // the threads made now, or none
                no_threads.allow();
                model::Ledger ledger = start;
                // The one-pass builds and the pieced ones go through the same
                // history, so that both go on from the same numbering.
                reg::AccountFacts f1, f2;
                reg::CategoryIndex c1, c2;
                reg::TextIndex t1, t2;
                for (int round = 0; round < 4; ++round) {
                    SCOPED_TRACE(round);
                    if (round > 0) change_much(ledger, round);
                    f1.build(ledger);
                    c1.build(ledger);
                    t1.build(ledger);
                    build_in_pieces(ledger, pieces, workers, f2, c2, t2);
                    expect_same_facts(f1, f2);
                    expect_same_indexes(c1, c2, t1, t2);
                    if (HasFatalFailure()) return;
                    for (size_t s = 0; s < f2.ids.size(); ++s) {
                        ASSERT_EQ(f2.balance[s], ledger.balance(f2.ids[s]));
                        ASSERT_EQ(f2.cleared[s], ledger.cleared_balance(f2.ids[s]));
                    }
                    // Each transaction's texts where they should be.
                    const auto& txns = ledger.transactions;
                    for (size_t i = 0; i < txns.size(); ++i) {
                        ASSERT_EQ(c2.texts[c2.category[i]].text, txns[i].category) << i;
                        ASSERT_EQ(t2.lowered[t2.payee[i]], model::to_lower(txns[i].payee)) << i;
                        ASSERT_EQ(t2.lowered[t2.memo[i]], model::to_lower(txns[i].memo)) << i;
                        ASSERT_EQ(t2.lowered[t2.number[i]], model::to_lower(txns[i].number)) << i;
                    }
                    ASSERT_EQ(c2.split_begin.back(), c2.split_cats.size());
                }
            }
        }
    }
}
