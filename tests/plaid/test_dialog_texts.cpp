// What the connect dialog and the bank-connections dialog say: balances in
// the ledger's sign, the "Goes into" text of each choice, and one line per
// connection with its accounts and its last update.
#include <gtest/gtest.h>

#include "plaid/dialogs.hpp"
#include "plaid/ledger_fixture.hpp"

namespace {

using plaid::Choice;
using plaidtest::account;
using plaidtest::bank_account;

TEST(ConnectDialogTexts, BalancesAsTheLedgerKeepsThem) {
    struct Case {
        const char* type;
        std::optional<double> balance;
        const char* shown;
    };
    // A depository balance keeps its sign, while credit and loan balances are debts and change it:
    // 310.25 owed shows as -$310.25, and -5, an overpaid card, as $5.00. The type is matched with
    // letter case, so "Credit" isn't turned. A missing balance shows a dash, not zero.
    const Case cases[] = {
        {"depository", 1234.5, "$1,234.50"}, {"depository", -20, "-$20.00"}, {"credit", 310.25, "-$310.25"},
        {"loan", 90000, "-$90,000.00"},      {"credit", -5, "$5.00"},        {"Credit", 7, "$7.00"},
        {"loan", std::nullopt, "\u2014"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plaid::balance_text(bank_account("b", "B", "", c.type, "", c.balance)), c.shown) << c.type;
    }
}

TEST(ConnectDialogTexts, WhereEachChoiceGoes) {
    model::Ledger l;
    // Account 3 is the one account here, and hidden, so id 4 further down stands for one that was
    // deleted.
    l.accounts = {account(3, "Hidden Savings", model::AccountKind::Savings, true)};
    const plaid::BankAccount bank = bank_account("b", "Plaid Checking", "0000");
    EXPECT_EQ(plaid::choice_text(l, bank, Choice::skip()), "Don't download");
    EXPECT_EQ(plaid::choice_text(l, bank, Choice::new_account(model::AccountKind::Loan)),
              "New account: Plaid Checking");
    EXPECT_EQ(plaid::choice_text(l, bank, Choice::existing(3)), "Hidden Savings") << "hidden accounts by name too";
    EXPECT_EQ(plaid::choice_text(l, bank, Choice::existing(4)), "(deleted)");
    EXPECT_EQ(plaid::bank_details(bank_account("b", "B", "", "depository", "cd", std::nullopt, "Plaid Gold CD")),
              "Plaid Gold CD\ndepository cd");
    EXPECT_FALSE(plaid::downloads_any({Choice::skip(), Choice::skip()}));
    EXPECT_FALSE(plaid::downloads_any({}));
    // The choice alone counts, not whether its account still exists: account 4 would read
    // "(deleted)", yet this is true.
    EXPECT_TRUE(plaid::downloads_any({Choice::skip(), Choice::existing(4)}));
}

TEST(BankConnectionsTexts, OneLinePerConnection) {
    model::PlaidData p;
    // The third member is the sync cursor, then come the last update and the last failure, either
    // of which may be absent.
    p.items = {{"a", "First Bank", "c", "2026-06-14 09:30", std::nullopt},
               {"b", "Second Bank", "", std::nullopt, std::nullopt},
               {"c", "Third Bank", "c", "2026-06-01 08:00", "Item needs login (ITEM_LOGIN_REQUIRED)"}};
    // Keyed by ledger account. Counting the links by connection id gives 1 for "a", 0 for "b" and
    // 2 for "c".
    p.links = {{1, {"a", "x", "", ""}}, {2, {"c", "y", "", ""}}, {5, {"c", "z", "", ""}}};
    // A failure fills the second text and leaves the time of the last good update in the first.
    EXPECT_EQ(plaid::connection_lines(p),
              (std::vector<plaid::ConnectionLine>{
                  {"First Bank: 1 account, updated 2026-06-14 09:30", std::nullopt},
                  {"Second Bank: 0 accounts, not updated yet", std::nullopt},
                  {"Third Bank: 2 accounts, updated 2026-06-01 08:00",
                   "Last update failed: Item needs login (ITEM_LOGIN_REQUIRED)"}}));
    EXPECT_TRUE(plaid::connection_lines({}).empty());
}

}  // namespace
