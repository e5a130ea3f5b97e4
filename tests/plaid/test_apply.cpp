// Merging a transaction sync into the ledger: matching by account, day and
// cents, withdrawals, changes, pending and unplaceable downloads, categories
// from the payee's history or the bank, the connection's cursor, and the
// opening balances of newly linked accounts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ledger_fixture.hpp"
#include "model/storage.hpp"
#include "plaid/apply.hpp"
#include "support/kept_records.hpp"
#include "support/temp_home.hpp"

namespace {

using model::AccountKind;
using model::CatKind;
using plaid::ApplyCounts;
using plaid::BankTxn;
using plaid::SyncResult;
using namespace plaidtest;

// The connection's sync time is written to the minute, so this becomes "2026-05-04 09:07" and the
// 30 seconds are dropped.
const model::LocalTime NOW{day(2026, 5, 4), 9, 7, 30};

// Checking 1 and Savings 2 are fed by item-1 (bank accounts "chk" and
// "sav"), the card 3 by item-2; Cash 4 is linked to nothing.
model::Ledger merge_ledger() {
    // Each test builds its own copy, so changes made by one merge never reach another test.
    model::Ledger l;
    l.accounts = {account(1, "Checking"), account(2, "Savings", AccountKind::Savings),
                  account(3, "Card", AccountKind::CreditCard), account(4, "Cash", AccountKind::Cash)};
    l.categories = {{"Dining", CatKind::Expense}, {"Salary", CatKind::Income}};
    // The first connection starts with an old cursor and an old error, so a test can see the
    // cursor move on and the error go away after a merge.
    l.plaid.items = {{"item-1", "First Bank", "cur-0", std::nullopt, std::string("timed out")},
                     {"item-2", "Card Co", "c", std::nullopt, std::nullopt}};
    // Links are keyed by ledger account id; the value names the connection and the bank account
    // that feed it.
    l.plaid.links[1] = {"item-1", "chk", "Checking", "1111"};
    l.plaid.links[2] = {"item-1", "sav", "Savings", "2222"};
    l.plaid.links[3] = {"item-2", "card", "Card", "3333"};
    // The counter holds the last id given out, not the next free one: with 100 here the first new
    // transaction gets 101.
    l.next_id = 100;
    return l;
}

SyncResult page(std::vector<BankTxn> added, std::vector<BankTxn> modified = {},
                std::vector<std::string> removed = {}) {
    // The cursor differs from the "cur-0" in merge_ledger, so a test can tell whether the merge
    // stored it. Bank accounts stay empty; the opening balance test fills them in itself.
    SyncResult r;
    r.added = std::move(added);
    r.modified = std::move(modified);
    r.removed = std::move(removed);
    r.next_cursor = "cur-1";
    return r;
}

// Five numbers of one type in a fixed order, easy to swap: counts(1, 0, 0, 2, 0) means one added
// and two matched.
ApplyCounts counts(uint64_t added, uint64_t updated, uint64_t removed, uint64_t matched, uint64_t pending) {
    return {added, updated, removed, matched, pending};
}

// The pointer leads into the ledger's own list, so it is good only until that list changes. Null
// means no transaction has the id.
const model::Transaction* find(const model::Ledger& l, uint64_t id) {
    for (const model::Transaction& t : l.transactions) {
        if (t.id == id) return &t;
    }
    return nullptr;
}

// A match needs the same account, the same day and the same amount in whole cents. One ledger
// transaction can serve only one download, so equal downloads use up equal transactions one by
// one.
TEST(Merge, MatchesTheLatestTransactionOfTheSameAccountDayAndCents) {
    model::Ledger l = merge_ledger();
    // Only 10 and 11 can match. 12 is a cent off, 13 and 15 lie in other accounts, and 14 is a day
    // later.
    l.transactions = {txn(10, 1, day(2026, 3, 1), -12.34, "Early"), txn(11, 1, day(2026, 3, 1), -12.34, "Late"),
                      txn(12, 1, day(2026, 3, 1), -12.35), txn(13, 4, day(2026, 3, 1), -12.34),
                      txn(14, 1, day(2026, 3, 2), -12.34), txn(15, 2, day(2026, 3, 1), -12.34)};
    const model::Ledger before = l;
    // The first amount, -12.344, rounds to -1234 cents and takes 11, the later of the two. The
    // second download takes 10, and the third finds nothing left and becomes 101.
    ApplyCounts c = plaid::apply(l, "item-1",
                                 page({download("d1", "chk", day(2026, 3, 1), -12.344, "Bank name"),
                                       download("d2", "chk", day(2026, 3, 1), -12.34),
                                       download("d3", "chk", day(2026, 3, 1), -12.34)}),
                                 NOW);
    EXPECT_EQ(c, counts(1, 0, 0, 2, 0));
    EXPECT_EQ(l.plaid.txns.at("d1"), 11u) << "the later in ledger order first; whole cents decide";
    EXPECT_EQ(l.plaid.txns.at("d2"), 10u);
    EXPECT_EQ(l.plaid.txns.at("d3"), 101u) << "the third becomes a new transaction";
    for (size_t i = 0; i < before.transactions.size(); ++i) {
        EXPECT_EQ(l.transactions[i], before.transactions[i]) << "a match changes nothing of the transaction";
    }
    EXPECT_FALSE(l.plaid.created.contains(11)) << "matched, not created";
    EXPECT_TRUE(l.plaid.created.contains(101));
    EXPECT_GE(l.transactions.capacity() - l.transactions.size(), model::MIN_TRANSACTION_HEADROOM)
        << "the list grown with room to enter more without moving it";
}

// A transfer is one ledger transaction but two bank lines, one per account. Each side can be
// linked once, so two download ids may point to the same transaction.
TEST(Merge, ATransferIsMatchedFromEachOfItsAccounts) {
    model::Ledger l = merge_ledger();
    // Stored as -50 in account 1 with account 2 as its other side, which therefore sees +50.
    l.transactions = {txn(20, 1, day(2026, 3, 3), -50, "Move", "", 2u)};
    ApplyCounts c = plaid::apply(l, "item-1",
                                 page({download("out", "chk", day(2026, 3, 3), -50),
                                       download("in", "sav", day(2026, 3, 3), 50),
                                       download("again", "sav", day(2026, 3, 3), 50)}),
                                 NOW);
    EXPECT_EQ(c, counts(1, 0, 0, 2, 0));
    EXPECT_EQ(l.plaid.txns.at("out"), 20u);
    EXPECT_EQ(l.plaid.txns.at("in"), 20u) << "the other account sees +50";
    // The savings side was already taken by "in", so an equal second line is a transaction of its
    // own.
    EXPECT_NE(l.plaid.txns.at("again"), 20u) << "but only once from each side";
}

// Two things keep a transaction from being matched: a download already linked to it, and having
// been created from the same page. Without the second rule, two equal purchases on one day would
// shrink to one.
TEST(Merge, LinkedTransactionsAndDownloadsOfOnePageNeverMatch) {
    model::Ledger l = merge_ledger();
    l.transactions = {txn(30, 1, day(2026, 3, 4), -9)};
    // This link makes 30 unavailable, although account, day and cents agree with download "a".
    l.plaid.txns["of-another-connection"] = 30;
    ApplyCounts c = plaid::apply(l, "item-1",
                                 page({download("a", "chk", day(2026, 3, 4), -9),
                                       download("b", "chk", day(2026, 3, 4), -7),
                                       download("c", "chk", day(2026, 3, 4), -7)}),
                                 NOW);
    EXPECT_EQ(c, counts(3, 0, 0, 0, 0));
    // The one already there plus three new ones; "c" did not match the transaction just made for
    // "b".
    EXPECT_EQ(l.transactions.size(), 4u);
}

// Ownership decides a withdrawal. A transaction in the created set goes away with its download,
// while one that was only matched stays and merely loses its link.
TEST(Merge, WithdrawnDownloadsDeleteOnlyWhatAMergeCreated) {
    model::Ledger l = merge_ledger();
    l.transactions = {txn(40, 1, day(2026, 3, 1), -5, "Mine"), txn(41, 1, day(2026, 3, 1), -6, "Downloaded"),
                      txn(43, 2, day(2026, 3, 1), -7)};
    // 42 is linked and marked as created but has no transaction, as when the user deleted it after
    // an earlier merge. 43 is not withdrawn and must come through untouched.
    l.plaid.txns = {{"matched", 40}, {"made", 41}, {"deleted by hand", 42}, {"stays", 43}};
    l.plaid.created = {41, 42, 43};
    ApplyCounts c = plaid::apply(l, "item-1", page({}, {}, {"matched", "made", "deleted by hand", "unknown"}), NOW);
    // Only 41 counts as removed. The vanished 42 and the unknown download id change no transaction
    // and are not counted.
    EXPECT_EQ(c, counts(0, 0, 1, 0, 0));
    ASSERT_NE(find(l, 40), nullptr) << "the user's own transaction stays";
    EXPECT_EQ(find(l, 41), nullptr);
    // Links go for all withdrawn downloads, whether or not a transaction was deleted, and the
    // created set drops 41 and 42 so that no stale ids remain.
    EXPECT_EQ(l.plaid.txns, (std::map<std::string, uint64_t>{{"stays", 43}}));
    EXPECT_EQ(l.plaid.created, (std::set<uint64_t>{43}));
}

// A changed download reaches its transaction through the stored link. Only date and amount follow
// the bank; payee, category, memo and number belong to the user once the transaction is in the
// ledger.
TEST(Merge, ChangedDownloadsUpdateDateAndAmount) {
    model::Ledger l = merge_ledger();
    model::Transaction split = txn(51, 1, day(2026, 3, 5), -30, "Split", "");
    // The parts add up to the total, -10 and -20 making -30. Taking the bank's -99 would break
    // that sum, so only the date may follow.
    split.splits = {{"Dining", -10, ""}, {"Salary", -20, ""}};
    l.transactions = {txn(50, 1, day(2026, 3, 5), -10, "Cafe", "Dining"), split,
                      txn(52, 1, day(2026, 3, 5), -4, "Shop")};
    l.transactions[0].memo = "kept";
    l.transactions[0].number = "12";
    // "gone" is linked to 77, which is not in the list, while the page's "unknown" has no link at
    // all. Neither may crash the merge or create a transaction.
    l.plaid.txns = {{"p", 50}, {"q", 51}, {"r", 52}, {"gone", 77}};
    ApplyCounts c = plaid::apply(l, "item-1",
                                 page({}, {download("p", "chk", day(2026, 3, 6), -11, "Other", "Other"),
                                           download("q", "chk", day(2026, 3, 7), -99),
                                           download("r", "chk", std::nullopt, -5),
                                           download("gone", "chk", day(2026, 3, 7), -1),
                                           download("unknown", "chk", day(2026, 3, 7), -1)}),
                                 NOW);
    // p, q and r count as updated, q even though only its date changed. The changes for "gone" and
    // "unknown" are left out of every count.
    EXPECT_EQ(c, counts(0, 3, 0, 0, 0));
    const model::Transaction* p = find(l, 50);
    EXPECT_EQ(p->date, day(2026, 3, 6));
    EXPECT_EQ(p->amount, -11);
    EXPECT_EQ(p->payee, "Cafe");
    EXPECT_EQ(p->category, "Dining");
    EXPECT_EQ(p->memo, "kept");
    EXPECT_EQ(p->number, "12");
    EXPECT_EQ(find(l, 51)->date, day(2026, 3, 7));
    EXPECT_EQ(find(l, 51)->amount, -30) << "splits keep their amount";
    EXPECT_EQ(find(l, 52)->date, day(2026, 3, 5)) << "no date in the download";
    EXPECT_EQ(find(l, 52)->amount, -5);
}

// A save running beside the merge keeps aside only the transactions the
// merge changes or removes; matching, adding and the merge's own reading
// reach for changing nothing else.
TEST(Merge, ASaveMeanwhileKeepsOnlyTheChangedAndRemovedTransactions) {
    // The ledger is large so that needless copies would show: a merge that touched transactions
    // while only reading them would keep far more than two.
    model::Ledger l = merge_ledger();
    for (uint64_t id = 1; id <= 1000; ++id) {
        // Amounts differ for each id, so a download can match one transaction at most. Days run
        // from 1 to 28 and are valid in every month.
        l.transactions.push_back(txn(id, 1 + id % 2, day(2026, 1 + id % 12, 1 + id % 28), -static_cast<double>(id), "Cafe", "Dining"));
    }
    // 5 lies in account 2, because 1 + 5 % 2 is 2, which is why its change arrives for "sav"
    // below.
    l.plaid.txns = {{"changed", 5}, {"withdrawn", 6}};
    l.plaid.created = {6};
    // Index 9 holds id 10. It is copied before the measured run, so building the download inside
    // the lambda doesn't index the list itself.
    const model::Transaction ten = l.transactions[9];
    ApplyCounts c;
    // The whole merge runs inside the lambda, so the number returned covers its matching, adding,
    // changing and removing together.
    const size_t kept = testsupport::kept_for_reader(l.transactions, [&] {
        c = plaid::apply(l, "item-1",
                         page({download("matches", ten.account == 1 ? "chk" : "sav", ten.date, ten.amount), download("new", "chk", day(2026, 4, 1), -0.5, "Cafe")},
                              {download("changed", "sav", day(2026, 2, 2), -7)}, {"withdrawn"}),
                         NOW);
    });
    EXPECT_EQ(c, counts(1, 1, 1, 1, 0));
    EXPECT_EQ(kept, 2u) << "the changed one and the withdrawn one";
    // One transaction was added and one removed, so the size ends where it began.
    EXPECT_EQ(l.transactions.size(), 1000u);
}

// The bank's sign is that of the download's account, but the ledger stores a transfer in the sign
// of its own account. When the download came from the other side, the new amount must be negated
// before it is stored.
TEST(Merge, AChangedDownloadKeepsATransfersDirection) {
    // Checking 1 and Savings 2 are linked, Cash 4 is not. The bank always
    // speaks for the download's own account.
    struct Case {
        const char* what;
        model::Transaction transaction;
        const char* bank_account;  // where the linked download was
        double changed;            // the download's new amount
        // Expected amount as the transaction's own account sees it. A transfer from 1 to 2 whose
        // savings side changes to 60 is stored as -60.
        double stored;
    } cases[] = {
        {"a plain transaction", txn(60, 1, day(2026, 3, 5), -50), "chk", -60, -60},
        {"a transfer seen from its own account", txn(60, 1, day(2026, 3, 5), -50, "", "", 2u), "chk", -60, -60},
        {"a transfer seen from its other account", txn(60, 1, day(2026, 3, 5), -50, "", "", 2u), "sav", 60, -60},
        {"a transfer into a linked account", txn(60, 4, day(2026, 3, 5), -50, "", "", 1u), "chk", 70, -70},
        {"the other account sees money leave", txn(60, 1, day(2026, 3, 5), 50, "", "", 2u), "sav", -40, 40},
    };
    for (const Case& c : cases) {
        model::Ledger l = merge_ledger();
        l.transactions = {c.transaction};
        // Linked by hand, as an earlier merge would have left it, so the page's changed download
        // finds 60.
        l.plaid.txns = {{"d", 60}};
        ApplyCounts n = plaid::apply(l, "item-1", page({}, {download("d", c.bank_account, day(2026, 3, 6), c.changed)}),
                                     NOW);
        EXPECT_EQ(n, counts(0, 1, 0, 0, 0)) << c.what;
        EXPECT_EQ(l.transactions[0].amount, c.stored) << c.what;
        EXPECT_EQ(l.transactions[0].date, day(2026, 3, 6)) << c.what;
    }

    // Matched from its other account, then moved a day by the bank: both
    // balances stay as they were.
    model::Ledger l = merge_ledger();
    // Both accounts open at 0, so this transfer alone gives -50 and +50. Storing the bank's +50
    // unturned would swap the two balances, even though only the day moved.
    l.transactions = {txn(20, 1, day(2026, 3, 3), -50, "Move", "", 2u)};
    plaid::apply(l, "item-1", page({download("in", "sav", day(2026, 3, 3), 50)}), NOW);
    ASSERT_EQ(l.plaid.txns.at("in"), 20u);
    plaid::apply(l, "item-1", page({}, {download("in", "sav", day(2026, 3, 4), 50)}), NOW);
    EXPECT_DOUBLE_EQ(l.balance(1), -50);
    EXPECT_DOUBLE_EQ(l.balance(2), 50);
}

// No row may leave a trace: no transaction, no id used up and no match. Only a pending download
// that is not yet known is counted, so the check for known ids comes before the one for pending.
TEST(Merge, DownloadsThatCantBePlaced) {
    struct Case {
        const char* what;
        BankTxn download;
        ApplyCounts expected;
    } cases[] = {
        {"pending", download("n", "chk", day(2026, 3, 8), -3, "", "", true), counts(0, 0, 0, 0, 1)},
        {"a bank account no ledger account links to", download("n", "elsewhere", day(2026, 3, 8), -3),
         counts(0, 0, 0, 0, 0)},
        {"a bank account of another connection", download("n", "card", day(2026, 3, 8), -3), counts(0, 0, 0, 0, 0)},
        {"no date", download("n", "chk", std::nullopt, -3), counts(0, 0, 0, 0, 0)},
        {"merged before (and pending now)", download("known", "chk", day(2026, 3, 8), -3, "", "", true),
         counts(0, 0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        model::Ledger l = merge_ledger();
        // Day and amount differ from those of the downloads, so none of the cases can pass as a
        // match.
        l.transactions = {txn(60, 1, day(2026, 1, 1), -1)};
        l.plaid.txns["known"] = 60;
        EXPECT_EQ(plaid::apply(l, "item-1", page({c.download}), NOW), c.expected) << c.what;
        EXPECT_EQ(l.transactions.size(), 1u) << c.what;
        EXPECT_EQ(l.next_id, 100u) << c.what;
    }
}

// Since nothing is recorded for the pending line, the same download id is still new when it
// arrives posted. From then on its link makes any repeat a no-op.
TEST(Merge, APendingDownloadComesOnceItPosts) {
    model::Ledger l = merge_ledger();
    EXPECT_EQ(plaid::apply(l, "item-1", page({download("t", "chk", day(2026, 3, 8), -3, "", "", true)}), NOW),
              counts(0, 0, 0, 0, 1));
    EXPECT_TRUE(l.plaid.txns.empty()) << "pending lines are never stored";
    EXPECT_EQ(plaid::apply(l, "item-1", page({download("t", "chk", day(2026, 3, 8), -3)}), NOW),
              counts(1, 0, 0, 0, 0));
    EXPECT_EQ(plaid::apply(l, "item-1", page({download("t", "chk", day(2026, 3, 8), -3)}), NOW),
              counts(0, 0, 0, 0, 0))
        << "and once only";
}

TEST(Merge, NewTransactionsFromTheDownload) {
    model::Ledger l = merge_ledger();
    BankTxn check = download("k", "sav", day(2026, 3, 9), -250, "Landlord", "Rent");
    // The helper has no parameter for this field; the merge carries it over into the transaction's
    // number.
    check.check_number = "1042";
    // Ids follow the order of the page, so "j" gets 101 and "k" gets 102.
    plaid::apply(l, "item-1", page({download("j", "chk", day(2026, 3, 9), 1200, "Employer", "Salary"), check}),
                 NOW);
    ASSERT_EQ(l.transactions.size(), 2u);
    // Whole-transaction equality also covers fields not set here, such as memo and splits, which
    // must keep their defaults. A downloaded transaction counts as cleared, since the bank has
    // posted it.
    model::Transaction expected = txn(102, 2, day(2026, 3, 9), -250, "Landlord", "Rent");
    expected.number = "1042";
    expected.cleared = model::Cleared::Cleared;
    EXPECT_EQ(l.transactions[1], expected);
    EXPECT_EQ(l.transactions[0].id, 101u);
    EXPECT_EQ(l.next_id, 102u);
    EXPECT_EQ(l.plaid.txns, (std::map<std::string, uint64_t>{{"j", 101}, {"k", 102}}));
    EXPECT_EQ(l.plaid.created, (std::set<uint64_t>{101, 102}));
}

// The user's own choice for a payee outranks the bank's category. Merge-made transactions,
// transfers, splits and those without a category don't teach, and a payee seen only with the other
// sign doesn't either.
TEST(Merge, CategoryFromThePayeesLatestTransactionOfTheSameSign) {
    // For Corner Cafe, 70, 71 and 72 may teach. 71 and 72 share the latest day, and the higher id
    // wins although it stands earlier in the list, giving "Food:Coffee". The later 73 to 76 are
    // each ruled out for a different reason.
    model::Ledger base = merge_ledger();
    model::Transaction split = txn(75, 1, day(2026, 4, 9), -3, "Corner Cafe", "");
    split.splits = {{"Split cat", -3, ""}};
    base.transactions = {
        txn(70, 1, day(2026, 1, 1), -8, "Corner Cafe", "Dining"),
        txn(72, 4, day(2026, 2, 1), -9, "corner cafe", "Food:Coffee"),  // any account teaches
        txn(71, 1, day(2026, 2, 1), -9, "Corner Cafe", "Food:Tea"),     // same day, smaller id
        txn(73, 1, day(2026, 4, 1), -2, "Corner Cafe", "Made by a merge"),
        txn(74, 1, day(2026, 4, 5), -2, "Corner Cafe", "Transfer cat", 2u),
        split,
        txn(76, 1, day(2026, 4, 9), -2, "Corner Cafe", ""),
        txn(80, 1, day(2026, 1, 1), 30, "Refunds R Us", "Refunds"),
        txn(81, 1, day(2026, 1, 1), -4, "\u00c9COLE", "School"),
    };
    // Without this mark 73 would be the latest teacher, and a category once taken from the bank
    // would keep confirming itself.
    base.plaid.created = {73};
    base.plaid.txns["matched earlier"] = 72;  // a matched one still teaches
    struct Case {
        const char* what;
        BankTxn download;
        std::string category;
    } cases[] = {
        {"an outflow in other letter case", download("n", "chk", day(2026, 5, 1), -5, "CORNER CAFE", "Bank:Cafe"),
         "Food:Coffee"},
        {"an inflow from a payee last seen spending", download("n", "chk", day(2026, 5, 1), 5, "Corner Cafe", "Bank:In"),
         "Bank:In"},
        {"an inflow", download("n", "chk", day(2026, 5, 1), 12, "refunds r us", "Bank:Other"), "Refunds"},
        {"Unicode letter case", download("n", "chk", day(2026, 5, 1), -1, "\u00e9cole", ""), "School"},
        {"an unknown payee", download("n", "chk", day(2026, 5, 1), -1, "Nobody", "Bank:Cat"), "Bank:Cat"},
        {"no category anywhere", download("n", "chk", day(2026, 5, 1), -1, "Nobody", ""), ""},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, because the merge adds a transaction and may add categories.
        model::Ledger l = base;
        // Asserted first: had the download matched something, the last transaction would not be
        // the new one and its category would prove nothing.
        ASSERT_EQ(plaid::apply(l, "item-1", page({c.download}), NOW).added, 1u) << c.what;
        EXPECT_EQ(l.transactions.back().category, c.category) << c.what;
    }
}

// The first level decides the kind: "income" in any letter case makes an income category, while
// "Incomes" is a different word and makes an expense. Missing parents are created with the same
// kind as the child.
TEST(Merge, NewCategoriesWithTheirKindAndParents) {
    model::Ledger l = merge_ledger();
    plaid::apply(l, "item-1",
                 page({download("a", "chk", day(2026, 3, 1), 100, "", "INCOME:Bonus"),
                       download("b", "chk", day(2026, 3, 1), -10, "", "Food & Drink:Groceries"),
                       download("c", "chk", day(2026, 3, 1), -10, "", "Incomes:Not"),
                       download("d", "chk", day(2026, 3, 1), 10, "", "income"),
                       download("e", "chk", day(2026, 3, 1), -10, "", "Dining"),
                       download("f", "chk", day(2026, 3, 1), -10, "", "Food & Drink:Groceries")}),
                 NOW);
    // The list stays sorted with letter case ignored, yet "income" and "INCOME" remain two
    // entries. "Dining" existed before and "Food & Drink:Groceries" came twice, and neither is
    // duplicated.
    std::vector<model::Category> expected = {
        {"Dining", CatKind::Expense},       {"Food & Drink", CatKind::Expense},
        {"Food & Drink:Groceries", CatKind::Expense}, {"income", CatKind::Income},
        {"INCOME", CatKind::Income},        {"INCOME:Bonus", CatKind::Income},
        {"Incomes", CatKind::Expense},      {"Incomes:Not", CatKind::Expense},
        {"Salary", CatKind::Income}};
    EXPECT_EQ(l.categories, expected);
}

// Running out of ids ends the merge midway but keeps what is already done. Leaving the cursor
// alone makes the bank send the same page again, and the stored links keep the finished part from
// being added twice.
TEST(Merge, StopsWhenNoIdIsLeft) {
    model::Ledger l = merge_ledger();
    // Exactly one id is left: "a" takes UINT64_MAX and "b" gets none.
    l.next_id = UINT64_MAX - 1;
    l.transactions = {txn(5, 1, day(2026, 3, 1), -2)};
    ApplyCounts c = plaid::apply(l, "item-1",
                                 page({download("a", "chk", day(2026, 3, 1), -1), download("b", "chk", day(2026, 3, 1), -3),
                                       download("m", "chk", day(2026, 3, 1), -2)}),
                                 NOW);
    EXPECT_TRUE(c.out_of_ids);
    EXPECT_EQ(c.added, 1u);
    ASSERT_EQ(l.transactions.size(), 2u);
    EXPECT_EQ(l.transactions[1].id, UINT64_MAX);
    EXPECT_EQ(l.next_id, UINT64_MAX) << "never wrapped onto ids in use";
    // "m" would have matched 5 without needing an id, but it comes after "b" and is not reached.
    EXPECT_EQ(l.plaid.txns, (std::map<std::string, uint64_t>{{"a", UINT64_MAX}}));
    EXPECT_EQ(l.plaid.items[0].cursor, "cur-0") << "the rest comes again with the next sync";
    EXPECT_EQ(l.plaid.items[0].last_sync, std::nullopt);

    // With room again nothing is taken twice.
    l.next_id = 200;
    // "a" is known by its link and skipped, "b" now gets an id, and "m" matches 5. That makes one
    // added, one matched and three transactions in all.
    c = plaid::apply(l, "item-1",
                     page({download("a", "chk", day(2026, 3, 1), -1), download("b", "chk", day(2026, 3, 1), -3),
                           download("m", "chk", day(2026, 3, 1), -2)}),
                     NOW);
    EXPECT_FALSE(c.out_of_ids);
    EXPECT_EQ(c, counts(1, 0, 0, 1, 0));
    EXPECT_EQ(l.transactions.size(), 3u);
    EXPECT_EQ(l.plaid.items[0].cursor, "cur-1");
}

// Two limits apply to a category from the bank, 64 levels and 4096 bytes. The merge has to cut to
// both itself, since the ledger must still be readable after it is saved.
TEST(Merge, TheBanksCategoriesAreCutToWhatTheLedgerHolds) {
    // Counting starts at 1 because "Bank" is the first level: levels(3) is "Bank:x:x".
    const auto levels = [](size_t n) {
        std::string out = "Bank";
        for (size_t i = 1; i < n; ++i) out += ":x";
        return out;
    };
    model::Ledger l = merge_ledger();
    // Each download tests one thing: too many levels, a single level that is too long, and a path
    // of exactly 64 levels that must come through whole.
    plaid::apply(l, "item-1",
                 page({download("deep", "chk", day(2026, 3, 1), -1, "A", levels(20000)),
                       download("long", "chk", day(2026, 3, 1), -2, "B", std::string(5000, 'y')),
                       download("fits", "chk", day(2026, 3, 1), -3, "C", levels(64))}),
                 NOW);
    ASSERT_EQ(l.transactions.size(), 3u);
    EXPECT_EQ(l.transactions[0].category, levels(64));
    EXPECT_EQ(l.transactions[1].category, std::string(4096, 'y'));
    EXPECT_EQ(l.transactions[2].category, levels(64));
    EXPECT_EQ(model::category_paths_problem(l), std::nullopt);

    // The merged ledger still saves and reads back.
    testsupport::TempHome home;
    const std::string path = home.path() + "/ledger.json";
    // Saving and reading use ASSERT because the lines after them need the file and the ledger it
    // yields.
    ASSERT_EQ(l.save_to(path), std::nullopt);
    model::ReadResult back = model::read_ledger(testsupport::read_text(path));
    ASSERT_TRUE(back.ledger) << back.error;
    EXPECT_EQ(back.ledger->transactions, l.transactions);
}

// Even an empty page counts as a successful sync: it stores the new cursor and the time and clears
// the old error.
TEST(Merge, TheConnectionRemembersWhereTheNextSyncStarts) {
    model::Ledger l = merge_ledger();
    // Copied before the merge to show that the other connection's record is left alone.
    const model::PlaidItem other = l.plaid.items[1];
    plaid::apply(l, "item-1", page({}), NOW);
    EXPECT_EQ(l.plaid.items[0].cursor, "cur-1");
    EXPECT_EQ(l.plaid.items[0].last_sync, "2026-05-04 09:07");
    EXPECT_EQ(l.plaid.items[0].last_error, std::nullopt);
    EXPECT_EQ(l.plaid.items[1], other);

    // A connection that has left the ledger records nothing; its downloads
    // have nowhere to go, its withdrawals still apply.
    model::Ledger gone = merge_ledger();
    // The download has the same day and amount as 90, but no account is linked to "item-9", so it
    // is neither matched nor added. The withdrawal finds 90 through the download id alone and
    // needs no connection.
    gone.transactions = {txn(90, 1, day(2026, 3, 1), -1)};
    gone.plaid.txns["w"] = 90;
    gone.plaid.created = {90};
    const auto items = gone.plaid.items;
    EXPECT_EQ(plaid::apply(gone, "item-9", page({download("x", "chk", day(2026, 3, 1), -1)}, {}, {"w"}), NOW),
              counts(0, 0, 1, 0, 0));
    EXPECT_EQ(gone.plaid.items, items);
}

// The bank's lines go to one ledger account only; here 4 is chosen over 1, so the same money is
// not entered twice.
TEST(Merge, OfTwoLinksToOneBankAccountTheHigherAccountWins) {
    model::Ledger l = merge_ledger();
    l.plaid.links[4] = {"item-1", "chk", "Checking", "1111"};
    plaid::apply(l, "item-1", page({download("a", "chk", day(2026, 3, 1), -1)}), NOW);
    ASSERT_EQ(l.transactions.size(), 1u);
    EXPECT_EQ(l.transactions[0].account, 4u);
}

// A connection never synced, with accounts 5 (checking) and 6 (card) new
// and empty, 7 with a transaction, 8 only a transfer's other side.
model::Ledger first_sync_ledger() {
    model::Ledger l;
    // 5 and 6 are the accounts that can still take an opening balance from the bank. 7 and 8 count
    // as used through one transfer between them, and 9 belongs to another connection.
    l.accounts = {account(5, "New checking"), account(6, "New card", AccountKind::CreditCard),
                  account(7, "Used"), account(8, "Target", AccountKind::Savings), account(9, "Elsewhere")};
    // Index 4 is account 9. Its opening balance differs from the default 0, so an unwanted reset
    // would show.
    l.accounts[4].opening_balance = 7;
    l.plaid.items = {{"item-9", "Bank", "", std::nullopt, std::nullopt}};
    l.plaid.links[5] = {"item-9", "new chk", "", ""};
    l.plaid.links[6] = {"item-9", "new card", "", ""};
    l.plaid.links[7] = {"item-9", "used", "", ""};
    l.plaid.links[8] = {"item-9", "target", "", ""};
    l.plaid.links[9] = {"item-0", "absent", "", ""};
    l.transactions = {txn(1, 7, day(2026, 1, 1), -1, "", "", 8u)};
    l.next_id = 1;
    return l;
}

// The steps have a fixed order. Empty accounts are listed before the merge, while they are still
// empty, and opening balances are set after it, because they are worked out from the downloaded
// transactions.
TEST(OpeningBalances, AFirstSyncMakesNewAccountsAgreeWithTheBank) {
    model::Ledger l = first_sync_ledger();
    plaid::PendingBalances pending = {{6, "new card"}, {9, "absent"}};
    // Only 5 is new to the list: 6 is there already, and 7 and 8 have a transaction. 9 stays as an
    // entry made earlier.
    plaid::add_first_sync_accounts(l, "item-9", pending);
    EXPECT_EQ(pending, (plaid::PendingBalances{{6, "new card"}, {9, "absent"}, {5, "new chk"}}))
        << "empty linked accounts not yet listed, in account order";

    SyncResult r = page({download("a", "new chk", day(2026, 3, 5), -30), download("b", "new chk", day(2026, 3, 1), -20),
                         download("c", "new card", day(2026, 3, 2), -40)});
    // The last entry repeats the first id with another balance, to show which of the two is used.
    r.accounts = {bank_account("new chk", "Chk", "", "depository", "checking", 1000.0),
                  bank_account("new card", "Card", "", "credit", "credit card", 120.0),
                  bank_account("new chk", "Chk", "", "depository", "checking", 5.0)};
    plaid::apply(l, "item-9", r, NOW);
    plaid::set_opening_balances(l, pending, r.accounts);
    // The bank says 1000 and the downloads add up to -50, so the account must have opened with
    // 1050.
    EXPECT_EQ(l.account(5)->opening_balance, 1050);
    // The earliest download sets the date, here "b" although it comes second on the page.
    EXPECT_EQ(l.account(5)->opening_date, day(2026, 3, 1));
    EXPECT_DOUBLE_EQ(l.balance(5), 1000) << "the first bank account of that id counts";
    EXPECT_EQ(l.account(6)->opening_date, day(2026, 3, 2));
    // The bank's 120 is turned to -120. With -40 downloaded, the opening balance is -80.
    EXPECT_DOUBLE_EQ(l.balance(6), -120) << "what is owed on a card is negative";
    EXPECT_EQ(l.account(9)->opening_balance, 7) << "not in this result: as it was";
    EXPECT_EQ(l.account(9)->opening_date, day(2026, 1, 1));
}

// The opening balance is the bank's figure, negated for owed amounts, minus what the account's
// transactions add up to, rounded to cents. Here that sum is -27.5, so 27.5 is added back.
TEST(OpeningBalances, KindsAndRounding) {
    struct Case {
        const char* type;
        double bank;
        double expected_opening;
    } cases[] = {
        // The account sees -20 of its own and -7.5 transferred to it.
        {"loan", 2500.5, -2500.5 + 27.5},
        {"credit", 0.004, 27.5},
        {"Credit", 100, 100 + 27.5},  // only the exact words are owed amounts
        {"depository", 10.123, 37.62},
        {"depository", -27.501, 0.0},
    };
    for (const Case& c : cases) {
        model::Ledger l = first_sync_ledger();
        // The second transaction belongs to 9 and pays 7.5 into it from 5, so account 5 sees -7.5
        // next to its own -20.
        l.transactions = {txn(1, 5, day(2026, 3, 1), -20), txn(2, 9, day(2026, 3, 2), 7.5, "", "", 5u)};
        // For 10.123 the sum is 37.623, which rounds to 37.62. For a credit balance of 0.004 it is
        // 27.496, which rounds to 27.5.
        plaid::set_opening_balances(l, {{5, "new chk"}}, {bank_account("new chk", "x", "", c.type, "", c.bank)});
        EXPECT_DOUBLE_EQ(l.account(5)->opening_balance, c.expected_opening) << c.type << " " << c.bank;
        // In the last case -27.501 + 27.5 is about -0.001, and rounding that can leave -0.0. It
        // compares equal to 0, so only the sign bit tells them apart.
        EXPECT_FALSE(std::signbit(l.account(5)->opening_balance) && l.account(5)->opening_balance == 0)
            << "no negative zero";
        EXPECT_EQ(l.account(5)->opening_date, day(2026, 3, 1)) << "its transfers count too";
    }
    model::Ledger l = first_sync_ledger();
    const double before = l.account(5)->opening_balance;
    // The helper's default is no balance at all, which must not be read as a balance of 0.
    plaid::set_opening_balances(l, {{5, "new chk"}}, {bank_account("new chk", "x")});
    EXPECT_EQ(l.account(5)->opening_balance, before) << "no balance reported";
}

// Once a connection has a cursor, its accounts' opening balances are settled, and a later sync
// must not list them again.
TEST(OpeningBalances, OnlyBeforeAConnectionsFirstSync) {
    model::Ledger synced = first_sync_ledger();
    synced.plaid.items[0].cursor = "cur-1";
    plaid::PendingBalances pending;
    plaid::add_first_sync_accounts(synced, "item-9", pending);
    EXPECT_TRUE(pending.empty());
    // The list is still empty from the call before, so it can be reused for a connection the
    // ledger doesn't know.
    plaid::add_first_sync_accounts(first_sync_ledger(), "not-in-ledger", pending);
    EXPECT_TRUE(pending.empty());
}

}  // namespace
