// The sidebar's operations and requests, and a few of its clicks run
// headless.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/bank_threads.hpp"
#include "support/headless.hpp"
#include "register/fixtures.hpp"

using namespace regtest;
using model::AccountKind;
using model::Cleared;

// The label is chosen by precedence: splits first, then the transfer, then the category, then
// "Uncategorized". The test adds to one transaction step by step, so each expectation shows the
// newer rule beating what is still set underneath.
TEST(SidebarOperations, CategoryTextSeenFromEachSide) {
    auto app = make(basic_ledger());
    // The last argument makes account 2 the other side of a transaction held by account 1.
    // "Ignored" is a category that must never show while a transfer is set.
    model::Transaction t = txn(1, 1, day(2026, 1, 1), "Move", "Ignored", -10, Cleared::No, 2);
    EXPECT_EQ(app->category_text(t, 1), "Transfer: Savings");
    EXPECT_EQ(app->category_text(t, 2), "Transfer: Checking");
    EXPECT_EQ(app->category_text(t, 3), "Transfer: Checking") << "a third account sees the transaction's own";
    // No account has id 77, so the name lookup fails and the label falls back to "(deleted)"
    // instead of an empty name.
    t.transfer = 77;
    EXPECT_EQ(app->category_text(t, 1), "Transfer: (deleted)");
    t.splits = {{"Food", -5, ""}, {"Rent", -5, ""}};
    EXPECT_EQ(app->category_text(t, 1), "\u2014 Split \u2014") << "splits win over the transfer";
    model::Transaction plain = txn(2, 1, day(2026, 1, 1), "Shop", "Food:Groceries", -1);
    EXPECT_EQ(app->category_text(plain, 1), "Food:Groceries");
    // The category is the last source of text, so emptying it leaves only the placeholder.
    plain.category.clear();
    EXPECT_EQ(app->category_text(plain, 1), "Uncategorized");
}

TEST(SidebarOperations, ScopeListsAndUnclearedMarks) {
    model::Ledger l;
    // The names are picked for the sort: ignoring case gives Apple, bank, Bank, Zed, so ids 4, 1,
    // 3, 2. A plain byte sort would put Bank and Zed before bank and give 4, 3, 2, 1. Account 5 is
    // left out as hidden and account 6 for its kind.
    l.accounts.push_back(acct(1, "bank", AccountKind::Checking));
    l.accounts.push_back(acct(2, "Zed", AccountKind::Checking));
    l.accounts.push_back(acct(3, "Bank", AccountKind::Checking));
    l.accounts.push_back(acct(4, "Apple", AccountKind::Checking));
    l.accounts.push_back(acct(5, "Hidden", AccountKind::Checking, 0, true));
    l.accounts.push_back(acct(6, "Loan", AccountKind::Loan));
    // Each transaction touches two accounts: 1 and 2 cleared, 6 and 4 uncleared, 3 and 1
    // reconciled. The mark therefore belongs on 6 and 4 only, and account 1 shows that reconciled
    // counts as cleared from either side.
    l.transactions.push_back(txn(1, 1, day(2026, 1, 1), "x", "", -5, Cleared::Cleared, 2));
    l.transactions.push_back(txn(2, 6, day(2026, 1, 1), "x", "", -5, Cleared::No, 4));
    l.transactions.push_back(txn(3, 3, day(2026, 1, 1), "x", "", -5, Cleared::Reconciled, 1));
    auto app = make(l);
    std::vector<uint32_t> ids;
    for (const model::Account& a : app->list_accounts(AccountKind::Checking)) ids.push_back(a.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{4, 1, 3, 2})) << "bank and Bank keep their ledger order";
    EXPECT_TRUE(app->list_accounts(AccountKind::Savings).empty());

    EXPECT_TRUE(app->has_uncleared(4)) << "only a transfer into it is uncleared";
    EXPECT_TRUE(app->has_uncleared(6));
    EXPECT_FALSE(app->has_uncleared(1));
    EXPECT_FALSE(app->has_uncleared(2)) << "a cleared transfer into it";

    // These are positions in the vector, not ids: accounts[4] is the hidden account 5 and
    // accounts[5] is the loan, id 6. With no scope set, every account that isn't hidden is in.
    EXPECT_FALSE(app->in_scope(l.accounts[4]));
    EXPECT_TRUE(app->in_scope(l.accounts[5]));
    app->scope = RegisterScope::group("Property & Debt");
    EXPECT_TRUE(app->in_scope(l.accounts[5]));
    EXPECT_FALSE(app->in_scope(l.accounts[0]));
    app->scope = RegisterScope::kind(AccountKind::Checking);
    EXPECT_TRUE(app->in_scope(l.accounts[0]));
    EXPECT_FALSE(app->in_scope(l.accounts[4])) << "hidden stays out of every scope";
}

TEST(SidebarOperations, OpeningTheShownRegisterChangesNothingElse) {
    auto app = make(basic_ledger());
    app->account = 3;
    app->view = View::Home;
    app->new_transaction();
    app->selected_txn = 5;
    app->chart_pick = "Food";
    app->delete_armed = true;
    // Account 3 is already the register's account, so only the view moves from Home. Treating this
    // as a change of register would throw away a half-typed entry.
    app->open_register(3u);
    EXPECT_EQ(app->view, View::Register);
    EXPECT_TRUE(app->form) << "the open entry row stays";
    EXPECT_EQ(app->selected_txn, 5u);
    EXPECT_TRUE(app->delete_armed);

    // No account means all accounts, which differs from 3, so everything tied to the old register
    // is reset.
    app->open_register(std::nullopt);
    EXPECT_FALSE(app->form);
    EXPECT_EQ(app->selected_txn, std::nullopt);
    EXPECT_EQ(app->chart_pick, std::nullopt);
    EXPECT_FALSE(app->delete_armed);
    EXPECT_EQ(app->account, std::nullopt);

    app->open_scope(RegisterScope::kind(AccountKind::Savings));
    app->new_transaction();
    // Scopes are compared by value: a second, equal Savings scope counts as the one shown and
    // keeps the row, while the Banking group below drops it.
    app->open_scope(RegisterScope::kind(AccountKind::Savings));
    EXPECT_TRUE(app->form);
    app->open_scope(RegisterScope::group("Banking"));
    EXPECT_FALSE(app->form);
    // An account and a scope exclude each other, so opening one must clear the other.
    app->open_register(2u);
    EXPECT_EQ(app->scope, std::nullopt);
    EXPECT_EQ(app->account, 2u);
}

TEST(SidebarRequests, FoldHideStopAndDelete) {
    model::Ledger l = basic_ledger();
    l.plaid.items.push_back({"item-1", "First Bank", "", std::nullopt, std::nullopt});
    // The link is keyed by account id 1 and names its connection by the item's id, "item-1".
    // Stopping has to follow that id to see whether another account still uses the connection.
    l.plaid.links[1] = {"item-1", "acc-1", "Checking", "1234"};
    auto app = make(l);
    // Stopping starts background work. Starting it through Workers lets the wait below know of it.
    app->plaid.start_worker = plaidapp::Workers::start;

    App::SidebarRequests fold;
    fold.fold = "Banking";
    app->apply_sidebar_requests(fold);
    EXPECT_TRUE(app->folded_groups.count("Banking"));
    // The same request applied twice folds and then unfolds, as a fold is a toggle.
    app->apply_sidebar_requests(fold);
    EXPECT_FALSE(app->folded_groups.count("Banking"));

    App::SidebarRequests stop;
    stop.bank = App::SidebarRequests::Stop{1};
    app->apply_sidebar_requests(stop);
    EXPECT_TRUE(app->ledger.plaid.links.empty());
    EXPECT_TRUE(app->ledger.plaid.items.empty()) << "the only link went, so the connection is forgotten";
    EXPECT_EQ(app->status, "Checking no longer updates from the bank; its transactions stay.");
    EXPECT_TRUE(app->dirty);
    // The server's removal ends before another test changes the environment.
    EXPECT_TRUE(plaidapp::Workers::wait_for_all());

    App::SidebarRequests hide;
    // Requests carry account ids: id 2 is Savings, found at accounts[1]. Hiding is a toggle too,
    // so the repeat below opens it again.
    hide.hide = 2;
    app->apply_sidebar_requests(hide);
    EXPECT_TRUE(app->ledger.accounts[1].closed);
    EXPECT_EQ(app->status, "Savings is now hidden.");
    EXPECT_EQ(app->net_worth(), 130.0) << "hidden accounts still count in the total";
    app->apply_sidebar_requests(hide);
    EXPECT_EQ(app->status, "Savings is now open.");

    App::SidebarRequests del;
    // A remove request only records which account is meant, leaving the ledger untouched.
    del.remove = 3;
    app->apply_sidebar_requests(del);
    EXPECT_EQ(app->delete_account, 3u);
    EXPECT_EQ(app->ledger.accounts.size(), 3u) << "nothing is deleted yet";

    // Open, then scope: the scope is what stays.
    App::SidebarRequests both;
    both.open.emplace(1u);
    both.scope = RegisterScope::group("Banking");
    // Applied the other way round, opening account 1 would clear the scope and leave that account
    // shown.
    app->apply_sidebar_requests(both);
    EXPECT_EQ(app->account, std::nullopt);
    EXPECT_EQ(app->scope, RegisterScope::group("Banking"));
}

TEST(SidebarDrawing, ClicksInTheListAreAppliedAfterIt) {
    testsupport::TempHome home;
    auto app = make(basic_ledger());
    // Starting on account 2 makes the first click visible, since it must clear the account.
    app->account = 2;
    testsupport::Headless h;
    // ImGui tests the pointer against windows laid out in an earlier frame, so the list has to be
    // drawn before its position is read or clicked.
    h.frame(*app);
    h.frame(*app);
    ImGuiWindow* list = window_named("##accounts");
    ASSERT_NE(list, nullptr);
    const float x = list->Pos.x, y = list->Pos.y;
    // "All Transactions" first, 25 high; the Banking heading 7 points later.
    h.click(*app, x + 60, y + 12);
    EXPECT_EQ(app->account, std::nullopt);
    EXPECT_EQ(app->scope, std::nullopt);
    // 25 for the first row, 7 for the gap and 12 to reach the heading's middle: 44 below the
    // list's top.
    const float banking = y + 25 + 7 + 12;
    h.click(*app, x + 8, banking);  // the chevron folds
    EXPECT_TRUE(app->folded_groups.count("Banking"));
    // The chevron lies within the heading, so its click must not also open the group.
    EXPECT_EQ(app->scope, std::nullopt);
    h.click(*app, x + 100, banking);  // the rest of the heading opens the group
    EXPECT_EQ(app->scope, RegisterScope::group("Banking"));
    EXPECT_TRUE(app->folded_groups.count("Banking")) << "the fold stays";
}

// What the list and the rail's pop-up paint, read back from their draw
// lists: without accounts, no group heading and no "Hidden Accounts" header,
// and a total of $0.
TEST(SidebarDrawing, AnEmptyLedgerAndTheRailDrawWithoutAccounts) {
    testsupport::TempHome home;
    testsupport::Headless h;
    using Texts = std::vector<std::string>;
    {
        // The same reading of a ledger with accounts, one hidden, for contrast.
        model::Ledger l = basic_ledger();
        // Hiding Savings brings up the "Hidden Accounts" header, yet the total stays $130.
        l.accounts[1].closed = true;
        auto app = make(l);
        h.frame(*app);
        h.frame(*app);
        ImGuiWindow* list = window_named("##accounts");
        ASSERT_NE(list, nullptr);
        Texts texts = painted_texts(list);
        // Only presence is checked here. The empty ledger below is compared as an exact list,
        // which is what proves that no heading is painted.
        for (const char* t : {"All Transactions", "Banking", "Checking", "Card", "Total", "$130", "Hidden Accounts"}) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;
        }
    }
    auto app = make(model::Ledger{});
    h.frame(*app);
    h.frame(*app);
    ImGuiWindow* list = window_named("##accounts");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(painted_texts(list), (Texts{"All Transactions", "Total", "$0"}));
    app->sidebar_collapsed = true;
    h.frame(*app);
    ImGuiWindow* rail = window_named("sidebar_rail");
    ASSERT_NE(rail, nullptr);
    // The accounts button opens its pop-up; "All Transactions", alone in
    // it, opens the all-accounts register.
    app->view = View::Home;
    float cx = rail->Pos.x + 34;
    float top = app->top_bar_height + 11;
    h.click(*app, cx, top + 16);
    ImGuiWindow* menu = top_popup();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(painted_texts(menu), Texts{"All Transactions"});
    // The point is measured from the pop-up's own corner, which is known only once it has opened.
    // The view was set to Home, so Register can only come from this click.
    h.click(*app, menu->Pos.x + 40, menu->Pos.y + 8 + 12);
    EXPECT_EQ(app->view, View::Register);
}
