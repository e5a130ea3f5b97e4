// Deleting an account: what goes, what stays, the safety copy, and the
// confirmation dialog.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <filesystem>
#include <fstream>

#include "app/accounts.hpp"
#include "app/bank_threads.hpp"
#include "app/startup.hpp"
#include "model/storage.hpp"
#include "support/headless.hpp"
#include "support/kept_records.hpp"

namespace fs = std::filesystem;
using model::AccountKind;
using testsupport::Headless;
using testsupport::TempHome;

namespace {

// Payee and date follow from the id, so a line can be told apart by its id alone. The day is 1 +
// id % 28, which stays within 1 to 28 and so is a real March date for ids of any size: id 27 gives
// day 28, id 28 gives day 1.
model::Transaction txn(uint64_t id, uint32_t account, double amount, std::string category = "Food",
                       std::optional<uint32_t> transfer = std::nullopt) {
    model::Transaction t;
    t.id = id;
    t.account = account;
    t.date = {2026, 3, static_cast<uint8_t>(1 + id % 28)};
    t.payee = "P" + std::to_string(id);
    t.category = std::move(category);
    t.amount = amount;
    t.transfer = transfer;
    return t;
}

// Account 1 is deleted: 3 plain lines of its own, a transfer it made to
// account 2, two transfers into it (one filed, one not), a transfer to
// itself and one to an account that no longer exists.
model::Ledger fixture() {
    model::Ledger l;
    l.accounts.push_back({1, "Everyday", AccountKind::Checking, 500, {2026, 1, 1}, false});
    l.accounts.push_back({2, "Savings", AccountKind::Savings, 1000, {2026, 1, 1}, false});
    l.accounts.push_back({3, "Card", AccountKind::CreditCard, -50, {2026, 1, 1}, false});
    l.transactions = {
        txn(1, 1, -10),
        txn(2, 2, -20),                          // Savings' own
        txn(3, 1, -30),
        txn(4, 1, -200, "", 2),                  // Everyday -> Savings
        txn(5, 2, -75, "", 1),                   // Savings -> Everyday
        txn(6, 3, 40, "Card payment", 1),        // Card <- Everyday, filed
        txn(7, 1, -5, "", 1),                    // to itself
        txn(8, 1, -1, "", 99),                   // to an account long gone
        txn(9, 1, 12.5),
    };
    // Index 3 is transaction 4, the transfer Everyday made to Savings. Its parts, -150 and -50,
    // add up to the line's -200, so the balance test can check that the parts turn round together
    // with the amount.
    l.transactions[3].splits = {{"Rent", -150, ""}, {"Fees", -50, ""}};
    l.next_id = 9;
    return l;
}

// The default argument builds a new fixture for each call, so one test's deletion can't show in
// another app. Tests that call this create their TempHome first, so the app is made and run while
// the temporary home is in place.
std::unique_ptr<App> make(model::Ledger l = fixture(), std::optional<std::string> screenshot = std::nullopt) {
    auto app = app::make_app_with(std::move(l), testsupport::env_of(), std::move(screenshot));
    app->today_override = model::Date{2026, 6, 15};
    return app;
}

// The returned strings can be opened as they are: the safety copy test hands one straight to
// read_file. Matching is by the start of the file name, so what follows it may differ from copy to
// copy.
std::vector<std::string> safety_copies() {
    return testsupport::files_in_data_folder("ledger before deleting an account ");
}

}  // namespace

TEST(AccountDeletion, CountsWhatGoesAndWhatStays) {
    model::Ledger l = fixture();
    accounts::DeleteEffect e = accounts::delete_effect(l, 1);
    // Ids 1, 3 and 9 are plain lines, 7 points back to account 1, and 8 points to 99, which no
    // account in the fixture has. With no other side left to keep them, 7 and 8 count as deleted,
    // not as transfers.
    EXPECT_EQ(e.deleted, 5u) << "3 plain lines, the transfer to itself, the one to a lost account";
    EXPECT_EQ(e.transfers, 3u) << "one made to Savings, two made into it";
    // This counts those of the three transfers that were entered on account 1 itself, here only id
    // 4. Account 1 has six lines of its own, and they split into these two counts: 5 deleted + 1
    // kept.
    EXPECT_EQ(e.own_kept, 1u);
    EXPECT_EQ(accounts::delete_summary(e), "The account and its 5 transactions will be deleted.");
    EXPECT_EQ(accounts::transfers_note(e.transfers),
              "3 transfers with other accounts stay in those accounts as \u201cTransfer\u201d lines, so their "
              "balances don't change.");
    EXPECT_EQ(accounts::delete_button_label(true, e.deleted), "Delete it and 5 transactions?");
    // Until the button is armed the count doesn't show, even when it is passed in.
    EXPECT_EQ(accounts::delete_button_label(false, e.deleted), "Delete Account");
}

TEST(AccountDeletion, TextsForNoneAndOne) {
    // The braces fill deleted, transfers and own_kept in that order. When nothing is deleted,
    // own_kept chooses the sentence: 0 means the account had no lines of its own, 1 or more means
    // that its lines stay behind with the other side.
    EXPECT_EQ(accounts::delete_summary({0, 0, 0}), "The account will be deleted. It has no transactions of its own.");
    // Transfers made into it only: it has no transactions of its own.
    EXPECT_EQ(accounts::delete_summary({0, 2, 0}), "The account will be deleted. It has no transactions of its own.");
    // Its own transactions are all transfers that stay with the other side.
    EXPECT_EQ(accounts::delete_summary({0, 2, 1}), "The account will be deleted. None of its transactions go with it.");
    EXPECT_EQ(accounts::delete_summary({1, 0, 0}), "The account and its 1 transaction will be deleted.");
    EXPECT_EQ(accounts::transfers_note(1),
              "1 transfer with another account stays in that account as a \u201cTransfer\u201d line, so its "
              "balance doesn't change.");
    EXPECT_EQ(accounts::transfers_note(2),
              "2 transfers with other accounts stay in those accounts as \u201cTransfer\u201d lines, so their "
              "balances don't change.");
    EXPECT_EQ(accounts::delete_button_label(true, 1), "Delete it and 1 transaction?");
    EXPECT_EQ(accounts::delete_button_label(true, 0), "Delete it and 0 transactions?");
}

TEST(AccountDeletion, OtherAccountsKeepTheirBalancesAndLines) {
    model::Ledger l = fixture();
    double savings = l.balance(2), card = l.balance(3);
    // Deleting account 1 may take its own balance out of the net worth and nothing else, so the
    // expected figure is the old net worth less that balance, worked out before the ledger
    // changes.
    double net = l.net_worth_at(std::nullopt) - l.balance(1);
    accounts::delete_from_ledger(l, 1);

    // Savings starts at 1000 and has -20 and -75 of its own plus 200 received from Everyday, which
    // makes 1105. The sum stays the same only if the -200 line becomes a +200 line on Savings.
    EXPECT_DOUBLE_EQ(l.balance(2), savings);
    EXPECT_DOUBLE_EQ(l.balance(3), card);
    EXPECT_DOUBLE_EQ(l.net_worth_at(std::nullopt), net);
    EXPECT_EQ(l.account(1), nullptr);
    ASSERT_EQ(l.transactions.size(), 4u);
    EXPECT_GE(l.transactions.capacity() - l.transactions.size(), model::MIN_TRANSACTION_HEADROOM)
        << "the list keeps room to enter more without moving it";
    // The others keep their order.
    EXPECT_EQ(l.transactions[0].id, 2u);
    // A second fixture gives the unchanged line to compare with, so every field of it is checked
    // and not just the id.
    EXPECT_EQ(l.transactions[0], fixture().transactions[1]) << "Savings' own line is untouched";

    // The transfer Everyday made now sits on Savings, as Savings saw it.
    const model::Transaction& moved = l.transactions[1];
    EXPECT_EQ(moved.id, 4u);
    EXPECT_EQ(moved.account, 2u);
    EXPECT_DOUBLE_EQ(moved.amount, 200);
    EXPECT_EQ(moved.transfer, std::nullopt);
    EXPECT_EQ(moved.category, "Transfer");
    ASSERT_EQ(moved.splits.size(), 2u);
    // Each part changes sign with the line: 150 + 50 = 200. Parts left at -150 and -50 would no
    // longer add up to the amount.
    EXPECT_DOUBLE_EQ(moved.splits[0].amount + moved.splits[1].amount, 200);

    const model::Transaction& into = l.transactions[2];
    EXPECT_EQ(into.id, 5u);
    EXPECT_EQ(into.account, 2u);
    // This line was already entered on Savings, so its amount keeps its sign. Only the link to the
    // deleted account goes, and the empty category is filled in.
    EXPECT_DOUBLE_EQ(into.amount, -75);
    EXPECT_EQ(into.transfer, std::nullopt);
    EXPECT_EQ(into.category, "Transfer");
    EXPECT_TRUE(model::is_transfer_category(into.category)) << "neither income nor spending";

    EXPECT_EQ(l.transactions[3].id, 6u);
    EXPECT_EQ(l.transactions[3].category, "Card payment") << "a filed transfer keeps its category";
    EXPECT_EQ(l.transactions[3].transfer, std::nullopt);
}

// A save running beside the deletion keeps aside only what the deletion
// changes or removes; the others it reads where they lie.
TEST(AccountDeletion, ASaveMeanwhileKeepsOnlyTheChangedAndRemovedLines) {
    model::Ledger l = fixture();
    // Ids 10 to 999 add 990 lines, even ids on Savings and odd ones on Card. None of them touches
    // account 1, so the deletion has no reason to change them.
    for (uint64_t id = 10; id < 1000; ++id) l.transactions.push_back(txn(id, 2 + id % 2, -1));
    const size_t kept = testsupport::kept_for_reader(l.transactions, [&] { accounts::delete_from_ledger(l, 1); });
    EXPECT_EQ(kept, 8u) << "5 removed, 3 transfers turned into plain lines";
    // 9 fixture lines + 990 added - 5 removed = 994; the three converted transfers are still in
    // the list.
    EXPECT_EQ(l.transactions.size(), 994u);
}

TEST(AccountDeletion, WritesASafetyCopyAndReports) {
    TempHome home;
    auto app = make();
    // A full copy has to be taken here, as delete_account_now changes app->ledger in place.
    model::Ledger before = app->ledger;
    // Transaction 3 belongs to Everyday and goes with it, so a selection left standing would name
    // a line that is no longer in the ledger.
    app->selected_txn = 3;
    app->delete_account_now(1);
    EXPECT_EQ(app->status, "Deleted Everyday.");
    EXPECT_TRUE(app->dirty);
    EXPECT_EQ(app->selected_txn, std::nullopt);
    std::vector<std::string> copies = safety_copies();
    ASSERT_EQ(copies.size(), 1u);
    model::ReadResult back = model::read_ledger(model::read_file(copies[0]).text);
    ASSERT_TRUE(back.ledger) << back.error;
    EXPECT_EQ(*back.ledger, before) << "the copy is the ledger before the deletion";

    // Two deletions in one second never share a copy.
    app->delete_account_now(2);
    EXPECT_EQ(safety_copies().size(), 2u);
}

TEST(AccountDeletion, FailedSafetyCopyDeletesNothing) {
    TempHome home;
    // A plain file where the data folder should be: holds even as root.
    std::ofstream(home.path() + "/.quorly") << "in the way";
    auto app = make();
    model::Ledger before = app->ledger;
    app->delete_account_now(1);
    // rfind with position 0 matches only at the very start, which makes this a prefix check. The
    // reason in the brackets depends on the system, so only the text before and after it is
    // compared.
    EXPECT_EQ(app->status.rfind("Didn't delete Everyday: couldn't keep a safety copy first (", 0), 0u)
        << app->status;
    EXPECT_EQ(app->status.substr(app->status.size() - 2), ").");
    EXPECT_EQ(app->ledger, before);
    EXPECT_FALSE(app->dirty);
}

TEST(AccountDeletion, ScreenshotModeWritesNoSafetyCopy) {
    TempHome home;
    auto app = make(fixture(), home.path() + "/shot.png");
    app->delete_account_now(1);
    EXPECT_EQ(app->status, "Deleted Everyday.");
    EXPECT_EQ(app->ledger.account(1), nullptr);
    // The check is on the folder that would hold the ledger, so not even an empty data folder may
    // be created in this mode.
    EXPECT_FALSE(fs::exists(fs::path(model::data_path()).parent_path()));
}

TEST(AccountDeletion, BankConnectionIsForgottenWhenNoAccountUsesIt) {
    TempHome home;
    model::Ledger l = fixture();
    l.plaid.items = {{"item-a", "Bank A", "", {}, {}}, {"item-b", "Bank B", "", {}, {}}};
    // Links are keyed by account id. item-a serves account 1 alone, while item-b serves 2 and 3,
    // so it has to outlast the first of those two deletions.
    l.plaid.links[1] = {"item-a", "a1", "Checking", ""};
    l.plaid.links[2] = {"item-b", "b1", "Savings", ""};
    l.plaid.links[3] = {"item-b", "b2", "Card", ""};
    auto app = make(std::move(l));
    // Work goes through Workers, so that wait_for_all at the end of the test has the started
    // removals to wait for.
    app->plaid.start_worker = plaidapp::Workers::start;
    app->delete_account_now(1);
    EXPECT_EQ(app->ledger.plaid.links.count(1), 0u);
    ASSERT_EQ(app->ledger.plaid.items.size(), 1u) << "its only account is gone";
    EXPECT_EQ(app->ledger.plaid.items[0].item_id, "item-b");
    app->delete_account_now(2);
    EXPECT_EQ(app->ledger.plaid.items.size(), 1u) << "the card still uses it";
    app->delete_account_now(3);
    EXPECT_TRUE(app->ledger.plaid.items.empty());
    // The removals asked for end before the environment is put back.
    EXPECT_TRUE(plaidapp::Workers::wait_for_all());
}

TEST(AccountDeletion, RegisterFollows) {
    TempHome home;
    // From the reports page while the register shows all accounts.
    auto a = make();
    a->view = View::Reports;
    a->delete_account_now(1);
    EXPECT_EQ(a->view, View::Reports);
    // The register showing another account switches to all accounts.
    auto b = make();
    b->view = View::Register;
    b->account = 2;
    b->chart_pick = "Food";
    b->new_transaction();
    ASSERT_TRUE(b->form);
    b->delete_armed = true;
    // Account 1 is not the one on show, yet the register still goes back to all accounts and drops
    // its chart pick, its open form and the armed delete button.
    b->delete_account_now(1);
    EXPECT_FALSE(b->form) << "an open entry row goes unsaved";
    EXPECT_EQ(b->view, View::Register);
    EXPECT_EQ(b->account, std::nullopt);
    EXPECT_EQ(b->chart_pick, std::nullopt);
    EXPECT_FALSE(b->delete_armed);
    // The deleted account's register, seen from another page.
    auto c = make();
    c->view = View::Home;
    c->account = 1;
    c->scope = RegisterScope::group("Banking");
    // Here the chosen account is the one deleted, so the view moves from Home to the register,
    // unlike the Reports case above where no account was chosen. The group scope is cleared as
    // well.
    c->delete_account_now(1);
    EXPECT_EQ(c->view, View::Register);
    EXPECT_EQ(c->account, std::nullopt);
    EXPECT_EQ(c->scope, std::nullopt);
}

TEST(AccountDeletion, UnknownIdIsReportedUnderItsPlaceholderName) {
    TempHome home;
    auto app = make();
    app->delete_account_now(42);
    EXPECT_EQ(app->status, "Deleted (deleted).");
    // No account has id 42, so the list keeps its three accounts although the status has the usual
    // wording.
    EXPECT_EQ(app->ledger.accounts.size(), 3u);
}

// ---------------------------------------------------------------- the dialog

namespace {

// Measures from the dialog's bottom right corner, so the points hold when its height changes with
// the text. The window must have been drawn by an earlier frame, because the pointer found by name
// is used without a check.
ImVec2 dialog_button(float offset_from_right) {
    ImGuiWindow* w = ImGui::FindWindowByName("delete_account_dialog");
    return ImVec2(w->Pos.x + w->Size.x - offset_from_right, w->Pos.y + w->Size.y - 18 - 15);
}

}  // namespace

TEST(DeleteAccountDialog, DeleteCancelAndEscape) {
    TempHome home;
    auto app = make();
    Headless h;
    app->delete_account = 1;
    h.frame(*app);
    h.frame(*app);
    EXPECT_EQ(app->delete_account, 1u) << "stays open until answered";
    // 26 + 110 + 14 + 45 = 195 from the right edge steps over the Delete button and the gap to
    // land on Cancel. Delete itself is clicked further down at 26 + 55 = 81, the middle of its
    // 110.
    ImVec2 cancel = dialog_button(26 + 110 + 14 + 45);
    h.click(*app, cancel.x, cancel.y);
    EXPECT_EQ(app->delete_account, std::nullopt);
    EXPECT_NE(app->ledger.account(1), nullptr);

    app->delete_account = 1;
    h.frame(*app);
    h.frame(*app);  // a dialog opened or resized settles in two frames
    // 256 is the key code of Escape. It has to act as Cancel does: the request is cleared and the
    // account stays.
    h.press_key(*app, 256);
    EXPECT_EQ(app->delete_account, std::nullopt);
    EXPECT_NE(app->ledger.account(1), nullptr);

    app->delete_account = 1;
    h.frame(*app);
    h.frame(*app);  // a dialog opened or resized settles in two frames
    ImVec2 del = dialog_button(26 + 55);
    // One click is enough in the dialog: the account is gone and the status is set without a
    // second, confirming click.
    h.click(*app, del.x, del.y);
    EXPECT_EQ(app->delete_account, std::nullopt);
    EXPECT_EQ(app->ledger.account(1), nullptr);
    EXPECT_EQ(app->status, "Deleted Everyday.");
}

TEST(DeleteAccountDialog, UnknownAccountOpensNoDialog) {
    TempHome home;
    auto app = make();
    Headless h;
    app->delete_account = 77;
    h.frame(*app);
    EXPECT_EQ(app->delete_account, std::nullopt);
    // ImGui keeps a window it has once drawn, so finding one by name doesn't prove it is open. The
    // dialog counts as closed when there is no such window or when it isn't active in this frame.
    ImGuiWindow* w = ImGui::FindWindowByName("delete_account_dialog");
    EXPECT_TRUE(w == nullptr || !w->Active);
}
