// The entry row's rules without a window: opening a blank or an existing
// transaction, splitting, committing with its messages in order, closing
// before the selection moves, the payee autofill and the split lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/gen_ledger.hpp"
#include "register/fixtures.hpp"

using namespace regtest;
using entry::SplitLine;
using entry::Target;
using entry::TxnForm;
using model::AccountKind;
using model::Cleared;

namespace {

// Checking (1), Savings (2), Card (3) and a transfer of -50.00 from
// Checking to Savings (id 7).
model::Ledger transfer_ledger() {
    model::Ledger l = basic_ledger();
    l.transactions.push_back(txn(7, 1, day(2026, 5, 1), "Move", "", -50, Cleared::Cleared, 2));
    // The counter holds the last id handed out, not the next free one: here 7 is in use, and a new
    // commit would store 8.
    l.next_id = 7;
    return l;
}

// Builds the form as a user would have typed it: the amount stays text, so a test can pass "abc"
// or " 7 ". The mode is left at its default, which commit_form treats as a new transaction, and
// the fixed date is the same day that new_transaction puts into a blank row in these tests.
TxnForm new_form(uint32_t account, std::string payee, std::string amount, Target target = {}) {
    TxnForm f;
    f.date = "06/15/2026";
    f.account = account;
    f.payee = std::move(payee);
    f.amount = std::move(amount);
    f.target = std::move(target);
    return f;
}

}  // namespace

// The account is chosen in steps: the register being shown, even if that account is closed; then
// the first open account in the scope; then the first open account of the ledger. If none is open,
// no row is opened.
TEST(EntryOpen, ANewRowGoesIntoTheShownOrTheFirstFittingAccount) {
    model::Ledger l = basic_ledger();
    l.accounts.push_back(acct(4, "Old", AccountKind::Savings, 0, true));
    auto app = make(l);
    app->account = 4;  // a hidden account's own register
    app->new_transaction();
    ASSERT_TRUE(app->form);
    EXPECT_EQ(app->form->account, 4u);
    EXPECT_EQ(app->form->date, "06/15/2026");
    EXPECT_TRUE(app->form->focus);
    EXPECT_EQ(app->status, "Type the payee and amount (minus for money out), then press Return.");

    // With no account shown, the scope decides. The row from the first step is still open, so this
    // call also covers asking for a new row while one is being typed.
    app->account.reset();
    app->scope = RegisterScope::kind(AccountKind::Savings);
    app->form->payee = "typed";
    app->new_transaction();
    EXPECT_EQ(app->form->account, 2u);
    EXPECT_EQ(app->form->payee, "") << "the typed row is replaced, not saved";
    // The index is a position, not an id: accounts[1] is Savings, id 2. Account 4 is a savings
    // account too but already closed, so the scope now has no open account left.
    app->ledger.accounts[1].closed = true;
    app->new_transaction();
    EXPECT_EQ(app->form->account, 1u) << "no open account in the scope: the first open one";
    app->scope = RegisterScope::group("Property & Debt");
    app->new_transaction();
    EXPECT_EQ(app->form->account, 1u);

    // The selection is set before the refused call, so the last check can show that a refusal
    // leaves it alone.
    for (model::Account& a : app->ledger.accounts) a.closed = true;
    app->form.reset();
    app->selected_txn = 3;
    app->new_transaction();
    EXPECT_FALSE(app->form);
    EXPECT_EQ(app->status, "Add an account first.");
    EXPECT_EQ(app->selected_txn, 3u);
}

// A transfer is stored once, here as -50 in account 1 with account 2 as its target. Opened from
// account 2 it is mirrored: the amount becomes 50.00 and the target becomes account 1.
TEST(EntryOpen, EditingATransferShowsTheSideInView) {
    auto app = make(transfer_ledger());
    app->account = 2;
    app->edit_transaction(7);
    ASSERT_TRUE(app->form);
    EXPECT_EQ(app->form->account, 2u);
    EXPECT_EQ(app->form->amount, "50.00");
    EXPECT_EQ(app->form->target, Target::transfer_to(1));
    EXPECT_EQ(app->form->mode, entry::Mode::edit_of(7));

    // In all accounts, from the line of account 1.
    app->account.reset();
    // No single account is in view, so the selected transaction alone can't tell which of its two
    // lines was meant; selected_account settles it.
    app->selected_txn = 7;
    app->selected_account = 1;
    app->edit_transaction(7);
    EXPECT_EQ(app->form->account, 1u);
    EXPECT_EQ(app->form->amount, "-50.00");
    EXPECT_EQ(app->form->target, Target::transfer_to(2));
    app->selected_account = 2;
    app->edit_transaction(7);
    EXPECT_EQ(app->form->account, 2u);

    // Nothing with that id: an open row stays as it is.
    app->form->payee = "typed";
    // The typed payee marks the open row: had the row been closed or loaded again, "typed" would
    // be lost.
    app->edit_transaction(99);
    EXPECT_EQ(app->form->payee, "typed");
}

// Split amounts are stored with the sign of the owning account: -20 and -30 add up to -50 in
// account 1. The row therefore opens on account 1, although both the register in view and the
// selected line point to account 2.
TEST(EntryOpen, ASplitTransferAlwaysOpensOnItsOwnSide) {
    model::Ledger l = transfer_ledger();
    l.transactions[0].splits = {{"Food", -20, "a"}, {"Rent", -30, ""}};
    auto app = make(l);
    app->account = 2;
    app->selected_txn = 7;
    app->selected_account = 2;
    app->edit_transaction(7);
    ASSERT_TRUE(app->form);
    EXPECT_EQ(app->form->account, 1u);
    EXPECT_EQ(app->form->amount, "-50.00");
    ASSERT_EQ(app->form->splits.size(), 2u);
    // Stored numbers become two-decimal text in the form, so -20 is shown as "-20.00".
    EXPECT_EQ(app->form->splits[0], (SplitLine{"Food", "-20.00", "a"}));
    EXPECT_EQ(app->form->splits[1].amount, "-30.00");
    EXPECT_TRUE(app->form->show_splits);
}

// With no row open, split_selected first opens the selected transaction and then sees to its split
// lines. Opening one that has splits already shows them, so a plain toggle at that point would
// hide them again.
TEST(EntryOpen, SplitSelectedShowsExistingLinesAndMakesNewOnes) {
    model::Ledger l = basic_ledger();
    model::Transaction split = txn(1, 1, day(2026, 5, 1), "Mixed", "", -30);
    split.splits = {{"Food", -10, ""}, {"Rent", -10, ""}, {"", -10, "x"}};
    l.transactions.push_back(split);
    l.transactions.push_back(txn(2, 1, day(2026, 5, 2), "Lunch", "Food", -30));
    l.transactions.push_back(txn(3, 1, day(2026, 5, 3), "Move", "", -5, Cleared::No, 2));
    auto app = make(l);
    app->split_selected();
    EXPECT_FALSE(app->form) << "nothing selected";

    app->selected_txn = 1;
    app->split_selected();
    ASSERT_TRUE(app->form);
    EXPECT_TRUE(app->form->show_splits) << "its split lines are shown, not toggled away";
    EXPECT_EQ(app->form->splits.size(), 3u);
    // The row is open now, so this call acts as a plain toggle.
    app->split_selected();
    EXPECT_FALSE(app->form->show_splits) << "a second press hides them, keeping the lines";
    EXPECT_EQ(app->form->splits.size(), 3u);

    app->form.reset();
    app->selected_txn = 2;
    app->split_selected();
    ASSERT_TRUE(app->form);
    EXPECT_TRUE(app->form->show_splits);
    // The first line takes over the row's category and its whole amount and the second is blank,
    // so the total is still -30.00 until the user divides it.
    EXPECT_EQ(app->form->splits, (std::vector<SplitLine>{{"Food", "-30.00", ""}, {}}));

    app->form.reset();
    // The transfer's row does open for editing; what is refused is the split panel, and the reason
    // goes to the status line.
    app->selected_txn = 3;
    app->split_selected();
    ASSERT_TRUE(app->form);
    EXPECT_FALSE(app->form->show_splits);
    EXPECT_EQ(app->status, "Transfers can't be split. Choose a category first.");

    app->form.reset();
    app->selected_txn = 99;  // gone
    app->split_selected();
    EXPECT_FALSE(app->form);
}

TEST(EntryOpen, PickersOfferOtherOpenAccounts) {
    model::Ledger l = basic_ledger();
    l.accounts.push_back(acct(4, "Old", AccountKind::Cash, 0, true));
    // A transfer can go neither to the row's own account nor to a closed one. The account picker
    // also leaves out closed accounts, except the one the row is already in, so that a row in a
    // closed account can still show where it belongs.
    EXPECT_EQ(entry::transfer_choices(l, 3), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(entry::account_choices(l, 1), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(entry::account_choices(l, 4), (std::vector<uint32_t>{1, 2, 3, 4})) << "its own, even hidden";
}

// Checking stops at the first failure, so most of these forms break several rules at once and the
// message returned proves which check runs first.
TEST(EntryCommit, MessagesInTheOrderTheyAreChecked) {
    auto app = make(basic_ledger());
    struct Case {
        const char* name;
        TxnForm form;
        const char* message;
    };
    // Date, split amount, row amount and payee are all unusable here, and the date is the one
    // reported.
    TxnForm bad_date = new_form(1, "", "abc");
    bad_date.date = "13/45";
    bad_date.splits = {{"Food", "abc", ""}};
    // One unreadable line is enough to refuse the commit, even with a good line beside it. The
    // row's own "abc" is not what gets reported, because the split lines are checked before it.
    TxnForm bad_split = new_form(1, "p", "abc");
    bad_split.splits = {{"Food", "abc", ""}, {"Gas", "-10", ""}};
    // A line holding nothing but spaces is dropped before the checks. No split line remains, so
    // the row's own amount counts again and its "abc" is reported.
    TxnForm blank_only = new_form(1, "p", "abc");
    blank_only.splits = {{"", "  ", " "}};
    // Payee, date and amount are all fine, which leaves the transfer's target as the one thing to
    // refuse.
    TxnForm self = new_form(1, "p", "-5", Target::transfer_to(1));
    const Case cases[] = {
        {"date first, whatever else", bad_date, "That date doesn't look right. Try 3/14/2026."},
        {"a split amount", bad_split, "Each split amount should be a number, like -12.50."},
        {"the amount (a blank line is no line)", blank_only, "The amount should be a number, like -42.50 for money out."},
        {"payee and amount", new_form(1, "  ", "0"), "Enter at least a payee and an amount."},
        {"transfer to itself", self, "A transfer needs a different account."},
    };
    for (const Case& c : cases) {
        // A copy of the whole ledger is compared afterwards, so a commit that changes something
        // before it fails would be caught, whatever it touched.
        model::Ledger before = app->ledger;
        EXPECT_EQ(app->commit_form(c.form), c.message) << c.name;
        EXPECT_EQ(app->ledger, before) << c.name;
        EXPECT_FALSE(app->dirty);
    }
    EXPECT_EQ(app->ledger.next_id, 0u) << "a failed commit uses up no id";
}

// A commit advances the counter and then uses it, so 41 gives the new transaction id 42. Payee,
// memo and number are trimmed on the way in.
TEST(EntryCommit, NewTransactionsAndTheirStatusLine) {
    model::Ledger l = basic_ledger();
    l.next_id = 41;
    auto app = make(l);
    TxnForm f = new_form(1, " Coffee Shop ", "-42.5", Target::category_of("Food:Dining"));
    f.memo = " morning ";
    f.number = " 12 ";
    EXPECT_EQ(app->commit_form(f), std::nullopt);
    ASSERT_EQ(app->ledger.transactions.size(), 1u);
    // This reference points into the vector. Later commits append to it and may move its elements,
    // so t must not be read after the next commit_form.
    const model::Transaction& t = app->ledger.transactions[0];
    EXPECT_EQ(t.id, 42u);
    EXPECT_EQ(app->ledger.next_id, 42u);
    EXPECT_EQ(t.payee, "Coffee Shop");
    EXPECT_EQ(t.memo, "morning");
    EXPECT_EQ(t.number, "12");
    EXPECT_EQ(t.category, "Food:Dining");
    EXPECT_EQ(t.amount, -42.5);
    EXPECT_EQ(t.cleared, Cleared::No);
    EXPECT_EQ(t.date, day(2026, 6, 15));
    EXPECT_EQ(app->status, "Entered -$42.50 for Coffee Shop in Checking.");
    EXPECT_EQ(app->selected_txn, 42u);
    EXPECT_EQ(app->selected_account, 1u);
    EXPECT_TRUE(app->dirty);

    // Payee or amount alone is enough; the commit is refused when both are missing. The empty name
    // leaves two spaces in the status line.
    EXPECT_EQ(app->commit_form(new_form(1, "", "5")), std::nullopt);
    EXPECT_EQ(app->status, "Entered $5.00 for  in Checking.");
    // The account id is not checked against the ledger: 9 belongs to no account, yet the
    // transaction is stored and the status line names the account "(deleted)".
    EXPECT_EQ(app->commit_form(new_form(9, "Ghost", "-1")), std::nullopt);
    EXPECT_EQ(app->status, "Entered -$1.00 for Ghost in (deleted).");
    // "-0" can be read as negative zero, which compares equal to 0.0, so an ordinary equality
    // check would not notice it. The sign bit has to be looked at directly.
    EXPECT_EQ(app->commit_form(new_form(1, "Zero", "-0")), std::nullopt);
    EXPECT_FALSE(std::signbit(app->ledger.transactions.back().amount)) << "zero is stored as +0.0";
}

// Ids never wrap: with the counter at its largest value a new transaction is
// refused (counting on would reuse id 0, 1, …), while edits go on.
TEST(EntryCommit, NoNewIdPastTheLargest) {
    model::Ledger l = transfer_ledger();
    l.transactions[0].id = std::numeric_limits<uint64_t>::max();
    // The counter and the stored id are both at the top of the 64-bit range, where adding one
    // would wrap round to 0.
    l.next_id = l.transactions[0].id;
    auto app = make(l);
    model::Ledger before = app->ledger;
    EXPECT_EQ(app->commit_form(new_form(1, "Coffee", "-3")), "There's no room for another transaction in this ledger.");
    EXPECT_EQ(app->ledger, before);
    EXPECT_FALSE(app->dirty);

    // An edit keeps the id it has and needs no new one, so a full counter must not block it.
    app->edit_transaction(l.transactions[0].id);
    ASSERT_TRUE(app->form);
    app->form->payee = "Moved";
    EXPECT_EQ(app->commit_form(*app->form), std::nullopt);
    EXPECT_EQ(app->ledger.transactions.size(), 1u);
    EXPECT_EQ(app->ledger.transactions[0].payee, "Moved");
}

TEST(EntryCommit, NoneOneOrSeveralSplitLines) {
    auto app = make(basic_ledger());
    // A single filled line is folded into the row: its category and amount replace "Rent" and
    // "ignored", which is never read as a number. The row's memo is kept over the line's "lunch",
    // and the transaction is stored without splits.
    TxnForm one = new_form(1, "p", "ignored", Target::category_of("Rent"));
    one.memo = "row memo";
    one.splits = {{"Food", "-12.34", "lunch"}, {"", "", ""}};
    ASSERT_EQ(app->commit_form(one), std::nullopt);
    const model::Transaction& a = app->ledger.transactions.back();
    EXPECT_EQ(a.category, "Food");
    EXPECT_EQ(a.amount, -12.34);
    EXPECT_EQ(a.memo, "row memo");
    EXPECT_TRUE(a.splits.empty());

    // On its own, a transfer from account 1 to account 1 is refused. With two filled lines the
    // target is dropped first, so that check has nothing to object to, and the typed "-1" gives
    // way to the sum of the lines.
    TxnForm many = new_form(1, "p", "-1", Target::transfer_to(1));  // the transfer goes with the splits
    many.splits = {{"Food", "-10.1", " a "}, {"Gas", "-20.2", ""}};
    ASSERT_EQ(app->commit_form(many), std::nullopt);
    const model::Transaction& b = app->ledger.transactions.back();
    EXPECT_EQ(b.category, "");
    EXPECT_EQ(b.amount, -30.3) << "the cent-rounded sum, not -30.299999999999997";
    EXPECT_EQ(b.transfer, std::nullopt);
    ASSERT_EQ(b.splits.size(), 2u);
    EXPECT_EQ(b.splits[0], (model::Split{"Food", -10.1, "a"}));

    TxnForm even = new_form(1, "p", "x");
    even.splits = {{"Food", "0.1", ""}, {"Gas", "-0.1", ""}};
    ASSERT_EQ(app->commit_form(even), std::nullopt);
    EXPECT_EQ(app->ledger.transactions.back().amount, 0.0);
    // Negative zero would pass the equality check above, yet could be printed as "-0.00"; the sign
    // and the printed text are therefore checked too.
    EXPECT_FALSE(std::signbit(app->ledger.transactions.back().amount));
    EXPECT_EQ(reg::two_decimals(app->ledger.transactions.back().amount), "0.00");
}

TEST(EntryCommit, EditsKeepTheirPlaceAndMayChangeSides) {
    model::Ledger l = transfer_ledger();
    // Putting another transaction in front makes the edited one sit at index 1, so an edit that
    // removed and re-added it elsewhere, or wrote to the wrong entry, would show.
    l.transactions.insert(l.transactions.begin(), txn(3, 1, day(2026, 4, 1), "First", "Food", -1, Cleared::Reconciled));
    auto app = make(l);
    app->account = 2;
    app->edit_transaction(7);  // from Savings: +50.00, transfer to Checking
    TxnForm f = *app->form;
    f.payee = "  Moved  ";
    ASSERT_EQ(app->commit_form(f), std::nullopt);
    const model::Transaction& t = app->ledger.transactions[1];
    EXPECT_EQ(t.id, 7u);
    EXPECT_EQ(t.account, 2u) << "stored on the side it was edited from";
    EXPECT_EQ(t.transfer, 1u);
    EXPECT_EQ(t.amount, 50.0);
    EXPECT_EQ(t.cleared, Cleared::Cleared) << "the cleared state stays";
    EXPECT_EQ(app->status, "Saved changes to Moved.");
    // A transfer counts with its sign reversed in the target account, so +50 stored in Savings
    // takes 50 from Checking: 100 - 1 - 50 = 49 there, and 50 + 50 = 100 in Savings. Storing it
    // from the other side leaves both balances as they were.
    EXPECT_EQ(app->ledger.balance(1), 100.0 - 1 - 50) << "the same money moved";
    EXPECT_EQ(app->ledger.balance(2), 50.0 + 50);
    EXPECT_EQ(app->ledger.transactions.size(), 2u);
}

TEST(EntryCommit, EditOfATransactionThatIsGoneSavesNothing) {
    auto app = make(transfer_ledger());
    app->selected_txn = 7;
    app->edit_transaction(7);
    app->ledger.transactions.clear();  // removed while the row was open
    app->mark_changed();
    // The flag is cleared after the test's own change to the ledger, so if it is set at the end,
    // the failed save did it.
    app->dirty = false;
    model::Ledger before = app->ledger;
    app->selected_txn = 5;
    entry::RowOutcome out;
    out.submit = true;
    std::optional<TxnForm> taken = std::move(app->form);
    // Moving from an optional leaves it engaged with a moved-from form, so it has to be reset by
    // hand. apply_row_outcome gets the form as its argument and puts it back into app->form if the
    // row is to stay open.
    app->form.reset();
    app->apply_row_outcome(std::move(taken), out);
    EXPECT_FALSE(app->form) << "nothing is left to edit";
    EXPECT_EQ(app->status, "That transaction no longer exists; nothing was saved.");
    EXPECT_EQ(app->ledger, before);
    EXPECT_FALSE(app->dirty);
    EXPECT_EQ(app->selected_txn, 5u);
}

// leave_edit returns true when the selection is free to move on. A new row with a blank payee and
// an unreadable amount is thrown away, and a memo alone does not save it.
TEST(EntryClose, LeavingDropsABlankNewRowAndCommitsTheRest) {
    auto app = make(basic_ledger());
    app->new_transaction();
    app->form->payee = "   ";
    app->form->amount = "abc";
    app->form->memo = "only a memo";
    EXPECT_TRUE(app->leave_edit());
    EXPECT_FALSE(app->form);
    EXPECT_TRUE(app->ledger.transactions.empty());
    EXPECT_EQ(app->leave_edit(), true) << "no row at all";

    app->ledger.transactions.push_back(txn(1, 1, day(2026, 5, 1), "p", "Food", -1));
    app->edit_transaction(1);
    // These are the same values as in the new row above, but this row edits a stored transaction,
    // so it is committed instead of dropped, and the error keeps it open.
    app->form->payee = "   ";
    app->form->amount = "abc";
    EXPECT_FALSE(app->leave_edit()) << "an edited row is committed, and fails";
    ASSERT_TRUE(app->form);
    EXPECT_EQ(app->form->error, "The amount should be a number, like -42.50 for money out.");

    // Starting a new row discards the failed edit without another attempt to save it.
    app->new_transaction();
    app->form->payee = "Shop";
    app->form->amount = "-3";
    EXPECT_TRUE(app->leave_edit());
    EXPECT_EQ(app->ledger.transactions.back().payee, "Shop");
}

TEST(EntryClose, OutcomeOrderCancelAndFailedSubmit) {
    auto app = make(basic_ledger());
    // Cancel wins over submit and writes nothing.
    app->new_transaction();
    app->form->payee = "Shop";
    app->form->amount = "-3";
    // Both flags are set in one outcome to fix their order: submitting first would have stored the
    // valid "Shop" row.
    entry::RowOutcome both;
    both.cancel = true;
    both.submit = true;
    std::optional<TxnForm> taken = std::move(app->form);
    app->form.reset();
    app->apply_row_outcome(std::move(taken), both);
    EXPECT_FALSE(app->form);
    EXPECT_TRUE(app->ledger.transactions.empty());
    EXPECT_EQ(app->status, "Changes are saved automatically.");

    // A failed submit keeps the row with its message; a refusal message
    // goes to the status line.
    app->new_transaction();
    app->form->date = "no date";
    entry::RowOutcome submit;
    submit.submit = true;
    // The two texts take separate paths: the outcome's message goes to the status line, while the
    // error from the commit is kept on the row. Neither replaces the other.
    submit.message = "Transfers can't be split. Choose a category first.";
    taken = std::move(app->form);
    app->form.reset();
    app->apply_row_outcome(std::move(taken), submit);
    ASSERT_TRUE(app->form);
    EXPECT_EQ(app->form->error, "That date doesn't look right. Try 3/14/2026.");
    EXPECT_EQ(app->status, "Transfers can't be split. Choose a category first.");

    // No row: Escape changes nothing.
    app->form.reset();
    app->status = "kept";
    app->escape_pressed = true;
    app->apply_row_outcome(std::nullopt, {});
    EXPECT_EQ(app->status, "kept");
    app->escape_pressed = false;
}

// A typed payee is trimmed and matched as a prefix, ignoring case, and spellings that differ only
// in case count as one payee. The latest transaction is chosen by date, not by position: id 2 of
// March 1 wins although id 3 comes after it in the list.
TEST(EntryAutofill, FromTheLatestTransactionOfTheOnlyMatchingPayee) {
    model::Ledger l = basic_ledger();
    l.transactions.push_back(txn(1, 1, day(2026, 1, 1), "Starbucks", "Old", -1));
    l.transactions.push_back(txn(2, 1, day(2026, 3, 1), "starbucks", "Coffee", -4.75));
    l.transactions.push_back(txn(3, 1, day(2026, 2, 1), "Starbucks", "Older", -2));
    l.transactions.push_back(txn(4, 1, day(2026, 2, 1), "Star Market", "Food", -30));
    l.transactions.push_back(txn(5, 1, day(2026, 2, 2), "Rent Co", "", 0, Cleared::No, 2));
    l.transactions.push_back(txn(6, 1, day(2026, 2, 3), "Savings Move", "", -100, Cleared::No, 2));
    auto app = make(l);
    auto fill = [&](TxnForm f) {
        app->autofill_from_payee(f);
        return f;
    };
    // "star" begins both Starbucks and Star Market, so nothing is filled in.
    TxnForm star = fill(new_form(1, "star", ""));
    EXPECT_EQ(star.payee, "star") << "several payees match and none is called star";
    EXPECT_EQ(star.target, Target::none());

    TxnForm starb = fill(new_form(1, "  STARB ", ""));
    EXPECT_EQ(starb.payee, "starbucks") << "the latest one, written as it was stored";
    EXPECT_EQ(starb.target, Target::category_of("Coffee"));
    EXPECT_EQ(starb.amount, "-4.75");

    // Target and amount are each filled only while still unset. The typed " 7 " stays exactly as
    // it is, spaces included.
    TxnForm chosen = fill(new_form(1, "starb", " 7 ", Target::category_of("Rent")));
    EXPECT_EQ(chosen.target, Target::category_of("Rent")) << "what the user chose stays";
    EXPECT_EQ(chosen.amount, " 7 ");
    // Once there are split lines, the category and amount belong to them, so the row's own fields
    // are left empty.
    TxnForm split = new_form(1, "starb", "");
    split.splits = {{"Food", "-1", ""}};
    split = fill(split);
    EXPECT_EQ(split.target, Target::none());
    EXPECT_EQ(split.amount, "");

    // Seen from the transfer's other account.
    TxnForm other = fill(new_form(2, "savings m", ""));
    EXPECT_EQ(other.target, Target::transfer_to(1));
    EXPECT_EQ(other.amount, "100.00");
    TxnForm own = fill(new_form(1, "savings m", ""));
    EXPECT_EQ(own.target, Target::transfer_to(2));
    EXPECT_EQ(own.amount, "-100.00");
    // This matches "Rent Co", a transfer of 0 seen from its other side. Reversing the sign would
    // make it negative zero and could show "-0.00".
    TxnForm zero = fill(new_form(2, "rent", ""));
    EXPECT_EQ(zero.amount, "0.00") << "a zero is not negated";

    TxnForm nobody = fill(new_form(1, "Nobody", ""));
    EXPECT_EQ(nobody.payee, "Nobody");
    EXPECT_EQ(nobody.amount, "");
    // An empty prefix would match every payee, so a blank one has to be left alone.
    TxnForm blank = fill(new_form(1, "   ", ""));
    EXPECT_EQ(blank.payee, "   ");
}

TEST(EntryAutofill, PayeeListFollowsTheLedger) {
    model::Ledger l = testsupport::generate_ledger({4000, 2, day(2026, 6, 1), 11});
    // These spellings differ only in case, with and without letters outside ASCII, and one is
    // empty. They are where the app's kept list could most easily disagree with the one the ledger
    // works out.
    const char* tricky[] = {"Bank", "bank", "BANK", "\u00c4pfel", "\u00e4pfel", "\u00c4PFEL", "", "zeta", "Zeta"};
    uint64_t id = 100000;
    for (const char* p : tricky) l.transactions.push_back(txn(++id, 1, day(2026, 1, 1), p, "", -1));
    auto app = make(l);
    EXPECT_EQ(app->known_payees(), app->ledger.known_payees());
    // Kept between frames, and built anew once the ledger changes.
    app->ledger.transactions.push_back(txn(++id, 1, day(2026, 1, 2), "Brand New Payee", "", -1));
    // The transaction was added behind the app's back; mark_changed is the signal that the kept
    // list is out of date.
    app->mark_changed();
    const std::vector<std::string>& after = app->known_payees();
    EXPECT_NE(std::find(after.begin(), after.end(), "Brand New Payee"), after.end());
    EXPECT_EQ(after, app->ledger.known_payees());
}

TEST(EntrySplits, TotalsAndPanelRequests) {
    // Unreadable and empty amounts count as zero in the running total, so a half-typed line does
    // not spoil it: -10 + 0 + 0 = -10. A commit is stricter and refuses the unreadable one.
    EXPECT_EQ(entry::split_total({{"", "-10", ""}, {"", "abc", ""}, {"", "", ""}}), -10.0);
    TxnForm f = new_form(1, "p", "-10.00");
    f.splits = {{"A", "-10", ""}, {"B", "abc", ""}, {"", "", ""}};
    entry::apply_split_requests(f, {});
    EXPECT_EQ(f.amount, "-10.00");

    entry::SplitRequests insert;
    // Positions count from 0: the blank line goes in at 1, and "B" moves from 1 to 2.
    insert.insert_after = 0;
    entry::apply_split_requests(f, insert);
    ASSERT_EQ(f.splits.size(), 4u);
    EXPECT_EQ(f.splits[1], SplitLine{});
    EXPECT_EQ(f.splits[2].category, "B");
    insert.insert_after = 3;  // "+ Add Line": after the last
    entry::apply_split_requests(f, insert);
    EXPECT_EQ(f.splits.size(), 5u);
    EXPECT_EQ(f.splits.back(), SplitLine{});

    TxnForm one = new_form(1, "p", "");
    one.show_splits = true;
    one.splits = {{"Food", "-7.5", ""}};
    // Even without a request the row's amount is brought in line with the split lines, so the
    // empty amount becomes "-7.50".
    entry::apply_split_requests(one, {});
    EXPECT_EQ(one.amount, "-7.50");
    entry::SplitRequests remove;
    // Removing the last line leaves nothing to add up. The total is not written in that case, or
    // the amount would fall to 0.00 and the user's figure would be lost.
    remove.remove = 0;
    entry::apply_split_requests(one, remove);
    EXPECT_TRUE(one.splits.empty());
    EXPECT_TRUE(one.show_splits) << "the panel stays open and empty";
    EXPECT_EQ(one.amount, "-7.50") << "the amount keeps the last total";
    entry::SplitRequests add;
    // An empty panel has no line to insert after, so adding the first one is a request of its own.
    add.add_first = true;
    entry::apply_split_requests(one, add);
    EXPECT_EQ(one.splits.size(), 1u);

    TxnForm clear = new_form(1, "p", "-3.00", Target::category_of("Rent"));
    clear.show_splits = true;
    clear.splits = {{"Food:Groceries", "-1", ""}, {"Gas", "-2", ""}};
    entry::SplitRequests c;
    // Clearing turns the split back into a plain row: the first line's category replaces "Rent",
    // the amount stays at the total of -1 and -2, and the panel closes.
    c.clear = true;
    entry::apply_split_requests(clear, c);
    EXPECT_TRUE(clear.splits.empty());
    EXPECT_FALSE(clear.show_splits);
    EXPECT_EQ(clear.target, Target::category_of("Food:Groceries"));
    EXPECT_EQ(clear.amount, "-3.00");
    clear.splits = {{"", "-1", ""}};
    clear.target = Target::category_of("Rent");
    entry::apply_split_requests(clear, c);
    EXPECT_EQ(clear.target, Target::category_of("Rent")) << "an uncategorized first line leaves it";
}

TEST(EntrySplits, ToggleMakesTwoLinesButNeverSplitsATransfer) {
    TxnForm f = new_form(1, "p", "-30.00", Target::category_of("Food"));
    EXPECT_EQ(f.toggle_splits(), std::nullopt);
    EXPECT_TRUE(f.show_splits);
    EXPECT_EQ(f.splits, (std::vector<SplitLine>{{"Food", "-30.00", ""}, {}}));
    // Hiding the panel does not delete its lines, so showing it again brings them back.
    EXPECT_EQ(f.toggle_splits(), std::nullopt);
    EXPECT_FALSE(f.show_splits);
    EXPECT_EQ(f.splits.size(), 2u);
    // The refusal is returned as text for the caller to show, and the form is left without lines
    // and with its panel closed.
    TxnForm t = new_form(1, "p", "-30.00", Target::transfer_to(2));
    EXPECT_EQ(t.toggle_splits(), "Transfers can't be split. Choose a category first.");
    EXPECT_FALSE(t.show_splits);
    EXPECT_TRUE(t.splits.empty());
    // The form still holds two lines here, but a hidden panel adds no height.
    EXPECT_EQ(entry::row_height(f), 76);
    f.show_splits = true;
    // With the panel shown, each line adds 34: 76 + 44 + 42 + 68 = 230 for two lines.
    EXPECT_EQ(entry::row_height(f), 76 + 44 + 42 + 34 * 2);
}
