// The first choices proposed for a new connection's bank accounts, and the
// ledger accounts the connect dialog offers.
#include <gtest/gtest.h>

#include "ledger_fixture.hpp"
#include "plaid/choices.hpp"

namespace {

using model::AccountKind;
using plaid::BankAccount;
using plaid::Choice;
using namespace plaidtest;

// 1 and 6 differ only in letter case; 3 is hidden and linked to this
// connection; 4 belongs to another connection; 7 is hidden and free.
model::Ledger choices_ledger() {
    model::Ledger l;
    l.accounts = {account(1, "Everyday Checking"),
                  account(2, "Savings 4411", AccountKind::Savings),
                  account(3, "Old Card", AccountKind::CreditCard, true),
                  account(4, "Joint"),
                  account(5, "Vacation", AccountKind::Savings),
                  account(6, "everyday checking"),
                  account(7, "Stash", AccountKind::Cash, true),
                  account(8, "Brokerage")};
    // Links are keyed by ledger account id; the first two members are the connection id and the
    // bank account id. That is how bank account "card" of "item-1" leads to ledger account 3
    // below.
    l.plaid.links[3] = {"item-1", "card", "Card", "9001"};
    l.plaid.links[4] = {"item-2", "joint", "Joint", ""};
    // Account 8 is linked yet visible, which tells two rules apart: "item-1" is still offered it,
    // but a bank account merely named "Brokerage" must not take it.
    l.plaid.links[8] = {"item-1", "broker", "Brokerage", ""};
    return l;
}

Choice existing(uint32_t id) { return Choice::existing(id); }
Choice fresh(AccountKind k) { return Choice::new_account(k); }

// The rows pin the precedence: a link, then a match by name, mask or official name, then the
// target, then a new account of the fitting kind. With target 5, "Everyday Checking" takes 1 by
// name, the unmatched "Mystery" takes 5, and "Rewards" finds the target spent and gets a new
// credit card.
TEST(DefaultChoices, RulesInOrder) {
    const model::Ledger l = choices_ledger();
    // No ledger account bears the names of these two, so they fall through to the target or to a
    // new account.
    const BankAccount mystery = bank_account("m", "Mystery");
    const BankAccount card = bank_account("c2", "Rewards", "", "credit", "credit card");
    struct Case {
        const char* what;
        std::vector<BankAccount> accounts;
        // Ledger account id for the first bank account that nothing else matched. It is passed
        // over without an error when hidden, linked, already chosen or unknown, as the rows with
        // 7, 4, 1 and 99 show.
        std::optional<uint32_t> target;
        std::vector<Choice> expected;
    } cases[] = {
        {"a link of this connection wins, though its account is hidden",
         {bank_account("card", "Everyday Checking")},
         std::nullopt,
         {existing(3)}},
        {"names match ignoring letter case; a second namesake takes the next account, a third a new one",
         {bank_account("a", "EVERYDAY CHECKING"), bank_account("b", "Everyday checking"),
          bank_account("c", "everyday Checking")},
         std::nullopt,
         {existing(1), existing(6), fresh(AccountKind::Checking)}},
        {"the mask inside an account's name", {bank_account("s", "Savings", "4411", "depository", "savings")},
         std::nullopt, {existing(2)}},
        {"the mask is compared with its letter case", {bank_account("s", "Plan", "SAVINGS")}, std::nullopt,
         {fresh(AccountKind::Checking)}},
        {"the official name", {bank_account("v", "Plat", "", "depository", "savings", std::nullopt, "VACATION")},
         std::nullopt, {existing(5)}},
        {"accounts of another connection and linked ones are never matched by name",
         {bank_account("j", "Joint"), bank_account("x", "Brokerage", "", "investment", "")},
         std::nullopt,
         {fresh(AccountKind::Checking), fresh(AccountKind::Investment)}},
        {"hidden accounts are never matched by name", {bank_account("h", "Stash")}, std::nullopt,
         {fresh(AccountKind::Checking)}},
        {"the target takes the first account without a match, once",
         {bank_account("a", "Everyday Checking"), mystery, card},
         5u,
         {existing(1), existing(5), fresh(AccountKind::CreditCard)}},
        {"a hidden target is used up all the same", {mystery, card}, 7u,
         {fresh(AccountKind::Checking), fresh(AccountKind::CreditCard)}},
        {"a target already chosen by name", {bank_account("a", "Everyday Checking"), mystery}, 1u,
         {existing(1), fresh(AccountKind::Checking)}},
        {"a linked target", {mystery}, 4u, {fresh(AccountKind::Checking)}},
        {"a target no account has", {mystery}, 99u, {fresh(AccountKind::Checking)}},
        {"a linked bank account doesn't use the target up", {bank_account("broker", "B"), mystery}, 5u,
         {existing(8), existing(5)}},
    };
    // The ledger is const and shared, so an account used up in one row is free again in the next.
    for (const Case& c : cases) {
        EXPECT_EQ(plaid::default_choices(l, "item-1", c.accounts, c.target), c.expected) << c.what;
    }
}

TEST(DefaultChoices, ALinkOfAnotherConnectionIsNoLinkOfThisOne) {
    const model::Ledger l = choices_ledger();
    // Bank account "card" under another connection id is another account.
    EXPECT_EQ(plaid::default_choices(l, "item-3", {bank_account("card", "Rewards", "", "credit")}, std::nullopt),
              std::vector<Choice>{fresh(AccountKind::CreditCard)});
    // "Other name" matches nothing, so only the link between "item-2" and "joint" can lead to
    // account 4.
    EXPECT_EQ(plaid::default_choices(l, "item-2", {bank_account("joint", "Other name")}, std::nullopt),
              std::vector<Choice>{existing(4)});
}

TEST(OfferedAccounts, NeitherHiddenNorOfAnotherConnection) {
    const model::Ledger l = choices_ledger();
    using Offer = std::vector<std::pair<uint32_t, std::string>>;
    // Account 3 is left out although it is linked to this very connection, because it is hidden; 8
    // stays in, since its link is this connection's own.
    EXPECT_EQ(plaid::offered_accounts(l, "item-1"),
              (Offer{{1, "Everyday Checking"}, {2, "Savings 4411"}, {5, "Vacation"}, {6, "everyday checking"},
                     {8, "Brokerage"}}));
    // For the other connection 4 and 8 trade places, while the unlinked accounts stay the same.
    EXPECT_EQ(plaid::offered_accounts(l, "item-2"),
              (Offer{{1, "Everyday Checking"}, {2, "Savings 4411"}, {4, "Joint"}, {5, "Vacation"},
                     {6, "everyday checking"}}));
}

}  // namespace
