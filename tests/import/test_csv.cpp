/*
 * Feeds CSV text to import::parse and checks the lines, accounts, counters and error messages that
 * come back; the helpers for amounts, dates, years, account kinds and category length are also
 * called directly. A read either gives a whole statement or fails with a message naming the value
 * and its line number. Three counters describe records that became no line: skipped ones,
 * scheduled ones, which are counted apart, and unreadable ones, which are also among the skipped.
 * The tests go through csv when they expect a failure or want the raw result, and through ok when
 * the text has to read.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "import/statement.hpp"
#include "import/import_util.hpp"

using import::CsvRow;
using import::DateFormat;
using import::Parsed;
using model::AccountKind;
using model::Cleared;
using test::ymd;

namespace {

// The year that two-digit years are read against. The window reaches 19 years ahead: 45 is read as
// 2045, while 46 becomes 1946.
constexpr int32_t YEAR = 2026;

import::ParseResult csv(const std::string& text, const char* fallback = "checking") {
    // The fallback is the account name given to a line whose account field is blank or absent, or
    // when the file has no account column.
    return import::parse(text, fallback, YEAR);
}

// Throws the reader's error if the text doesn't read, so a test may use the result without
// checking it first.
Parsed ok(const std::string& text, const char* fallback = "checking") {
    return test::parsed_ok(csv(text, fallback));
}

}  // namespace

TEST(CsvReader, ReportExportWithTitleLinesScheduledAndClearedColumns) {
    const Parsed p = ok(test::fixture("import/fixtures/card_report.csv"));
    EXPECT_EQ(p.kind, AccountKind::CreditCard);  // "My Visa Card Report"
    EXPECT_EQ(p.date_format, DateFormat::MonthDayYear);
    // Two title lines and a blank line above the header, and the total line
    // without a date.
    EXPECT_EQ(p.skipped, 4u);
    // The scheduled line is not among the four skipped ones above; it has a counter of its own.
    EXPECT_EQ(p.scheduled, 1u);
    ASSERT_EQ(p.rows.size(), 3u);
    EXPECT_EQ(p.accounts, std::vector<std::string>{"My Visa"});

    const CsvRow& a = p.rows[0];
    EXPECT_EQ(a.payee, "Corner Grocer, Inc.");
    EXPECT_EQ(a.category, "Food:Groceries");
    EXPECT_DOUBLE_EQ(a.amount, -1234.50);
    EXPECT_EQ(a.date, ymd(2021, 1, 4));
    EXPECT_EQ(a.cleared, Cleared::Reconciled);
    EXPECT_EQ(a.memo, "weekly \"big\" shop");

    const CsvRow& b = p.rows[1];
    EXPECT_EQ(b.number, "101");
    EXPECT_DOUBLE_EQ(b.amount, -45.00);
    EXPECT_EQ(b.cleared, Cleared::Cleared);

    const CsvRow& c = p.rows[2];
    EXPECT_EQ(c.category, "");  // Uncategorized
    EXPECT_EQ(c.cleared, Cleared::Cleared);  // "*"
    EXPECT_EQ(c.memo, "two lines");          // the quoted line break, cleaned
}

TEST(CsvReader, ExportWithTransactionTypesAndLabels) {
    const Parsed p = ok(test::fixture("import/fixtures/two_accounts_export.csv"));
    ASSERT_EQ(p.rows.size(), 3u);
    EXPECT_EQ(p.accounts, (std::vector<std::string>{"Everyday Checking", "Visa Card"}));
    EXPECT_EQ(p.kind, std::nullopt);
    EXPECT_EQ(p.rows[0].payee, "Coffee Shop");  // the first description column
    EXPECT_DOUBLE_EQ(p.rows[0].amount, -4.50);  // debit
    // Labels are added to the memo after two spaces and "Tags: ". When the memo is empty the label
    // text stands alone, as in the third line below.
    EXPECT_EQ(p.rows[0].memo, "latte  Tags: morning");
    EXPECT_DOUBLE_EQ(p.rows[1].amount, 2000.00);
    EXPECT_EQ(p.rows[1].memo, "");
    EXPECT_DOUBLE_EQ(p.rows[2].amount, 35.10);  // a negative debit turns positive
    EXPECT_EQ(p.rows[2].category, "");
    EXPECT_EQ(p.rows[2].memo, "Tags: trip, car");
    for (const CsvRow& r : p.rows) EXPECT_EQ(r.cleared, Cleared::Cleared);  // no cleared column
}

TEST(CsvReader, ByteOrderMarkAndLineEndsDoNotChangeTheLines) {
    const std::string plain = "Date,Payee,Amount\n1/2/2024,A,1\n1/3/2024,B,2\n";
    const Parsed expected = ok(plain);
    for (const std::string& text : {std::string("\xEF\xBB\xBF") + "Date,Payee,Amount\n1/2/2024,A,1\n1/3/2024,B,2",
                                    std::string("Date,Payee,Amount\r\n1/2/2024,A,1\r\n1/3/2024,B,2\r\n"),
                                    // Old Mac line ends: a lone carriage return.
                                    std::string("Date,Payee,Amount\r1/2/2024,A,1\r1/3/2024,B,2\r"),
                                    std::string("Date,Payee,Amount\r1/2/2024,A,1\r\n1/3/2024,B,2"),
                                    std::string("Date,Payee,Amount\r\r1/2/2024,A,1\r\r\n1/3/2024,B,2\n\r")}) {
        const Parsed p = ok(text);
        // Only the lines are compared, not the counters, because the last text has extra blank
        // records. In it "\r\r\n" is a lone carriage return followed by a CRLF, which makes two
        // line ends and not one.
        EXPECT_EQ(p.rows, expected.rows) << text;
    }
    // Inside quotes a carriage return is part of the field; blank lines of
    // lone carriage returns are records as blank lines are, and line
    // numbers count them.
    const Parsed quoted = ok("Date,Payee,Amount\r1/2/2024,\"two\rlines\",1\r\r");
    ASSERT_EQ(quoted.rows.size(), 1u);
    EXPECT_EQ(quoted.rows[0].payee, "two lines");
    // Of the last two carriage returns the first ends the data record and the second is a blank
    // record of its own, hence one skipped. The one inside the quotes ends nothing.
    EXPECT_EQ(quoted.skipped, 1u);
    EXPECT_EQ(csv("Date,Amount\r\r1/2/2024,1\r1/3/2024,x\r").error,
              "Unable to interpret the Amount \"x\" (line 4). Edit the CSV file to use a format like 123.45.");
    const Parsed mint = ok(test::fixture("import/fixtures/mint_cr.csv"));
    ASSERT_EQ(mint.rows.size(), 4u);
    EXPECT_EQ(mint.rows[1].memo, "paid online");
    EXPECT_DOUBLE_EQ(mint.rows[3].amount, -20.0);
}

// A file of many tiny lines keeps its lines only once it is known to read
// whole: the same lines, and the same failure at its last line.
TEST(CsvReader, ManyTinyLines) {
    std::string text = "Date,Amount\n";
    constexpr int N = 400000;
    // Every thousandth line has an amount but no date, so it is both skipped and unreadable: 400
    // of the 400,000. With the line added below, 399,601 remain.
    for (int i = 0; i < N; ++i) text += i % 1000 == 999 ? ",1\n" : "1/2/21,1\n";
    const Parsed p = ok(text + "1/3/21,2\n");
    ASSERT_EQ(p.rows.size(), static_cast<size_t>(N - N / 1000 + 1));
    EXPECT_EQ(p.rows.front().date, ymd(2021, 1, 2));
    EXPECT_EQ(p.rows.back().date, ymd(2021, 1, 3));
    EXPECT_DOUBLE_EQ(p.rows.back().amount, 2.0);
    EXPECT_EQ(p.accounts, std::vector<std::string>{"checking"});
    EXPECT_EQ(p.skipped, static_cast<uint64_t>(N / 1000));
    EXPECT_EQ(p.unreadable, static_cast<uint64_t>(N / 1000));
    EXPECT_EQ(csv(text + "1/3/21,x\n").error,
              fmt::format("Unable to interpret the Amount \"x\" (line {}). Edit the CSV file to use a format like "
                          "123.45.",
                          N + 2));
}

TEST(CsvReader, FieldsAndQuotes) {
    const struct {
        const char* payee_field;
        const char* payee;
    } cases[] = {
        {"\"Smith, Jones\"", "Smith, Jones"},
        {"\"say \"\"hi\"\"\"", "say \"hi\""},
        {"ab\"c,d\"e", "abc,de"},                 // quoting may start inside a field
        {"\"two\r\nlines\"", "two lines"},
        {"  lots   of\tspace ", "lots of space"},
        {"\"\u00a0nbsp\u2003em\u00a0\"", "nbsp em"},  // Unicode white space too
    };
    for (const auto& c : cases) {
        // The payee is the last column, so a field split wrongly at a comma or line end would cut
        // the payee or change the number of lines.
        const Parsed p = ok(std::string("Date,Amount,Payee\n1/2/2024,1.00,") + c.payee_field + "\n");
        ASSERT_EQ(p.rows.size(), 1u) << c.payee_field;
        EXPECT_EQ(p.rows[0].payee, c.payee) << c.payee_field;
    }
    // A quote never closed runs to the end of the text.
    const Parsed open = ok("Date,Amount,Payee\n1/2/2024,1.00,\"never closed\n1/3/2024,2,x");
    ASSERT_EQ(open.rows.size(), 1u);
    EXPECT_EQ(open.rows[0].payee, "never closed 1/3/2024,2,x");
}

// Fields put together from pieces (doubled quotes, quotes inside) next to
// each other in one record, and records far wider than any export.
TEST(CsvReader, FieldsPutTogetherAndWideRecords) {
    const std::string many_commas(100000, ',');
    // A field with quotes inside can't be taken from the text in one piece, so two of them side by
    // side show whether one overwrites the other. Quotes may also fall inside a date or an amount:
    // 1"2" is read as 12. In the wide cases the header and its data both start after 100,000 empty
    // fields, or the record runs 100,000 fields past the header, and the surplus is ignored.
    const struct {
        const char* name;
        std::string text;
        const char* payee;
        const char* memo;
        double amount;
    } cases[] = {
        {"payee and memo both put together", "Date,Amount,Payee,Memo\n1/2/2024,5,\"say \"\"hi\"\"\",\"x\"\"y\"\n",
         "say \"hi\"", "x\"y", 5.0},
        {"columns in another order", "Memo,Payee,Amount,Date\nm\"1\",p\"2\",1\"2\",1/2/2024\n", "p2", "m1", 12.0},
        {"quotes inside", "Date,Amount,Payee\n\"1/2\"/2024,1\"2\",a\"b\"c\r\n", "abc", "", 12.0},
        {"the header far to the right", many_commas + "Date,Amount,Payee\n" + many_commas + "1/2/2024,7,far\n", "far", "",
         7.0},
        {"a record of many fields", "Date,Amount,Payee\n1/2/2024,3,p" + many_commas + "\n", "p", "", 3.0},
    };
    for (const auto& c : cases) {
        const auto r = csv(c.text);
        ASSERT_TRUE(r.parsed) << c.name << ": " << r.error;
        const Parsed& p = *r.parsed;
        ASSERT_EQ(p.rows.size(), 1u) << c.name;
        EXPECT_EQ(p.rows[0].payee, c.payee) << c.name;
        EXPECT_EQ(p.rows[0].memo, c.memo) << c.name;
        EXPECT_DOUBLE_EQ(p.rows[0].amount, c.amount) << c.name;
        EXPECT_EQ(p.rows[0].date, ymd(2024, 1, 2)) << c.name;
    }
}

// Every header word of every column, trimmed and in any letter case, puts
// the column's value where it belongs; near misses are other columns.
TEST(CsvReader, EveryHeaderWord) {
    // Where the test value should turn up. None stands for a header the reader doesn't know: the
    // value is then dropped and the line looks as if the column weren't there.
    enum class Slot { Payee, Category, Account, Memo, Number, Cleared, Type, Tags, Scheduled, None };
    const struct {
        const char* word;
        Slot slot;
    } cases[] = {
        {"name", Slot::Payee},          {"payee", Slot::Payee},           {"description", Slot::Payee},
        {"payee/security", Slot::Payee}, {"payee / security", Slot::Payee}, {"category", Slot::Category},
        {"account", Slot::Account},     {"account name", Slot::Account},  {"memo", Slot::Memo},
        {"notes", Slot::Memo},          {"memo/notes", Slot::Memo},       {"num", Slot::Number},
        {"number", Slot::Number},       {"check", Slot::Number},          {"chk #", Slot::Number},
        {"check #", Slot::Number},      {"check number", Slot::Number},   {"clr", Slot::Cleared},
        {"status", Slot::Cleared},      {"cleared", Slot::Cleared},       {"type", Slot::Type},
        {"transaction type", Slot::Type}, {"tag", Slot::Tags},            {"tags", Slot::Tags},
        {"labels", Slot::Tags},         {"scheduled", Slot::Scheduled},
        // Near misses.
        {"payee name", Slot::None},     {"payee /security", Slot::None},  {"chk#", Slot::None},
        {"check no", Slot::None},       {"memo / notes", Slot::None},     {"label", Slot::None},
        {"accounts", Slot::None},       {"categories", Slot::None},       {"transaction", Slot::None},
    };
    for (const auto& c : cases) {
        // Three spellings of each word, as listed, padded with spaces, and quoted with a capital
        // first letter, are each tried again in capitals below, which makes six headers per word.
        for (const std::string& word : {std::string(c.word), " " + model::to_lower(c.word) + " ",
                                        "\"" + model::upper_first(c.word) + "\""}) {
            std::string upper = word;
            // std::toupper is undefined for negative values, so the character goes through
            // unsigned char first.
            for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            for (const std::string& w : {word, upper}) {
                // The second line has nothing in the column, so that a
                // scheduled first line leaves one line to read.
                const Parsed p = ok("Date,Amount," + w + "\n1/2/2024,5,R value\n1/3/2024,6,\n");
                const std::string where = "header word \"" + w + "\"";
                const CsvRow& r = p.rows.front();
                // Any text in a scheduled column sets the line aside, even "R value". The first
                // line is then gone and the front row is the second one, with amount 6, so the
                // field checks below are passed over for this slot.
                ASSERT_EQ(p.rows.size(), c.slot == Slot::Scheduled ? 1u : 2u) << where;
                EXPECT_EQ(p.scheduled, c.slot == Slot::Scheduled ? 1u : 0u) << where;
                if (c.slot == Slot::Scheduled) continue;
                EXPECT_EQ(r.payee, c.slot == Slot::Payee ? "R value" : "") << where;
                EXPECT_EQ(r.category, c.slot == Slot::Category ? "R value" : "") << where;
                EXPECT_EQ(r.account, c.slot == Slot::Account ? "R value" : "checking") << where;
                EXPECT_EQ(r.memo, c.slot == Slot::Memo ? "R value" : c.slot == Slot::Tags ? "Tags: R value" : "")
                    << where;
                EXPECT_EQ(r.number, c.slot == Slot::Number ? "R value" : "") << where;
                // The value begins with R so that a cleared column reads it as reconciled. Without
                // such a column a line counts as cleared, which is what the other slots expect.
                EXPECT_EQ(r.cleared, c.slot == Slot::Cleared ? Cleared::Reconciled : Cleared::Cleared) << where;
                // Only the Type value "debit" turns the sign: any other keeps it.
                EXPECT_DOUBLE_EQ(r.amount, 5.0) << where;
            }
        }
    }
    // The Type column's own work, under both of its words.
    for (const char* word : {"Type", "Transaction Type"}) {
        // The type is trimmed and compared in any letter case. A debit has its sign turned, so 5
        // becomes -5, while a credit keeps the sign it has in the file.
        const Parsed p = ok(std::string("Date,Amount,") + word + "\n1/2/2024,5, DEBIT \n1/3/2024,6,credit\n");
        EXPECT_DOUBLE_EQ(p.rows[0].amount, -5.0) << word;
        EXPECT_DOUBLE_EQ(p.rows[1].amount, 6.0) << word;
    }
}

TEST(CsvReader, HeaderWordsAndLineNumbers) {
    // The leftmost payee word wins; other headers are matched trimmed and
    // in any letter case.
    const Parsed p = ok(" DATE , Amount ,Name,Payee,Check #,Memo/Notes,Account Name\n"
                        "1/2/2024,5,From Name,From Payee,12,note,Savings\n");
    ASSERT_EQ(p.rows.size(), 1u);
    // Two columns hold a payee here and the one further left is used, whichever word it has; the
    // value of the other is dropped.
    EXPECT_EQ(p.rows[0].payee, "From Name");
    EXPECT_EQ(p.rows[0].number, "12");
    EXPECT_EQ(p.rows[0].memo, "note");
    EXPECT_EQ(p.rows[0].account, "Savings");

    // Three title lines: the first data record is line 5.
    const auto r = csv("Title\nSub title\n\nDate,Payee,Amount\n1/2/2024,A,abc\n");
    EXPECT_FALSE(r.parsed);
    EXPECT_EQ(r.error,
              "Unable to interpret the Amount \"abc\" (line 5). Edit the CSV file to use a format like 123.45.");
}

TEST(CsvReader, Failures) {
    const std::string header_message =
        "The provided CSV header was invalid: it needs Date and Amount columns. Edit the header strings in the "
        "CSV file.";
    // Messages are compared word for word and quote the value trimmed, as with "12.31.2021". A
    // header alone, lines without a date and only scheduled lines all give the same message about
    // no data rows. A line cut short after its date has an empty amount and fails, while one
    // without a date is merely skipped. The amount of 1 followed by 400 zeros is beyond a double's
    // range, about 1.8e308, and is refused instead of becoming infinity.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", header_message},
        {"Date,Payee\n1/2/2024,x\n", header_message},
        {"Date,Amount\n", "No data rows were found in the provided file."},
        {"Date,Amount\n,5\n", "No data rows were found in the provided file."},
        {"Scheduled,Date,Amount\nyes,1/2/2024,5\n", "No data rows were found in the provided file."},
        // The shape is fixed by the first date; a later one in another shape fails.
        {"Date,Amount\n1/2/21,1\n1/3/21,1\n2021-01-04,1\n",
         "Unable to interpret the Date format used: \"2021-01-04\" (line 4). Edit the CSV file to use a format "
         "like 12/31/2021."},
        {"Date,Amount\n  12.31.2021 ,1\n",
         "Unable to interpret the Date format used: \"12.31.2021\" (line 2). Edit the CSV file to use a format "
         "like 12/31/2021."},
        {"Date,Amount\n2/30/2021,1\n",
         "Unable to interpret the Date format used: \"2/30/2021\" (line 2). Edit the CSV file to use a format "
         "like 12/31/2021."},
        // The date is checked before the amount.
        {"Date,Amount\nsoon,bad\n",
         "Unable to interpret the Date format used: \"soon\" (line 2). Edit the CSV file to use a format like "
         "12/31/2021."},
        {"Date,Amount\n1/2/2024\n",
         "Unable to interpret the Amount \"\" (line 2). Edit the CSV file to use a format like 123.45."},
        {"Date,Amount\n1/2/2024, 12.00 USD \n",
         "Unable to interpret the Amount \"12.00 USD\" (line 2). Edit the CSV file to use a format like 123.45."},
        // A scheduled line with a bad amount still fails.
        {"Scheduled,Date,Amount\nyes,1/2/2024,x\n",
         "Unable to interpret the Amount \"x\" (line 2). Edit the CSV file to use a format like 123.45."},
        {"Date,Amount\n1/2/2024,1" + std::string(400, '0') + "\n",
         "Unable to interpret the Amount \"1" + std::string(400, '0') +
             "\" (line 2). Edit the CSV file to use a format like 123.45."},
    };
    for (const auto& c : cases) {
        const auto r = csv(c.text);
        EXPECT_FALSE(r.parsed) << c.text;
        EXPECT_EQ(r.error, c.message) << c.text;
    }
}

TEST(CsvReader, BlankDatesAreSkippedEvenWithBadAmounts) {
    // The date is looked at first, and a blank one ends the work on that line, so "not money" is
    // never read as an amount. A scheduled line differs: it has a date, and its bad amount fails
    // the whole file.
    const Parsed p = ok("Date,Amount\n  ,not money\n1/2/2024,1\n\n");
    EXPECT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.skipped, 2u);     // the blank date and the blank line
    EXPECT_EQ(p.unreadable, 1u);  // only the line with something on it
}

// Lines below the header without a date are unreadable unless blank; title
// lines above the header never are.
TEST(CsvReader, LinesThatCantBeReadAreCounted) {
    // Blank means white space in every field, and a no-break space or an empty pair of quotes
    // counts as blank. In the third case the lines with Rent and x have content and are
    // unreadable, while the quoted empty one is only skipped. In the last case the content stands
    // beyond the header's columns and still makes the line unreadable.
    const struct {
        const char* text;
        uint64_t skipped;
        uint64_t unreadable;
    } cases[] = {
        {"My Bank\nExported today\nDate,Amount,Payee\n1/2/2024,1,a\n", 2, 0},
        {"Date,Amount,Payee\n1/2/2024,1,a\n,,\n \t, ,\u00a0\n\n", 3, 0},
        {"Date,Amount,Payee\n1/2/2024,1,a\n,\"-1,500.00\",Rent\n,,x\n\"\",,\n", 3, 2},
        {"Date,Amount,Payee\n1/2/2024,1,a\n  ,,,,,,,,,extra\n", 1, 1},
    };
    for (const auto& c : cases) {
        const Parsed p = ok(c.text);
        EXPECT_EQ(p.rows.size(), 1u) << c.text;
        EXPECT_EQ(p.skipped, c.skipped) << c.text;
        EXPECT_EQ(p.unreadable, c.unreadable) << c.text;
    }
    const Parsed p = ok(test::fixture("import/fixtures/unreadable_lines.csv"));
    EXPECT_EQ(p.rows.size(), 3u);
    EXPECT_EQ(p.skipped, 5u);
    EXPECT_EQ(p.unreadable, 2u);
}

// The header again below it (two exports joined), in any letter case,
// quoted or padded: skipped, neither a line nor an unreadable one. A record
// that only looks like it is read as any other.
TEST(CsvReader, TheHeaderAgainIsSkipped) {
    // In the third case the header ends in a comma and so has an empty fourth column, which the
    // repeated header has as well; its two skipped records are the title and that repeat. The last
    // case needs letter case ignored beyond ASCII, for the accented letters.
    const struct {
        std::string text;
        size_t rows;
        uint64_t skipped;
    } skipped[] = {
        {"Date,Payee,Amount\n1/2/2024,A,1\nDate,Payee,Amount\n1/3/2024,B,2\n", 2, 1},
        {"Date,Payee,Amount\n1/2/2024,A,1\n\"DATE\", \" payee \" ,AMOUNT\n1/3/2024,B,2\n", 2, 1},
        {"Title\n Date ,Payee,Amount,\n1/2/2024,A,1,\ndate,PAYEE, amount,\n", 1, 2},
        {"Date,B\u00e9n\u00e9ficiaire,Amount\n1/2/2024,A,1\nDATE,B\u00c9N\u00c9FICIAIRE,AMOUNT\n", 1, 1},
    };
    for (const auto& c : skipped) {
        const Parsed p = ok(c.text);
        EXPECT_EQ(p.rows.size(), c.rows) << c.text;
        EXPECT_EQ(p.skipped, c.skipped) << c.text;
        EXPECT_EQ(p.unreadable, 0u) << c.text;
    }
    const std::string at_line_3 =
        "Unable to interpret the Date format used: \"Date\" (line 3). Edit the CSV file to use a format like "
        "12/31/2021.";
    // An extra column, a missing one, or another word for the same column makes the record differ
    // from the header. It is then read as data, and "Date" fails as a date.
    for (const std::string text : {"Date,Payee,Amount\n1/2/2024,A,1\nDate,Payee,Amount,Extra\n",
                                   "Date,Payee,Amount\n1/2/2024,A,1\nDate,Payee\n",
                                   "Date,Payee,Amount\n1/2/2024,A,1\nDate,Name,Amount\n"}) {
        const auto r = csv(text);
        EXPECT_FALSE(r.parsed) << text;
        EXPECT_EQ(r.error, at_line_3) << text;
    }
    EXPECT_EQ(csv("Date,Amount\nDate,Amount\n").error, "No data rows were found in the provided file.");
}

TEST(CsvReader, AccountsCategoriesAndCleared) {
    const Parsed p = ok("Date,Amount,Account,Category,Clr\n"
                        "1/2/2024,1,,UNCATEGORIZED,R\n"
                        "1/2/2024,1,  Visa ,Food,cleared\n"
                        "1/2/2024,1,checking,,*\n"
                        "1/2/2024,1\n"
                        "1/2/2024,1,Visa,,**\n"
                        "1/2/2024,1,Visa,,x\n"
                        "1/2/2024,1,Visa,,maybe\n",
                        "checking");
    ASSERT_EQ(p.rows.size(), 7u);
    // Names are listed once each, in the order first met. The first line has a blank account and
    // puts the fallback at the front; the third line names that same account and adds nothing.
    EXPECT_EQ(p.accounts, (std::vector<std::string>{"checking", "Visa"}));
    // Once there is a cleared column, a blank, a missing field or an unknown mark such as "**" or
    // "maybe" means not cleared. This is the opposite of a file without the column, where lines
    // count as cleared.
    const Cleared expected[] = {Cleared::Reconciled, Cleared::Cleared, Cleared::Cleared, Cleared::No,
                                Cleared::No,         Cleared::Cleared, Cleared::No};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(p.rows[i].cleared, expected[i]) << i;
    EXPECT_EQ(p.rows[0].category, "");
    EXPECT_EQ(p.rows[0].account, "checking");
    EXPECT_EQ(p.rows[1].account, "Visa");
    EXPECT_EQ(p.rows[3].account, "checking");  // too few fields: the fallback
}

// A category path the ledger file can't hold (more than 64 levels or 4096
// bytes) comes in uncategorized rather than making the ledger unsavable.
TEST(CsvReader, CategoryPathsBeyondTheTreesBounds) {
    std::string deep = "Top";
    // Adds 64 levels to "Top", which makes 65. Each is the two bytes ":L", so dropping the last
    // two bytes below leaves exactly 64.
    for (int i = 1; i < 65; ++i) deep += ":L";
    const Parsed p = ok("Date,Amount,Category\n"
                        "1/2/2024,1," + deep.substr(0, deep.size() - 2) + "\n"
                        "1/2/2024,1," + deep + "\n"
                        "1/2/2024,1," + std::string(4097, 'x') + "\n");
    ASSERT_EQ(p.rows.size(), 3u);
    EXPECT_EQ(p.rows[0].category, deep.substr(0, deep.size() - 2)) << "64 levels are fine";
    EXPECT_EQ(p.rows[1].category, deep.substr(0, deep.size() - 2)) << "cut to the levels the tree holds";
    EXPECT_EQ(p.rows[2].category, std::string(4096, 'x')) << "cut to the bytes the file holds";
    // The ledger's own check has to accept each path that the reader lets through, whether it was
    // cut or not.
    for (const auto& row : p.rows) EXPECT_EQ(model::category_path_problem(row.category), std::nullopt);
}

TEST(CsvReader, Amounts) {
    // Amounts are rounded to cents, halves away from zero: 0.125 gives 0.13 and -0.125 gives
    // -0.13. 1.005 gives 1.00 because the nearest double lies just below it. Parentheses make an
    // amount negative, and a minus inside them doesn't turn it back. Currency words, exponents, a
    // second sign or a second point are refused, as is text without a digit.
    const struct {
        const char* text;
        std::optional<double> amount;
    } cases[] = {
        {"$1,234.50", 1234.50},   {"(45.00)", -45.00}, {"(-45.00)", -45.00}, {" -45 ", -45.0},
        {"+3.5", 3.5},            {"0.125", 0.13},     {"-0.125", -0.13},    {"1.005", 1.00},
        {".5", 0.5},              {"5.", 5.0},         {"$ 1 000", 1000.0},  {"(0)", 0.0},
        {"", std::nullopt},       {"()", std::nullopt}, {"(", std::nullopt}, {"1.2.3", std::nullopt},
        {"-", std::nullopt},      {"12 EUR", std::nullopt}, {"1e5", std::nullopt}, {"--1", std::nullopt},
        {"$", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto a = import::read_amount(c.text);
        EXPECT_EQ(a.has_value(), c.amount.has_value()) << c.text;
        if (a && c.amount) {
            EXPECT_DOUBLE_EQ(*a, *c.amount) << c.text;
        }
    }
    // -0.0 compares equal to 0.0, so the table above can't tell them apart; only the sign bit
    // shows whether the parentheses negated a zero.
    EXPECT_FALSE(std::signbit(*import::read_amount("(0)")));  // no negative zero stored
}

TEST(CsvReader, DateShapes) {
    using S = DateFormat::Shape;
    // Two shapes share the slashes: MonthDayYear puts the year 21 into a century and gives 2021,
    // while MonthDayYearLiteral keeps it as the year 21. The ISO shape with dashes refuses a
    // two-digit year. A day must exist in its month, so 2/29/2023 gives nothing, and a year may
    // carry one sign but not two.
    const struct {
        S shape;
        const char* text;
        std::optional<model::Date> date;
    } cases[] = {
        {S::MonthDayYear, "12/31/2021", ymd(2021, 12, 31)},
        {S::MonthDayYear, " 12/31/21 ", ymd(2021, 12, 31)},
        {S::MonthDayYear, "1/5/2021", ymd(2021, 1, 5)},
        {S::MonthDayYear, "1/5/46", ymd(1946, 1, 5)},
        {S::MonthDayYear, "2021/12/31", std::nullopt},
        {S::MonthDayYear, "12/31", std::nullopt},
        {S::MonthDayYear, "12/31/2021/1", std::nullopt},
        {S::MonthDayYear, "2/29/2023", std::nullopt},
        {S::MonthDayYear, "1/5/-44", ymd(-44, 1, 5)},
        {S::MonthDayYear, "1/5/+-44", std::nullopt},
        {S::DayMonthNameYear, "05-jan-+-21", std::nullopt},
        {S::MonthDayYearLiteral, "1/5/21", ymd(21, 1, 5)},
        {S::MonthDayYearLiteral, "1/5/12345", std::nullopt},
        {S::DayMonthNameYear, "31-Dec-2021", ymd(2021, 12, 31)},
        {S::DayMonthNameYear, "05-jan-21", ymd(2021, 1, 5)},
        {S::DayMonthNameYear, "05-January-21", std::nullopt},
        {S::IsoDash, "2021-12-31", ymd(2021, 12, 31)},
        {S::IsoDash, "21-12-31", std::nullopt},
        {S::IsoSlash, "2021/1/5", ymd(2021, 1, 5)},
        {S::IsoSlash, "12.31.2021", std::nullopt},
    };
    // The shape is an enum class, which has no stream output of its own, so it is printed as a
    // number.
    for (const auto& c : cases) {
        EXPECT_EQ(DateFormat::read(c.shape, c.text, YEAR), c.date) << int(c.shape) << " " << c.text;
    }
    // Detection: the first shape that reads the first date wins.
    const struct {
        const char* date;
        S shape;
    } detected[] = {{"1/2/21", S::MonthDayYear}, {"31-Dec-2021", S::DayMonthNameYear},
                    {"2021-12-31", S::IsoDash},  {"2021/12/31", S::IsoSlash}};
    for (const auto& d : detected) {
        EXPECT_EQ(ok(std::string("Date,Amount\n") + d.date + ",1\n").date_format, d.shape) << d.date;
    }
}

// num takes one to four digits and nothing else, not even a plus sign.
TEST(CsvReader, NumbersAndYears) {
    const struct {
        const char* text;
        std::optional<uint32_t> value;
    } nums[] = {{"0", 0}, {"07", 7}, {"2021", 2021}, {"", std::nullopt}, {"12345", std::nullopt},
                {"+1", std::nullopt}, {"1a", std::nullopt}};
    for (const auto& n : nums) EXPECT_EQ(import::num(n.text), n.value) << n.text;

    // Only text of exactly two digits is put into a century: "5" stays the year 5 and "-44" stays
    // -44. The ends of int32_t are read exactly and one past either end gives nothing, so a long
    // number can't wrap round into a valid year.
    const struct {
        const char* text;
        std::optional<int32_t> year;
    } years[] = {{"21", 2021}, {"45", 2045}, {"46", 1946}, {"99", 1999}, {"00", 2000}, {"2021", 2021},
                 {"5", 5},     {"+2021", 2021}, {"-44", -44}, {"", std::nullopt}, {"-", std::nullopt},
                 {"2x", std::nullopt}, {"99999999999", std::nullopt},
                 // One sign at most.
                 {"+-5", std::nullopt}, {"-+5", std::nullopt}, {"--5", std::nullopt}, {"++5", std::nullopt},
                 {"+", std::nullopt}, {"+-", std::nullopt}, {"5-", std::nullopt},
                 {"-2147483648", INT32_MIN}, {"+2147483647", INT32_MAX}, {"2147483648", std::nullopt},
                 {"-2147483649", std::nullopt}};
    for (const auto& y : years) EXPECT_EQ(import::year_yy(y.text, YEAR), y.year) << y.text;
}

TEST(CsvReader, KindFromWords) {
    // Some words count even inside a longer one: "Cardinal" holds "card", "Discovery" holds
    // "discover" and "Mirage" holds "ira". "loc" has to stand alone, so "my loc account" is a
    // credit card while "blocked" has no kind.
    const struct {
        const char* name;
        std::optional<AccountKind> kind;
    } cases[] = {
        {"Chase Sapphire VISA", AccountKind::CreditCard}, {"Cardinal Bank", AccountKind::CreditCard},
        {"Discovery Fund", AccountKind::CreditCard},      {"Home HELOC", AccountKind::CreditCard},
        {"my loc account", AccountKind::CreditCard},     {"Money Market", AccountKind::Savings},
        {"Joint Checking", AccountKind::Checking},       {"Mirage Fund", AccountKind::Investment},
        {"401(k)", AccountKind::Investment},              {"Car Loan", AccountKind::Loan},
        {"Wallet", AccountKind::Cash},                    {"Vehicle", AccountKind::Asset},
        {"Everyday", std::nullopt},                       {"blocked", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(import::kind_from_words(c.name), c.kind) << c.name;
    // The order of precedence is the words in the name, then the kind passed in, then Checking.
    // "Savings" therefore stays a savings account even when Loan is passed.
    EXPECT_EQ(import::guess_kind("Everyday", AccountKind::Loan), AccountKind::Loan);
    EXPECT_EQ(import::guess_kind("Everyday", std::nullopt), AccountKind::Checking);
    EXPECT_EQ(import::guess_kind("Savings", AccountKind::Loan), AccountKind::Savings);
}

TEST(CsvReader, CategoryPathsAreCutToWhatTheLedgerHolds) {
    const auto levels = [](size_t n, const std::string& segment) {
        std::string out = segment;
        for (size_t i = 1; i < n; ++i) out += ":" + segment;
        return out;
    };
    const std::string x4094(4094, 'x');
    // Both limits apply, and a cut never splits a UTF-8 letter. Seventy colons make 71 empty
    // levels, and 64 of them are held by 63 colons. A two-byte letter after 4,094 bytes ends on
    // byte 4,096 and stays; after 4,095 it would need byte 4,097 and is dropped whole, leaving
    // 4,095. Sixty-four levels of 100 bytes pass the level limit but take 6,463 bytes, so there
    // the byte limit cuts.
    const struct {
        const char* name;
        std::string path;
        std::string kept;
    } cases[] = {
        {"empty", "", ""},
        {"short", "Food:Dining", "Food:Dining"},
        {"64 levels", levels(64, "a"), levels(64, "a")},
        {"65 levels", levels(65, "a"), levels(64, "a")},
        {"20,001 levels", levels(20001, "a"), levels(64, "a")},
        {"empty levels count", std::string(70, ':'), std::string(63, ':')},
        {"4,096 bytes", std::string(4096, 'x'), std::string(4096, 'x')},
        {"4,097 bytes", std::string(4097, 'x'), std::string(4096, 'x')},
        {"a letter ending on the last byte", x4094 + "\u00e9", x4094 + "\u00e9"},
        {"a letter across the last byte", x4094 + "x\u00e9", x4094 + "x"},
        {"three bytes across it", x4094 + "\u20ac", x4094},
        {"four bytes across it", x4094.substr(1) + "\U0001F600", x4094.substr(1)},
        {"64 long levels: bytes", levels(64, std::string(100, 'x')), levels(64, std::string(100, 'x')).substr(0, 4096)},
        {"few long levels", levels(3, std::string(2000, 'y')), levels(3, std::string(2000, 'y')).substr(0, 4096)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(model::bounded_category(c.path), c.kept) << c.name;
        // Cutting a path that was already cut must change nothing, because a category can be cut
        // by the reader and again on its way into the ledger.
        EXPECT_EQ(model::bounded_category(c.kept), c.kept) << c.name << ": cut again";
    }

    // The reader keeps no more: a 40 KB category of 20,001 levels.
    const Parsed p = ok(test::fixture("import/fixtures/deep_category.csv"));
    ASSERT_EQ(p.rows.size(), 1u);
    // The 64 levels kept take 127 bytes, 64 letters and 63 colons, so here the level limit decides
    // and the byte limit is never reached.
    EXPECT_EQ(p.rows[0].category, levels(64, "a"));
}
