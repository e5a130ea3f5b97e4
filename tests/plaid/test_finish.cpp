// Finishing a connection in the ledger (its record, new accounts, links,
// accounts moved over from another connection, the tidying of the download
// maps) and forgetting a connection no account uses.
#include <gtest/gtest.h>

#include "plaid/finish.hpp"
#include "plaid/ledger_fixture.hpp"

namespace {

using model::AccountKind;
using model::PlaidLink;
using plaid::Choice;
using plaidtest::account;
using plaidtest::bank_account;
using plaidtest::day;
using plaidtest::txn;

// A fixed day, so the opening date of new accounts can be compared exactly.
const model::Date TODAY = day(2026, 6, 15);

// Accounts and choices belong together by position: the first choice is for the first bank
// account. The default id is one that most ledgers below don't hold yet.
plaid::ConnectDialog dialog(std::vector<plaid::BankAccount> accounts, std::vector<Choice> choices,
                            std::string item_id = "item-new") {
    return {std::move(item_id), "New Bank", std::move(accounts), std::move(choices)};
}

// In an empty ledger the ids start at 1. Each new account opens with 0.0 on the given day, and
// `new_accounts` pairs its ledger id with the bank account it came from.
TEST(FinishConnect, NewAccountsInAnEmptyLedger) {
    model::Ledger l;
    plaid::Finished f = plaid::finish_connect(
        l,
        dialog({bank_account("b-1", "Everyday", "1234"), bank_account("b-2", "Card", "", "credit")},
               {Choice::new_account(AccountKind::Savings), Choice::new_account(AccountKind::CreditCard)}),
        TODAY);
    EXPECT_EQ(l.accounts, (std::vector<model::Account>{{1, "Everyday", AccountKind::Savings, 0.0, TODAY, false},
                                                       {2, "Card", AccountKind::CreditCard, 0.0, TODAY, false}}))
        << "the kind chosen, not the bank's";
    // The new connection starts with an empty cursor and no update time, so its first sync asks
    // from the beginning.
    EXPECT_EQ(l.plaid.items, (std::vector<model::PlaidItem>{{"item-new", "New Bank", "", std::nullopt, std::nullopt}}));
    EXPECT_EQ(l.plaid.links, (std::map<uint32_t, PlaidLink>{{1, {"item-new", "b-1", "Everyday", "1234"}},
                                                             {2, {"item-new", "b-2", "Card", ""}}}));
    EXPECT_EQ(f.new_accounts, (plaid::PendingBalances{{1, "b-1"}, {2, "b-2"}}));
    EXPECT_TRUE(f.other_items.empty());
}

TEST(FinishConnect, NewAccountsTakeNamesNobodyHas) {
    model::Ledger l;
    // "Checking" is taken by "checking", so the first becomes "Checking 2", which "Checking 2 Old"
    // doesn't block. The second finds that one taken too and becomes "Checking 3". The third
    // equals the hidden account's name and gets " 2" added. New ids follow the highest, 7, and
    // don't fill the gap after 4.
    l.accounts = {account(4, "checking"), account(7, "Checking 2 Old", AccountKind::Checking, true)};
    plaid::finish_connect(l,
                          dialog({bank_account("b-1", "Checking"), bank_account("b-2", "Checking"),
                                  bank_account("b-3", "CHECKING 2 old")},
                                 {Choice::new_account(AccountKind::Checking),
                                  Choice::new_account(AccountKind::Checking),
                                  Choice::new_account(AccountKind::Checking)}),
                          TODAY);
    std::vector<std::pair<uint32_t, std::string>> names;
    for (const model::Account& a : l.accounts) names.emplace_back(a.id, a.name);
    EXPECT_EQ(names, (std::vector<std::pair<uint32_t, std::string>>{
                         {4, "checking"}, {7, "Checking 2 Old"}, {8, "Checking 2"}, {9, "Checking 3"},
                         {10, "CHECKING 2 old 2"}}))
        << "letter case doesn't make a name free, hidden accounts count, and so do the ones just added";
}

// The choices for one connection's bank accounts against links that already
// exist: which links the connection ends with.
TEST(FinishConnect, LinksEndOnePerAccountAndPerBankAccount) {
    struct Case {
        const char* what;
        std::map<uint32_t, PlaidLink> before;
        std::vector<Choice> choices;  // for bank accounts b-1 and b-2
        std::map<uint32_t, PlaidLink> after;
    };
    const PlaidLink b1{"item-new", "b-1", "One", "11"};
    const PlaidLink b2{"item-new", "b-2", "Two", "22"};
    // It shares its bank account id with `b1`, so a link is identified by connection and bank
    // account id together. Matching on the bank id alone would drop this one as well.
    const PlaidLink other{"item-old", "b-1", "Elsewhere", ""};  // the same bank id, another connection
    // Choices apply in order, and a bank account's earlier link goes before its new one is set. In
    // the first case account 1 gets `b1` and then `b2` over it. In the fifth, account 9 doesn't
    // exist, so b-1 ends with no link, and its old one on account 1 is gone as well.
    const Case cases[] = {
        {"both into one account: the later keeps it", {}, {Choice::existing(1), Choice::existing(1)}, {{1, b2}}},
        {"skip drops this connection's link of that bank account only",
         {{1, b1}, {3, other}},
         {Choice::skip(), Choice::existing(2)},
         {{2, b2}, {3, other}}},
        {"a bank account moves to another ledger account", {{1, b1}}, {Choice::existing(2), Choice::skip()}, {{2, b1}}},
        {"an account's other link is replaced", {{1, b2}}, {Choice::existing(1), Choice::skip()}, {{1, b1}}},
        {"an account that is gone gets no link", {{1, b1}}, {Choice::existing(9), Choice::existing(2)}, {{2, b2}}},
        {"a link to the same connection stays as it is", {{1, b1}}, {Choice::existing(1), Choice::skip()}, {{1, b1}}},
    };
    for (const Case& c : cases) {
        model::Ledger l;
        // Ids 1 to 3 exist, which makes 9 the missing one. The count is checked afterwards to show
        // that no choice here creates an account.
        l.accounts = {account(1, "A"), account(2, "B"), account(3, "C")};
        l.plaid.items = {{"item-old", "Old Bank", "c", std::nullopt, std::nullopt}};
        l.plaid.links = c.before;
        plaid::finish_connect(
            l, dialog({bank_account("b-1", "One", "11"), bank_account("b-2", "Two", "22")}, c.choices), TODAY);
        EXPECT_EQ(l.plaid.links, c.after) << c.what;
        EXPECT_EQ(l.accounts.size(), 3u) << c.what;
    }
}

TEST(FinishConnect, AnAccountMovedFromAnotherConnectionKeepsItsTransactionsAsOrdinaryOnes) {
    model::Ledger l;
    l.accounts = {account(1, "Moved"), account(2, "Stays"), account(3, "Same")};
    // Transaction 11 lies in account 2 but names account 1 as the other side of a transfer, so it
    // belongs to the moved account too.
    l.transactions = {txn(10, 1, day(2026, 5, 1), -5), txn(11, 2, day(2026, 5, 2), -6, "", "", 1u),
                      txn(12, 2, day(2026, 5, 3), -7), txn(13, 3, day(2026, 5, 4), -8)};
    l.plaid.items = {{"item-old", "Old", "c1", std::nullopt, std::nullopt},
                     {"item-new", "Already here", "c9", "2026-06-01 10:00", std::nullopt}};
    l.plaid.links = {{1, {"item-old", "o-1", "Moved", ""}},
                     {2, {"item-old", "o-2", "Stays", ""}},
                     {3, {"item-new", "b-2", "Same", ""}}};
    // Entries of transactions that are gone are tidied away as well.
    l.plaid.txns = {{"t10", 10}, {"t11", 11}, {"t12", 12}, {"t13", 13}, {"gone", 99}};
    // 98 here and 99 in the map above have no transaction. Of the rest, 10 lies in the moved
    // account and 11 transfers into it, so both lose their download entries. 12 and 13 keep
    // theirs: accounts 2 and 3 stay with their connections.
    l.plaid.created = {10, 11, 12, 13, 98};
    plaid::Finished f = plaid::finish_connect(
        l, dialog({bank_account("b-1", "One"), bank_account("b-2", "Two")}, {Choice::existing(1), Choice::existing(3)}),
        TODAY);
    EXPECT_EQ(l.plaid.txns, (std::map<std::string, uint64_t>{{"t12", 12}, {"t13", 13}}))
        << "the moved account's own transactions and the transfer into it are no longer downloads";
    EXPECT_EQ(l.plaid.created, (std::set<uint64_t>{12, 13}));
    // Keeping the cursor matters: with an empty one the next sync would start over. The dialog's
    // "New Bank" doesn't replace the name either.
    EXPECT_EQ(l.plaid.items[1], (model::PlaidItem{"item-new", "Already here", "c9", "2026-06-01 10:00", std::nullopt}))
        << "a connection the ledger holds stays as it was";
    EXPECT_EQ(l.plaid.items.size(), 2u);
    // The old connection is reported although account 2 still uses it, and it stays in the ledger.
    // Whether it may go is a separate question, which `forget_if_unused` answers.
    EXPECT_EQ(f.other_items, std::vector<std::string>{"item-old"});
    EXPECT_TRUE(f.new_accounts.empty());
    EXPECT_EQ(l.transactions.size(), 4u) << "no transaction goes";
}

TEST(FinishConnect, OnlyPositionsBothListsHaveCount) {
    model::Ledger l;
    l.accounts = {account(1, "A")};
    // Two bank accounts and one choice: b-2 has no choice and gets no link.
    plaid::finish_connect(l, dialog({bank_account("b-1", "One"), bank_account("b-2", "Two")}, {Choice::existing(1)}),
                          TODAY);
    EXPECT_EQ(l.plaid.links.size(), 1u);
    // Now the choices are the longer list. Skipping b-3 changes nothing, and the second choice has
    // no bank account to link, so account 1 keeps b-1.
    plaid::finish_connect(l, dialog({bank_account("b-3", "Three")}, {Choice::skip(), Choice::existing(1)}), TODAY);
    EXPECT_EQ(l.plaid.links.at(1).account_id, "b-1") << "the extra choice has no bank account";
}

TEST(ForgetConnection, OnlyWhenNoLinkNamesIt) {
    model::Ledger l;
    l.accounts = {account(1, "A")};
    l.plaid.items = {{"a", "A", "", std::nullopt, std::nullopt},
                     {"b", "B", "", std::nullopt, std::nullopt},
                     {"c", "C", "", std::nullopt, std::nullopt}};
    l.plaid.links = {{1, {"b", "x", "A", ""}}};
    l.plaid.txns = {{"t", 5}};
    // A full copy, so that a refusal can be shown to leave the whole ledger untouched.
    const model::Ledger before = l;
    EXPECT_FALSE(plaid::forget_if_unused(l, "b"));
    EXPECT_EQ(l, before) << "in use";
    // Connection "a" has no link and is erased; the others keep their order.
    EXPECT_TRUE(plaid::forget_if_unused(l, "a"));
    std::vector<std::string> left;
    for (const model::PlaidItem& i : l.plaid.items) left.push_back(i.item_id);
    EXPECT_EQ(left, (std::vector<std::string>{"b", "c"}));
    // The download map holds no connection id, and forgetting a connection leaves it alone.
    EXPECT_EQ(l.plaid.txns, before.plaid.txns) << "its downloads stay what they were";
    EXPECT_TRUE(plaid::forget_if_unused(l, "never-held")) << "nothing names it: still asked to go from the server";
}

}  // namespace
