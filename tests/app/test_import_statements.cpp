// Statement files as banks really write them, imported from the file to the
// ledger and imported a second time: files that close no element, several
// statements of one card, old Mac line ends, lines that can't be read, and
// a UTF-8 file with one stray byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/importer.hpp"
#include "app/startup.hpp"
#include "model/money.hpp"
#include "support/headless.hpp"

using importer::ImportSource;
using model::AccountKind;
using testsupport::env_of;
using testsupport::TempHome;

namespace {

const std::string BULLETS = "\u2022\u2022";

std::string fixture_path(const std::string& relative) { return std::string(QUORLY_TEST_SOURCE_DIR) + "/" + relative; }

// A ledger with one account, which none of the files' accounts matches.
model::Ledger small_ledger() {
    model::Ledger l;
    l.accounts.push_back({1, "Everyday Checking", AccountKind::Checking, 500, {2024, 1, 1}, false});
    return l;
}

std::unique_ptr<App> make(model::Ledger l) {
    return app::make_app_with(std::move(l), env_of({}), std::nullopt, platform::quiet_desktop(),
                              model::Date{2026, 6, 15});
}

// One imported transaction, as far as these files decide it.
struct Line {
    model::Date date;
    std::string payee;
    double amount;
    std::string memo;
    std::string category = {};
    std::string number = {};
    bool operator==(const Line&) const = default;
};

void PrintTo(const Line& l, std::ostream* os) {
    *os << model::fmt_date(l.date) << " " << l.payee << " " << l.amount << " memo=" << l.memo
        << " category=" << l.category << " number=" << l.number;
}

std::vector<Line> lines_of(const model::Ledger& l, uint32_t account) {
    std::vector<Line> out;
    for (const model::Transaction& t : l.transactions) {
        if (t.account == account) out.push_back({t.date, t.payee, t.amount, t.memo, t.category, t.number});
    }
    return out;
}

struct Case {
    const char* file;
    ImportSource source;
    std::string account;  // the new account's name
    AccountKind kind;
    double opening;  // its opening balance
    model::Date opening_date;
    std::vector<Line> lines;
    std::string file_line;
    std::string unreadable_line;  // empty: none shown
    std::string status;
};

}  // namespace

TEST(ImportStatementFiles, RealBankShapesImportExactlyAndOnlyOnce) {
    const Case cases[] = {
        // SGML that closes nothing, not even a transaction or the statement;
        // the balance that counts is the ledger balance, not the available one.
        {"qfx/fixtures/no_end_tags.ofx",
         ImportSource::BankFile,
         "Prairie Credit Union Checking " + BULLETS + "1234",
         AccountKind::Checking,
         1040.00,
         {2025, 1, 3},
         {{{2025, 1, 3}, "Corner Grocer", -42.17, "POS PURCHASE"},
          {{2025, 1, 9}, "Check 1043", -120.00, "", "", "1043"},
          {{2025, 1, 15}, "Acme Payroll", 1500.00, "DIRECT DEP"},
          {{2025, 1, 28}, "City Power", -65.40, ""}},
         "\u201cno_end_tags.ofx\u201d has 4 transactions from 01/03/2025 to 01/28/2025.",
         "",
         "Imported 4 transactions (1 new account)."},
        // Three monthly statements of one card, each with the card's balance
        // today: the account ends at that balance, once.
        {"qfx/fixtures/card_three_statements.qfx",
         ImportSource::BankFile,
         "Summit Card Services Card " + BULLETS + "9876",
         AccountKind::CreditCard,
         -484.60,
         {2025, 1, 4},
         {{{2025, 1, 4}, "Fuel Stop", -100.00, ""},
          {{2025, 1, 18}, "Book Nook", -50.25, ""},
          {{2025, 2, 7}, "Air Travel", -200.00, ""},
          {{2025, 2, 20}, "Payment Thank You", 150.25, ""},
          {{2025, 3, 11}, "Corner Grocer", -80.00, ""}},
         "\u201ccard_three_statements.qfx\u201d has 5 transactions from 01/04/2025 to 03/11/2025.",
         "",
         "Imported 5 transactions (1 new account)."},
        // Lines ending in a lone carriage return; one inside quotes stays
        // part of its note.
        {"import/fixtures/mint_cr.csv",
         ImportSource::MintCsv,
         "Credit Union Checking",
         AccountKind::Checking,
         0.0,
         {2025, 1, 5},
         {{{2025, 1, 5}, "Corner Grocer", -42.17, "", "Groceries"},
          {{2025, 1, 9}, "City Power", -65.40, "paid online", "Utilities"},
          {{2025, 1, 15}, "Acme Payroll", 1500.00, "", "Paycheck"},
          {{2025, 1, 20}, "Book Nook", -20.00, "Tags: gift"}},
         "\u201cmint_cr.csv\u201d has 4 transactions from 01/05/2025 to 01/20/2025.",
         "",
         "Imported 4 transactions (1 new account, 3 new categories)."},
        // Amounts with a thousands comma, a missing date, an impossible one.
        {"qfx/fixtures/unreadable_lines.ofx",
         ImportSource::BankFile,
         "Harbor Bank Savings " + BULLETS + "4455",
         AccountKind::Savings,
         5000.00,
         {2025, 3, 1},
         {{{2025, 3, 1}, "Interest", 25.00, ""}, {{2025, 3, 20}, "Withdrawal", -300.00, ""}},
         "\u201cunreadable_lines.ofx\u201d has 2 transactions from 03/01/2025 to 03/20/2025.",
         "3 lines of the file couldn't be read (no date or amount Quorly can read) and will be left out.",
         "Imported 2 transactions (1 new account). 3 lines couldn't be read."},
        // Lines with no date but something on them are counted; the title,
        // a line of empty fields and an empty line are not.
        {"import/fixtures/unreadable_lines.csv",
         ImportSource::QuickenCsv,
         "unreadable_lines",
         AccountKind::Checking,
         0.0,
         {2025, 1, 2},
         {{{2025, 1, 2}, "Corner Grocer", -42.17, ""},
          {{2025, 1, 9}, "City Power", -65.40, ""},
          {{2025, 1, 15}, "Acme Payroll", 1500.00, ""}},
         "\u201cunreadable_lines.csv\u201d has 3 transactions from 01/02/2025 to 01/15/2025.",
         "2 lines of the file couldn't be read (no date or amount Quorly can read) and will be left out.",
         "Imported 3 transactions (1 new account). 2 lines couldn't be read."},
        // Two exports joined: the second's header, in capitals and quoted,
        // is no line and no unreadable one.
        {"import/fixtures/repeated_header.csv",
         ImportSource::QuickenCsv,
         "repeated_header",
         AccountKind::Checking,
         0.0,
         {2025, 1, 2},
         {{{2025, 1, 2}, "Corner Grocer", -42.17, ""},
          {{2025, 1, 9}, "City Power", -65.40, "paid online"},
          {{2025, 2, 3}, "Acme Payroll", 1500.00, ""},
          {{2025, 2, 11}, "Book Nook", -20.00, "gift"}},
         "\u201crepeated_header.csv\u201d has 4 transactions from 01/02/2025 to 02/11/2025.",
         "",
         "Imported 4 transactions (1 new account)."},
        // UTF-8 with one Windows-1252 byte: every other letter stays.
        {"import/fixtures/utf8_stray_byte.csv",
         ImportSource::QuickenCsv,
         "utf8_stray_byte",
         AccountKind::Checking,
         0.0,
         {2025, 3, 2},
         {{{2025, 3, 2}, "Caf\u00e9 Luna", -4.50, ""},
          {{2025, 3, 4}, "Cr\u00e8me Br\u00fbl\u00e9e Bakery", -12.00, "birthday"},
          {{2025, 3, 7}, "Caf\u00e9 Luna", -3.75, "tip at Caf\ufffd Luna"},
          {{2025, 3, 9}, "Zo\u00eb\u2019s Books", -20.00, ""}},
         "\u201cutf8_stray_byte.csv\u201d has 4 transactions from 03/02/2025 to 03/09/2025.",
         "",
         "Imported 4 transactions (1 new account)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempHome home;
        auto app = make(small_ledger());
        const std::string path = fixture_path(c.file);
        app->load_import(path, c.source);
        ASSERT_TRUE(app->pending_import) << app->status;
        EXPECT_EQ(importer::file_line(*app->pending_import), c.file_line);
        EXPECT_EQ(importer::unreadable_line(*app->pending_import), c.unreadable_line);
        app->finish_import(std::move(*app->pending_import));
        app->pending_import.reset();
        EXPECT_EQ(app->status, c.status);

        ASSERT_EQ(app->ledger.accounts.size(), 2u);
        const model::Account& made = app->ledger.accounts[1];
        EXPECT_EQ(made.name, c.account);
        EXPECT_EQ(made.kind, c.kind);
        EXPECT_NEAR(made.opening_balance, c.opening, 0.001);
        EXPECT_EQ(made.opening_date, c.opening_date);
        EXPECT_EQ(lines_of(app->ledger, made.id), c.lines);
        EXPECT_TRUE(lines_of(app->ledger, 1).empty());

        // The same file again adds nothing.
        const model::Ledger after = app->ledger;
        app->load_import(path, c.source);
        ASSERT_TRUE(app->pending_import) << app->status;
        EXPECT_TRUE(app->pending_import->plan.entries.empty());
        EXPECT_FALSE(importer::can_import(*app->pending_import, {}));
        app->finish_import(std::move(*app->pending_import));
        app->pending_import.reset();
        EXPECT_EQ(app->ledger.accounts, after.accounts);
        EXPECT_EQ(app->ledger.transactions, after.transactions);
    }
}

TEST(ImportStatementFiles, UnreadableLinesInTheDialogAndTheStatus) {
    const struct {
        uint64_t unreadable;
        const char* dialog;
        const char* status;
    } cases[] = {
        {0, "", "Imported 2 transactions."},
        {1, "1 line of the file couldn't be read (no date or amount Quorly can read) and will be left out.",
         "Imported 2 transactions. 1 line couldn't be read."},
        {1234, "1,234 lines of the file couldn't be read (no date or amount Quorly can read) and will be left out.",
         "Imported 2 transactions. 1,234 lines couldn't be read."},
    };
    for (const auto& c : cases) {
        importer::PendingImport p;
        p.parsed.unreadable = c.unreadable;
        EXPECT_EQ(importer::unreadable_line(p), c.dialog);
        EXPECT_EQ(importer::imported_status({2, 0, 0, 0}, 0, c.unreadable), c.status);
    }
    // After what was counted and why the import stopped short.
    EXPECT_EQ(importer::imported_status({3, 0, 1, 0, true}, 1, 2),
              "Imported 3 transactions (1 new account, 1 skipped as already here). There's no room for another "
              "transaction in this ledger. 2 lines couldn't be read.");
}
