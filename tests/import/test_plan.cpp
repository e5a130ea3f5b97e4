/*
 * Pins down how Plan::build turns statement rows, and a chosen target for each statement account,
 * into the entries to import. The usual path is that base_ledger and statement make the inputs,
 * INTO_LEDGER or INTO_NEW directs the accounts, and plan.entries or entry_rows shows which rows
 * are left. A row can drop out because the ledger already holds it, because it becomes the opening
 * balance of a new account, or because it is the inflow half of a paired transfer. The last two
 * tests cover the steps around the plan: proposing targets, reporting hidden ones and recognizing
 * opening balance lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/import_util.hpp"
#include "import/plan.hpp"

using import::AcctRef;
using import::CsvRow;
using import::Parsed;
using import::Plan;
using import::PlanEntry;
using import::Target;
using import::Targets;
using model::AccountKind;
using model::CatKind;
using model::Ledger;
using test::account;
using test::row;
using test::ymd;

namespace {

// Sets no payee or category, so a row that matches such a transaction does so by account, day,
// amount and transfer side alone.
model::Transaction txn(uint64_t id, uint32_t acct, model::Date date, double amount,
                       std::optional<uint32_t> transfer = std::nullopt) {
    model::Transaction t;
    t.id = id;
    t.account = acct;
    t.date = date;
    t.amount = amount;
    t.transfer = transfer;
    return t;
}

// Checking (1), Savings (2) and the hidden Old (3).
Ledger base_ledger() {
    Ledger l;
    l.accounts = {account(1, "Checking"), account(2, "Savings"), account(3, "Old", true)};
    // Above the ids that the tests give their own transactions.
    l.next_id = 100;
    return l;
}

// Lists each account once, in order of first appearance, and keeps the rows in order because
// entries refer to them by index. Masks, kinds and opening_rows are left unset; a test that needs
// them fills them in afterwards.
Parsed statement(std::vector<CsvRow> rows) {
    Parsed p;
    for (const CsvRow& r : rows) {
        if (std::find(p.accounts.begin(), p.accounts.end(), r.account) == p.accounts.end()) {
            p.accounts.push_back(r.account);
        }
    }
    // The move has to come after the loop, which still reads the rows.
    p.rows = std::move(rows);
    return p;
}

// The numbers are zero-based positions in the parsed rows, so {2} means that the third line is
// left to import.
std::vector<uint64_t> entry_rows(const Plan& plan) {
    std::vector<uint64_t> rows;
    for (const PlanEntry& e : plan.entries) rows.push_back(e.row);
    return rows;
}

// Keys are account names in the statement, and the ids are those of base_ledger. The names need
// not agree with the ledger's, since the target alone decides where a row goes.
const Targets INTO_LEDGER = {{"Checking", Target::Existing(1)}, {"Savings", Target::Existing(2)}};
// A new account has no id yet, so its entries refer to it by statement name, as in
// AcctRef::New("Checking").
const Targets INTO_NEW = {{"Checking", Target::New(AccountKind::Checking)},
                          {"Savings", Target::New(AccountKind::Savings)}};

}  // namespace

// Each stored transaction accounts for one equal line, in file order. Two stored and three read
// make rows 0 and 1 duplicates and leave row 2, where a plain lookup by value would drop all
// three.
TEST(ImportPlan, DuplicatesAreCountedAsAMultiset) {
    Ledger l = base_ledger();
    l.transactions = {txn(1, 1, ymd(2024, 3, 1), -12.5), txn(2, 1, ymd(2024, 3, 1), -12.5)};
    const Parsed p = statement({row("Checking", ymd(2024, 3, 1), -12.5), row("Checking", ymd(2024, 3, 1), -12.5),
                                row("Checking", ymd(2024, 3, 1), -12.5)});
    Plan plan = Plan::build(l, p, INTO_LEDGER);
    EXPECT_EQ(plan.duplicates, 2u);
    EXPECT_EQ(plan.already_here.at("Checking"), 2u);
    // Counts the lines read for the account, duplicates included.
    EXPECT_EQ(plan.lines.at("Checking"), 3u);
    EXPECT_EQ(entry_rows(plan), std::vector<uint64_t>{2});

    // A new account holds nothing to compare with, so every line is imported even though the
    // ledger has a Checking account with equal transactions.
    plan = Plan::build(l, p, INTO_NEW);
    EXPECT_EQ(plan.duplicates, 0u);
    EXPECT_TRUE(plan.already_here.empty());
    EXPECT_EQ(entry_rows(plan), (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_EQ(plan.entries[0].account, AcctRef::New("Checking"));
}

TEST(ImportPlan, LedgerTransfersAreFoundFromBothSides) {
    Ledger l = base_ledger();
    // One stored transfer can match two lines, once from each side: -50.00 in Checking and +50.00
    // in Savings. Row 2 has the right amount for Savings but stands in Checking, so it stays.
    l.transactions = {txn(1, 1, ymd(2024, 3, 1), -50.0, 2)};
    const Parsed p = statement({row("Savings", ymd(2024, 3, 1), 50.0), row("Checking", ymd(2024, 3, 1), -50.0),
                                row("Checking", ymd(2024, 3, 1), 50.0)});
    const Plan plan = Plan::build(l, p, INTO_LEDGER);
    EXPECT_EQ(plan.duplicates, 2u);
    EXPECT_EQ(entry_rows(plan), std::vector<uint64_t>{2});
    EXPECT_EQ(plan.first_date, ymd(2024, 3, 1));
}

TEST(ImportPlan, OpeningBalanceLines) {
    Ledger l = base_ledger();
    l.accounts[0].opening_balance = 1200.0;
    l.transactions = {txn(1, 1, ymd(2024, 1, 1), 1200.0)};
    const CsvRow opening = row("Checking", ymd(2024, 1, 1), 1200.0, "", "Opening Balance");
    // Equal to the account's opening: already here, and the ledger's
    // transaction of the same amount is left for another line.
    Plan plan = Plan::build(l, statement({opening, row("Checking", ymd(2024, 1, 1), 1200.0)}), INTO_LEDGER);
    // If the opening line had used up transaction 1, the plain row would have nothing to match and
    // would be left as an entry.
    EXPECT_EQ(plan.duplicates, 2u);
    EXPECT_TRUE(plan.entries.empty());
    // The date range covers what is to be imported, so it is unset when no entry is left.
    EXPECT_FALSE(plan.first_date);
    EXPECT_FALSE(plan.last_date);

    // Another opening: looked up like any line, and imported when missing.
    l.accounts[0].opening_balance = 1000.0;
    // With the opening now 1000.00 and no transaction of 1200.00 left, neither check can account
    // for the line.
    l.transactions.clear();
    plan = Plan::build(l, statement({opening}), INTO_LEDGER);
    EXPECT_EQ(plan.duplicates, 0u);
    EXPECT_EQ(entry_rows(plan), std::vector<uint64_t>{0});

    // Into a new account the opening lines add up, dated at the earliest.
    plan = Plan::build(l,
                       statement({row("Checking", ymd(2024, 1, 5), -3.0), opening,
                                  row("Checking", ymd(2023, 12, 31), 300.0, "Opening balance", "OPENING BALANCE"),
                                  row("Checking", ymd(2023, 12, 30), 1.0, "Food", "Opening Balance")}),
                       INTO_NEW);
    ASSERT_EQ(plan.openings.size(), 1u);
    // 1200.00 and 300.00 make 1500.00, and December 31 is the earlier of their two days. Row 3
    // names an opening balance too, but its category Food keeps it an ordinary entry, so its
    // amount and its earlier day stay out.
    EXPECT_EQ(plan.openings.at("Checking"), (import::Opening{1500.0, ymd(2023, 12, 31)}));
    EXPECT_EQ(entry_rows(plan), (std::vector<uint64_t>{0, 3}));
    // Opening lines that stand in the file itself count as lines read, unlike those listed in
    // opening_rows.
    EXPECT_EQ(plan.lines.at("Checking"), 4u);
}

TEST(ImportPlan, AddedOpeningLinesOfBankFiles) {
    Parsed p = statement({row("Checking", ymd(2024, 1, 3), -5.0), row("Checking", ymd(2024, 1, 3), 99.0, "Adjustment",
                                                                     "Opening Balance")});
    // Holds indices into rows. By its payee and category, row 1 would pass as an opening line
    // anyway; being listed here is what keeps it out of the line count and, for an existing
    // account, out of the lookup.
    p.opening_rows = {1};
    // Into an existing account the added line goes nowhere and counts nowhere.
    Plan plan = Plan::build(base_ledger(), p, INTO_LEDGER);
    EXPECT_EQ(plan.lines.at("Checking"), 1u);
    EXPECT_EQ(plan.duplicates, 0u);
    EXPECT_TRUE(plan.openings.empty());
    EXPECT_EQ(entry_rows(plan), std::vector<uint64_t>{0});
    // Into a new one it is the opening.
    plan = Plan::build(base_ledger(), p, INTO_NEW);
    EXPECT_EQ(plan.lines.at("Checking"), 1u);
    EXPECT_EQ(plan.openings.at("Checking").amount, 99.0);
}

// A pair needs an outflow and an inflow of equal size, both in transfer categories and bound for
// different accounts. Same-day pairs are made first, then pairs up to three days apart. Without
// the first pass, the outflow of May 1 would take the Savings line of May 3, which is listed
// earlier, and leave the one of its own day. The second pass goes by file order: for an outflow of
// May 10 it takes the inflow of May 13 listed before that of May 11.
TEST(ImportPlan, TransferPairing) {
    const struct {
        const char* name;
        std::vector<CsvRow> rows;
        // Accounts are compared by destination, not by statement name. Two statement accounts sent
        // to ledger account 1 would make a transfer from an account to itself, so they don't pair.
        Targets targets;
        // A pair is one entry under the outflow's row, with the inflow's account as its far side.
        // The inflow's row vanishes even when it comes first in the file.
        std::vector<PlanEntry> entries;
        uint64_t transfers;
    } cases[] = {
        {"two days apart pair in the second pass",
         {row("Checking", ymd(2024, 5, 10), -200.0, "Transfer"), row("Savings", ymd(2024, 5, 12), 200.0, "Transfer")},
         INTO_LEDGER,
         {{0, AcctRef::Existing(1), AcctRef::Existing(2)}},
         1},
        {"four days apart don't pair",
         {row("Checking", ymd(2024, 5, 10), -200.0, "Transfer"), row("Savings", ymd(2024, 5, 14), 200.0, "Transfer")},
         INTO_LEDGER,
         {{0, AcctRef::Existing(1), std::nullopt}, {1, AcctRef::Existing(2), std::nullopt}},
         0},
        {"the earlier outflow in the file pairs",
         {row("Checking", ymd(2024, 5, 1), -100.0, "Transfer:Out"), row("Checking", ymd(2024, 5, 1), -100.0, "transfer"),
          row("Savings", ymd(2024, 5, 1), 100.0, "[Checking]")},
         INTO_LEDGER,
         {{0, AcctRef::Existing(1), AcctRef::Existing(2)}, {1, AcctRef::Existing(1), std::nullopt}},
         1},
        {"the same day wins over an earlier line two days off",
         {row("Savings", ymd(2024, 5, 3), 100.0, "Transfer"), row("Savings", ymd(2024, 5, 1), 100.0, "Transfer"),
          row("Checking", ymd(2024, 5, 1), -100.0, "Transfer")},
         INTO_LEDGER,
         {{0, AcctRef::Existing(2), std::nullopt}, {2, AcctRef::Existing(1), AcctRef::Existing(2)}},
         1},
        {"the second pass takes the first inflow listed, not the nearest day",
         {row("Savings", ymd(2024, 5, 13), 100.0, "Transfer"), row("Savings", ymd(2024, 5, 11), 100.0, "Transfer"),
          row("Checking", ymd(2024, 5, 10), -100.0, "Transfer")},
         INTO_LEDGER,
         {{1, AcctRef::Existing(2), std::nullopt}, {2, AcctRef::Existing(1), AcctRef::Existing(2)}},
         1},
        {"inflows too far off or of the same account are passed over",
         {row("Savings", ymd(2024, 5, 20), 100.0, "Transfer"), row("Checking", ymd(2024, 5, 10), 100.0, "Transfer"),
          row("Savings", ymd(2024, 5, 12), 100.0, "Transfer"), row("Checking", ymd(2024, 5, 10), -100.0, "Transfer")},
         INTO_LEDGER,
         {{0, AcctRef::Existing(2), std::nullopt},
          {1, AcctRef::Existing(1), std::nullopt},
          {3, AcctRef::Existing(1), AcctRef::Existing(2)}},
         1},
        {"two statement accounts into one ledger account never pair",
         {row("Checking", ymd(2024, 5, 1), -100.0, "Transfer"), row("Savings", ymd(2024, 5, 1), 100.0, "Transfer")},
         {{"Checking", Target::Existing(1)}, {"Savings", Target::Existing(1)}},
         {{0, AcctRef::Existing(1), std::nullopt}, {1, AcctRef::Existing(1), std::nullopt}},
         0},
        {"two new accounts pair",
         {row("Checking", ymd(2024, 5, 1), -100.0, "Transfer"), row("Savings", ymd(2024, 5, 1), 100.0, "Transfer")},
         INTO_NEW,
         {{0, AcctRef::New("Checking"), AcctRef::New("Savings")}},
         1},
        {"other categories never pair",
         {row("Checking", ymd(2024, 5, 1), -100.0, "Groceries"), row("Savings", ymd(2024, 5, 1), 100.0, "Transfer")},
         INTO_LEDGER,
         {{0, AcctRef::Existing(1), std::nullopt}, {1, AcctRef::Existing(2), std::nullopt}},
         0},
        {"zero amounts never pair",
         {row("Checking", ymd(2024, 5, 1), 0.0, "Transfer"), row("Savings", ymd(2024, 5, 1), 0.0, "Transfer")},
         INTO_LEDGER,
         {{0, AcctRef::Existing(1), std::nullopt}, {1, AcctRef::Existing(2), std::nullopt}},
         0},
    };
    for (const auto& c : cases) {
        // The ledger has no transactions here, so no row is lost as a duplicate and the entries
        // show the pairing alone.
        const Plan plan = Plan::build(base_ledger(), statement(c.rows), c.targets);
        EXPECT_EQ(plan.entries, c.entries) << c.name;
        EXPECT_EQ(plan.transfers, c.transfers) << c.name;
    }
}

// A transfer line with no exact match looks for the far side of a stored
// transfer on the days around its own: the nearest day first, the earlier
// of two equally near, and only after every exact match has taken its side.
TEST(ImportPlan, NearDaySidesOfStoredTransfers) {
    // In the first case the line of March 10 takes the transfer of March 12, two days off, rather
    // than that of March 7, three days off. The line of March 15 is then eight days from what is
    // left and gets imported. Had the first line taken March 7, the second would have matched
    // March 12 and no entry would remain.
    const struct {
        const char* name;
        std::vector<model::Date> stored;  // Checking to Savings, -200.00
        std::vector<model::Date> lines;   // Savings, +200.00, Transfer
        std::vector<uint64_t> entries;
    } cases[] = {
        {"the nearer day", {ymd(2024, 3, 7), ymd(2024, 3, 12)}, {ymd(2024, 3, 10), ymd(2024, 3, 15)}, {1}},
        {"the earlier of two equally near, then the later",
         {ymd(2024, 3, 9), ymd(2024, 3, 11)},
         {ymd(2024, 3, 10), ymd(2024, 3, 13)},
         {}},
        {"the earlier of two equally near, so none is left before",
         {ymd(2024, 3, 9), ymd(2024, 3, 11)},
         {ymd(2024, 3, 10), ymd(2024, 3, 7)},
         {1}},
        {"an exact match first, though listed later", {ymd(2024, 3, 10)}, {ymd(2024, 3, 11), ymd(2024, 3, 10)}, {0}},
        {"three days at most", {ymd(2024, 3, 10)}, {ymd(2024, 3, 14), ymd(2024, 3, 6)}, {0, 1}},
    };
    for (const auto& c : cases) {
        Ledger l = base_ledger();
        uint64_t id = 1;
        for (const model::Date d : c.stored) l.transactions.push_back(txn(id++, 1, d, -200.0, 2));
        std::vector<CsvRow> rows;
        // Seen from Savings, the stored -200.00 out of Checking is +200.00. These are all inflows
        // to one account, so they can't pair with each other.
        for (const model::Date d : c.lines) rows.push_back(row("Savings", d, 200.0, "Transfer"));
        const Plan plan = Plan::build(l, statement(rows), INTO_LEDGER);
        EXPECT_EQ(entry_rows(plan), c.entries) << c.name;
        // With no pairs and no openings, each line is either a duplicate or an entry, so the two
        // counts add up to the lines given.
        EXPECT_EQ(plan.duplicates, c.lines.size() - c.entries.size()) << c.name;
    }
}

TEST(ImportPlan, BracketedTransferAccounts) {
    Ledger l = base_ledger();
    l.accounts.push_back(account(7, "savings", true));
    // After the renaming, the hidden account 7 is the only ledger account whose name fits "[
    // SAVINGS ]", ignoring case and spaces. The name Checking is left to the statement alone.
    l.accounts[0].name = "Everyday";
    l.accounts[1].name = "Main Savings";
    const Parsed p = statement({row("Checking", ymd(2024, 5, 1), -10.0, " [ SAVINGS ] "),
                                row("Checking", ymd(2024, 5, 2), -10.0, "[Checking]"),
                                row("Checking", ymd(2024, 5, 3), -10.0, "[Visa]"),
                                row("Visa", ymd(2024, 5, 3), -1.0, "[nowhere]")});
    const Targets t = {{"Checking", Target::New(AccountKind::Checking)}, {"Visa", Target::Existing(2)}};
    const Plan plan = Plan::build(l, p, t);
    const std::vector<PlanEntry> expected = {
        {0, AcctRef::New("Checking"), AcctRef::Existing(7)},  // the hidden ledger account
        {1, AcctRef::New("Checking"), std::nullopt},          // no ledger account Checking; itself
        {2, AcctRef::New("Checking"), AcctRef::Existing(2)},  // the statement account Visa's destination
        {3, AcctRef::Existing(2), std::nullopt},
    };
    EXPECT_EQ(plan.entries, expected);
    // Counts pairs of two lines. Rows 0 and 2 know their far account from the bracketed name, with
    // no second line to join.
    EXPECT_EQ(plan.transfers, 0u);
    // [Checking] stays a category and is made; transfers' categories aren't.
    ASSERT_EQ(plan.new_categories.size(), 2u);
    // An outflow of 10.00 makes this an expense. The list is ordered by name, and a capital C
    // sorts before a small n.
    EXPECT_EQ(plan.new_categories[0], (std::pair<std::string, CatKind>{"[Checking]", CatKind::Expense}));
    EXPECT_EQ(plan.new_categories[1].first, "[nowhere]");
}

// A new category takes the kind of a ledger category above it, if there is one, and otherwise goes
// by the sign of its total. Missing parents are made as well: Transfer is expected although only
// Transfer:Refunds occurs in a row. Amounts must be added in cents, because 0.1 + 0.2 - 0.3 in
// doubles leaves a tiny positive rest that would turn Drift into income, while 10 + 20 - 30 is
// zero.
TEST(ImportPlan, NewCategoriesAndTheirKinds) {
    Ledger l = base_ledger();
    // Both are already in the ledger, so the row in Food adds nothing to the list, whatever its
    // sign.
    l.categories = {{"Food", CatKind::Expense}, {"Salary", CatKind::Income}};
    const Parsed p = statement({
        row("Checking", ymd(2024, 1, 1), -20.0, "Food:Dining"),
        row("Checking", ymd(2024, 1, 2), 80.0, "Side Job:Tips"),
        row("Checking", ymd(2024, 1, 3), -30.0, "Side Job:Tips"),
        row("Checking", ymd(2024, 1, 4), 10.0, "Other Income"),
        row("Checking", ymd(2024, 1, 5), -10.0, "Other Income"),
        row("Checking", ymd(2024, 1, 6), 10.0, "Misc"),
        row("Checking", ymd(2024, 1, 7), -10.0, "Misc"),
        row("Checking", ymd(2024, 1, 8), 0.1, "Drift"),
        row("Checking", ymd(2024, 1, 8), 0.2, "Drift"),
        row("Checking", ymd(2024, 1, 8), -0.3, "Drift"),
        row("Checking", ymd(2024, 1, 9), 25.0, "Transfer:Refunds"),
        row("Checking", ymd(2024, 1, 9), 5.0, "Salary:Bonus"),
        row("Checking", ymd(2024, 1, 9), 5.0, "Food"),
        // Below and at paths already met.
        row("Checking", ymd(2024, 1, 10), -1.0, "Food:Dining:Late"),
        row("Checking", ymd(2024, 1, 10), -10.0, "Side Job"),
    });
    const Plan plan = Plan::build(l, p, INTO_LEDGER);
    const std::vector<std::pair<std::string, CatKind>> expected = {
        {"Drift", CatKind::Expense},          // sums to exactly zero cents
        {"Food:Dining", CatKind::Expense},    // from the ledger's Food
        {"Food:Dining:Late", CatKind::Expense},
        {"Misc", CatKind::Expense},
        {"Other Income", CatKind::Income},    // zero, and the name says income
        {"Salary:Bonus", CatKind::Income},
        {"Side Job", CatKind::Income},        // +80 - 30 - 10
        {"Side Job:Tips", CatKind::Income},
        {"Transfer", CatKind::Expense},       // positive, but a transfer category
        {"Transfer:Refunds", CatKind::Expense},
    };
    // The order is part of the check: sorted by path, so a parent comes before its children.
    EXPECT_EQ(plan.new_categories, expected);
}

TEST(ImportPlan, DefaultAndHiddenTargets) {
    Ledger l = base_ledger();
    // This hidden account and account 6 both carry 1234 in their names. The hidden one comes first
    // in the list, yet the mask has to lead to the shown one.
    l.accounts.push_back(account(4, "Card 1234 (old)", true));
    l.accounts.push_back(account(5, "Everyday"));
    l.accounts.push_back(account(6, "Visa x1234"));
    // The name Everyday has no digits, so the link's mask is the only thing that ties account 5 to
    // the statement.
    l.plaid.links[5].mask = "6789";
    Parsed p;
    p.accounts = {"checking", "First Bank Checking \u2022\u20226789", "Bank Card \u2022\u20221234", "OLD",
                  "Bank Savings \u2022\u20225555", "Brokerage", "Statement"};
    p.masks = {{p.accounts[1], "6789"}, {p.accounts[2], "1234"}, {p.accounts[4], "5555"}};
    p.kinds = {{p.accounts[4], AccountKind::Savings}, {"Statement", AccountKind::Loan}};
    // The last resort, after names, masks, the kinds of single accounts and the words of the name.
    // Statement gets Loan while kinds lists it and falls back to Cash once kinds is cleared.
    p.kind = AccountKind::Cash;
    const Targets t = import::default_targets(l, p);
    const Targets expected = {
        {"checking", Target::Existing(1)},                              // same name, any case
        {p.accounts[1], Target::Existing(5)},                           // the bank link's mask
        {p.accounts[2], Target::Existing(6)},                           // the mask in a shown account's name
        {"OLD", Target::Existing(3)},                                   // hidden accounts by name too
        {p.accounts[4], Target::New(AccountKind::Savings)},             // the file's kind
        {"Brokerage", Target::New(AccountKind::Investment)},            // the name's words
        {"Statement", Target::New(AccountKind::Loan)},
    };
    EXPECT_EQ(t, expected);
    p.kinds.clear();
    EXPECT_EQ(import::default_targets(l, p).at("Statement"), Target::New(AccountKind::Cash));  // the title's kind

    EXPECT_EQ(import::hidden_targets(l, p, t), std::vector<std::string>{"OLD"});
    Targets chosen = t;
    chosen["checking"] = Target::Existing(4);
    chosen["Brokerage"] = Target::Existing(99);  // no such account
    // The names come in the order of p.accounts; plain byte order would put OLD first. The unknown
    // id 99 is passed over, not reported as hidden.
    EXPECT_EQ(import::hidden_targets(l, p, chosen), (std::vector<std::string>{"checking", "OLD"}));
}

// The payee must contain the whole phrase in any letter case, and the category must be empty or
// suit an opening, such as an adjustment or opening equity. The phrase split between payee and
// category doesn't count.
TEST(ImportPlan, OpeningBalanceTest) {
    const struct {
        const char* payee;
        const char* category;
        bool opening;
    } cases[] = {
        {"Opening Balance", "", true},      {"OPENING BALANCE", "adjustment", true},
        {"x opening balance x", "Opening Equity", true}, {"Opening Balance", "Food", false},
        {"Opening Bal", "", false},         {"Balance", "Opening", false},
    };
    for (const auto& c : cases) {
        // The table lists the payee first, but row takes the category before the payee, so the two
        // are swapped here.
        EXPECT_EQ(import::is_opening_balance(row("A", ymd(2024, 1, 1), 1.0, c.category, c.payee)), c.opening)
            << c.payee << " / " << c.category;
    }
}
