#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "import/import_util.hpp"
#include "import/read.hpp"
#include "support/temp_home.hpp"

using import::Parsed;
using test::row;
using test::ymd;

TEST(StatementText, EncodingOfTheBytes) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain", "plain"},
        {"Caf\xC3\xA9", "Caf\u00e9"},                  // valid UTF-8 stays UTF-8
        {"Caf\xE9", "Caf\u00e9"},                      // Windows-1252
        {"\x80\x93\x94\x99\x9F\xA0\xFF", "\u20ac\u201c\u201d\u2122\u0178\u00a0\u00ff"},
        {"\x81\x8D\x8F\x90\x9D", "\ufffd\ufffd\ufffd\ufffd\ufffd"},  // undefined in Windows-1252
        // UTF-8 with a stray byte stays UTF-8: each broken part is U+FFFD.
        {"\xC3\xA9\xE9", "\u00e9\ufffd"},
        {"Caf\xC3\xA9 \xE9t\xE9 \xE2\x82 \xF0\x9F\x98\x80", "Caf\u00e9 \ufffdt\ufffd \ufffd \U0001F600"},
        {"\xE2\x82\xAC \x80", "\u20ac \ufffd"},
        // Only bytes that make no UTF-8 letter anywhere are Windows-1252.
        {"\xE9\xC3 \xC0\xAF \xED\xA0\x80", "\u00e9\u00c3 \u00c0\u00af \u00ed\u00a0\u20ac"},
        // A byte-order mark before valid UTF-8 stays; before other bytes it
        // is no UTF-8 letter: it goes, and the rest is Windows-1252 unless
        // UTF-8 letters stand in it.
        {"\xEF\xBB\xBF" "Caf\xC3\xA9", "\xEF\xBB\xBF" "Caf\u00e9"},
        {"\xEF\xBB\xBF" "Caf\xE9", "Caf\u00e9"},
        {"\xEF\xBB\xBF" "Caf\xC3\xA9 \xE9", "\xEF\xBB\xBF" "Caf\u00e9 \ufffd"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF\xE9", "\xEF\xBB\xBF\xEF\xBB\xBF\ufffd"},
        // A header naming Windows-1252 doesn't matter for valid UTF-8.
        {"CHARSET:1252\n\xC3\xA9", "CHARSET:1252\n\u00e9"},
    };
    for (const auto& c : cases) EXPECT_EQ(import::decode_text(c.bytes), c.text) << c.bytes;
}

TEST(StatementText, ReadingAFile) {
    // Windows-1252 letters survive into the lines.
    auto file = import::read_statement(test::fixture("import/fixtures/cp1252.csv"), false, "cp1252");
    ASSERT_TRUE(file.result.parsed) << file.result.error;
    EXPECT_FALSE(file.bank_file);
    EXPECT_EQ(file.result.parsed->rows.at(0).payee, "Caf\u00e9 Fran\u00e7ais \u20ac \u201c \ufffd");
    EXPECT_EQ(file.result.parsed->accounts, std::vector<std::string>{"cp1252"});

    // The same with a UTF-8 byte-order mark in front.
    file = import::read_statement("\xEF\xBB\xBF" + test::fixture("import/fixtures/cp1252.csv"), false, "cp1252");
    ASSERT_TRUE(file.result.parsed) << file.result.error;
    EXPECT_EQ(file.result.parsed->rows.at(0).payee, "Caf\u00e9 Fran\u00e7ais \u20ac \u201c \ufffd");

    // A bank file chosen as comma-separated is read as a bank file.
    file = import::read_statement(test::fixture("qfx/fixtures/checking_sgml.ofx"), false, "x");
    EXPECT_TRUE(file.bank_file);
    ASSERT_TRUE(file.result.parsed) << file.result.error;
    EXPECT_EQ(file.result.parsed->rows.size(), 4u);

    // Asked for as a bank file, a comma-separated one fails with the bank
    // reader's message.
    file = import::read_statement(test::fixture("import/fixtures/two_accounts_export.csv"), true, "x");
    EXPECT_TRUE(file.bank_file);
    EXPECT_EQ(file.result.error, "It doesn't look like a QFX or OFX bank file.");
}

// A card statement that says CHARSET:1252 and writes its letters so: read
// as a bank file whether chosen as one or as comma-separated, with every
// letter kept.
TEST(StatementText, AWindows1252BankFile) {
    const std::string bytes = test::fixture("qfx/fixtures/card_cp1252.qfx");
    for (bool chosen_as_bank_file : {true, false}) {
        const auto file = import::read_statement(bytes, chosen_as_bank_file, "card_cp1252");
        EXPECT_TRUE(file.bank_file);
        ASSERT_TRUE(file.result.parsed) << file.result.error;
        const Parsed& p = *file.result.parsed;
        const std::string account = "Cr\u00e9dit Rural Card \u2022\u20224321";
        EXPECT_EQ(p.accounts, std::vector<std::string>{account});
        ASSERT_EQ(p.rows.size(), 2u);  // the balance adds up: no opening line
        EXPECT_EQ(p.rows[0].account, account);
        EXPECT_EQ(p.rows[0].payee, "Caf\u00e9 Fran\u00e7ais");
        EXPECT_EQ(p.rows[0].memo, "\u201cpetit d\u00e9jeuner\u201d \u20ac");
        EXPECT_DOUBLE_EQ(p.rows[0].amount, -4.50);
        EXPECT_EQ(p.rows[1].payee, "Cr\u00eaperie & Th\u00e9");
        EXPECT_EQ(p.kinds.at(account), model::AccountKind::CreditCard);
    }
}

TEST(StatementText, OnlyRegularFilesWithinTheLimitAreRead) {
    testsupport::TempDir dir;
    const std::string plain = dir / "plain.csv";
    std::ofstream(plain, std::ios::binary) << "Date,Amount\r\n01/02/2025,-3.50\r\n";
    const std::string fifo = dir / "pipe.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: one byte over the limit costs no disk.
    const std::string huge = dir / "huge.csv";
    { std::ofstream(huge, std::ios::binary) << "Date,Amount\n"; }
    ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(import::STATEMENT_FILE_LIMIT + 1)), 0);
    const std::string link = dir / "link.csv";
    std::filesystem::create_symlink(plain, link);

    const struct {
        std::string path;
        std::optional<std::string> bytes;
        std::string error;
    } cases[] = {
        {plain, "Date,Amount\r\n01/02/2025,-3.50\r\n", ""},
        {link, "Date,Amount\r\n01/02/2025,-3.50\r\n", ""},  // a link to a file reads the file
        {fifo, std::nullopt, "it isn't a regular file"},  // and doesn't wait for a writer
        {dir.path(), std::nullopt, "it isn't a regular file"},
        {"/dev/zero", std::nullopt, "it isn't a regular file"},
        {huge, std::nullopt, "it is too large"},
        {dir / "missing.csv", std::nullopt, "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        const import::FileBytes f = import::read_statement_file(c.path);
        EXPECT_EQ(f.bytes, c.bytes) << c.path;
        EXPECT_EQ(f.error, c.error) << c.path;
    }
}

TEST(StatementText, FileNames) {
    const struct {
        const char* path;
        const char* name;
        const char* fallback;
    } cases[] = {
        {"/home/me/Documents/checking.csv", "checking.csv", "checking"},
        {"statement.2024.qfx", "statement.2024.qfx", "statement.2024"},
        {"/tmp/", "", "Imported"},
        {"/tmp/caf\xE9.csv", "caf\ufffd.csv", "caf\ufffd"},
    };
    for (const auto& c : cases) {
        const auto n = import::file_names(c.path);
        EXPECT_EQ(n.name, c.name) << c.path;
        EXPECT_EQ(n.fallback, c.fallback) << c.path;
    }
}

TEST(StatementText, CategoriesFromThePayeeHistory) {
    model::Ledger l;
    const auto add = [&](uint64_t id, model::Date d, const char* payee, double amount, const char* category) {
        model::Transaction t;
        t.id = id;
        t.account = 1;
        t.date = d;
        t.payee = payee;
        t.amount = amount;
        t.category = category;
        l.transactions.push_back(t);
        return &l.transactions.back();
    };
    add(1, ymd(2024, 1, 1), "Coffee Bar", -3.0, "Old");
    add(2, ymd(2024, 2, 1), "coffee bar", -12.0, "Coffee");
    add(3, ymd(2024, 1, 1), "Transfer Co", -1.0, "X");
    add(4, ymd(2024, 3, 1), "Transfer Co", -1.0, "");
    l.transactions.back().transfer = 2;
    add(5, ymd(2024, 3, 1), "Split Shop", -1.0, "");
    l.transactions.back().splits = {{"A", -0.5, ""}, {"B", -0.5, ""}};
    add(6, ymd(2024, 3, 1), "Same Day", -1.0, "First");
    add(7, ymd(2024, 3, 1), "Same Day", -1.0, "Higher Id");
    // The latest payee-less transaction says nothing about payee-less lines.
    add(8, ymd(2024, 4, 1), "", -1.0, "Opening Balance");

    Parsed p;
    p.rows = {row("A", ymd(2024, 5, 1), -4.0, "", "COFFEE BAR"), row("A", ymd(2024, 5, 1), 4.0, "", "Coffee Bar"),
              row("A", ymd(2024, 5, 1), -4.0, "Kept", "Coffee Bar"), row("A", ymd(2024, 5, 1), -1.0, "", "Transfer Co"),
              row("A", ymd(2024, 5, 1), -1.0, "", "Split Shop"),    row("A", ymd(2024, 5, 1), -1.0, "", "Same Day"),
              row("A", ymd(2024, 5, 1), -1.0, "", "Nobody"),      row("A", ymd(2024, 5, 1), -2.0, "", ""),
              row("A", ymd(2024, 5, 1), -2.0, "", " \t")};
    const Parsed before = p;
    import::fill_categories(l, p);
    const char* expected[] = {"Coffee", "", "Kept", "", "", "Higher Id", "", "", ""};
    for (size_t i = 0; i < p.rows.size(); ++i) EXPECT_EQ(p.rows[i].category, expected[i]) << i;
    // The same answers as the ledger's own payee lookup, one line with a
    // payee at a time.
    for (size_t i = 0; i < p.rows.size(); ++i) {
        const import::CsvRow& r = before.rows[i];
        std::string category = r.category;
        const model::Transaction* t = import::trim(r.payee).empty() ? nullptr : l.last_for_payee(r.payee);
        if (category.empty() && t && !t->transfer && t->splits.empty() && (t->amount < 0) == (r.amount < 0)) {
            category = t->category;
        }
        EXPECT_EQ(p.rows[i].category, category) << i;
    }
}
