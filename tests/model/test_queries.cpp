/*
 * Pins down what a ledger answers about its own contents: balances, registers, net worth, account
 * lookups and payee history, along with the names of its enumerations. The tests fill the ledger's
 * public lists by hand through two small builders, then call the queries and compare the results.
 * The balance tests share a two-account fixture that is rebuilt for each of them, so they may
 * replace or extend its lists freely. Amounts are compared as exact doubles, without tolerance, so
 * even a changed order of additions can make a test fail.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/dates_util.hpp"
#include "model/ledger.hpp"

using model::Account;
using model::AccountKind;
using model::Cleared;
using model::Ledger;
using model::RegisterRow;
using model::Transaction;
using test::ymd;

namespace {

// The amount is signed as seen from account; on a transfer, the account named by transfer gets the
// opposite sign. Category, payee and splits keep their defaults, and a test that needs them sets
// them afterwards.
Transaction txn(uint64_t id, uint32_t account, model::Date date, double amount,
                std::optional<uint32_t> transfer = std::nullopt, Cleared cleared = Cleared::No) {
    Transaction t;
    t.id = id;
    t.account = account;
    t.date = date;
    t.amount = amount;
    t.transfer = transfer;
    t.cleared = cleared;
    return t;
}

// Account and amount are fixed, because the payee tests vary just the id, the date, the payee and
// the position in the list.
Transaction paid(uint64_t id, model::Date date, std::string payee) {
    Transaction t = txn(id, 1, date, -1.0);
    t.payee = std::move(payee);
    return t;
}

}  // namespace

// The stored name and the label are separate texts and can't be derived from each other:
// Investment is stored as "Investment" but shown as "Brokerage". Changing a label is a matter of
// display, while changing a stored name changes what the ledger's values are called when written
// out.
TEST(Enumerations, NamesLabelsAndGroups) {
    const struct {
        AccountKind kind;
        const char* stored;
        const char* label;
        const char* group;
    } kinds[] = {
        {AccountKind::Checking, "Checking", "Checking", "Banking"},
        {AccountKind::Savings, "Savings", "Savings", "Banking"},
        {AccountKind::CreditCard, "CreditCard", "Credit Card", "Banking"},
        {AccountKind::Cash, "Cash", "Cash", "Banking"},
        {AccountKind::Investment, "Investment", "Brokerage", "Investing"},
        {AccountKind::Asset, "Asset", "Asset", "Property & Debt"},
        {AccountKind::Loan, "Loan", "Loan", "Property & Debt"},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two const char* would compare addresses.
    for (const auto& k : kinds) {
        EXPECT_STREQ(model::stored_name(k.kind), k.stored);
        EXPECT_STREQ(model::label(k.kind), k.label);
        EXPECT_STREQ(model::group(k.kind), k.group);
    }
    EXPECT_STREQ(model::stored_name(model::CatKind::Income), "Income");
    EXPECT_STREQ(model::stored_name(model::CatKind::Expense), "Expense");
    EXPECT_STREQ(model::stored_name(Cleared::No), "No");
    EXPECT_STREQ(model::stored_name(Cleared::Cleared), "Cleared");
    EXPECT_STREQ(model::stored_name(Cleared::Reconciled), "Reconciled");

    using model::ReportKind;
    EXPECT_STREQ(model::stored_name(ReportKind::BudgetVsActual), "BudgetVsActual");
    EXPECT_STREQ(model::label(ReportKind::BudgetVsActual), "Budget vs. Actual");
    EXPECT_STREQ(model::stored_name(ReportKind::Spending), "Spending");
    EXPECT_STREQ(model::label(ReportKind::Spending), "Spending by Category");
    EXPECT_STREQ(model::stored_name(ReportKind::IncomeExpense), "IncomeExpense");
    EXPECT_STREQ(model::label(ReportKind::IncomeExpense), "Income vs. Expense");
    EXPECT_STREQ(model::stored_name(ReportKind::NetWorth), "NetWorth");
    EXPECT_STREQ(model::label(ReportKind::NetWorth), "Net Worth");

    using model::Period;
    const struct {
        Period p;
        const char* stored;
        const char* label;
    } periods[] = {{Period::ThisMonth, "ThisMonth", "This Month"},
                   {Period::LastMonth, "LastMonth", "Last Month"},
                   {Period::Last3, "Last3", "Last 3 Months"},
                   {Period::YearToDate, "YearToDate", "Year to Date"},
                   {Period::Last12, "Last12", "Last 12 Months"}};
    for (const auto& p : periods) {
        EXPECT_STREQ(model::stored_name(p.p), p.stored);
        EXPECT_STREQ(model::label(p.p), p.label);
    }
}

// A transaction breaks down into parts, each with a category and an amount. Without splits there
// is one part made from the transaction itself; with splits, they replace it.
TEST(Transactions, Parts) {
    Transaction plain = txn(1, 1, ymd(2025, 3, 1), -12.5);
    plain.category = "Food";
    const auto one = plain.parts();
    // ASSERT rather than EXPECT, since it leaves the test before an index past the end is read.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].category, "Food");
    EXPECT_EQ(one[0].amount, -12.5);

    // The splits add up to the whole, -10 and -20 for -30. The second has no category and still
    // comes back as a part of its own.
    Transaction split = txn(2, 1, ymd(2025, 3, 1), -30.0);
    split.category = "ignored while split";
    split.splits = {{"Food", -10.0, "a"}, {"", -20.0, "b"}};
    const auto two = split.parts();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].category, "Food");
    EXPECT_EQ(two[0].amount, -10.0);
    EXPECT_EQ(two[1].category, "");
    EXPECT_EQ(two[1].amount, -20.0);

    // A transfer also gives a single part, with an empty category, so code that loops over parts
    // needs no special case for it.
    const Transaction transfer = txn(3, 1, ymd(2025, 3, 1), -5.0, 2);
    const auto three = transfer.parts();
    ASSERT_EQ(three.size(), 1u);
    EXPECT_EQ(three[0].category, "");
}

// Account A opened on 1 March with 100.00, a deposit of 50.00 on 5 March on
// A, and a transfer of -30.00 on 10 March on B whose transfer names A.
class Balances : public ::testing::Test {
protected:
    // The test framework builds a new fixture object and runs this before each test, so changes to
    // l don't leak from one test to the next.
    void SetUp() override {
        l.accounts = {Account{1, "A", AccountKind::Checking, 100.0, ymd(2025, 3, 1), false},
                      Account{2, "B", AccountKind::Savings, 0.0, ymd(2025, 3, 1), false}};
        // The transfer is stored once, on account 2, and account 1 sees it only through the
        // transfer field.
        l.transactions = {txn(1, 1, ymd(2025, 3, 5), 50.0), txn(2, 2, ymd(2025, 3, 10), -30.0, 1)};
    }
    Ledger l;
};

// The date is inclusive for the opening balance and for transactions alike: 100 on the opening
// day, 100 + 50 = 150 on the day of the deposit, and 150 + 30 = 180 on the day of the transfer.
TEST_F(Balances, BalanceOnADate) {
    EXPECT_EQ(l.balance_at(1, ymd(2025, 2, 28)), 0.0);  // before the opening date
    EXPECT_EQ(l.balance_at(1, ymd(2025, 3, 1)), 100.0);
    EXPECT_EQ(l.balance_at(1, ymd(2025, 3, 4)), 100.0);
    EXPECT_EQ(l.balance_at(1, ymd(2025, 3, 5)), 150.0);
    EXPECT_EQ(l.balance_at(1, ymd(2025, 3, 10)), 180.0);  // the transfer counts +30.00 for A
    // Without a date there is no cut-off, and balance gives the same figure.
    EXPECT_EQ(l.balance_at(1, std::nullopt), 180.0);
    EXPECT_EQ(l.balance(1), 180.0);
    EXPECT_EQ(l.balance(2), -30.0);
    EXPECT_EQ(l.balance_at(2, ymd(2025, 3, 9)), 0.0);
}

// An id with no account is an ordinary case and not an error: amounts are zero, the name is a
// placeholder, the pointer is null and the register is empty.
TEST_F(Balances, UnknownAccounts) {
    EXPECT_EQ(l.balance(9), 0.0);
    EXPECT_EQ(l.balance_at(9, ymd(2025, 3, 10)), 0.0);
    EXPECT_EQ(l.cleared_balance(9), 0.0);
    EXPECT_EQ(l.account_name(9), "(deleted)");
    EXPECT_EQ(l.account(9), nullptr);
    EXPECT_TRUE(l.register_rows(9).empty());
}

TEST_F(Balances, TransactionsBeforeTheOpeningDate) {
    l.transactions.push_back(txn(3, 1, ymd(2025, 2, 20), -10.0));
    // balance_at leaves out the opening balance before the opening date but
    // still counts the early transaction.
    EXPECT_EQ(l.balance_at(1, ymd(2025, 2, 25)), -10.0);
    // From the opening date on both count: 100 - 10 = 90.
    EXPECT_EQ(l.balance_at(1, ymd(2025, 3, 1)), 90.0);
    // The register starts from the opening balance whatever the dates.
    const auto rows = l.register_rows(1);
    ASSERT_EQ(rows.size(), 3u);
    // The first field is the position in l.transactions, here 2, and not the transaction's id,
    // which is 3. The early date still puts the row first.
    EXPECT_EQ(rows[0], (RegisterRow{2, -10.0, 90.0}));
}

TEST_F(Balances, Register) {
    // Each row holds the list position, the amount as this account sees it and the running
    // balance. The transfer at position 1 is +30 for account 1 and -30 for account 2.
    EXPECT_EQ(l.register_rows(1), (std::vector<RegisterRow>{{0, 50.0, 150.0}, {1, 30.0, 180.0}}));
    EXPECT_EQ(l.register_rows(2), (std::vector<RegisterRow>{{1, -30.0, -30.0}}));
}

TEST_F(Balances, RegisterOrdersByDateThenId) {
    // The ids are out of order and 4 occurs twice, so sorting by date alone, or with an unstable
    // sort, could give another sequence.
    l.transactions = {txn(9, 1, ymd(2025, 3, 7), 1.0), txn(4, 1, ymd(2025, 3, 7), 2.0),
                      txn(2, 1, ymd(2025, 3, 8), 3.0), txn(6, 1, ymd(2025, 3, 6), 4.0),
                      txn(4, 1, ymd(2025, 3, 7), 5.0)};
    std::vector<size_t> order;
    for (const RegisterRow& r : l.register_rows(1)) order.push_back(r.index);
    // Equal date and id keep their list order.
    EXPECT_EQ(order, (std::vector<size_t>{3, 1, 4, 0, 2}));
    // The last running balance takes in every row: 100 + 1 + 2 + 3 + 4 + 5 = 115.
    EXPECT_EQ(l.register_rows(1).back().balance, 115.0);
}

// When both sides of a transfer are the same account, the amount is applied once with its own
// sign: 180 + 7 = 187. Applying both sides would cancel it out and leave 180.
TEST_F(Balances, TransferToItselfCountsOnce) {
    l.transactions.push_back(txn(3, 1, ymd(2025, 3, 12), 7.0, 1));
    EXPECT_EQ(l.balance(1), 187.0);
    const auto rows = l.register_rows(1);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2], (RegisterRow{2, 7.0, 187.0}));
    EXPECT_EQ(l.net_worth_at(std::nullopt), 187.0 - 30.0);
}

TEST_F(Balances, ClearedBalance) {
    l.transactions = {txn(1, 1, ymd(2025, 3, 5), 50.0, std::nullopt, Cleared::Cleared),
                      txn(2, 2, ymd(2025, 3, 10), -30.0, 1, Cleared::Reconciled),
                      txn(3, 1, ymd(2025, 3, 11), -1000.0, std::nullopt, Cleared::No),
                      // The opening date doesn't matter here.
                      txn(4, 1, ymd(2020, 1, 1), -0.5, std::nullopt, Cleared::Cleared)};
    // Opening 100, cleared 50, the reconciled transfer as +30 and the old -0.5 make 179.5. The
    // uncleared -1000 stays out, and the state set on the transfer counts for both of its
    // accounts.
    EXPECT_EQ(l.cleared_balance(1), 179.5);
    EXPECT_EQ(l.cleared_balance(2), -30.0);
}

TEST_F(Balances, NetWorth) {
    l.accounts.push_back(Account{3, "Hidden", AccountKind::Loan, -500.0, ymd(2025, 4, 1), true});
    // No account is open yet, so no opening balance counts.
    EXPECT_EQ(l.net_worth_at(ymd(2025, 2, 28)), 0.0);
    EXPECT_EQ(l.net_worth_at(ymd(2025, 3, 10)), 150.0);   // 180 - 30
    EXPECT_EQ(l.net_worth_at(ymd(2025, 4, 1)), -350.0);   // hidden accounts count
    EXPECT_EQ(l.net_worth_at(std::nullopt), -350.0);
    EXPECT_EQ(Ledger{}.net_worth_at(std::nullopt), 0.0);
}

// Two accounts share id 1 here, which shows that lookups work by id and stop at the first match.
TEST_F(Balances, AccountLookups) {
    l.accounts.push_back(Account{1, "Namesake", AccountKind::Cash, 5.0, ymd(2025, 3, 1), false});
    ASSERT_NE(l.account(1), nullptr);
    EXPECT_EQ(l.account(1)->name, "A");  // the first with that id
    Ledger& mutable_ledger = l;
    // The pointer leads to the ledger's own account, so a write through it shows in later queries.
    mutable_ledger.account(2)->name = "Renamed";
    EXPECT_EQ(l.account_name(2), "Renamed");
    // Each account counts the balance that balance_at finds for its id.
    EXPECT_EQ(l.net_worth_at(std::nullopt), 180.0 - 30.0 + 180.0);
}

// The next id is the largest in use plus one: 7 + 1 = 8, although the list holds three accounts
// and ends with 3. An empty ledger starts at 1.
TEST(Accounts, NextAccountId) {
    Ledger l;
    EXPECT_EQ(l.next_account_id(), 1u);
    for (uint32_t id : {1u, 7u, 3u}) l.accounts.push_back(Account{id, "", AccountKind::Cash, 0.0, {}, id == 7});
    EXPECT_EQ(l.next_account_id(), 8u);  // hidden accounts included
}

// The single-pass balances and net worth must give exactly the doubles that
// balance_at gives account by account (and their sum in list order).
TEST(Accounts, NetWorthSumsInTheSameOrder) {
    Ledger l;
    uint32_t seed = 7;
    // A small generator with a fixed seed, so each run builds the same ledger. The unsigned
    // multiplication wraps by definition, and the shift drops the low bits, which repeat soonest
    // in such a generator.
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // Id 2 occurs twice, so the single pass has to credit both entries. Openings run from -300.00
    // to 699.99, on the first of a month in 2024.
    for (uint32_t id : {4u, 2u, 9u, 2u, 5u}) {
        l.accounts.push_back(Account{id, "", AccountKind::Checking, (next() % 100000) / 100.0 - 300.0,
                                     ymd(2024, 1 + next() % 12, 1), false});
    }
    for (uint64_t i = 0; i < 3000; ++i) {
        const uint32_t ids[] = {4, 2, 9, 5, 77};  // 77 is no account
        const uint32_t account = ids[next() % 5];
        std::optional<uint32_t> transfer;
        // About a quarter become transfers, which may name the same account or the unknown 77.
        if (next() % 4 == 0) transfer = ids[next() % 5];
        // The cast to int comes before the subtraction, which would wrap in unsigned arithmetic.
        // The factor 1.37 gives fractions that binary doubles can't hold exactly, so another order
        // of additions shows up in the last bits.
        const double amount = static_cast<double>(static_cast<int>(next() % 200000) - 100000) / 100.0 * 1.37;
        l.transactions.push_back(txn(i + 1, account, ymd(2024, 1, 1).plus_days(next() % 700), amount, transfer));
    }
    // No cut-off, two dates inside the data and one before everything.
    for (const std::optional<model::Date> date :
         {std::optional<model::Date>{}, std::optional{ymd(2024, 6, 30)}, std::optional{ymd(2023, 1, 1)},
          std::optional{ymd(2025, 2, 1)}}) {
        double plain = 0.0;
        std::vector<double> each = l.balances_at(date);
        ASSERT_EQ(each.size(), l.accounts.size());
        for (size_t i = 0; i < l.accounts.size(); ++i) {
            EXPECT_EQ(each[i], l.balance_at(l.accounts[i].id, date));
            plain += l.balance_at(l.accounts[i].id, date);
        }
        EXPECT_EQ(l.net_worth_at(date), plain);
    }
}

TEST(Payees, KnownPayeesMergeAsciiCaseVariants) {
    Ledger l;
    const auto d = ymd(2025, 3, 1);
    l.transactions = {paid(1, d, "Coffee Shop"), paid(2, d, "banana Stand"), paid(3, d, "coffee shop"),
                      paid(4, d, "Caf\xc3\xa9"),  paid(5, d, "COFFEE SHOP"),  paid(6, d, "CAF\xc3\x89"),
                      paid(7, d, "Zoo"),          paid(8, d, ""),             paid(9, d, "Apple"),
                      paid(10, d, "\xc3\x89" "clair"), paid(11, d, "Banana stand")};
    // The first spelling by transaction order stands for its group, as "Coffee Shop" does for
    // three. Sorting treats the accented capital and small letter as equal, while merging folds
    // ASCII letters alone, so both spellings of the café stay. The literal for the last payee is
    // split because a following "c" would be read as part of the hex escape.
    EXPECT_EQ(l.known_payees(),
              (std::vector<std::string>{"", "Apple", "banana Stand", "Caf\xc3\xa9", "CAF\xc3\x89", "Coffee Shop",
                                        "Zoo", "\xc3\x89" "clair"}));
    EXPECT_TRUE(Ledger{}.known_payees().empty());
}

TEST(Payees, KnownPayeesCompareWithTheLastOneKept) {
    // Equal lowercase forms stay in transaction order, and each is compared
    // with the payee kept just before it.
    Ledger l;
    const auto d = ymd(2025, 3, 1);
    // The third differs from the first in ASCII case only, yet it stays, because the one kept just
    // before it is the second.
    l.transactions = {paid(1, d, "Caf\xc3\xa9"), paid(2, d, "CAF\xc3\x89"), paid(3, d, "caf\xc3\xa9")};
    EXPECT_EQ(l.known_payees(), (std::vector<std::string>{"Caf\xc3\xa9", "CAF\xc3\x89", "caf\xc3\xa9"}));
}

TEST(Payees, LastForPayee) {
    Ledger l;
    l.transactions = {paid(5, ymd(2025, 3, 9), "Coffee Shop"), paid(2, ymd(2025, 3, 10), "COFFEE SHOP"),
                      paid(1, ymd(2025, 3, 10), "coffee shop"), paid(9, ymd(2025, 3, 11), "Coffee Shop "),
                      paid(3, ymd(2025, 3, 1), ""), paid(4, ymd(2025, 3, 2), "")};
    const Transaction* t = l.last_for_payee("coffee shop");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->id, 2u);  // latest date, then largest id; the padded payee doesn't match

    // Adding to the list may move its elements, so t must not be used after this; the test asks
    // again instead.
    l.transactions.push_back(paid(2, ymd(2025, 3, 10), "Coffee shop"));
    ASSERT_NE(l.last_for_payee("Coffee Shop"), nullptr);
    EXPECT_EQ(l.last_for_payee("Coffee Shop"), &l.transactions.back());  // same date and id: the later

    // An empty payee is looked up like any other, and the later of its two dates wins.
    ASSERT_NE(l.last_for_payee(""), nullptr);
    EXPECT_EQ(l.last_for_payee("")->id, 4u);
    EXPECT_EQ(l.last_for_payee("Tea"), nullptr);
    // The whole payee has to match, so the start of one is not enough.
    EXPECT_EQ(l.last_for_payee("coffee"), nullptr);
}
