#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "import/import_util.hpp"
#include "model/utf8.hpp"
#include "qfx/qfx.hpp"

using import::CsvRow;
using import::Parsed;
using model::AccountKind;
using model::Cleared;
using test::ymd;

namespace {

const std::string BULLETS = "\u2022\u2022";

// A statement around `body` (the inside of one STMTRS).
std::string statement(const std::string& body) {
    return "OFXHEADER:100\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS>" + body + "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
}

std::string txn(const std::string& inside) { return "<STMTTRN>" + inside + "</STMTTRN>"; }

}  // namespace

TEST(QfxReader, SgmlStatementWithOpeningBalance) {
    const Parsed p = test::parsed_ok(qfx::parse(test::fixture("qfx/fixtures/checking_sgml.ofx")));
    const std::string name = "First Bank Checking " + BULLETS + "6789";
    EXPECT_EQ(p.accounts, std::vector<std::string>{name});
    EXPECT_EQ(p.kinds.at(name), AccountKind::Checking);
    EXPECT_EQ(p.masks.at(name), "6789");
    EXPECT_EQ(p.date_format, import::DateFormat::IsoDash);
    EXPECT_EQ(p.kind, std::nullopt);
    EXPECT_EQ(p.skipped, 0u);
    ASSERT_EQ(p.rows.size(), 4u);

    EXPECT_EQ(p.rows[0].payee, "AT&T");
    EXPECT_EQ(p.rows[0].memo, "Phone bill");
    EXPECT_EQ(p.rows[0].date, ymd(2024, 1, 5));  // time and zone ignored
    EXPECT_DOUBLE_EQ(p.rows[0].amount, -50.0);
    EXPECT_EQ(p.rows[1].number, "1042");
    EXPECT_DOUBLE_EQ(p.rows[1].amount, -250.0);  // decimal comma
    EXPECT_EQ(p.rows[1].memo, "");               // same as the name
    EXPECT_EQ(p.rows[2].payee, "DEPOSIT CAFE");  // no name: the memo
    EXPECT_EQ(p.rows[2].memo, "");
    for (const CsvRow& r : p.rows) {
        EXPECT_EQ(r.account, name);
        EXPECT_EQ(r.cleared, Cleared::Cleared);
    }
    // 1000.00 - (-200.00): an opening line on the earliest date.
    const CsvRow& opening = p.rows[3];
    EXPECT_EQ(p.opening_rows, std::set<uint64_t>{3});
    EXPECT_EQ(opening.payee, "Opening Balance");
    EXPECT_EQ(opening.category, "Adjustment");
    EXPECT_DOUBLE_EQ(opening.amount, 1200.0);
    EXPECT_EQ(opening.date, ymd(2024, 1, 3));
}

TEST(QfxReader, XmlFormReadsTheSame) {
    EXPECT_EQ(test::parsed_ok(qfx::parse(test::fixture("qfx/fixtures/checking_xml.ofx"))),
              test::parsed_ok(qfx::parse(test::fixture("qfx/fixtures/checking_sgml.ofx"))));
}

TEST(QfxReader, BankAndCardStatementsInOneFile) {
    const Parsed p = test::parsed_ok(qfx::parse(test::fixture("qfx/fixtures/bank_and_card.qfx")));
    const std::string savings = "Bank Savings " + BULLETS + "7766";
    const std::string card = "Bank Card " + BULLETS + "1234";
    EXPECT_EQ(p.accounts, (std::vector<std::string>{savings, card}));
    EXPECT_EQ(p.kinds.at(savings), AccountKind::Savings);  // MONEYMRKT in any case
    EXPECT_EQ(p.kinds.at(card), AccountKind::CreditCard);
    EXPECT_EQ(p.skipped, 2u);  // the thousands comma and the short date
    ASSERT_EQ(p.rows.size(), 3u);
    EXPECT_TRUE(p.opening_rows.empty());  // both balances match their lines
    EXPECT_EQ(p.rows[0].payee, "Interest");
    EXPECT_EQ(p.rows[1].payee, "&lt;x&gt; Store");  // decoded once only
    EXPECT_EQ(p.rows[1].memo, "card");
    EXPECT_EQ(p.rows[2].payee, "Payee Name");  // the first name wins
    EXPECT_EQ(p.rows[2].account, card);
}

TEST(QfxReader, AccountLabels) {
    const struct {
        const char* from;
        const char* expected;
        AccountKind kind;
    } cases[] = {
        {"<BANKACCTFROM><ACCTID>12<ACCTTYPE>SAVINGS</BANKACCTFROM>", "Bank Savings \u2022\u202212", AccountKind::Savings},
        {"<BANKACCTFROM><ACCTID>1<ACCTTYPE>CD</BANKACCTFROM>", "Bank Savings \u2022\u20221", AccountKind::Savings},
        {"<BANKACCTFROM><ACCTID>x-9<ACCTTYPE>CREDITLINE</BANKACCTFROM>", "Bank Card \u2022\u2022x9", AccountKind::CreditCard},
        {"<BANKACCTFROM><ACCTID>---</BANKACCTFROM>", "Bank Checking", AccountKind::Checking},
        {"<BANKACCTFROM><ACCTTYPE>CHECKING</BANKACCTFROM><BANKACCTTO><ACCTID>5555</BANKACCTTO>", "Bank Checking",
         AccountKind::Checking},
    };
    for (const auto& c : cases) {
        const Parsed p = test::parsed_ok(qfx::parse(statement(std::string(c.from) + txn("<DTPOSTED>20240101<TRNAMT>1"))));
        ASSERT_EQ(p.accounts.size(), 1u) << c.from;
        EXPECT_EQ(p.accounts[0], c.expected) << c.from;
        EXPECT_EQ(p.kinds.at(p.accounts[0]), c.kind) << c.from;
    }
}

TEST(QfxReader, BalancesAndOpeningLines) {
    // The balance minus the lines rounds to no cents: no opening line.
    Parsed p = test::parsed_ok(qfx::parse(statement(txn("<DTPOSTED>20240101<TRNAMT>0.10") +
                                                    txn("<DTPOSTED>20240102<TRNAMT>0.20") +
                                                    "<LEDGERBAL><BALAMT>0.30</LEDGERBAL>")));
    EXPECT_EQ(p.rows.size(), 2u);
    EXPECT_TRUE(p.opening_rows.empty());

    // A card's statement with a balance and no usable line lists its
    // account and adds nothing for it.
    p = test::parsed_ok(qfx::parse(
        "<OFX><CCSTMTRS><CCACCTFROM><ACCTID>9999</CCACCTFROM><LEDGERBAL><BALAMT>-5</LEDGERBAL></CCSTMTRS>" +
        std::string("<STMTRS>") + txn("<DTPOSTED>20240101<TRNAMT>3") + "<LEDGERBAL><BALAMT>5</LEDGERBAL></STMTRS></OFX>"));
    EXPECT_EQ(p.accounts, (std::vector<std::string>{"Bank Card " + BULLETS + "9999", "Bank Checking"}));
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.opening_rows, std::set<uint64_t>{1});
    EXPECT_DOUBLE_EQ(p.rows[1].amount, 2.0);

    // Lines whose sum overflows give no infinite opening line.
    std::string huge;
    for (int i = 0; i < 200; ++i) huge += txn("<DTPOSTED>20240101<TRNAMT>1e306");
    p = test::parsed_ok(qfx::parse(statement(huge + "<LEDGERBAL><BALAMT>0</LEDGERBAL>")));
    EXPECT_EQ(p.rows.size(), 200u);
    EXPECT_TRUE(p.opening_rows.empty());
}

TEST(QfxReader, Failures) {
    const std::string not_ofx = "It doesn't look like a QFX or OFX bank file.";
    const std::string none = "No transactions were found in this bank file.";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", not_ofx},
        {"Date,Amount\n1/2/2024,5\n", not_ofx},
        // The name must stand in the first 4000 characters.
        {std::string(4000, ' ') + statement(txn("<DTPOSTED>20240101<TRNAMT>1")), not_ofx},
        {"OFXHEADER:100\n", none},
        {statement(txn("<DTPOSTED>20240101")), none},
        {statement(txn("<TRNAMT>5")), none},
        {statement(txn("<DTPOSTED>20241301<TRNAMT>5")), none},
        // Investment statements are not read, closed or not.
        {"<OFX><INVSTMTRS>" + txn("<DTPOSTED>20240101<TRNAMT>1") + "</INVSTMTRS></OFX>", none},
        {"<OFX><INVSTMTRS><INVTRANLIST><STMTTRN><DTPOSTED>20240101<TRNAMT>1<STMTTRN><DTPOSTED>20240102<TRNAMT>2",
         none},
        // An unfinished tag ends the scan before the transaction has a date.
        {"<OFX><STMTRS><STMTTRN><TRNAMT>1<DTPOSTED", none},
    };
    for (const auto& c : cases) {
        const auto r = qfx::parse(c.text);
        EXPECT_FALSE(r.parsed) << c.text.substr(0, 200);
        EXPECT_EQ(r.error, c.message) << c.text.substr(0, 200);
    }
    // Multi-byte characters count as one each: 3999 of them and "<OFX>".
    std::string wide;
    for (int i = 0; i < 3995; ++i) wide += "\u00e9";
    EXPECT_TRUE(qfx::looks_like_ofx(wide + "<ofx>"));
    EXPECT_FALSE(qfx::looks_like_ofx(wide + " <ofx>"));
}

TEST(QfxReader, LowerCaseStartTag) {
    // Read from the first <ofx> even in lower case.
    const Parsed p = test::parsed_ok(qfx::parse(
        "NOT A HEADER <STMTTRN><DTPOSTED>20200101<TRNAMT>99 <ofx><stmtrs>"
        "<stmttrn><dtposted>20240102<trnamt>7<name>  Lower   case  </stmttrn>"));
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.rows[0].payee, "Lower case");
    EXPECT_EQ(p.rows[0].date, ymd(2024, 1, 2));
}

// Files that leave transactions and statements open: each is finished as
// its end tag would finish it when the next one opens, when its statement
// ends, or when the text ends.
TEST(QfxReader, TransactionsAndStatementsWithoutEndTags) {
    const std::string a = "<STMTTRN><DTPOSTED>20240102<TRNAMT>7<NAME>a";
    const std::string b = "<STMTTRN><DTPOSTED>20240103<TRNAMT>-2<NAME>b";
    const std::string card = "<CCSTMTRS><CCACCTFROM><ACCTID>4444";
    const struct {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, std::string>> lines;  // account, payee
    } cases[] = {
        {"finished by the next transaction and the end of the text", "<OFX><STMTRS>" + a + b,
         {{"Bank Checking", "a"}, {"Bank Checking", "b"}}},
        {"finished by the end tag of its statement", "<OFX><STMTRS>" + a + "</STMTRS>" + b,
         {{"Bank Checking", "a"}}},
        {"a statement finished by the next one", "<OFX><STMTRS>" + a + card + b,
         {{"Bank Checking", "a"}, {"Bank Card " + BULLETS + "4444", "b"}}},
        {"a transaction before any statement", "<OFX>" + a + "<STMTRS>" + b, {{"Bank Checking", "b"}}},
        {"an unfinished tag ends the scan", "<OFX><STMTRS>" + a + "</STMTTRN", {{"Bank Checking", "a"}}},
        // Closed ones read as they always did.
        {"every element closed", "<OFX><STMTRS>" + a + "</STMTTRN>" + b + "</STMTTRN></STMTRS></OFX>",
         {{"Bank Checking", "a"}, {"Bank Checking", "b"}}},
    };
    for (const auto& c : cases) {
        const Parsed p = test::parsed_ok(qfx::parse(c.text));
        std::vector<std::pair<std::string, std::string>> lines;
        for (const CsvRow& r : p.rows) lines.emplace_back(r.account, r.payee);
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_TRUE(p.opening_rows.empty()) << c.name;
    }
}

// A statement that closes nothing, as some banks write them: its balance is
// the ledger balance, not the available one that follows it.
TEST(QfxReader, StatementThatClosesNothing) {
    const std::string text = test::fixture("qfx/fixtures/no_end_tags.ofx");
    ASSERT_EQ(text.find("</"), std::string::npos);
    const Parsed p = test::parsed_ok(qfx::parse(text));
    const std::string name = "Prairie Credit Union Checking " + BULLETS + "1234";
    EXPECT_EQ(p.accounts, std::vector<std::string>{name});
    EXPECT_EQ(p.skipped, 0u);
    ASSERT_EQ(p.rows.size(), 5u);
    EXPECT_EQ(p.rows[1].number, "1043");
    EXPECT_EQ(p.rows[2].memo, "DIRECT DEP");
    EXPECT_EQ(p.opening_rows, std::set<uint64_t>{4});
    EXPECT_DOUBLE_EQ(p.rows[4].amount, 1040.00);  // 2312.43 - 1272.43
    EXPECT_EQ(p.rows[4].date, ymd(2025, 1, 3));
}

// Statements of one account share one opening line: the last balance minus
// all their lines, after the last of them, dated at their earliest line.
TEST(QfxReader, SeveralStatementsOfOneAccount) {
    const Parsed p = test::parsed_ok(qfx::parse(test::fixture("qfx/fixtures/card_three_statements.qfx")));
    const std::string name = "Summit Card Services Card " + BULLETS + "9876";
    EXPECT_EQ(p.accounts, std::vector<std::string>{name});
    ASSERT_EQ(p.rows.size(), 6u);
    EXPECT_EQ(p.opening_rows, std::set<uint64_t>{5});
    EXPECT_DOUBLE_EQ(p.rows[5].amount, -484.60);  // -764.60 - -280.00
    EXPECT_EQ(p.rows[5].date, ymd(2025, 1, 4));

    // Between them another account's statement: each account's line follows
    // its own last statement; the last balance given counts, and a statement
    // without lines still gives it.
    const auto st = [](const std::string& acct, const std::string& body) {
        return "<STMTRS><BANKACCTFROM><ACCTID>" + acct + "</BANKACCTFROM>" + body + "</STMTRS>";
    };
    const auto bal = [](const char* amount) { return std::string("<LEDGERBAL><BALAMT>") + amount + "</LEDGERBAL>"; };
    const Parsed q = test::parsed_ok(qfx::parse(
        "<OFX>" + st("11", txn("<DTPOSTED>20240105<TRNAMT>-10") + bal("100")) +
        st("22", txn("<DTPOSTED>20240101<TRNAMT>5") + bal("50")) +
        st("11", txn("<DTPOSTED>20240103<TRNAMT>-20") + bal("200")) + st("11", bal("300")) + "</OFX>"));
    std::vector<std::pair<std::string, double>> lines;
    for (const CsvRow& r : q.rows) lines.emplace_back(r.account, r.amount);
    const std::string one = "Bank Checking " + BULLETS + "11", two = "Bank Checking " + BULLETS + "22";
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, double>>{
                         {one, -10}, {two, 5}, {two, 45}, {one, -20}, {one, 330}}));
    EXPECT_EQ(q.opening_rows, (std::set<uint64_t>{2, 4}));
    EXPECT_EQ(q.rows[4].date, ymd(2024, 1, 3));
}

// Transactions without a date or an amount that reads are counted as lines
// that couldn't be read.
TEST(QfxReader, UnreadableTransactionsAreCounted) {
    const Parsed p = test::parsed_ok(qfx::parse(test::fixture("qfx/fixtures/unreadable_lines.ofx")));
    EXPECT_EQ(p.skipped, 3u);
    EXPECT_EQ(p.unreadable, 3u);
    ASSERT_EQ(p.rows.size(), 3u);
    EXPECT_DOUBLE_EQ(p.rows[2].amount, 5000.00);
}

// Elements opened and never closed, nested ever deeper, and end tags of
// elements open far below: what is inside what follows the open list.
TEST(QfxReader, DeepAndUnclosedElements) {
    std::string deep = "<OFX><STMTRS><BANKACCTFROM>";
    for (int i = 0; i < 50000; ++i) deep += i % 2 ? "<A>" : "<b >";
    // Closes B and everything above it, but not BANKACCTFROM.
    deep += "</B><ACCTID>1234</BANKACCTFROM><ACCTID>9999";
    for (int i = 0; i < 50000; ++i) deep += "</NEVER" + std::to_string(i % 7) + ">";
    deep += txn("<DTPOSTED>20240101<TRNAMT>1") + "</STMTRS>";
    const Parsed p = test::parsed_ok(qfx::parse(deep));
    EXPECT_EQ(p.accounts, std::vector<std::string>{"Bank Checking " + BULLETS + "1234"});
}

TEST(QfxReader, LongInstitutionNamesAreCut) {
    // A name as long as the file would be copied into every line.
    std::string org = "xx";
    for (int i = 0; i < 100; ++i) org += "Bank \u00e9 ";
    const Parsed p = test::parsed_ok(
        qfx::parse("<OFX><FI><ORG>" + org + "</FI><STMTRS>" + txn("<DTPOSTED>20240101<TRNAMT>1") + "</STMTRS>"));
    ASSERT_EQ(p.accounts.size(), 1u);
    const std::string& name = p.accounts[0];
    // 256 bytes would split an "é"; the space before it goes too.
    EXPECT_EQ(name, org.substr(0, 254) + " Checking");
    EXPECT_TRUE(model::is_valid_utf8(name));
}

TEST(QfxReader, Amounts) {
    const struct {
        const char* text;
        std::optional<double> amount;
    } cases[] = {
        {"-12,50", -12.50}, {" 1.005 ", 1.00}, {"+3", 3.0},          {"1E2", 100.0},   {"-0.125", -0.13},
        {".5", 0.5},        {"1e-400", 0.0},   {"1,234.56", std::nullopt}, {"", std::nullopt},
        {"12 USD", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e400", std::nullopt},
        {"1e307", std::nullopt},  {"1 000", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto a = qfx::ofx_amount(c.text);
        EXPECT_EQ(a.has_value(), c.amount.has_value()) << c.text;
        if (a && c.amount) {
            EXPECT_DOUBLE_EQ(*a, *c.amount) << c.text;
        }
    }
}
