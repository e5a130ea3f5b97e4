// Statement import as the user meets it: reading the picked file, the
// import dialog and its plan, the import behind a safety copy, the start-up
// variables, and the removal of duplicate imports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <imgui_internal.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "app/importer.hpp"
#include "app/startup.hpp"
#include "import/dedupe.hpp"
#include "import/read.hpp"
#include "model/storage.hpp"
#include "support/headless.hpp"
#include "register/fixtures.hpp"

namespace fs = std::filesystem;
using importer::ImportSource;
using importer::PendingImport;
using model::AccountKind;
using testsupport::env_of;
using testsupport::files_in_data_folder;
using testsupport::Headless;
using testsupport::TempHome;

namespace {

// Builds one ledger line from the fields these tests vary and leaves the other members of
// Transaction at their defaults. Ids are given by hand, so a caller that adds lines must also keep
// the ledger's next_id in step.
model::Transaction txn(uint64_t id, uint32_t account, model::Date date, std::string payee, double amount,
                       std::string category) {
    model::Transaction t;
    t.id = id;
    t.account = account;
    t.date = date;
    t.payee = std::move(payee);
    t.amount = amount;
    t.category = std::move(category);
    return t;
}

// The ledger most tests start from. Two accounts are named exactly as in STATEMENT, so they are
// matched without a choice by the user; the third is closed, for the hidden account cases. Tests
// also call it again as the expected value when nothing may have changed, so it must give the same
// ledger on every call.
model::Ledger fixture() {
    model::Ledger l;
    l.accounts.push_back({1, "Everyday Checking", AccountKind::Checking, 500, {2025, 1, 1}, false});
    l.accounts.push_back({2, "Visa", AccountKind::CreditCard, 0, {2025, 1, 1}, false});
    l.accounts.push_back({3, "Old Savings", AccountKind::Savings, 100, {2020, 1, 1}, true});
    l.categories = {{"Coffee", model::CatKind::Expense}, {"Food", model::CatKind::Expense}};
    l.transactions = {
        txn(1, 1, {2025, 1, 5}, "Cafe Luna", -12.00, "Coffee"),
        txn(2, 1, {2025, 1, 10}, "Corner Grocer", -40.00, "Food"),
    };
    // Holds the highest transaction id in use, not the next free one: with 2 here, the first
    // imported line gets id 3, as ImportsBehindASafetyCopyAndShowsTheResult checks.
    l.next_id = 2;
    return l;
}

// Five lines: one already in the ledger, two without a category (one of
// them spending at a payee the ledger knows), one under a new category.
const char* const STATEMENT =
    "Date,Payee,Category,Amount,Account\r\n"
    "01/10/2025,Corner Grocer,Food,-40.00,Everyday Checking\r\n"
    "01/12/2025,Cafe Luna,,-3.50,Everyday Checking\r\n"
    "01/15/2025,Cafe Luna,,5.00,Everyday Checking\r\n"
    "01/20/2025,Book Nook,Leisure:Books,-20.00,Visa\r\n"
    "02/01/2025,Acme Payroll,Salary,1000.00,Everyday Checking\r\n";

// A bank file with two lines, -50.00 and 100.00, and a reported balance of 1000.00. Leaf tags such
// as TRNAMT and NAME have no closing tag, as the SGML form of the format allows. It names its
// account by number, so it matches no fixture account and asks for a new one.
const char* const BANK_FILE =
    "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n<OFX><SIGNONMSGSRSV1><SONRS><FI><ORG>First Bank</FI>"
    "</SONRS></SIGNONMSGSRSV1><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>1<ACCTID>"
    "000123456789<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST>"
    "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20250105<TRNAMT>-50.00<FITID>A1<NAME>Phone Co</STMTTRN>"
    "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20250110<TRNAMT>100.00<FITID>A2<NAME>Deposit</STMTTRN>"
    "</BANKTRANLIST><LEDGERBAL><BALAMT>1000.00<DTASOF>20250131</LEDGERBAL></STMTRS></STMTTRNRS>"
    "</BANKMSGSRSV1></OFX>\r\n";

// Puts a file into the temporary home and returns its full path. The name is used byte for byte,
// which the test with a name that isn't UTF-8 relies on.
std::string write_file(const TempHome& home, const std::string& name, const std::string& text) {
    std::string path = home.path() + "/" + name;
    // Binary mode keeps the \r\n line ends as written. The stream is a temporary, so it is flushed
    // and closed at the end of this statement, before anyone reads the path.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Makes an app without the real environment or clock. Start-up variables come from `vars` alone,
// and today is fixed at 15 June 2026, so filters and budget months don't depend on the day the
// tests run. Giving a screenshot path puts the app in screenshot mode, in which nothing is written
// to the data folder.
std::unique_ptr<App> make(model::Ledger l = fixture(), std::map<std::string, std::string> vars = {},
                          std::optional<std::string> screenshot = std::nullopt,
                          platform::Desktop desktop = platform::quiet_desktop()) {
    return app::make_app_with(std::move(l), env_of(std::move(vars)), std::move(screenshot), std::move(desktop),
                              model::Date{2026, 6, 15});
}


// The permission bits with the set-id and sticky bits, without the file type. A missing file gives
// 0, so a comparison with 0600 fails for it as well.
unsigned mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Reads a saved ledger through the model's own reader, so safety copies and the data file can be
// compared with a ledger in memory. Text that doesn't parse throws the reader's message, which
// ends the test as a failure instead of comparing an empty ledger.
model::Ledger read_back(const std::string& path) {
    model::ReadResult r = model::read_ledger(model::read_file(path).text);
    if (!r.ledger) throw std::runtime_error(r.error);
    return *r.ledger;
}

// The centre of one of a dialog's bottom-right buttons, `from_right` points
// in from its right edge.
ImVec2 dialog_button(const char* dialog, float from_right) {
    // The dialog must have been drawn in an earlier frame: ImGui knows a window by name from its
    // first frame on, and the result is used without a null check.
    ImGuiWindow* w = ImGui::FindWindowByName(dialog);
    return ImVec2(w->Pos.x + w->Size.x - from_right, w->Pos.y + w->Size.y - 18 - 15);
}
// 81 points: a margin of 26 and half of the button's width of 110.
constexpr float FIRST_BUTTON = 26 + 55;               // "Import", "Remove"
// 195 points: past the margin, the whole first button and a gap of 14, then half of a button 90
// wide.
constexpr float SECOND_BUTTON = 26 + 110 + 14 + 45;  // "Cancel"

// Lets a dialog that just opened settle (two frames), then clicks one of
// its buttons.
void click_button(Headless& h, App& app, const char* dialog, float from_right) {
    h.frame(app);
    h.frame(app);
    // Worked out after the two frames, since it reads the window's position and size, which have
    // to exist and be final by then.
    ImVec2 at = dialog_button(dialog, from_right);
    h.click(app, at.x, at.y);
}

// ImGui keeps a window in its list after it is no longer drawn, so finding it by name isn't
// enough; Active tells whether the latest frame drew it. After closing a dialog, run one more
// frame before expecting false here.
bool window_shown(const char* name) {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w && w->Active;
}

}  // namespace

namespace import {
// Readable destinations in failure messages.
inline void PrintTo(const Target& t, std::ostream* os) {
    // GoogleTest finds this overload by argument-dependent lookup, so it has to stand in the
    // namespace of Target. A new destination has no account yet and is shown by its kind, an
    // existing one by its id.
    if (t.is_new) *os << "New(" << model::label(t.kind) << ")";
    else *os << "Existing(" << t.id << ")";
}
}  // namespace import

// ---------------------------------------------------------------- texts

TEST(ImportTexts, CountsAndPlurals) {
    // Covers both sides of the points where the text changes: 0 and 7 take the plural and 1 the
    // singular, the first comma comes between 999 and 1000, and UINT64_MAX shows that the full
    // unsigned range is grouped without overflow.
    const struct {
        uint64_t n;
        const char* count;
        const char* plural;
    } cases[] = {
        {0, "0", "0 transactions"},         {1, "1", "1 transaction"},
        {7, "7", "7 transactions"},         {999, "999", "999 transactions"},
        {1000, "1,000", "1,000 transactions"}, {12345, "12,345", "12,345 transactions"},
        {1000000, "1,000,000", "1,000,000 transactions"},
        {UINT64_MAX, "18,446,744,073,709,551,615", "18,446,744,073,709,551,615 transactions"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(importer::count(c.n), c.count);
        EXPECT_EQ(importer::plural(c.n, "transaction", "transactions"), c.plural);
    }
}

TEST(ImportTexts, StatusAfterAnImport) {
    // The summary is filled by position: transactions, hidden accounts shown again, new accounts,
    // new categories, then the flag that there was no room left. The sentence names new accounts
    // before hidden ones, so {1, 1, 2, 3} reads as 2 new accounts, 1 hidden account and 3 new
    // categories. Skipped lines are not part of the summary and come as a separate argument.
    const struct {
        import::ImportSummary summary;
        uint64_t duplicates;
        const char* status;
    } cases[] = {
        {{12, 0, 0, 0}, 0, "Imported 12 transactions."},
        {{1, 1, 2, 3}, 4,
         "Imported 1 transaction (2 new accounts, 1 hidden account shown again, 3 new categories, 4 skipped as "
         "already here)."},
        {{0, 0, 0, 0}, 1234, "Imported 0 transactions (1,234 skipped as already here)."},
        {{2, 2, 1, 1}, 0, "Imported 2 transactions (1 new account, 2 hidden accounts shown again, 1 new category)."},
        {{3, 0, 0, 0, true}, 1, "Imported 3 transactions (1 skipped as already here). There's no room for another transaction in this ledger."},
        {{0, 0, 0, 0, true}, 0, "Imported 0 transactions. There's no room for another transaction in this ledger."},
    };
    for (const auto& c : cases) EXPECT_EQ(importer::imported_status(c.summary, c.duplicates), c.status);
}

TEST(ImportTexts, DuplicateRemovalTexts) {
    // One copy is named in the singular.
    const struct {
        uint64_t n;
        const char* body;
    } bodies[] = {
        {0, "0 transactions look like copies an earlier import added twice: each has no payee and matches another "
            "transaction with a payee on the same day, account, amount and category."},
        {1, "1 transaction looks like a copy an earlier import added twice: it has no payee and matches another "
            "transaction with a payee on the same day, account, amount and category."},
        {2, "2 transactions look like copies an earlier import added twice: each has no payee and matches another "
            "transaction with a payee on the same day, account, amount and category."},
    };
    for (const auto& b : bodies) EXPECT_EQ(importer::dedupe_body(b.n), b.body) << b.n;
    // rfind with position 0 can match at the start alone, so this is a prefix test. It adds the
    // thousands separator to the plural form checked above.
    EXPECT_EQ(importer::dedupe_body(2500).rfind("2,500 transactions look like", 0), 0u);
    EXPECT_EQ(importer::dedupe_where({{"Everyday Checking", 12}, {"Visa", 3}}), "In Everyday Checking (12), Visa (3).");
    // Eight accounts, two more than are named: A0 to A5 appear with their counts and A6 and A7
    // become "and 2 more". The counts start at 1000 so that the first one needs a comma and the
    // others don't.
    std::vector<std::pair<std::string, uint64_t>> eight;
    for (int i = 0; i < 8; ++i) eight.push_back({fmt::format("A{}", i), static_cast<uint64_t>(1000 - i)});
    EXPECT_EQ(importer::dedupe_where(eight),
              "In A0 (1,000), A1 (999), A2 (998), A3 (997), A4 (996), A5 (995) and 2 more.");
}

// ---------------------------------------------------------------- loading


TEST(ImportLoad, FilesThatCantBeReadOrParsed) {
    TempHome home;
    // A named pipe without a writer. An ordinary blocking open for reading would wait here for
    // good, so a mistake in the file check shows up as a test that hangs.
    const std::string pipe = home.path() + "/pipe.csv";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Sparse: one byte over the limit costs no disk.
    const std::string huge = write_file(home, "huge.qfx", "OFXHEADER:100\r\n");
    // Grows the file to the first size over the limit. It begins with a bank file header, so its
    // size is the reason for the refusal and not its content.
    ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(import::STATEMENT_FILE_LIMIT + 1)), 0);
    // The rows run from files that can't be opened to files that can't be parsed. The path ending
    // in a slash has an empty last part, hence the empty name in its message. The last two rows
    // show how the chosen source counts: a comma-separated file picked as a bank file is refused,
    // while a bank file picked as a comma-separated one is recognised and read as a bank file.
    const struct {
        std::string path;
        ImportSource source;
        std::string status;
    } cases[] = {
        {home.path() + "/missing.csv", ImportSource::QuickenCsv,
         "Couldn't open missing.csv: No such file or directory (os error 2)"},
        // Neither waits for a writer nor reads a folder.
        {pipe, ImportSource::QuickenCsv, "Couldn't open pipe.csv: it isn't a regular file"},
        {home.path() + "/", ImportSource::BankFile, "Couldn't open : it isn't a regular file"},
        {huge, ImportSource::BankFile, "Couldn't open huge.qfx: it is too large"},
        {write_file(home, "notes.csv", "just some words\r\n"), ImportSource::MintCsv,
         "Couldn't import notes.csv. The provided CSV header was invalid: it needs Date and Amount columns. Edit "
         "the header strings in the CSV file."},
        {write_file(home, "statement.csv", STATEMENT), ImportSource::BankFile,
         "Couldn't import statement.csv. It doesn't look like a QFX or OFX bank file."},
        {write_file(home, "empty.qfx", "OFXHEADER:100\r\n<OFX></OFX>\r\n"), ImportSource::QuickenCsv,
         "Couldn't import empty.qfx. No transactions were found in this bank file."},
    };
    // A fresh app for each row, so that neither a status nor a pending import can be left over
    // from the row before.
    for (const auto& c : cases) {
        auto app = make();
        app->load_import(c.path, c.source);
        EXPECT_FALSE(app->pending_import) << c.path;
        EXPECT_EQ(app->status, c.status) << c.path;
        EXPECT_EQ(app->ledger, fixture());
        EXPECT_FALSE(app->dirty);
    }
    // The data folder is not even created: a refused file leaves no safety copy and no saved
    // ledger.
    EXPECT_FALSE(fs::exists(home.path() + "/.quorly")) << "nothing is written";
}

TEST(ImportLoad, WhatTheDialogStartsWith) {
    TempHome home;
    auto app = make();
    app->load_import(write_file(home, "statement.csv", STATEMENT), ImportSource::QuickenCsv);
    ASSERT_TRUE(app->pending_import) << app->status;
    // Refers into the app's pending import, which the loads further down replace, so use p for
    // this first statement alone.
    const PendingImport& p = *app->pending_import;
    EXPECT_EQ(p.name, "statement.csv");
    EXPECT_EQ(p.title, "Import Quicken CSV File");
    // Statement accounts are paired with ledger accounts of the same name, so the user has nothing
    // to choose here.
    EXPECT_EQ(p.targets, (import::Targets{{"Everyday Checking", import::Target::Existing(1)},
                                          {"Visa", import::Target::Existing(2)}}));
    // Spending at a payee the ledger knows takes its category; money coming
    // in from it doesn't.
    EXPECT_EQ(p.parsed.rows[1].category, "Coffee");
    // rows[2] is the 5.00 coming in from Cafe Luna. rows[1], the -3.50 spent there, took Coffee
    // from the ledger's own Cafe Luna line. The rows keep the file's order, and the line already
    // in the ledger stays among them as rows[0].
    EXPECT_EQ(p.parsed.rows[2].category, "");
    // The count takes in the whole file, but the dates span just the lines that will be added: the
    // range starts at 01/12 because the Corner Grocer line of 01/10 is already in the ledger.
    EXPECT_EQ(importer::file_line(p), "\u201cstatement.csv\u201d has 5 transactions from 01/12/2025 to 02/01/2025.");
    // Of the 5 lines, the Corner Grocer one matches transaction 2 by account, date and amount,
    // which leaves 4 to add. Nothing is said about new accounts, as both destinations exist.
    EXPECT_EQ(importer::summary_lines(p, {}),
              (std::vector<std::string>{
                  "4 transactions will be added.",
                  "3 new categories will be made.",
                  "1 transaction already in Quorly (same account, date and amount) will be skipped.",
              }));

    // The heading follows the source, and a bank file picked as a
    // comma-separated one is shown as a bank file.
    const std::string bank = write_file(home, "bank.qfx", BANK_FILE);
    // The bank file comes up under three different sources with the same heading, so the content
    // decides over the source. The last row must stay the bank file, because the checks after the
    // loop look at what it leaves pending.
    const struct {
        std::string path;
        ImportSource source;
        const char* title;
    } headings[] = {
        {home.path() + "/statement.csv", ImportSource::MintCsv, "Import Mint.com File"},
        {bank, ImportSource::MintCsv, "Import Bank File (QFX, OFX)"},
        {bank, ImportSource::QuickenCsv, "Import Bank File (QFX, OFX)"},
        {bank, ImportSource::BankFile, "Import Bank File (QFX, OFX)"},
    };
    for (const auto& h : headings) {
        app->load_import(h.path, h.source);
        ASSERT_TRUE(app->pending_import) << app->status;
        EXPECT_EQ(app->pending_import->title, h.title) << h.path;
    }
    // A new bank account starts at the balance the bank reports.
    const PendingImport& q = *app->pending_import;
    EXPECT_EQ(importer::file_line(q), "\u201cbank.qfx\u201d has 2 transactions from 01/05/2025 to 01/10/2025.");
    // None of the two lines is in the ledger, so no line about skipping appears. The sentence
    // about the balance comes from the bank file's reported balance; the comma-separated statement
    // above doesn't have it.
    EXPECT_EQ(importer::summary_lines(q, {}),
              (std::vector<std::string>{
                  "2 transactions will be added.",
                  "1 new account will be made.",
                  "New accounts start at the balance the bank reports in the file.",
              }));
}

TEST(ImportLoad, TheHeaderLineCountsAndDates) {
    TempHome home;
    std::string csv = "Date,Payee,Amount\r\n";
    const model::Date first{2025, 1, 2};
    for (int i = 0; i < 1234; ++i) {
        // Integer division spreads the lines evenly over 88 days: i = 0 gives day 0, 2 January,
        // and i = 1233 gives day 88, 31 March. Those are the two dates expected in the heading.
        model::Date d = first.plus_days(i * 88 / 1233);
        // The whole part of the amount, 1 + i, differs on every line, so no two lines look like
        // the same transaction. There is no Account column, so the whole file goes to one account,
        // which is new at the first import.
        csv += fmt::format("{:02}/{:02}/{},Payee {},-{}.{:02}\r\n", d.month, d.day, d.year, i % 40, 1 + i, i % 100);
    }
    const std::string path = write_file(home, "statement.csv", csv);
    auto app = make();
    app->load_import(path, ImportSource::QuickenCsv);
    ASSERT_TRUE(app->pending_import) << app->status;
    EXPECT_EQ(importer::file_line(*app->pending_import),
              "\u201cstatement.csv\u201d has 1,234 transactions from 01/02/2025 to 03/31/2025.");
    app->finish_import(std::move(*app->pending_import));
    // Moving the value out doesn't by itself empty the optional, so the test clears it. In the
    // running app this is part of closing the dialog.
    app->pending_import.reset();
    EXPECT_EQ(app->status, "Imported 1,234 transactions (1 new account).");

    // The same file again: everything is already here.
    const size_t count = app->ledger.transactions.size();
    app->load_import(path, ImportSource::QuickenCsv);
    ASSERT_TRUE(app->pending_import) << app->status;
    const PendingImport& again = *app->pending_import;
    // With no line left to add there is no range to show, so the heading ends after the count.
    EXPECT_EQ(importer::file_line(again), "\u201cstatement.csv\u201d has 1,234 transactions.");
    // No new account is announced this time, so the file found the account that the first import
    // made for it.
    EXPECT_EQ(importer::summary_lines(again, {}),
              (std::vector<std::string>{
                  "0 transactions will be added.",
                  "1,234 transactions already in Quorly (same account, date and amount) will be skipped.",
              }));
    // can_import governs the dialog's button. finish_import, called directly below, still runs
    // with nothing to add and reports the skipped lines without changing the ledger's size.
    EXPECT_FALSE(importer::can_import(again, {}));
    app->finish_import(std::move(*app->pending_import));
    EXPECT_EQ(app->status, "Imported 0 transactions (1,234 skipped as already here).");
    EXPECT_EQ(app->ledger.transactions.size(), count);
}

// ---------------------------------------------------------------- the dialog

// The summary under the accounts and the texts of the accounts grid, for
// plans that files seldom give: linked transfers, scheduled lines, opening
// lines of a comma-separated file, several hidden accounts.
TEST(ImportDialogTexts, SummaryLinesAndCells) {
    // The expected lines also fix their order: added, made, opening balances, transfers, hidden
    // accounts, scheduled. In the second row one opening line meets two new accounts, so the verb
    // is singular while the accounts stay plural.
    const struct {
        uint64_t transfers;
        uint64_t scheduled;
        std::vector<std::string> openings;  // statement accounts with opening lines
        std::vector<std::string> hidden;
        std::vector<std::string> lines;
    } cases[] = {
        {2, 3, {"Brokerage", "Savings"}, {"Old Savings", "Old Visa"},
         {"3 transactions will be added.", "2 new accounts will be made.",
          "2 opening balance lines become the new accounts' starting balances.",
          "2 transfers between these accounts will be linked.",
          "Hidden accounts Old Savings, Old Visa will be shown again.",
          "3 scheduled transactions that haven't happened yet are left out."}},
        {1, 1, {"Savings"}, {"Old Savings"},
         {"3 transactions will be added.", "2 new accounts will be made.",
          "1 opening balance line becomes the new accounts' starting balances.",
          "1 transfer between these accounts will be linked.", "Hidden account Old Savings will be shown again.",
          "1 scheduled transaction that hasn't happened yet is left out."}},
    };
    for (const auto& c : cases) {
        // The plan is put together by hand instead of being built from a file. The three entries
        // are left blank, since the first summary line needs just their number.
        PendingImport p;
        p.plan.entries.resize(3);
        p.plan.transfers = c.transfers;
        p.parsed.scheduled = c.scheduled;
        for (const std::string& name : c.openings) p.plan.openings[name] = {100.0, {2025, 1, 1}};
        p.targets = {{"Brokerage", import::Target::New(AccountKind::Investment)},
                     {"Savings", import::Target::New(AccountKind::Savings)},
                     {"Visa", import::Target::Existing(2)}};
        // The hidden accounts are an argument of summary_lines and not read from the pending
        // import, so a caller has to work them out first, with import::hidden_targets as the
        // dialog test does.
        EXPECT_EQ(importer::summary_lines(p, c.hidden), c.lines) << c.transfers;
    }

    const model::Ledger ledger = fixture();
    // Account 3 is closed in the fixture, so it is marked hidden and will be shown again. No
    // account has id 9: a destination that has gone gets a placeholder text instead of failing.
    const struct {
        import::Target target;
        const char* face;
        const char* kind;  // the Kind column beside an existing destination
    } destinations[] = {
        {import::Target::Existing(1), "Everyday Checking", "existing"},
        {import::Target::Existing(3), "Old Savings (hidden)", "shown again"},
        {import::Target::Existing(9), "(deleted)", "existing"},
    };
    for (const auto& d : destinations) {
        EXPECT_EQ(importer::destination_text(ledger, d.target), d.face) << d.target.id;
        EXPECT_STREQ(importer::existing_kind_text(ledger, d.target.id), d.kind) << d.target.id;
    }
    EXPECT_EQ(importer::destination_text(ledger, import::Target::New(AccountKind::Cash)), "New account");

    // Words stand for the two ends, none at 0 and all when the count equals the number of lines;
    // anything between is shown as a number, with separators.
    const struct {
        uint64_t already, lines;
        const char* text;
    } here[] = {{0, 5, "none"}, {5, 5, "all"}, {2, 5, "2"}, {1234, 2000, "1,234"}};
    for (const auto& h : here) EXPECT_EQ(importer::already_here_text(h.already, h.lines), h.text) << h.already;
}

// Each summary line counted 0, 1 and 2 times: the singular for one, the
// plural otherwise, and a part that would count nothing left out.
TEST(ImportDialogTexts, SummaryLinesCountOneInTheSingular) {
    // The line of what will be made, by new accounts and new categories.
    const struct {
        // All nine combinations of 0, 1 and 2. When both counts are 0 the line is left out
        // altogether, and when one is 0 its half and the "and" go with it.
        size_t accounts, categories;
        const char* line;  // none: no such line
    } made[] = {
        {0, 0, nullptr},
        {0, 1, "1 new category will be made."},
        {0, 2, "2 new categories will be made."},
        {1, 0, "1 new account will be made."},
        {1, 1, "1 new account and 1 new category will be made."},
        {1, 2, "1 new account and 2 new categories will be made."},
        {2, 0, "2 new accounts will be made."},
        {2, 1, "2 new accounts and 1 new category will be made."},
        {2, 2, "2 new accounts and 2 new categories will be made."},
    };
    // The opening balance line, by opening lines and new accounts.
    const struct {
        // Two agreements are checked apart: "line becomes" or "lines become" follows the number of
        // opening lines, while "account's" or "accounts'" follows the number of new accounts.
        size_t openings, accounts;
        const char* line;
    } openings[] = {
        {0, 1, nullptr},
        {1, 1, "1 opening balance line becomes the new account's starting balance."},
        {2, 1, "2 opening balance lines become the new account's starting balance."},
        {1, 2, "1 opening balance line becomes the new accounts' starting balances."},
        {2, 2, "2 opening balance lines become the new accounts' starting balances."},
    };
    const struct {
        uint64_t scheduled;
        const char* line;
    } scheduled[] = {
        {0, nullptr},
        {1, "1 scheduled transaction that hasn't happened yet is left out."},
        {2, "2 scheduled transactions that haven't happened yet are left out."},
    };
    // Makes a pending import with one line to add and the given counts, so that a single part of
    // the summary varies at a time.
    const auto pending = [](size_t accounts, size_t categories, size_t opening_lines, uint64_t later) {
        PendingImport p;
        p.plan.entries.resize(1);
        for (size_t i = 0; i < accounts; ++i) {
            p.targets[fmt::format("New {}", i)] = import::Target::New(AccountKind::Checking);
        }
        // An existing destination is present in every case and must not count as a new account.
        p.targets["Visa"] = import::Target::Existing(2);
        for (size_t i = 0; i < categories; ++i) {
            p.plan.new_categories.emplace_back(fmt::format("Cat {}", i), model::CatKind::Expense);
        }
        // The keys follow the same naming as the new accounts above. With 2 opening lines and 1
        // account, "New 1" has no destination, which is fine here because the summary counts the
        // openings themselves.
        for (size_t i = 0; i < opening_lines; ++i) p.plan.openings[fmt::format("New {}", i)] = {100.0, {2025, 1, 1}};
        p.parsed.scheduled = later;
        return p;
    };
    // The lines other than the first ("1 transaction will be added.").
    const auto rest = [](const PendingImport& p) {
        // at() throws on an empty result, so begin() + 1 below is reached just when there is a
        // first line to leave out.
        std::vector<std::string> lines = importer::summary_lines(p, {});
        EXPECT_EQ(lines.at(0), "1 transaction will be added.");
        return std::vector<std::string>(lines.begin() + 1, lines.end());
    };
    // Turns a table entry into the expected list: one line, or an empty list for nullptr, so that
    // an unexpected extra line fails the comparison too.
    const auto only = [](const char* line) { return line ? std::vector<std::string>{line} : std::vector<std::string>{}; };
    for (const auto& c : made) {
        EXPECT_EQ(rest(pending(c.accounts, c.categories, 0, 0)), only(c.line)) << c.accounts << " " << c.categories;
    }
    for (const auto& c : openings) {
        // Every row of this table has at least one new account, so the line about the accounts to
        // be made comes first and is taken off. The check for an empty list comes before that,
        // since erasing from one is undefined.
        std::vector<std::string> lines = rest(pending(c.accounts, 0, c.openings, 0));
        ASSERT_FALSE(lines.empty());
        lines.erase(lines.begin());  // the accounts that will be made
        EXPECT_EQ(lines, only(c.line)) << c.openings << " " << c.accounts;
    }
    for (const auto& c : scheduled) EXPECT_EQ(rest(pending(0, 0, 0, c.scheduled)), only(c.line)) << c.scheduled;
}


namespace {

// The accounts grid of the open import dialog: where a row's "Import into"
// and Kind boxes are.
ImVec2 grid_box(int row, bool kind) {
    ImGuiWindow* grid = nullptr;
    // A child window's full name is its parent's name, a slash, its own name and a generated
    // ending, so it is looked up by prefix. The Active test passes over a grid that an earlier
    // dialog left in ImGui's list.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (w->Active && std::string_view(w->Name).starts_with("import_dialog/import_accounts")) grid = w;
    }
    if (!grid) throw std::runtime_error("no accounts grid");
    // Columns of 200, 50, 84, 200 and 120 points, 16 apart; a header row
    // of 14 points and rows of 26, 8 apart.
    const float x = kind ? 200 + 50 + 84 + 200 + 4 * 16 + 60 : 200 + 50 + 84 + 3 * 16 + 100;
    // Rows count from 0 and lie 26 + 8 = 34 points apart. The middle of row 0 is 39 points below
    // the grid's top and that of row 1 is at 73. Across, the middle of "Import into" is at 482 and
    // that of Kind at 658. A change to the dialog's column widths must be carried over here.
    return ImVec2(grid->Pos.x + x, grid->Pos.y + 14 + 8 + 4 + 13 + row * 34.0f);
}

// Opens a box of the grid and picks its entry `index`; `separated` when
// a separator follows the first entry.
void pick(Headless& h, App& app, int row, bool kind, int index, bool separated) {
    // The box is located anew on each call, since an earlier pick may have changed the dialog's
    // layout.
    ImVec2 box = grid_box(row, kind);
    h.click(app, box.x, box.y);
    // A list that just opened is measured in one frame and shown in the next.
    h.frame(app);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // The dialog is itself a popup, so one entry in the stack means that the click missed the box.
    // A failed ASSERT in a helper returns from the helper alone; the calling test goes on and
    // fails at its next check.
    ASSERT_EQ(g.OpenPopupStack.size(), 2) << "the dialog and the box's list";
    ImGuiWindow* list = g.OpenPopupStack.back().Window;
    ASSERT_NE(list, nullptr);
    // Entries 14 points high, 6 apart, under a margin of 6; the separator
    // takes 7.
    float y = list->Pos.y + 6 + 7 + index * 20.0f + (separated && index > 0 ? 7 : 0);
    // Entries start 20 points apart and are hit at mid-height: entry 0 at 13 points from the
    // list's top, entry 3 after a separator at 6 + 7 + 60 + 7 = 80. Entry 0 of a destination list
    // is "New account", and the ledger's accounts follow the separator.
    h.click(app, list->Pos.x + 40, y);
}

}  // namespace

TEST(ImportDialog, DestinationsAndKindsRebuildThePlan) {
    TempHome home;
    auto app = make();
    Headless h;
    app->load_import(write_file(home, "statement.csv", STATEMENT), ImportSource::QuickenCsv);
    h.frame(*app);
    h.frame(*app);
    ASSERT_TRUE(window_shown("import_dialog"));

    // Everyday Checking into a new account: its lines are no longer
    // already here, and the kind is guessed from the name.
    pick(h, *app, 0, false, 0, true);
    ASSERT_TRUE(app->pending_import);
    // Taken again after each change, because a choice in the dialog may replace the pending import
    // and leave an older pointer stale.
    const PendingImport* p = &*app->pending_import;
    EXPECT_EQ(p->targets.at("Everyday Checking"), import::Target::New(AccountKind::Checking));
    EXPECT_EQ(p->plan, import::Plan::build(app->ledger, p->parsed, p->targets)) << "rebuilt in the same frame";
    // Lines are compared with those in the destination account, and a new account has none, so the
    // Corner Grocer line now counts as new and all 5 will be added.
    EXPECT_EQ(p->plan.duplicates, 0u);
    EXPECT_EQ(p->plan.entries.size(), 5u);
    EXPECT_EQ(importer::summary_lines(*p, {})[1], "1 new account and 3 new categories will be made.");

    // Its kind: Savings.
    pick(h, *app, 0, true, 1, false);
    p = &*app->pending_import;
    EXPECT_EQ(p->targets.at("Everyday Checking"), import::Target::New(AccountKind::Savings));
    // "New account" again keeps the kind chosen.
    pick(h, *app, 0, false, 0, true);
    EXPECT_EQ(app->pending_import->targets.at("Everyday Checking"), import::Target::New(AccountKind::Savings));

    // Visa into the hidden account: shown again.
    pick(h, *app, 1, false, 3, true);
    p = &*app->pending_import;
    EXPECT_EQ(p->targets.at("Visa"), import::Target::Existing(3));
    // The result holds the account's name in the statement, "Visa", and not "Old Savings", the
    // ledger account it goes into. The summary line repeats that name.
    const std::vector<std::string> hidden = import::hidden_targets(app->ledger, p->parsed, p->targets);
    EXPECT_EQ(hidden, std::vector<std::string>{"Visa"});
    EXPECT_EQ(importer::summary_lines(*p, hidden).back(), "Hidden account Visa will be shown again.");
    EXPECT_STREQ(importer::existing_kind_text(app->ledger, 3), "shown again");
    EXPECT_EQ(importer::destination_text(app->ledger, import::Target::Existing(3)), "Old Savings (hidden)");

    ImVec2 import = dialog_button("import_dialog", FIRST_BUTTON);
    h.click(*app, import.x, import.y);
    EXPECT_FALSE(app->pending_import);
    EXPECT_EQ(app->status, "Imported 5 transactions (1 new account, 1 hidden account shown again, 3 new categories).");
    // The fixture uses account ids 1 to 3, so the new account gets 4. Its name is taken already,
    // hence the 2 at the end.
    const model::Account* made = app->ledger.account(4);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, "Everyday Checking 2");
    EXPECT_EQ(made->kind, AccountKind::Savings);
    // Importing into a closed account opens it again; this is what "shown again" stands for in the
    // dialog.
    EXPECT_FALSE(app->ledger.account(3)->closed);
}

TEST(ImportDialog, NothingNewLeavesImportDisabled) {
    TempHome home;
    model::Ledger l = fixture();
    const std::string path = write_file(home, "statement.csv", STATEMENT);
    {
        auto first = make();
        first->load_import(path, ImportSource::QuickenCsv);
        first->finish_import(std::move(*first->pending_import));
        l = first->ledger;
    }
    // Starts from a ledger that already holds the whole statement, so all five lines count as
    // already here.
    auto app = make(l);
    Headless h;
    app->load_import(path, ImportSource::QuickenCsv);
    ASSERT_TRUE(app->pending_import);
    EXPECT_FALSE(importer::can_import(*app->pending_import, {}));
    click_button(h, *app, "import_dialog", FIRST_BUTTON);
    EXPECT_TRUE(app->pending_import) << "a click on the grey button does nothing";
    EXPECT_EQ(app->ledger, l);

    ImVec2 cancel = dialog_button("import_dialog", SECOND_BUTTON);
    h.click(*app, cancel.x, cancel.y);
    EXPECT_FALSE(app->pending_import);
    // The click closed the dialog, but window_shown reports on the latest frame drawn, so one
    // frame without the dialog has to pass first.
    h.frame(*app);
    EXPECT_FALSE(window_shown("import_dialog"));

    app->load_import(path, ImportSource::QuickenCsv);
    h.frame(*app);
    h.frame(*app);
    h.press_key(*app, 256);  // Escape
    EXPECT_FALSE(app->pending_import);
    EXPECT_EQ(app->ledger, l);
    EXPECT_FALSE(app->dirty);
}

TEST(ImportDialog, ALedgerChangedUnderTheDialogIsPlannedAgain) {
    TempHome home;
    auto app = make();
    Headless h;
    app->load_import(write_file(home, "statement.csv", STATEMENT), ImportSource::QuickenCsv);
    h.frame(*app);
    EXPECT_EQ(app->pending_import->plan.duplicates, 1u);
    // The Book Nook line arrives by another way while the dialog is open.
    app->ledger.transactions.push_back(txn(3, 2, {2025, 1, 20}, "Book Nook", -20.00, "Leisure:Books"));
    // Kept in step with the line added by hand, whose id is 3.
    app->ledger.next_id = 3;
    // Tells the app about an edit made behind its back. The next frame must then plan against the
    // changed ledger: the new line matches by account 2, date and amount, so duplicates go from 1
    // to 2 and entries from 4 to 3.
    app->mark_changed();
    h.frame(*app);
    ASSERT_TRUE(app->pending_import);
    EXPECT_EQ(app->pending_import->plan.duplicates, 2u);
    EXPECT_EQ(app->pending_import->plan.entries.size(), 3u);
}

// ---------------------------------------------------------------- carrying it out

TEST(ImportFinish, ImportsBehindASafetyCopyAndShowsTheResult) {
    TempHome home;
    auto app = make();
    Headless h;
    // A copy by value, taken before anything changes, to compare with the safety copy written
    // later.
    const model::Ledger before = app->ledger;
    // Register state that the import resets, and the scope it keeps.
    app->account = 1;
    app->selected_txn = 2;
    app->chart_pick = "Food";
    app->new_transaction();
    ASSERT_TRUE(app->form);
    app->date_filter = reg::DateFilter::ThisMonth;
    app->budget_buf_month = model::Date{2026, 6, 1};
    app->scope = RegisterScope::group("Banking");
    app->view = View::Home;
    app->load_import(write_file(home, "statement.csv", STATEMENT), ImportSource::QuickenCsv);
    click_button(h, *app, "import_dialog", FIRST_BUTTON);

    EXPECT_FALSE(app->pending_import);
    EXPECT_EQ(app->status, "Imported 4 transactions (3 new categories, 1 skipped as already here).");
    EXPECT_EQ(app->view, View::Register);
    EXPECT_EQ(app->account, std::nullopt);
    EXPECT_EQ(app->selected_txn, std::nullopt);
    EXPECT_FALSE(app->form) << "an open entry row goes unsaved";
    EXPECT_EQ(app->chart_pick, std::nullopt);
    EXPECT_EQ(app->date_filter, reg::DateFilter::AllDates);
    EXPECT_EQ(app->budget_buf_month, std::nullopt);
    // The scope is the one piece of register state set above that outlives the import; the
    // filters, the selection and the account are cleared so that the new lines aren't kept from
    // view.
    EXPECT_EQ(app->scope, RegisterScope::group("Banking"));

    // One safety copy: the ledger as it was, private to the user.
    const std::vector<std::string> copies = files_in_data_folder("ledger before import ");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_back(copies[0]), before);
    EXPECT_EQ(mode_of(copies[0]), 0600u);
    // The frame saved the imported ledger.
    EXPECT_FALSE(app->dirty);
    // A save finishes in the background, so dirty is already false while the file may still be on
    // its way. Without this wait the read below could find an old or missing file.
    app->wait_for_save();
    const model::Ledger saved = read_back(model::data_path());
    EXPECT_EQ(saved, app->ledger);
    // The fixture's 2 lines and the 4 new ones. Imported lines are appended in the order of the
    // file, so index 2 is the first of them, the Cafe Luna line.
    ASSERT_EQ(saved.transactions.size(), 6u);
    const model::Transaction& coffee = saved.transactions[2];
    EXPECT_EQ(coffee.payee, "Cafe Luna");
    EXPECT_DOUBLE_EQ(coffee.amount, -3.50);
    EXPECT_EQ(coffee.category, "Coffee");
    EXPECT_EQ(coffee.id, 3u);

    // The same file again adds nothing, behind a copy of its own.
    app->load_import(home.path() + "/statement.csv", ImportSource::QuickenCsv);
    // Goes past the dialog, whose button would be disabled now. All five lines are skipped: the
    // one that was there from the start and the four just imported.
    app->finish_import(std::move(*app->pending_import));
    EXPECT_EQ(app->status, "Imported 0 transactions (5 skipped as already here).");
    EXPECT_EQ(app->ledger.transactions.size(), 6u);
    // The copy is made before the app knows whether anything changes, and it doesn't overwrite the
    // earlier one.
    EXPECT_EQ(files_in_data_folder("ledger before import ").size(), 2u);
}

TEST(ImportFinish, AnImportWithNoIdsLeftSaysWhyItStopped) {
    TempHome home;
    auto app = make();
    // Leaves exactly two ids, UINT64_MAX - 1 and UINT64_MAX. The import must stop there instead of
    // wrapping round to ids already in use, and the lines added up to that point stay.
    app->ledger.next_id = UINT64_MAX - 2;
    app->load_import(write_file(home, "statement.csv", STATEMENT), ImportSource::QuickenCsv);
    app->finish_import(std::move(*app->pending_import));
    EXPECT_EQ(app->ledger.transactions.size(), 4u) << "two of the four new lines";
    EXPECT_EQ(app->status.rfind("Imported 2 transactions", 0), 0u) << app->status;
    EXPECT_TRUE(app->status.ends_with(". There's no room for another transaction in this ledger.")) << app->status;
}

TEST(ImportFinish, NoSafetyCopyNoImport) {
    TempHome home;
    // A plain file where the data folder should be: holds even as root.
    std::ofstream(home.path() + "/.quorly") << "in the way";
    auto app = make();
    Headless h;
    app->load_import(write_file(home, "statement.csv", STATEMENT), ImportSource::QuickenCsv);
    click_button(h, *app, "import_dialog", FIRST_BUTTON);
    EXPECT_EQ(app->status.rfind("Didn't import: couldn't keep a safety copy first (", 0), 0u) << app->status;
    // The text inside the brackets is the system's reason, which differs between machines, so just
    // the start and the end of the message are checked.
    EXPECT_EQ(app->status.substr(app->status.size() - 2), ").");
    EXPECT_FALSE(app->pending_import) << "the dialog is gone";
    EXPECT_EQ(app->ledger, fixture());
    EXPECT_FALSE(app->dirty);
    EXPECT_EQ(app->view, View::Register);
}

TEST(ImportFinish, ScreenshotModeWritesNothing) {
    TempHome home;
    auto app = make(fixture(), {}, home.path() + "/shot.png");
    Headless h;
    app->load_import(write_file(home, "statement.csv", STATEMENT), ImportSource::QuickenCsv);
    app->finish_import(std::move(*app->pending_import));
    EXPECT_EQ(app->ledger.transactions.size(), 6u);
    // The import still changes the ledger in memory. The next frame clears the mark as a save
    // would, but without writing a file.
    EXPECT_TRUE(app->dirty);
    h.frame(*app);
    EXPECT_FALSE(app->dirty);
    EXPECT_FALSE(fs::exists(home.path() + "/.quorly")) << "neither a safety copy nor the ledger";
}

// ---------------------------------------------------------------- start-up and the menu

TEST(ImportStartup, ImportAndApplyVariables) {
    TempHome home;
    const std::string path = write_file(home, "statement.csv", STATEMENT);
    const std::string bad = write_file(home, "bad.csv", "no header here\r\n");

    auto shown = make(fixture(), {{"QUORLY_IMPORT", path}});
    ASSERT_TRUE(shown->pending_import);
    EXPECT_EQ(shown->pending_import->title, "Import Quicken CSV File");
    EXPECT_EQ(shown->ledger, fixture());
    // Any value other than "1" behaves as if the variable weren't set: the dialog waits for an
    // answer and the ledger stays as it is.
    EXPECT_TRUE(make(fixture(), {{"QUORLY_IMPORT", path}, {"QUORLY_IMPORT_APPLY", "yes"}})->pending_import)
        << "only \"1\" applies";
    EXPECT_TRUE(files_in_data_folder("ledger before import ").empty());

    // Applied before the first frame, which then saves.
    auto applied = make(fixture(), {{"QUORLY_IMPORT", path}, {"QUORLY_IMPORT_APPLY", "1"}, {"TESSARY_VIEW", "savings"}});
    EXPECT_FALSE(applied->pending_import);
    EXPECT_EQ(applied->status, "Imported 4 transactions (3 new categories, 1 skipped as already here).");
    EXPECT_EQ(applied->ledger.transactions.size(), 6u);
    EXPECT_EQ(applied->scope, RegisterScope::kind(AccountKind::Savings)) << "set after the import";
    EXPECT_EQ(files_in_data_folder("ledger before import ").size(), 1u);
    Headless h;
    // Start-up leaves the imported ledger unsaved; the first frame starts the save, and the wait
    // after it makes the file complete before it is read.
    h.frame(*applied);
    applied->wait_for_save();
    EXPECT_EQ(read_back(model::data_path()), applied->ledger);

    // A file the reader refuses changes nothing and writes nothing.
    const std::string data_before = model::read_file(model::data_path()).text;
    // Starts with the ledger that is already on disk. The refused file must not mark it as
    // changed, so the frame below has nothing to save and the data file keeps the same text.
    auto refused = make(applied->ledger, {{"QUORLY_IMPORT", bad}, {"QUORLY_IMPORT_APPLY", "1"}});
    EXPECT_FALSE(refused->pending_import);
    EXPECT_EQ(refused->status.rfind("Couldn't import bad.csv. ", 0), 0u) << refused->status;
    EXPECT_FALSE(refused->dirty);
    h.frame(*refused);
    refused->wait_for_save();
    EXPECT_EQ(model::read_file(model::data_path()).text, data_before);
    EXPECT_EQ(files_in_data_folder("ledger before import ").size(), 1u);
}

TEST(ImportMenu, EntriesOpenTheFileDialogForTheirSource) {
    TempHome home;
    const std::string path = write_file(home, "statement.csv", STATEMENT);
    std::vector<platform::FileDialog> asked;
    std::optional<std::string> answer;
    platform::Desktop desktop = platform::quiet_desktop();
    // Captures by reference, so the app's copy of the desktop still fills `asked` and reads the
    // current `answer`. Both are declared before the app and so outlive it.
    desktop.open_file_dialog = [&](const platform::FileDialog& d) {
        asked.push_back(d);
        return answer;
    };
    auto app = make(fixture(), {}, std::nullopt, desktop);
    using C = filemenu::MenuCommand;

    // The cancelled dialog leaves the usual status in place, but its request was recorded, which
    // is why three requests are expected below.
    app->run_menu_command(C::ImportBank);  // cancelled
    EXPECT_FALSE(app->pending_import);
    EXPECT_EQ(app->status, "Changes are saved automatically.");
    answer = path;
    app->run_menu_command(C::ImportMint);
    ASSERT_TRUE(app->pending_import);
    EXPECT_EQ(app->pending_import->title, "Import Mint.com File");
    app->run_menu_command(C::ImportQuicken);
    EXPECT_EQ(app->pending_import->title, "Import Quicken CSV File") << "a new pick replaces the old one";

    ASSERT_EQ(asked.size(), 3u);
    const std::vector<std::string> csv = {"csv", "CSV", "txt"};
    const std::vector<std::string> bank = {"qfx", "QFX", "ofx", "OFX", "qbo", "QBO"};
    EXPECT_EQ(asked[0].title, "Import Bank or Brokerage File (QFX, OFX)");
    ASSERT_EQ(asked[0].filters.size(), 1u);
    EXPECT_EQ(asked[0].filters[0].name, "Bank file (QFX, OFX)");
    EXPECT_EQ(asked[0].filters[0].extensions, bank);
    EXPECT_EQ(asked[1].title, "Import Mint.com File");
    EXPECT_EQ(asked[2].title, "Import Quicken CSV File");
    // Request 0 was for the bank file; the other two share the filter for comma-separated files
    // and differ in their titles.
    for (size_t i = 1; i < 3; ++i) {
        ASSERT_EQ(asked[i].filters.size(), 1u);
        EXPECT_EQ(asked[i].filters[0].name, "CSV file");
        EXPECT_EQ(asked[i].filters[0].extensions, csv);
    }
    for (const auto& d : asked) EXPECT_EQ(d.start_folder, home.path() + "/Documents");

    // With nothing to remove, the status says so and `duplicates` stays empty, so no dialog opens
    // to ask about zero lines.
    app->run_menu_command(C::RemoveDuplicates);
    EXPECT_EQ(app->status, "No duplicate imported transactions were found.");
    EXPECT_FALSE(app->duplicates);
    for (const auto& e : filemenu::menu_entries(false, false, false)) EXPECT_TRUE(e.enabled) << e.label;
}

TEST(ImportMenu, ANewLedgerDropsWhatWaitsForConfirmation) {
    TempHome home;
    auto app = make();
    app->load_import(write_file(home, "statement.csv", STATEMENT), ImportSource::QuickenCsv);
    // Stands in for an open removal dialog. Its ids belong to the ledger about to be dropped and
    // could name other lines in a later one, so they must go along with the pending import.
    app->duplicates = std::vector<uint64_t>{1};
    ASSERT_TRUE(app->purge_all(false));
    EXPECT_FALSE(app->pending_import);
    EXPECT_FALSE(app->duplicates);
}

// ---------------------------------------------------------------- duplicate removal

namespace {

// The fixture with payee-less copies: two of Corner Grocer's line (the
// older stays: there is one partner), one of Cafe Luna's and one in the
// card.
model::Ledger with_copies() {
    // Ids 5 and 6 both copy transaction 2: "food" matches "Food" whatever the case, and a payee of
    // one space counts as none. Transaction 2 can account for one copy, so just the newer, 6, is
    // marked. Id 8 copies 7 and id 9 copies 1, which makes 6, 8 and 9 the expected result.
    model::Ledger l = fixture();
    l.transactions.push_back(txn(5, 1, {2025, 1, 10}, "", -40.00, "food"));
    l.transactions.push_back(txn(6, 1, {2025, 1, 10}, " ", -40.00, "Food"));
    l.transactions.push_back(txn(7, 2, {2025, 1, 11}, "Book Nook", -20.00, "Books"));
    l.transactions.push_back(txn(8, 2, {2025, 1, 11}, "", -20.00, "Books"));
    l.transactions.push_back(txn(9, 1, {2025, 1, 5}, "", -12.00, "Coffee"));
    l.next_id = 9;
    return l;
}

}  // namespace

TEST(DedupeDialog, FindRemoveCancelAndEscape) {
    TempHome home;
    auto app = make(with_copies());
    Headless h;
    app->find_import_duplicates();
    ASSERT_TRUE(app->duplicates);
    EXPECT_EQ(*app->duplicates, (std::vector<uint64_t>{6, 8, 9}));
    // 6 and 9 lie in Everyday Checking and 8 in Visa.
    EXPECT_EQ(importer::dedupe_where(import::duplicates_by_account(app->ledger, *app->duplicates)),
              "In Everyday Checking (2), Visa (1).");

    h.frame(*app);
    h.frame(*app);
    ASSERT_TRUE(window_shown("dedupe_dialog"));
    ImVec2 cancel = dialog_button("dedupe_dialog", SECOND_BUTTON);
    h.click(*app, cancel.x, cancel.y);
    EXPECT_FALSE(app->duplicates);
    app->find_import_duplicates();
    h.frame(*app);
    h.frame(*app);
    h.press_key(*app, 256);  // Escape
    EXPECT_FALSE(app->duplicates);
    // with_copies() builds the same ledger again, so this shows that neither Cancel nor Escape
    // touched a line.
    EXPECT_EQ(app->ledger, with_copies());
    EXPECT_TRUE(files_in_data_folder("ledger before removing duplicates ").empty());

    // Remove: after a safety copy, the marked lines go; the page, the
    // account and the filters stay.
    app->account = 1;
    app->date_filter = reg::DateFilter::ThisMonth;
    // Selects a line that is about to be removed, so a selection kept by mistake would point at a
    // transaction that no longer exists.
    app->selected_txn = 6;
    app->new_transaction();
    app->find_import_duplicates();
    click_button(h, *app, "dedupe_dialog", FIRST_BUTTON);
    EXPECT_FALSE(app->duplicates);
    EXPECT_EQ(app->status, "Removed 3 duplicate transactions.");
    std::vector<uint64_t> left;
    for (const model::Transaction& t : app->ledger.transactions) left.push_back(t.id);
    // Of the copies, 5 stays because 6 took its partner; 7 stays because it has a payee.
    EXPECT_EQ(left, (std::vector<uint64_t>{1, 2, 5, 7}));
    EXPECT_EQ(app->selected_txn, std::nullopt);
    EXPECT_FALSE(app->form);
    EXPECT_EQ(app->account, 1u);
    EXPECT_EQ(app->view, View::Register);
    EXPECT_EQ(app->date_filter, reg::DateFilter::ThisMonth);
    const std::vector<std::string> copies = files_in_data_folder("ledger before removing duplicates ");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_back(copies[0]), with_copies());
    EXPECT_EQ(mode_of(copies[0]), 0600u);
    // The click's frame started the save; the file may be read once this returns.
    app->wait_for_save();
    EXPECT_EQ(read_back(model::data_path()), app->ledger) << "saved at the frame's end";

    // The older copy of Corner Grocer's line now faces its partner alone.
    app->find_import_duplicates();
    // With 6 gone, transaction 2 is free to be matched with 5, so a second search marks the copy
    // that the first one spared.
    EXPECT_EQ(app->duplicates, (std::vector<uint64_t>{5}));
}

TEST(DedupeDialog, CountsWhatWasRemovedAndNeedsItsSafetyCopy) {
    TempHome home;
    auto app = make(with_copies());
    // One listed line is gone by the time of the removal.
    app->remove_duplicates({8, 99});
    // Counts the lines that were really taken out: 8 was there and 99 was not. An id that isn't
    // found is passed over without an error.
    EXPECT_EQ(app->status, "Removed 1 duplicate transaction.");
    // No frame has run since the removal, so the change still waits to be saved.
    EXPECT_TRUE(app->dirty);

    TempHome blocked;
    // A plain file in the place of the data folder, so that no safety copy can be made in this
    // home.
    std::ofstream(blocked.path() + "/.quorly") << "in the way";
    auto kept = make(with_copies());
    Headless h;
    kept->find_import_duplicates();
    click_button(h, *kept, "dedupe_dialog", FIRST_BUTTON);
    EXPECT_EQ(kept->status.rfind("Didn't change anything: couldn't keep a safety copy first (", 0), 0u) << kept->status;
    EXPECT_FALSE(kept->duplicates) << "the dialog closes";
    EXPECT_EQ(kept->ledger, with_copies());
    EXPECT_FALSE(kept->dirty);

    // A home of its own, so that the last check isn't disturbed by the file left in the way above.
    TempHome shots;
    auto shot = make(with_copies(), {}, shots.path() + "/shot.png");
    shot->remove_duplicates({6, 8, 9});
    EXPECT_EQ(shot->status, "Removed 3 duplicate transactions.");
    EXPECT_TRUE(shot->dirty);
    EXPECT_FALSE(fs::exists(shots.path() + "/.quorly")) << "no safety copy in screenshot mode";
}

TEST(DedupeDialog, StartUpVariable) {
    TempHome home;
    auto found = make(with_copies(), {{"QUORLY_DEDUPE", "1"}});
    ASSERT_TRUE(found->duplicates);
    // The ids 6, 8 and 9, as in the search started from the menu. The variable opens the dialog
    // and removes nothing by itself.
    EXPECT_EQ(found->duplicates->size(), 3u);
    auto none = make(fixture(), {{"QUORLY_DEDUPE", "1"}});
    EXPECT_FALSE(none->duplicates);
    EXPECT_EQ(none->status, "No duplicate imported transactions were found.");
    // As with QUORLY_IMPORT_APPLY, the value must be exactly "1".
    EXPECT_FALSE(make(with_copies(), {{"QUORLY_DEDUPE", "true"}})->duplicates);
}

TEST(ImportStartup, APathIsTakenWhateverItsBytes) {
    TempHome home;
    // The byte E9 on its own is not valid UTF-8. File names on this platform are plain bytes, so
    // such a file can exist and the user must be able to import it.
    const std::string path = write_file(home, "caf\xE9.csv", STATEMENT);
    // Changes the real environment of the test process, because process_environment reads that
    // one. Other tests may share the process, so both variables are removed below, and the checks
    // in between are EXPECTs, which don't leave the test early.
    setenv("QUORLY_IMPORT", path.c_str(), 1);
    setenv("QUORLY_ACCOUNT", "caf\xE9", 1);
    app::Environment env = app::process_environment();
    // The path comes back byte for byte; replacing the odd byte here would name a file that
    // doesn't exist.
    EXPECT_EQ(env("QUORLY_IMPORT"), path);
    EXPECT_EQ(env("QUORLY_ACCOUNT"), std::nullopt) << "other texts must be UTF-8";
    unsetenv("QUORLY_IMPORT");
    unsetenv("QUORLY_ACCOUNT");

    auto app = make(fixture(), {{"QUORLY_IMPORT", path}});
    ASSERT_TRUE(app->pending_import) << app->status;
    // For display the stray byte becomes the replacement character U+FFFD, while the file was
    // opened under its real name.
    EXPECT_EQ(app->pending_import->name, "caf\uFFFD.csv");
}

TEST(ImportLoad, ALongRefusalIsReadableWhole) {
    TempHome home;
    auto app = make();
    Headless h;
    app->load_import(write_file(home, "notes.csv", "just some words\r\n"), ImportSource::QuickenCsv);
    // Kept as a copy, since the test overwrites the status further down.
    const std::string refusal = app->status;
    h.frame(*app);
    h.frame(*app);
    // On two lines beside the buttons, the advice at the end included.
    std::vector<regtest::PaintedText> lines;
    // Picks the status out of everything painted in the toolbar by its muted colour. Other muted
    // text there would upset the count of two lines.
    for (const regtest::PaintedText& t : regtest::painted_runs(regtest::window_named("toolbar"))) {
        if (t.colour == widgets::MUTED) lines.push_back(t);
    }
    ASSERT_EQ(lines.size(), 2u);
    // The wrap takes the place of one space, so joining the two lines with a space must give back
    // the whole message.
    EXPECT_EQ(lines[0].text + " " + lines[1].text, refusal);
    EXPECT_TRUE(lines[1].text.ends_with("Edit the header strings in the CSV file."));
    // A point just inside the first line. The mouse stays there for the rest of the test, so the
    // later checks differ in the status text alone.
    h.move_mouse(lines[0].pos.x + 20, lines[0].pos.y + 4);
    h.frame(*app);
    h.frame(*app);
    // The name ImGui gives to its first tooltip window. The text fits on its two lines, so
    // hovering must bring up nothing.
    EXPECT_FALSE(window_shown("##Tooltip_00")) << "nothing is hidden";
    // Beyond two lines the rest is cut, and shown whole on hover.
    app->status = refusal + " " + refusal + " " + refusal;
    h.frame(*app);
    h.frame(*app);
    EXPECT_TRUE(window_shown("##Tooltip_00")) << "the cut line is shown whole on hover";
    // A status that fits again has to take the tooltip away, although the mouse hasn't moved.
    app->status = "Short.";
    h.frame(*app);
    h.frame(*app);
    EXPECT_FALSE(window_shown("##Tooltip_00"));
}
