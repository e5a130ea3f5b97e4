/*
 * Runs statement imports on small ledgers held in memory and checks both the summary returned and
 * the ledger left behind. A statement is built by hand or read from file bytes, targets say which
 * ledger account each of its accounts goes to, Plan::build compares all this with the ledger, and
 * import::apply then changes the ledger. Plan entries point at statement lines by index, so a plan
 * is applied with the same statement and targets it was built from. Several tests keep a copy of
 * the ledger from before the import to show that a refused or repeated import changes nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "import/apply.hpp"
#include "import/import_util.hpp"
#include "import/plan.hpp"
#include "import/read.hpp"
#include "qfx/qfx.hpp"

using import::CsvRow;
using import::ImportSummary;
using import::Parsed;
using import::Plan;
using import::Target;
using import::Targets;
using model::AccountKind;
using model::CatKind;
using model::Ledger;
using test::account;
using test::row;
using test::ymd;

namespace {

// Passed to the import in place of the clock, so results don't change with the day of the run. It
// is also the opening date expected for a new account that is left without a line.
const model::Date TODAY = ymd(2026, 6, 15);

// Rows and account names are given separately and are not checked against each other, so a test
// can list an account that has no line, as "Other" in the first test.
Parsed statement(std::vector<CsvRow> rows, std::vector<std::string> accounts) {
    Parsed p;
    p.rows = std::move(rows);
    p.accounts = std::move(accounts);
    return p;
}

// The plan is built before apply runs, so it sees the ledger as it was. EXPECT_TRUE is used
// because gtest's ASSERT macros need a function returning void; a refused import is reported here
// and the caller goes on with an empty summary.
ImportSummary import_into(Ledger& l, const Parsed& p, const Targets& t) {
    const import::ApplyResult r = import::apply(l, p, t, Plan::build(l, p, t), TODAY);
    EXPECT_TRUE(r.summary) << r.error;
    return r.summary.value_or(ImportSummary{});
}

// The ids differ from the positions in the list, so mixing up the two shows. The next new account
// gets id 10, one past the largest. next_id holds the last transaction id given out, so the first
// imported transaction gets 42. Checking is hidden, and the small "s" in "savings" lets a test
// clash with it in another letter case.
Ledger two_accounts() {
    Ledger l;
    l.accounts = {account(4, "Checking", true), account(9, "savings")};
    l.next_id = 41;
    return l;
}

}  // namespace

TEST(ImportApply, HiddenShownAgainAndNewAccountsNamedApart) {
    Ledger l = two_accounts();
    const Parsed p = statement({row("Checking", ymd(2024, 1, 2), -1.0), row("Savings", ymd(2024, 1, 3), 2.0)},
                               {"Checking", "Savings", "Other"});
    // Two statement accounts point at the hidden account 4, yet shown_again is 1 because it counts
    // ledger accounts, not targets. The new "Savings" goes by its target, not by its likeness to
    // the ledger's "savings"; that likeness only costs it the plain name, hence "Savings 2".
    const Targets t = {{"Checking", Target::Existing(4)},
                       {"Savings", Target::New(AccountKind::Savings)},
                       {"Other", Target::Existing(4)}};
    const ImportSummary s = import_into(l, p, t);
    EXPECT_EQ(s, (ImportSummary{.added = 2, .shown_again = 1, .new_accounts = 1, .new_categories = 0}));
    EXPECT_GE(l.transactions.capacity() - l.transactions.size(), model::MIN_TRANSACTION_HEADROOM)
        << "the list grown with room to enter more without moving it";
    EXPECT_FALSE(l.accounts[0].closed);
    ASSERT_EQ(l.accounts.size(), 3u);
    const model::Account& made = l.accounts[2];
    EXPECT_EQ(made.id, 10u);
    EXPECT_EQ(made.name, "Savings 2");
    EXPECT_EQ(made.kind, AccountKind::Savings);
    // With no opening line in the statement, the account opens on the date of its own line.
    EXPECT_EQ(made.opening_date, ymd(2024, 1, 3));
    EXPECT_FALSE(made.closed);
}

// Taken names are compared without regard to letter case, and names made earlier in the same
// import count as taken. "Cash" finds 2 in use and becomes "Cash 3"; "cash" then passes 2, 3 and 4
// and becomes "cash 5"; "CASH" becomes "CASH 6". Each keeps its own spelling, and the accounts are
// made in the order the statement lists them.
TEST(ImportApply, NamesCountUpPastTakenOnes) {
    Ledger l;
    l.accounts = {account(1, "Cash"), account(2, "CASH 2"), account(3, "cash 4")};
    const Parsed p = statement({}, {"Cash", "cash", "CASH"});
    const Targets t = {{"Cash", Target::New(AccountKind::Cash)},
                       {"cash", Target::New(AccountKind::Cash)},
                       {"CASH", Target::New(AccountKind::Cash)}};
    import_into(l, p, t);
    ASSERT_EQ(l.accounts.size(), 6u);
    EXPECT_EQ(l.accounts[3].name, "Cash 3");
    EXPECT_EQ(l.accounts[4].name, "cash 5");
    EXPECT_EQ(l.accounts[5].name, "CASH 6");
    EXPECT_EQ(l.accounts[5].id, 6u);
}

// New accounts count on from the largest id; when the ids run out before
// every new account has one, nothing at all is imported.
TEST(ImportApply, NoIdLeftForANewAccountRefusesTheWholeImport) {
    // 4294967295 is the largest uint32_t. With 4294967294 in use a single id is left, so "A" alone
    // gets in, while "A" and "B" together are refused, although "A" would have fitted.
    const struct {
        uint32_t largest;
        std::vector<std::string> new_accounts;
        std::vector<uint32_t> ids;  // of the accounts made; none: refused
    } cases[] = {
        {4294967294u, {"A"}, {4294967295u}},
        {4294967294u, {"A", "B"}, {}},
        {4294967295u, {"A"}, {}},
        {4294967295u, {"A", "B"}, {}},
        {4294967295u, {}, {}},  // no new account: nothing to refuse
        {4294967293u, {"A", "B"}, {4294967294u, 4294967295u}},
    };
    for (const auto& c : cases) {
        Ledger l = two_accounts();  // the hidden Checking (4) and savings (9)
        // Moves the savings account to the largest id under test. No target below points at it, so
        // its old id 9 is not needed.
        l.accounts[1].id = c.largest;
        // This line would show Checking again, add a category and add a transaction, so a refusal
        // that came after any of these steps would show in the comparison with the earlier ledger.
        std::vector<CsvRow> rows = {row("Checking", ymd(2024, 1, 2), -1.0, "Food")};
        std::vector<std::string> accounts = {"Checking"};
        Targets t = {{"Checking", Target::Existing(4)}};
        for (const std::string& name : c.new_accounts) {
            rows.push_back(row(name, ymd(2024, 1, 3), 2.0, "Gift"));
            accounts.push_back(name);
            t[name] = Target::New(AccountKind::Savings);
        }
        const Parsed p = statement(rows, accounts);
        const Ledger before = l;
        const import::ApplyResult r = import::apply(l, p, t, Plan::build(l, p, t), TODAY);
        // An empty id list has two meanings: refused when new accounts were asked for, and nothing
        // to make when none were. The case with no new account keeps the two apart.
        const bool refused = !c.new_accounts.empty() && c.ids.empty();
        EXPECT_EQ(!r.summary, refused) << c.largest << " " << c.new_accounts.size();
        if (refused) {
            EXPECT_EQ(r.error, "There's no room for another account in this ledger.");
            EXPECT_EQ(l, before) << "not even the hidden destination is shown again";
            continue;
        }
        EXPECT_EQ(r.error, "");
        std::vector<uint32_t> made;
        // New accounts are added at the end, so those past the old size are the ones made, in
        // order.
        for (size_t i = before.accounts.size(); i < l.accounts.size(); ++i) made.push_back(l.accounts[i].id);
        EXPECT_EQ(made, c.ids);
        EXPECT_EQ(l.transactions.size(), rows.size());
    }
}

TEST(ImportApply, OpeningsOfNewAccounts) {
    const Targets t = {{"Checking", Target::New(AccountKind::Checking)}};
    const CsvRow opening = row("Checking", ymd(2024, 1, 1), 500.0, "", "Opening Balance");
    const CsvRow later = row("Checking", ymd(2024, 1, 15), -20.0, "Food");

    Ledger with;
    // The opening line comes second here, so it has to be found by what it says and not by its
    // place. Its 500.00 becomes the opening balance; adding it as a transaction as well would
    // count the money twice.
    import_into(with, statement({later, opening}, {"Checking"}), t);
    ASSERT_EQ(with.accounts.size(), 1u);
    EXPECT_EQ(with.accounts[0].opening_date, ymd(2024, 1, 1));
    EXPECT_EQ(with.accounts[0].opening_balance, 500.0);
    ASSERT_EQ(with.transactions.size(), 1u);  // the opening line is no transaction

    Ledger without;
    import_into(without, statement({later}, {"Checking"}), t);
    EXPECT_EQ(without.accounts[0].opening_date, ymd(2024, 1, 15));
    EXPECT_EQ(without.accounts[0].opening_balance, 0.0);

    // An account with no line left opens today with nothing.
    Ledger empty;
    import_into(empty, statement({}, {"Checking"}), t);
    EXPECT_EQ(empty.accounts[0].opening_date, TODAY);
}

TEST(ImportApply, TransferPairsBecomeOneTransaction) {
    Ledger l = two_accounts();
    l.categories = {{"Transfer", CatKind::Expense}};
    // The inflow is listed first and dated two days after the outflow, yet the outflow's side sets
    // the result: its account, its date of May 10 and its payee. "Card" goes to account 9 because
    // the target says so, whatever that account is called.
    const Parsed p = statement({row("Savings", ymd(2024, 5, 12), 200.0, "Transfer"),
                                row("Card", ymd(2024, 5, 10), -200.0, "Transfer", "Payment")},
                               {"Savings", "Card"});
    // The receiving account has no line of its own left, yet is made and
    // linked to.
    const Targets t = {{"Savings", Target::New(AccountKind::Savings)}, {"Card", Target::Existing(9)}};
    const ImportSummary s = import_into(l, p, t);
    EXPECT_EQ(s.added, 1u);
    EXPECT_EQ(s.new_accounts, 1u);
    ASSERT_EQ(l.transactions.size(), 1u);
    const model::Transaction& tr = l.transactions[0];
    EXPECT_EQ(tr.account, 9u);
    EXPECT_EQ(tr.transfer, 10u);
    // The link to the other account takes the place of the category, even though the ledger has a
    // category named "Transfer".
    EXPECT_EQ(tr.category, "");
    EXPECT_EQ(tr.payee, "Payment");
    EXPECT_EQ(tr.date, ymd(2024, 5, 10));
    // The only Savings line went into the transfer dated on the other side, so it gives no opening
    // date and the account opens on TODAY.
    EXPECT_EQ(l.accounts[2].opening_date, TODAY);
}

TEST(ImportApply, IdsCategoriesAndTheCopiedFields) {
    Ledger l = two_accounts();
    l.categories = {{"Food", CatKind::Expense}};
    CsvRow a = row("savings", ymd(2024, 2, 1), -5.25, "Food:Dining", "Cafe");
    a.memo = "lunch";
    a.number = "17";
    a.cleared = model::Cleared::Reconciled;
    const Parsed p = statement({a, row("savings", ymd(2024, 2, 2), 10.0, "Food"),
                                row("savings", ymd(2024, 2, 3), 3.0, "Gifts:Cash")},
                               {"savings"});
    const ImportSummary s = import_into(l, p, {{"savings", Target::Existing(9)}});
    // Food is there already; Gifts is the parent of a new category.
    EXPECT_EQ(s.new_categories, 3u);
    // The counter started at 41 and three transactions were added, so 42, 43 and 44 are used and
    // the counter stays on the last one.
    EXPECT_EQ(l.next_id, 44u);
    ASSERT_EQ(l.transactions.size(), 3u);
    for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(l.transactions[i].id, 42 + i);
    const model::Transaction& t = l.transactions[0];
    EXPECT_EQ(t.account, 9u);
    EXPECT_EQ(t.payee, "Cafe");
    EXPECT_EQ(t.memo, "lunch");
    EXPECT_EQ(t.number, "17");
    EXPECT_EQ(t.category, "Food:Dining");
    EXPECT_EQ(t.cleared, model::Cleared::Reconciled);
    EXPECT_DOUBLE_EQ(t.amount, -5.25);
    EXPECT_FALSE(t.transfer);
    const std::vector<model::Category> cats = {
        {"Food", CatKind::Expense}, {"Food:Dining", CatKind::Expense},
        {"Gifts", CatKind::Income}, {"Gifts:Cash", CatKind::Income}};
    // Compares order as well as content: a parent stands before its children. The existing Food
    // stays an expense although one of its lines is an inflow of 10.00, and Gifts, seen only with
    // an inflow of 3.00, comes out as income.
    EXPECT_EQ(l.categories, cats);
}

// Ids never wrap: with the counter near its largest value the import adds
// what fits and no transaction gets an id in use.
TEST(ImportApply, NoIdPastTheLargest) {
    Ledger l = two_accounts();
    // Leaves a single id, UINT64_MAX itself. The first line takes it, and the counter then stays
    // there instead of going round to 0.
    l.next_id = UINT64_MAX - 1;
    const Parsed p = statement({row("savings", ymd(2024, 2, 1), -1.0), row("savings", ymd(2024, 2, 2), -2.0),
                                row("savings", ymd(2024, 2, 3), -3.0)},
                               {"savings"});
    const ImportSummary s = import_into(l, p, {{"savings", Target::Existing(9)}});
    EXPECT_EQ(s.added, 1u);
    EXPECT_TRUE(s.out_of_ids) << "the rest was left out, and the summary says so";
    ASSERT_EQ(l.transactions.size(), 1u);
    EXPECT_EQ(l.transactions[0].id, UINT64_MAX);
    EXPECT_EQ(l.next_id, UINT64_MAX);
}

// Reading, planning and applying the same file twice adds nothing the
// second time.
TEST(ImportApply, ImportingTheSameFileTwiceAddsNothing) {
    // In the first text the two Transfer lines are stored as one transaction, so the second pass
    // has to know both again from it, though their dates differ by two days. "[Savings]" names the
    // other account while Savings has no line for it. The Cash line becomes an opening balance, so
    // the second pass has no stored transaction to find it by.
    const struct {
        const char* name;
        std::string bytes;
        bool bank_file;
    } files[] = {
        {"transfers matched across days",
         "Date,Payee,Category,Amount,Account\n"
         "3/10/2024,To savings,Transfer,-200.00,Checking\n"
         "3/12/2024,From checking,Transfer,200.00,Savings\n"
         "3/12/2024,Pay,Salary,1500,Checking\n"
         "3/13/2024,Rent,[Savings],-700,Checking\n"
         "3/14/2024,Opening Balance,,50,Cash\n",
         false},
        {"an inflow listed before its outflow",
         "Date,Payee,Category,Amount,Account\n"
         "3/09/2024,In,Transfer,75.00,Savings\n"
         "3/11/2024,Out,Transfer,-75.00,Checking\n",
         false},
        {"a bank file", test::fixture("qfx/fixtures/checking_sgml.ofx"), true},
        {"bank and card", test::fixture("qfx/fixtures/bank_and_card.qfx"), true},
        {"a card report", test::fixture("import/fixtures/card_report.csv"), false},
        {"an export of two accounts", test::fixture("import/fixtures/two_accounts_export.csv"), false},
    };
    for (const auto& f : files) {
        Ledger l;
        // The ledger lives outside this loop, so the second pass meets what the first one stored.
        // Targets and plan are worked out afresh, since on the second pass the default targets
        // have to find the accounts made on the first.
        for (int pass = 0; pass < 2; ++pass) {
            const auto read = import::read_statement(f.bytes, f.bank_file, "file");
            ASSERT_TRUE(read.result.parsed) << f.name << ": " << read.result.error;
            Parsed p = *read.result.parsed;
            import::fill_categories(l, p);
            const Targets t = import::default_targets(l, p);
            const Plan plan = Plan::build(l, p, t);
            const Ledger before = l;
            const import::ApplyResult r = import::apply(l, p, t, plan, TODAY);
            ASSERT_TRUE(r.summary) << f.name << ": " << r.error;
            const ImportSummary s = *r.summary;
            if (pass == 0) {
                EXPECT_GT(s.added, 0u) << f.name;
            } else {
                EXPECT_TRUE(plan.entries.empty()) << f.name;
                EXPECT_EQ(s, ImportSummary{}) << f.name;
                // Covers what the summary doesn't count, such as the id counter and the accounts'
                // opening dates.
                EXPECT_EQ(l, before) << f.name;
            }
        }
    }
}

// A stored transfer only counts once: a second line of the same amount near
// the other side's date is new.
TEST(ImportApply, NearDayMatchesOnlyTheStoredTransfersOtherSide) {
    Ledger l;
    l.accounts = {account(1, "Checking"), account(2, "Savings")};
    model::Transaction stored;
    stored.id = 1;
    stored.account = 1;
    stored.transfer = 2;
    stored.date = ymd(2024, 3, 10);
    stored.amount = -200.0;
    l.transactions = {stored};
    l.next_id = 1;
    // The line of March 8 comes first and is near enough to match the stored transfer, but the
    // line of March 10 matches its day exactly and has to win. If near days were tried line by
    // line, row 0 would use up the transfer and row 1 would wrongly be new.
    const Parsed p = statement({row("Savings", ymd(2024, 3, 8), 200.0, "Transfer"),
                                row("Savings", ymd(2024, 3, 10), 200.0, "Transfer"),
                                row("Savings", ymd(2024, 3, 12), 200.0, "Transfer"),
                                row("Savings", ymd(2024, 3, 11), 200.0, "Deposit"),
                                row("Checking", ymd(2024, 3, 12), 200.0, "Transfer")},
                               {"Savings", "Checking"});
    const Targets t = import::default_targets(l, p);
    const Plan plan = Plan::build(l, p, t);
    // The same day matches exactly; the others are new (Checking's side is
    // -200, and Deposit is no transfer).
    EXPECT_EQ(plan.duplicates, 1u);
    std::vector<uint64_t> rows;
    for (const auto& e : plan.entries) rows.push_back(e.row);
    EXPECT_EQ(rows, (std::vector<uint64_t>{0, 2, 3, 4}));
}

// However deep or long a statement's category, the ledger gets no path
// beyond its 64 levels and 4,096 bytes, neither as a category nor on a
// transaction.
TEST(ImportApply, CategoriesAreCutToWhatTheLedgerHolds) {
    const auto levels = [](size_t from, size_t to, const std::string& segment) {
        std::string out = segment;
        for (size_t i = from + 1; i <= to; ++i) out += ":" + segment;
        return out;
    };
    const std::string long_name(5000, 'L');
    // The second case doesn't go through the CSV reader, so the cut has to happen in planning or
    // applying. Its long category has a first level of 5,000 bytes; cut to 4,096 bytes, nothing is
    // left of ":leaf".
    const struct {
        const char* name;
        Parsed parsed;
        std::vector<std::string> on_transactions;
    } cases[] = {
        {"a file of 20,001 levels",
         *import::read_statement(test::fixture("import/fixtures/deep_category.csv"), false, "Deep").result.parsed,
         {levels(1, 64, "a")}},
        {"lines read elsewhere",
         statement({row("Deep", ymd(2024, 1, 2), -1.0, levels(1, 100, "b")),
                    row("Deep", ymd(2024, 1, 3), -1.0, long_name + ":leaf")},
                   {"Deep"}),
         {levels(1, 64, "b"), long_name.substr(0, 4096)}},
    };
    for (const auto& c : cases) {
        Ledger l;
        const Targets t = import::default_targets(l, c.parsed);
        const Plan plan = Plan::build(l, c.parsed, t);
        // Every level of the stored paths, in byte order.
        std::vector<std::string> expected;
        for (const std::string& path : c.on_transactions) {
            // Each colon ends a parent path: "a:a:a" gives "a" and "a:a" here, and the whole path
            // is added after the loop. A path of 64 levels therefore stands for 64 categories.
            for (size_t end = path.find(':'); end != std::string::npos; end = path.find(':', end + 1)) {
                expected.push_back(path.substr(0, end));
            }
            expected.push_back(path);
        }
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        std::vector<std::string> planned;
        for (const auto& [path, kind] : plan.new_categories) planned.push_back(path);
        // The planned paths are compared unsorted, so the plan's byte order is tested too. The
        // ledger's own list is sorted before its comparison further down, which leaves its order
        // open.
        EXPECT_EQ(planned, expected) << c.name;

        import::apply(l, c.parsed, t, plan, TODAY);
        std::vector<std::string> stored;
        for (const model::Transaction& x : l.transactions) stored.push_back(x.category);
        EXPECT_EQ(stored, c.on_transactions) << c.name;
        std::vector<std::string> made;
        for (const model::Category& cat : l.categories) {
            EXPECT_LE(cat.name.size(), import::CATEGORY_MAX_BYTES) << c.name;
            // Depth is one less than the number of levels, so a path of 64 levels has a depth of
            // 63 at most.
            EXPECT_LE(model::cat_depth(cat.name) + 1, import::CATEGORY_MAX_LEVELS) << c.name;
            made.push_back(cat.name);
        }
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, expected) << c.name;
    }
}

TEST(ImportApply, LinesForAnAccountThatIsGoneAreLeftOut) {
    // Planned while account 9 was there; it was deleted before the import.
    Ledger l = two_accounts();
    const Parsed p = statement({row("Savings", ymd(2024, 1, 3), 2.0, "Gift"), row("Checking", ymd(2024, 1, 4), -7.0, "[Savings]"),
                                row("Checking", ymd(2024, 1, 5), -3.0, "Food")},
                               {"Checking", "Savings"});
    const Targets t = {{"Checking", Target::Existing(4)}, {"Savings", Target::Existing(9)}};
    const Plan plan = Plan::build(l, p, t);
    // Removes account 9 while the plan still refers to it, both as the account of the first line
    // and as the other side of the second. The first line has nowhere to go and is dropped; the
    // second still belongs to Checking and comes in as a plain transaction without a link.
    l.accounts.pop_back();
    const import::ApplyResult r = import::apply(l, p, t, plan, TODAY);
    ASSERT_TRUE(r.summary) << r.error;
    const ImportSummary& s = *r.summary;
    EXPECT_EQ(s.added, 2u);
    ASSERT_EQ(l.transactions.size(), 2u);
    for (const model::Transaction& x : l.transactions) {
        EXPECT_EQ(x.account, 4u) << "no line belongs to the account that is gone";
        EXPECT_EQ(x.transfer, std::nullopt);
    }
    EXPECT_EQ(l.transactions[0].category, "[Savings]") << "a transfer to nowhere keeps its category";
}
