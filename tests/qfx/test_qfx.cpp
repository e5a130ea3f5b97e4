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
        // Investment statements are not read.
        {"<OFX><INVSTMTRS>" + txn("<DTPOSTED>20240101<TRNAMT>1") + "</INVSTMTRS></OFX>", none},
        // A transaction never closed is dropped.
        {"<OFX><STMTRS><STMTTRN><DTPOSTED>20240101<TRNAMT>1", none},
        // An unfinished tag ends the scan.
        {"<OFX><STMTRS><STMTTRN><DTPOSTED>20240101<TRNAMT>1</STMTTRN", none},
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

TEST(QfxReader, LowerCaseStartTagAndStatementsWithoutEndTags) {
    // Read from the first <ofx> even in lower case; a new STMTTRN drops an
    // unclosed one, and a statement still open at the end counts.
    const Parsed p = test::parsed_ok(qfx::parse(
        "NOT A HEADER <STMTTRN><DTPOSTED>20200101<TRNAMT>99 <ofx><stmtrs>"
        "<stmttrn><dtposted>20240102<trnamt>7<name>  Lower   case  "
        "<STMTTRN><DTPOSTED>20240103<TRNAMT>-2<NAME>x</STMTTRN>"));
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.rows[0].payee, "x");
    EXPECT_DOUBLE_EQ(p.rows[0].amount, -2.0);

    const Parsed q = test::parsed_ok(qfx::parse(
        "<ofx><stmtrs><stmttrn><dtposted>20240102<trnamt>7<name>  Lower   case  </stmttrn>"));
    ASSERT_EQ(q.rows.size(), 1u);
    EXPECT_EQ(q.rows[0].payee, "Lower case");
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
