// The ledger file's text: the writer against hand-written expected texts, the
// reader's acceptance and refusals with their failure texts, round trips, and
// a reader that survives damaged input.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "model/json.hpp"
#include "model/storage.hpp"
#include "support/gen_ledger.hpp"
#include "support/temp_home.hpp"

#include <sys/resource.h>

namespace {

using namespace model;

// ------------------------------------------------------------------ helpers

// " at line L column C" at the very end.
bool ends_with_position(const std::string& error) {
    // The regex is compiled once, on the first call, and reused by later ones. The dollar sign
    // pins the position to the end of the text, while regex_search lets anything stand before it.
    // A line number must begin with 1 to 9, but a column may be 0.
    static const std::regex position(" at line [1-9][0-9]* column [0-9]+$");
    return std::regex_search(error, position);
}

// EXPECT is used because gtest's ASSERT macros need a function returning void. A failed read
// therefore carries on with an empty Ledger, which is why callers either check the size first or
// index with at(0), which throws on an empty list where operator[] would be undefined behaviour.
Ledger read_ok(std::string_view text) {
    ReadResult r = read_ledger(text);
    EXPECT_TRUE(r.ledger.has_value()) << r.error << "\n--- text:\n" << text;
    return r.ledger.value_or(Ledger{});
}

// The failure text; checks that there is one and that it ends with the
// position.
std::string read_fails(std::string_view text) {
    // Both checks live here, so a test that only cares that a text is refused can drop the result
    // and still have the position checked. Callers that care about the wording take the returned
    // text and compare it themselves.
    ReadResult r = read_ledger(text);
    EXPECT_FALSE(r.ledger.has_value()) << "read although it should fail:\n" << text;
    EXPECT_TRUE(ends_with_position(r.error)) << r.error;
    return r.error;
}

// The failure text begins with `message`, followed only by the position.
void expect_fails_with(std::string_view text, const std::string& message) {
    std::string error = read_fails(text);
    EXPECT_EQ(error.substr(0, message.size()), message) << "text:\n" << text;
    // The std::min keeps substr from throwing out_of_range when the error is shorter than the
    // expected message. The remainder is then empty, the match fails, and the test reports the
    // error text.
    EXPECT_TRUE(std::regex_match(error.substr(std::min(message.size(), error.size())),
                                 std::regex(" at line [0-9]+ column [0-9]+")))
        << error;
}

// A JSON object built from members whose values are JSON texts, so that a
// test can replace or leave out one member of an otherwise good record.
using Members = std::vector<std::pair<std::string, std::string>>;

// Keys and values are pasted in as they are, without escaping, so a key may itself carry a JSON
// escape and a value may be deliberately broken JSON. The result begins with a brace directly
// followed by the first member, so tests can use insert(1, ...) to put another member in front.
std::string object(const Members& m) {
    std::string out = "{";
    for (size_t i = 0; i < m.size(); ++i) {
        if (i) out += ", ";
        out += "\"" + m[i].first + "\": " + m[i].second;
    }
    return out + "}";
}

// Works on its own copy, so the shared templates below stay unchanged. A key that is present gets
// its value replaced in place, and a new one goes to the end. It can therefore not produce a key
// twice, and tests for duplicates have to edit the finished text.
Members with(Members m, const std::string& key, const std::string& value) {
    for (auto& [k, v] : m) {
        if (k == key) {
            v = value;
            return m;
        }
    }
    m.emplace_back(key, value);
    return m;
}

// A key that isn't in the list changes nothing, so a misspelled key would leave the record
// complete and the expected failure would not come.
Members without(Members m, const std::string& key) {
    std::erase_if(m, [&](const auto& kv) { return kv.first == key; });
    return m;
}

// The templates hold just the members a record can't do without: here "closed" is left out, as are
// the reports and bank state of LEDGER. The tests for defaults and for missing members both rest
// on this, so adding an optional member here would weaken the first and adding a required one
// means extending the second.
const Members ACCOUNT = {{"id", "1"},
                         {"name", "\"Cash\""},
                         {"kind", "\"Cash\""},
                         {"opening_balance", "10.5"},
                         {"opening_date", "\"2026-01-02\""}};
const Members CATEGORY = {{"name", "\"Food\""}, {"kind", "\"Expense\""}};
// Number, category, memo, transfer and splits are left out because they have defaults. Tests add
// them with with(), for example a splits list in with_split.
const Members TXN = {{"id", "7"},         {"account", "1"},      {"date", "\"2026-03-05\""},
                     {"payee", "\"Shop\""}, {"amount", "-5.25"}, {"cleared", "\"No\""}};
const Members SPLIT = {{"amount", "-2.5"}};
const Members REPORT = {{"id", "9"}, {"name", "\"Mine\""}, {"kind", "\"NetWorth\""}, {"period", "\"Last12\""}};
const Members LEDGER = {{"accounts", "[]"},
                        {"categories", "[]"},
                        {"transactions", "[]"},
                        {"budgets", "{}"},
                        {"next_id", "0"}};

// The ledger around the record stays otherwise empty, so a failure can be put down to the one
// member that was passed in.
std::string ledger_with(const std::string& key, const std::string& value) {
    return object(with(LEDGER, key, value));
}
std::string with_account(const std::string& account) { return ledger_with("accounts", "[" + account + "]"); }
std::string with_category(const std::string& c) { return ledger_with("categories", "[" + c + "]"); }
std::string with_txn(const std::string& t) { return ledger_with("transactions", "[" + t + "]"); }
// Nests three records deep: the split goes into the splits list of an otherwise good transaction,
// which goes into the transactions list of an otherwise empty ledger.
std::string with_split(const std::string& s) { return with_txn(object(with(TXN, "splits", "[" + s + "]"))); }
std::string with_report(const std::string& r) { return ledger_with("reports", "[" + r + "]"); }

// Comparing bit patterns tells -0.0 from 0.0, which compare equal as doubles. The round-trip tests
// need this to notice a lost sign.
uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

// ------------------------------------------------------------------ writer

const char* const EMPTY_TEXT = R"json({
  "accounts": [],
  "categories": [],
  "transactions": [],
  "budgets": {},
  "next_id": 0,
  "reports": [],
  "plaid": {
    "items": [],
    "links": {},
    "txns": {},
    "created": [],
    "server_url": "",
    "subscriber_key": ""
  }
})json";

// The expected text is typed by hand and used in both directions, so a mistake shared by writer
// and reader can't cancel itself out. Empty lists and maps must stay on one line as [] and {}, and
// members with defaults are written too.
TEST(LedgerWriter, EmptyLedgerWritesEveryMember) {
    EXPECT_EQ(write_ledger(Ledger{}), EMPTY_TEXT);
    EXPECT_EQ(read_ok(EMPTY_TEXT), Ledger{});
}

// One of each record: a split, a transfer, a transaction without transfer,
// budgets with an empty month, a saved report and bank-sync state (without
// an installation key, which is sealed anew on every save).
Ledger small_ledger() {
    Ledger l;
    l.accounts.push_back({1, "Everyday Checking", AccountKind::Checking, 2500.0, {2026, 1, 1}, false});
    l.accounts.push_back({2, "Visa", AccountKind::CreditCard, -42.5, {2026, 1, 15}, true});
    l.categories = {{"Food", CatKind::Expense}, {"Food:Groceries", CatKind::Expense}, {"Salary", CatKind::Income}};

    Transaction split;
    // The two splits add up to the transaction's amount, -1000.0 and -234.56 giving -1234.56, and
    // the transaction's own category stays empty because the splits carry the categories.
    split.id = 3;
    split.account = 1;
    split.date = {2026, 2, 3};
    split.number = "1001";
    split.payee = "Market";
    split.memo = "weekly";
    split.amount = -1234.56;
    split.cleared = Cleared::Cleared;
    split.splits = {{"Food:Groceries", -1000.0, ""}, {"Food", -234.56, "snacks"}};
    l.transactions.push_back(split);

    Transaction transfer;
    transfer.id = 4;
    transfer.account = 1;
    transfer.date = {2026, 2, 10};
    transfer.payee = "Card payment";
    transfer.amount = -0.1;
    transfer.cleared = Cleared::Reconciled;
    // The transfer names the id of the other account, here the Visa account pushed above. The
    // other two transactions leave it unset, which the writer puts down as null.
    transfer.transfer = 2;
    l.transactions.push_back(transfer);

    Transaction plain;
    plain.id = 5;
    plain.account = 2;
    plain.date = {2026, 2, 11};
    // Covers the characters the writer must escape (quote, backslash, tab) next to those it must
    // leave alone (the two UTF-8 bytes of the accented letter and the slash). The slash also ends
    // the hex escape in this literal: a hex digit in its place would be read as part of \xa9.
    plain.payee = "Say \"hi\" \\ \tcaf\xc3\xa9/1";
    plain.category = "Food";
    plain.amount = -12.0;
    plain.cleared = Cleared::No;
    l.transactions.push_back(plain);

    // Entered out of order on purpose: the expected text has "Food" before "Food:Groceries", so
    // the order of entry must not reach the file. The empty month that follows has to survive as
    // an empty object and not be dropped.
    l.budgets["2026-02"] = {{"Food:Groceries", 250.0}, {"Food", 300.0}};
    l.budgets["2026-03"] = {};
    l.next_id = 6;
    l.reports.push_back({6, "Monthly food", ReportKind::Spending, Period::LastMonth, "groceries and eating out"});

    l.plaid.items.push_back({"item-1", "First Bank", "c-42", "2026-02-11 09:30", std::nullopt});
    l.plaid.items.push_back({"item-2", "Second Bank", "", std::nullopt, "ITEM_LOGIN_REQUIRED"});
    // Link 10 goes in before link 2, and the text expects "2" before "10". The order is by number;
    // sorting the keys as text would put "10" first.
    l.plaid.links[10] = {"item-1", "acc-a", "Checking", ""};
    l.plaid.links[2] = {"item-1", "acc-b", "Visa", "4242"};
    l.plaid.txns = {{"bank-b", 5}, {"bank-a", 4}};
    // Given as 5, 4 and expected in the file as 4, 5. The reordered text further down lists 5, 4,
    // 5 and must read to this same ledger, so neither order nor repetition counts here.
    l.plaid.created = {5, 4};
    l.plaid.server_url = "https://sync.example.test/";
    return l;
}

// The layout the writer has to match byte for byte: two spaces per level, members in a fixed
// order, one member per line. In this raw string \" and \t are the two-character JSON escapes,
// while the accented letter is the character itself, so the source has to stay UTF-8. Later tests
// also read this text and compare against it, so a change of layout has to be made here as well.
const char* const SMALL_TEXT = R"json({
  "accounts": [
    {
      "id": 1,
      "name": "Everyday Checking",
      "kind": "Checking",
      "opening_balance": 2500.0,
      "opening_date": "2026-01-01",
      "closed": false
    },
    {
      "id": 2,
      "name": "Visa",
      "kind": "CreditCard",
      "opening_balance": -42.5,
      "opening_date": "2026-01-15",
      "closed": true
    }
  ],
  "categories": [
    {
      "name": "Food",
      "kind": "Expense"
    },
    {
      "name": "Food:Groceries",
      "kind": "Expense"
    },
    {
      "name": "Salary",
      "kind": "Income"
    }
  ],
  "transactions": [
    {
      "id": 3,
      "account": 1,
      "date": "2026-02-03",
      "number": "1001",
      "payee": "Market",
      "category": "",
      "memo": "weekly",
      "amount": -1234.56,
      "cleared": "Cleared",
      "transfer": null,
      "splits": [
        {
          "category": "Food:Groceries",
          "amount": -1000.0,
          "memo": ""
        },
        {
          "category": "Food",
          "amount": -234.56,
          "memo": "snacks"
        }
      ]
    },
    {
      "id": 4,
      "account": 1,
      "date": "2026-02-10",
      "number": "",
      "payee": "Card payment",
      "category": "",
      "memo": "",
      "amount": -0.1,
      "cleared": "Reconciled",
      "transfer": 2,
      "splits": []
    },
    {
      "id": 5,
      "account": 2,
      "date": "2026-02-11",
      "number": "",
      "payee": "Say \"hi\" \\ \tcafé/1",
      "category": "Food",
      "memo": "",
      "amount": -12.0,
      "cleared": "No",
      "transfer": null,
      "splits": []
    }
  ],
  "budgets": {
    "2026-02": {
      "Food": 300.0,
      "Food:Groceries": 250.0
    },
    "2026-03": {}
  },
  "next_id": 6,
  "reports": [
    {
      "id": 6,
      "name": "Monthly food",
      "kind": "Spending",
      "period": "LastMonth",
      "description": "groceries and eating out"
    }
  ],
  "plaid": {
    "items": [
      {
        "item_id": "item-1",
        "institution": "First Bank",
        "cursor": "c-42",
        "last_sync": "2026-02-11 09:30",
        "last_error": null
      },
      {
        "item_id": "item-2",
        "institution": "Second Bank",
        "cursor": "",
        "last_sync": null,
        "last_error": "ITEM_LOGIN_REQUIRED"
      }
    ],
    "links": {
      "2": {
        "item_id": "item-1",
        "account_id": "acc-b",
        "name": "Visa",
        "mask": "4242"
      },
      "10": {
        "item_id": "item-1",
        "account_id": "acc-a",
        "name": "Checking",
        "mask": ""
      }
    },
    "txns": {
      "bank-a": 4,
      "bank-b": 5
    },
    "created": [
      4,
      5
    ],
    "server_url": "https://sync.example.test/",
    "subscriber_key": ""
  }
})json";

TEST(LedgerWriter, SmallLedgerLayout) {
    // The exact comparison already covers the checks after it; those are there to name the fault
    // when it fails, such as a trailing line feed or carriage returns. Reading the text back and
    // comparing with a freshly built ledger then ties the reader to the same layout.
    std::string text = write_ledger(small_ledger());
    EXPECT_EQ(text, SMALL_TEXT);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '}') << "no line feed after the final brace";
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(read_ok(text), small_ledger());
}

// The ledger is built twice from scratch, so output that depended on addresses or on the iteration
// order of a hash table could show up as a difference.
TEST(LedgerWriter, SameLedgerGivesSameText) {
    EXPECT_EQ(write_ledger(small_ledger()), write_ledger(small_ledger()));
}

TEST(LedgerWriter, DoubleForms) {
    // The table pins where the notation changes: plain from 0.00001 up to just below 1e16,
    // exponents outside that range. So 1.5e-5 gives 0.000015 but 9.99e-6 keeps its exponent, and
    // 9999999999999998.0 is plain while 1e16 becomes 1e+16. Whole numbers in plain form end in .0,
    // positive exponents carry a plus sign, and zero keeps its sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2500.0, "2500.0"},
        {-42.5, "-42.5"},
        {1234.56, "1234.56"},
        {0.1, "0.1"},
        {1.0, "1.0"},
        {100.0, "100.0"},
        {0.00001, "0.00001"},
        {1.5e-5, "0.000015"},
        {-0.00001, "-0.00001"},
        {9.99e-6, "9.99e-6"},
        {1e15, "1000000000000000.0"},
        {123456789012345.6, "123456789012345.6"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {-1.5e16, "-1.5e+16"},
        {0.000001, "1e-6"},
        {2.5e-7, "2.5e-7"},
        {-1e-7, "-1e-7"},
        {1e21, "1e+21"},
        {1.23e20, "1.23e+20"},
        {1e100, "1e+100"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {-DBL_MAX, "-1.7976931348623157e+308"},
        {DBL_MIN, "2.2250738585072014e-308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
    };
    for (const auto& c : cases) {
        std::string s;
        // Called directly first, so that a wrong form is reported by itself, before the same value
        // goes through a whole ledger.
        json::append_double(s, c.value);
        EXPECT_EQ(s, c.text) << c.value;

        // The same text in the file, and it reads back to the same bits.
        Ledger l;
        l.accounts.push_back({1, "A", AccountKind::Cash, c.value, {2026, 1, 1}, false});
        std::string text = write_ledger(l);
        // The comma and line feed are part of the search so that the number must end there.
        // Without them "1.0" would also be found at the start of a longer number such as 1.05.
        EXPECT_NE(text.find(std::string("\"opening_balance\": ") + c.text + ",\n"), std::string::npos) << text;
        Ledger back = read_ok(text);
        ASSERT_EQ(back.accounts.size(), 1u);
        EXPECT_EQ(bits(back.accounts[0].opening_balance), bits(c.value)) << c.text;
    }
}

// Any finite double, written with at most 17 significant digits, reads back
// as exactly the same double.
TEST(LedgerWriter, EveryDoubleRoundTrips) {
    // The seed is fixed and the standard prescribes this generator's output, so a failing value
    // comes up again on each run and platform. The code takes remainders of the raw output because
    // the results of the library's distributions may differ between implementations.
    std::mt19937_64 rng(20261216);
    Ledger l;
    std::vector<double> values;
    // Each pass adds two values, so the loop ends with exactly 4000. The first comes from 64
    // random bits and so spreads over the whole range of exponents, where human-sized amounts
    // would hardly appear. The second is a number of cents from -1000000000 to 1000000000 divided
    // by 100, that is an amount within ten million either way.
    while (values.size() < 4000) {
        double v = std::bit_cast<double>(rng());
        // A pattern whose exponent bits are all set is an infinity or a NaN, for which JSON has no
        // number. It is skipped before either value is added, which keeps the pairs together.
        if (!std::isfinite(v)) continue;
        values.push_back(v);
        // Amounts as they really occur: cents, and values near the layout
        // boundaries.
        values.push_back(static_cast<double>(static_cast<int64_t>(rng() % 2000000001) - 1000000000) / 100.0);
    }
    Transaction t;
    t.payee = "many";
    // The values travel as splits of a single transaction, so one write and one read cover the
    // lot, and their list order tells which value went wrong.
    for (double v : values) t.splits.push_back({"", v, ""});
    l.transactions.push_back(t);
    std::string text = write_ledger(l);
    Ledger back = read_ok(text);
    ASSERT_EQ(back.transactions.size(), 1u);
    ASSERT_EQ(back.transactions[0].splits.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        // ASSERT stops at the first difference; a general fault would otherwise print thousands of
        // near-identical messages.
        ASSERT_EQ(bits(back.transactions[0].splits[i].amount), bits(values[i])) << values[i];
    }
    for (double v : values) {
        std::string s;
        json::append_double(s, v);
        // Significant digits: those of the part before any exponent, without
        // leading zeros, and without the zeros that plain notation pads with.
        bool exponent = s.find('e') != std::string::npos;
        // Collects the digits before the exponent, dropping sign and point. For "0.000015" that is
        // 0000015, which becomes 15 once the leading zeros go. For "2500.0" it is 25000, which
        // becomes 25 when the padding zeros at the end go as well.
        std::string digits;
        for (char c : s.substr(0, s.find('e')))
            if (c >= '0' && c <= '9') digits += c;
        // For zero the digits are all zeros, find_first_not_of gives npos, and erase then clears
        // the whole string. The count is 0, which passes.
        digits.erase(0, digits.find_first_not_of('0'));
        if (!exponent)
            while (!digits.empty() && digits.back() == '0') digits.pop_back();
        // Seventeen significant digits are enough to tell any two doubles apart, so a longer text
        // would carry digits that mean nothing.
        EXPECT_LE(digits.size(), 17u) << s;
    }
}

TEST(LedgerWriter, StringEscapes) {
    const struct {
        std::string value;
        std::string written;
    } cases[] = {
        {"plain", R"("plain")"},
        {"a\"b", R"("a\"b")"},
        {"a\\b", R"("a\\b")"},
        {"\t", R"("\t")"},
        {"\n\r\b\f", R"("\n\r\b\f")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"\x01", R"("\u0001")"},
        {"\x0b", R"("\u000b")"},
        {"\x1b", R"("\u001b")"},
        {"\x1f", R"("\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"a/b", R"("a/b")"},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"\xe2\x80\xa8", "\"\xe2\x80\xa8\""},
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        std::string s;
        json::append_string(s, c.value);
        EXPECT_EQ(s, c.written);

        Ledger l;
        l.accounts.push_back({1, c.value, AccountKind::Cash, 0.0, {2026, 1, 1}, false});
        std::string text = write_ledger(l);
        // The line feed and the six spaces tie the match to a member of a record in a top-level
        // list, and the closing comma and line feed make sure the name ends where expected.
        EXPECT_NE(text.find("\n      \"name\": " + c.written + ",\n"), std::string::npos) << text;
        EXPECT_EQ(read_ok(text), l);
    }
}

// Values the ledger should never hold still give a text that reads back.
TEST(LedgerWriter, OutOfRuleValuesStayReadable) {
    // JSON has no form for NaN or the infinities. The test leaves open which number stands in for
    // them and demands only that it is finite and, for the infinities, keeps its sign. Accounts 0
    // to 2 hold NaN, plus and minus infinity in that order, which the checks below count on.
    Ledger l;
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
        l.accounts.push_back({1, "A", AccountKind::Cash, v, {2026, 1, 1}, false});
    }
    l.accounts.push_back({2, "bad \xff\xc3 bytes", AccountKind::Cash, 0.0, {2026, 1, 1}, false});
    Ledger back = read_ok(write_ledger(l));
    ASSERT_EQ(back.accounts.size(), 4u);
    for (const Account& a : back.accounts) EXPECT_TRUE(std::isfinite(a.opening_balance));
    EXPECT_GT(back.accounts[1].opening_balance, 0.0);
    EXPECT_LT(back.accounts[2].opening_balance, 0.0);
    // Just the four good bytes at the front are compared. What the invalid bytes turn into is left
    // open, as long as the whole text can be read.
    EXPECT_EQ(back.accounts[3].name.substr(0, 4), "bad ");
}

TEST(LedgerWriter, Dates) {
    // Years 0 to 9999 take four digits without a sign. Beyond that the sign is written: 10000
    // becomes +10000, and -44 becomes -0044, still padded to four digits. A change to this form
    // has to go into the reader too, since the text is read back.
    const struct {
        Date date;
        const char* text;
    } cases[] = {
        {{2026, 3, 5}, "2026-03-05"},   {{3, 5, 24}, "0003-05-24"},      {{0, 1, 1}, "0000-01-01"},
        {{9999, 12, 31}, "9999-12-31"}, {{10000, 1, 1}, "+10000-01-01"}, {{12345, 1, 2}, "+12345-01-02"},
        {{-1, 12, 31}, "-0001-12-31"},  {{-44, 3, 15}, "-0044-03-15"},   {{-12345, 6, 7}, "-12345-06-07"},
    };
    for (const auto& c : cases) {
        Ledger l;
        l.accounts.push_back({1, "A", AccountKind::Cash, 0.0, c.date, false});
        std::string text = write_ledger(l);
        EXPECT_NE(text.find(std::string("\"opening_date\": \"") + c.text + "\",\n"), std::string::npos) << text;
        EXPECT_EQ(read_ok(text), l) << c.text;
    }
}

TEST(LedgerWriter, EveryEnumerationByItsStoredName) {
    Ledger l;
    // Walks the model's own arrays of kinds, whereas the names below are spelled out by hand. A
    // renamed enumerator that changes the stored name is caught this way, as it would make
    // existing files unreadable.
    for (AccountKind k : ACCOUNT_KINDS) l.accounts.push_back({1, "A", k, 0.0, {2026, 1, 1}, false});
    l.categories = {{"In", CatKind::Income}, {"Out", CatKind::Expense}};
    for (Cleared c : {Cleared::No, Cleared::Cleared, Cleared::Reconciled}) {
        Transaction t;
        t.cleared = c;
        l.transactions.push_back(t);
    }
    for (ReportKind k : REPORT_KINDS)
        for (Period p : PERIODS) l.reports.push_back({1, "R", k, p, ""});
    std::string text = write_ledger(l);
    for (const char* name : {"Checking", "Savings", "CreditCard", "Cash", "Investment", "Asset", "Loan"})
        EXPECT_NE(text.find(std::string("\"kind\": \"") + name + "\""), std::string::npos) << name;
    // Accounts, categories and reports share the key "kind", so the closing quote in the search
    // matters: without it "Income" would also be found inside "IncomeExpense".
    for (const char* name : {"Income", "Expense"})
        EXPECT_NE(text.find(std::string("\"kind\": \"") + name + "\""), std::string::npos) << name;
    for (const char* name : {"No", "Cleared", "Reconciled"})
        EXPECT_NE(text.find(std::string("\"cleared\": \"") + name + "\""), std::string::npos) << name;
    for (const char* name : {"BudgetVsActual", "Spending", "IncomeExpense", "NetWorth"})
        EXPECT_NE(text.find(std::string("\"kind\": \"") + name + "\""), std::string::npos) << name;
    for (const char* name : {"ThisMonth", "LastMonth", "Last3", "YearToDate", "Last12"})
        EXPECT_NE(text.find(std::string("\"period\": \"") + name + "\""), std::string::npos) << name;
    // The searches above prove that each name occurs, not that it stands for the right value. Two
    // names swapped in the writer alone would be noticed here.
    EXPECT_EQ(read_ok(text), l);
}

// ------------------------------------------------------------------ reader

TEST(LedgerReader, ListFormsOfEveryRecord) {
    // In list form the members are told apart by position alone, in the order the writer uses.
    // Members with defaults may be cut off at the end: the second account has no "closed", the
    // second transaction stops at "cleared", the second split has no memo and the bank state holds
    // nothing but its items.
    Ledger l = read_ok(R"([
      [[1, "Cash", "Cash", 10.5, "2026-01-02", true], [2, "Card", "CreditCard", -1, "2026-01-03"]],
      [["Food", "Expense"]],
      [[7, 1, "2026-03-05", "12", "Shop", "Food", "m", -5.25, "Cleared", 2, [["Food", -5.25, "x"], ["", 0]]],
       [8, 1, "2026-03-06", "", "Bank", "", "", 1, "No"]],
      {"2026-03": {"Food": 5}},
      9,
      [[9, "Mine", "NetWorth", "Last12", "d"], [10, "Other", "Spending", "ThisMonth"]],
      [[["item", "Bank"]]]
    ])");
    ASSERT_EQ(l.accounts.size(), 2u);
    // The parentheses around the braced value are needed because the preprocessor would otherwise
    // split the macro's arguments at the commas inside the braces.
    EXPECT_EQ(l.accounts[0], (Account{1, "Cash", AccountKind::Cash, 10.5, {2026, 1, 2}, true}));
    EXPECT_EQ(l.accounts[1], (Account{2, "Card", AccountKind::CreditCard, -1.0, {2026, 1, 3}, false}));
    ASSERT_EQ(l.categories.size(), 1u);
    EXPECT_EQ(l.categories[0], (Category{"Food", CatKind::Expense}));
    ASSERT_EQ(l.transactions.size(), 2u);
    const Transaction& t = l.transactions[0];
    EXPECT_EQ(t.id, 7u);
    EXPECT_EQ(t.number, "12");
    EXPECT_EQ(t.category, "Food");
    EXPECT_EQ(t.memo, "m");
    EXPECT_EQ(t.cleared, Cleared::Cleared);
    EXPECT_EQ(t.transfer, std::optional<uint32_t>(2));
    ASSERT_EQ(t.splits.size(), 2u);
    EXPECT_EQ(t.splits[0], (Split{"Food", -5.25, "x"}));
    EXPECT_EQ(t.splits[1], (Split{"", 0.0, ""}));
    EXPECT_FALSE(l.transactions[1].transfer);
    EXPECT_TRUE(l.transactions[1].splits.empty());
    EXPECT_EQ(l.budgets.at("2026-03").at("Food"), 5.0);
    EXPECT_EQ(l.next_id, 9u);
    ASSERT_EQ(l.reports.size(), 2u);
    EXPECT_EQ(l.reports[0], (SavedReport{9, "Mine", ReportKind::NetWorth, Period::Last12, "d"}));
    EXPECT_EQ(l.reports[1], (SavedReport{10, "Other", ReportKind::Spending, Period::ThisMonth, ""}));
    ASSERT_EQ(l.plaid.items.size(), 1u);
    EXPECT_EQ(l.plaid.items[0].institution, "Bank");
}

TEST(LedgerReader, LedgerListOfFiveHasNoReportsAndEmptyBankState) {
    // Five elements are the fewest a ledger list can have: the members after next_id have
    // defaults. One element less is refused in the next test.
    Ledger l = read_ok(R"([[], [], [], {}, 3])");
    EXPECT_EQ(l.next_id, 3u);
    EXPECT_TRUE(l.reports.empty());
    EXPECT_EQ(l.plaid, PlaidData{});
}

TEST(LedgerReader, ListsOfTheWrongLength) {
    // The length in the message is the number of elements found, while the expected number counts
    // the full record including optional members. A ledger list of four is thus told that 7 are
    // expected, although 5 would have been enough.
    const struct {
        std::string text;
        const char* message;
    } short_cases[] = {
        {R"([[], [], [], {}])", "invalid length 4, expected struct Ledger with 7 elements"},
        {R"([])", "invalid length 0, expected struct Ledger with 7 elements"},
        {with_account(R"([1, "Cash", "Cash", 10.5])"), "invalid length 4, expected struct Account with 6 elements"},
        {with_category(R"(["Food"])"), "invalid length 1, expected struct Category with 2 elements"},
        {with_txn(R"([7, 1, "2026-03-05", "", "Shop", "", "", -5.25])"),
         "invalid length 8, expected struct Transaction with 11 elements"},
        {with_txn(R"([7, 1, "2026-03-05", ""])"), "invalid length 4, expected struct Transaction with 11 elements"},
        {with_split(R"(["Food"])"), "invalid length 1, expected struct Split with 3 elements"},
        {with_split(R"([])"), "invalid length 0, expected struct Split with 3 elements"},
        {with_report(R"([9, "Mine", "NetWorth"])"), "invalid length 3, expected struct SavedReport with 5 elements"},
    };
    for (const auto& c : short_cases) expect_fails_with(c.text, c.message);

    // One element more than the record has members.
    for (const std::string& text : {
             // For lists that are too long the wording is left open; read_fails just demands a
             // refusal with a position. Each list here is complete, optional members included, so
             // that the extra element is the single fault.
             std::string(R"([[], [], [], {}, 0, [], [], 1])"),
             with_account(R"([1, "Cash", "Cash", 10.5, "2026-01-02", false, 1])"),
             with_category(R"(["Food", "Expense", "x"])"),
             with_txn(R"([7, 1, "2026-03-05", "", "Shop", "", "", -5.25, "No", null, [], 0])"),
             with_split(R"(["Food", 1, "", ""])"),
             with_report(R"([9, "Mine", "NetWorth", "Last12", "", ""])"),
         }) {
        read_fails(text);
    }
}

TEST(LedgerReader, DefaultsForMembersLeftOut) {
    // Reads a transaction of required members alone: the given ones must arrive unchanged and the
    // rest must come out as empty texts, no transfer and no splits.
    Ledger l = read_ok(with_txn(object(TXN)));
    ASSERT_EQ(l.transactions.size(), 1u);
    const Transaction& t = l.transactions[0];
    EXPECT_EQ(t.id, 7u);
    EXPECT_EQ(t.account, 1u);
    EXPECT_EQ(t.date, (Date{2026, 3, 5}));
    EXPECT_EQ(t.payee, "Shop");
    EXPECT_EQ(t.amount, -5.25);
    EXPECT_EQ(t.number, "");
    EXPECT_EQ(t.category, "");
    EXPECT_EQ(t.memo, "");
    EXPECT_FALSE(t.transfer);
    EXPECT_TRUE(t.splits.empty());

    // For the transfer an explicit null means the same as leaving it out. Text members such as the
    // memo don't share this: they can be absent, but null is refused for them.
    l = read_ok(with_txn(object(with(TXN, "transfer", "null"))));
    EXPECT_FALSE(l.transactions.at(0).transfer);

    l = read_ok(with_account(object(ACCOUNT)));
    EXPECT_FALSE(l.accounts.at(0).closed);

    l = read_ok(with_split(object(SPLIT)));
    EXPECT_EQ(l.transactions.at(0).splits.at(0), (Split{"", -2.5, ""}));

    l = read_ok(with_report(object(REPORT)));
    EXPECT_EQ(l.reports.at(0), (SavedReport{9, "Mine", ReportKind::NetWorth, Period::Last12, ""}));

    l = read_ok(object(LEDGER));
    EXPECT_TRUE(l.reports.empty());
    EXPECT_EQ(l.plaid, PlaidData{});
}

TEST(LedgerReader, MissingRequiredMembers) {
    // Where several members are missing, the one named is the first in the record's own order. An
    // account without "opening_date" and "kind" is reported for "kind", and a transaction holding
    // just payee and amount for "id".
    const struct {
        std::string text;
        const char* field;
    } cases[] = {
        {"{}", "accounts"},
        {object(without(LEDGER, "budgets")), "budgets"},
        {object(without(LEDGER, "next_id")), "next_id"},
        {object(without(without(LEDGER, "transactions"), "next_id")), "transactions"},
        {with_account("{}"), "id"},
        {with_account(object(without(ACCOUNT, "name"))), "name"},
        {with_account(object(without(without(ACCOUNT, "opening_date"), "kind"))), "kind"},
        {with_account(object(without(ACCOUNT, "opening_balance"))), "opening_balance"},
        {with_account(object(without(ACCOUNT, "opening_date"))), "opening_date"},
        {with_category(R"({"kind": "Income"})"), "name"},
        {with_category(R"({"name": "Food"})"), "kind"},
        {with_txn(R"({"payee": "x", "amount": 1})"), "id"},
        {with_txn(object(without(TXN, "account"))), "account"},
        {with_txn(object(without(without(TXN, "cleared"), "date"))), "date"},
        {with_txn(object(without(TXN, "payee"))), "payee"},
        {with_txn(object(without(TXN, "amount"))), "amount"},
        {with_txn(object(without(TXN, "cleared"))), "cleared"},
        {with_split(R"({"category": "Food", "memo": ""})"), "amount"},
        {with_report(object(without(REPORT, "id"))), "id"},
        {with_report(object(without(REPORT, "name"))), "name"},
        {with_report(object(without(REPORT, "kind"))), "kind"},
        {with_report(object(without(REPORT, "period"))), "period"},
    };
    for (const auto& c : cases) expect_fails_with(c.text, std::string("missing field `") + c.field + "`");
}

TEST(LedgerReader, RecordOfAnotherTypeNamesTheStruct) {
    const struct {
        std::string text;
        const char* name;
    } cases[] = {
        {"null", "struct Ledger"},
        {"\"ledger\"", "struct Ledger"},
        {with_account("5"), "struct Account"},
        {with_category("\"Food\""), "struct Category"},
        {with_txn("true"), "struct Transaction"},
        {with_split("null"), "struct Split"},
        {with_report("1.5"), "struct SavedReport"},
    };
    for (const auto& c : cases) {
        std::string error = read_fails(c.text);
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
        // The message for a wrong type ends the name there, while the one for a wrong length goes
        // on, as in "struct Account with 6 elements". Seeing " with" here would mean the value had
        // been taken for a list.
        EXPECT_EQ(error.find(std::string(c.name) + " with"), std::string::npos) << error;
    }
    EXPECT_NE(read_fails("null").find("invalid type: null, expected struct Ledger"), std::string::npos);
}

TEST(LedgerReader, UnknownKeysAreSkippedAtEveryLevel) {
    // The number 18446744073709551616 is one more than a 64-bit integer can hold. As a skipped
    // value it has to pass all the same, since it fits a double.
    for (const char* value : {R"({"a": [1, {"b": null}], "c": "d"})", "[1, [2, [3]], {}]", "-12.5e3", "18446744073709551616",
                              "\"text\"", "null", "true", "{}", "[]"}) {
        std::string extra = value;
        // The inner with() adds the unknown key to the ledger and the outer one replaces the
        // accounts, so a single read covers skipping at both levels.
        Ledger l = read_ok(object(with(with(LEDGER, "future", extra), "accounts",
                                       "[" + object(with(ACCOUNT, "notes", extra)) + "]")));
        EXPECT_EQ(l.accounts.size(), 1u);
        read_ok(with_category(object(with(CATEGORY, "colour", extra))));
        read_ok(with_txn(object(with(TXN, "tags", extra))));
        read_ok(with_split(object(with(SPLIT, "tag", extra))));
        read_ok(with_report(object(with(REPORT, "chart", extra))));
        // A key that names no member may even come twice.
        std::string again = "\"x\": " + extra + ", ";
        std::string account = object(with(ACCOUNT, "x", extra)).insert(1, again);
        read_ok(object(with(with(LEDGER, "x", extra), "accounts", "[" + account + "]")).insert(1, again));
    }
    // Key names are compared exactly.
    Ledger l = read_ok(with_account(object(with(ACCOUNT, "Closed", "true"))));
    // "Closed" with a capital is an unknown key and is skipped, so the account keeps the default
    // of not being closed.
    EXPECT_FALSE(l.accounts.at(0).closed);
    expect_fails_with(with_account(object(with(without(ACCOUNT, "id"), "ID", "1"))), "missing field `id`");
    // An escaped key that decodes to a member name is that member.
    l = read_ok(with_account(object(with(ACCOUNT, "clos\\u0065d", "true"))));
    EXPECT_TRUE(l.accounts.at(0).closed);
}

TEST(LedgerReader, MalformedSkippedValueFails) {
    // Skipping a value must still check it in full. The list mixes broken structure, broken
    // literals and numbers, strings with bad escapes or bytes, and 1e400, which is well formed but
    // too large for a double.
    for (const char* value : {"[1, 2,]", "[1 2]", R"({"a" 1})", R"({"a": 1,})", R"({a: 1})", "tru", "nul", "01", "1.",
                              ".5", "+1", "-", "1e", "1e400", "-1e400", "\"\\x\"", "\"\\ud800\"", "\"\xff\"",
                              "NaN", "Infinity", "[", "{", "'x'"}) {
        // Each value is tried in the ledger, in an account and in a transaction, so that unknown
        // members are checked at different depths and in different records.
        read_fails(object(with(LEDGER, "future", value)));
        read_fails(with_account(object(with(ACCOUNT, "notes", value))));
        read_fails(with_txn(object(with(TXN, "tags", value))));
    }
}

TEST(LedgerReader, DuplicateMembersFail) {
    // Puts a second copy of the member in front of the complete record, so the template's own copy
    // is the one that gets reported. The key must already be in the record, otherwise the text
    // holds it once and is read.
    auto twice = [](const Members& m, const std::string& key, const std::string& value) {
        return object(m).insert(1, "\"" + key + "\": " + value + ", ");
    };
    expect_fails_with(twice(LEDGER, "next_id", "0"), "duplicate field `next_id`");
    expect_fails_with(twice(LEDGER, "accounts", "[]"), "duplicate field `accounts`");
    // The ledger template has no reports, so they are added first and then doubled.
    expect_fails_with(object(with(LEDGER, "reports", "[]")).insert(1, "\"reports\": [], "), "duplicate field `reports`");
    expect_fails_with(with_account(twice(ACCOUNT, "name", "\"Cash\"")), "duplicate field `name`");
    expect_fails_with(with_category(twice(CATEGORY, "kind", "\"Income\"")), "duplicate field `kind`");
    // Both copies are null here. A reader that took an unset transfer as a sign that the member
    // hadn't come yet would let this through, so having seen a member must be tracked apart from
    // its value.
    expect_fails_with(with_txn(twice(with(TXN, "transfer", "null"), "transfer", "null")), "duplicate field `transfer`");
    expect_fails_with(with_txn(twice(TXN, "payee", "\"\"")), "duplicate field `payee`");
    expect_fails_with(with_split(twice(SPLIT, "amount", "1")), "duplicate field `amount`");
    expect_fails_with(with_report(twice(REPORT, "period", "\"Last3\"")), "duplicate field `period`");
}

// The category tree holds paths of at most 64 levels and 4096 bytes, in
// every place a path is named; a file with a longer one is unreadable (a
// path of 20,000 levels once took half a minute and gigabytes to tidy).
TEST(LedgerReader, CategoryPathsTheTreeCantHold) {
    // Gives a path of n levels: "Top" and then ":L" n - 1 times, 3 + 2(n - 1) bytes long. For 65
    // levels that is 131 bytes, far below the length limit, so that only the number of levels is
    // at fault. With 20000 levels both limits are broken, and the expected message shows that the
    // length comes first.
    auto levels = [](size_t n) {
        std::string path = "Top";
        for (size_t i = 1; i < n; ++i) path += ":L";
        return path;
    };
    const struct {
        std::string path;
        const char* error;  // none: read
    } paths[] = {
        {levels(64), nullptr},
        {levels(65), "a category path has more than 64 levels"},
        {levels(2000), "a category path has more than 64 levels"},  // 4,000 bytes
        {levels(20000), "a category path is longer than 4096 bytes"},
        {std::string(4096, 'x'), nullptr},
        {std::string(4097, 'x'), "a category path is longer than 4096 bytes"},
    };
    for (const auto& p : paths) {
        // The places are, in order, the category list, a transaction's category, a split's
        // category and a budget's key. Each gets a fresh ledger, so one place can't hide another
        // that isn't checked.
        for (int place = 0; place < 4; ++place) {
            Ledger l;
            l.accounts.push_back({1, "Checking", AccountKind::Checking, 0, {2026, 1, 1}, false});
            Transaction t;
            t.id = 1;
            t.account = 1;
            t.date = {2026, 1, 2};
            if (place == 0) l.categories.push_back({p.path, CatKind::Expense});
            if (place == 1) t.category = p.path;
            if (place == 2) t.splits = {{p.path, -1, ""}, {"Food", -2, ""}};
            if (place == 3) l.budgets["2026-01"][p.path] = 5;
            l.transactions.push_back(t);
            std::string text = write_ledger(l);
            // Equality with the ledger as built also demands that read_ledger adds no parents by
            // itself: the path of 64 levels comes back without the 63 above it.
            if (!p.error) {
                EXPECT_EQ(read_ok(text), l) << place;
                continue;
            }
            // Calling rfind with position 0 looks at the very start and nowhere else, so this is a
            // test for a prefix; the position follows it. save_to below has no text position to
            // give and must return the bare message.
            EXPECT_EQ(read_fails(text).rfind(p.error, 0), 0u) << place;
            // Nor does the program write such a file.
            testsupport::TempDir dir;
            EXPECT_EQ(l.save_to(dir / "ledger.json"), p.error) << place;
            EXPECT_FALSE(testsupport::file_exists(dir / "ledger.json"));
        }
    }
}

// Loading adds the parents that categories lack. A file whose missing
// parents' paths would add more than its own text (or 1 MiB, for a small
// file) is unreadable, so that no file can grow many times over in memory
// at start-up.
TEST(LedgerReader, CategoriesLackingMoreParentsThanTheFileHolds) {
    const std::string message = "the categories lack more parent categories than the file can hold";
    const size_t floor = MISSING_PARENTS_FLOOR;
    // The sizes below are worked out for a floor of 1 MiB, so another value should stop the test
    // here and not fail further down in a confusing way.
    ASSERT_EQ(floor, size_t{1} << 20);
    // The text of a ledger of these categories, padded with blank lines
    // after its end to `size` bytes when that is set.
    auto text_of = [](std::vector<Category> categories, size_t size) {
        Ledger l;
        l.categories = std::move(categories);
        std::string text = write_ledger(l);
        // Blank lines after the closing brace are allowed and change nothing in the ledger, so the
        // size of the text can be set to the byte, independent of the categories in it.
        if (size > text.size()) text.append(size - text.size(), '\n');
        return text;
    };
    // The limit under test is the larger of the floor and the text's own size, with the limit
    // itself still allowed. In the last case the parents need 3 * floor + 123 bytes and the text
    // has one byte less, which is enough for a refusal.
    const struct {
        const char* what;
        size_t missing;  // bytes of the missing parents' paths
        size_t size;     // of the text; 0: as written (well under 1 MiB)
        bool reads;
    } cases[] = {
        {"a small file, its parents as much as the floor", floor, 0, true},
        {"a small file, its parents a byte more", floor + 1, 0, false},
        {"a small file, many times the floor", 20 * floor, 0, false},
        {"a large file, its parents as much as its text", 3 * floor + 123, 3 * floor + 123, true},
        {"a large file, its parents a byte more than its text", 3 * floor + 123, 3 * floor + 122, false},
    };
    for (const auto& c : cases) {
        const std::string text = text_of(testsupport::categories_lacking_parents(c.missing), c.size);
        if (c.size) {
            ASSERT_EQ(text.size(), c.size) << c.what;
        } else {
            // A text at or above the floor would be measured by its own size, and the case would
            // no longer test the floor.
            ASSERT_LT(text.size(), floor) << c.what;
        }
        if (c.reads) {
            EXPECT_TRUE(read_ledger(text).ledger) << c.what << ": " << read_ledger(text).error;
        } else {
            // The checks happen inside a helper, whose messages point to the helper's lines; the
            // trace adds which case was running.
            SCOPED_TRACE(c.what);
            expect_fails_with(text, message);
        }
    }

    // Parents count once however many categories lack them, and a parent
    // listed after its children isn't missing.
    std::string shared = "Shared";
    // Builds a path of 63 levels, 6 + 62 * 61 = 3788 bytes long, so that each child is level 64
    // and both path limits still hold. The 63 parents add up to 119511 bytes. Counted anew for
    // each of the 300 children they would come to about 36 million, far more than the text.
    for (int i = 1; i < 63; ++i) shared += ":" + std::string(60, 'x');
    std::vector<Category> children;
    for (int i = 0; i < 300; ++i) children.push_back({shared + ":" + std::to_string(i), CatKind::Expense});
    EXPECT_TRUE(read_ledger(text_of(children, 0)).ledger) << "about 120 kB of parents, not 300 times that";

    // Counted to the byte, in a file of 3 MiB whose truly missing parents
    // fill it: a child listed twice, two children under one missing parent,
    // parents listed before their children, and parents listed after theirs
    // (2 MiB of them, more than the room left, so that they must not count
    // even while their children are all that has been read).
    const size_t size = 3 * floor;
    const std::vector<Category> extras = {
        {"Twice:A", CatKind::Expense},  {"Twice:A", CatKind::Expense},  // "Twice": 5 bytes
        {"Shared:A", CatKind::Expense}, {"Shared:B", CatKind::Expense}, // "Shared": 6 bytes
        {"Before", CatKind::Expense},   {"Before:A", CatKind::Expense},
    };
    std::vector<Category> children_first = testsupport::categories_lacking_parents(2 * floor);
    // The prefix changes the first level of the path, and with it each parent's path, so these
    // categories share no parent with those the same helper makes below.
    for (Category& c : children_first) c.name = "Listed " + c.name;  // no namesake of the others
    Ledger tidy;
    tidy.categories = children_first;
    // Normalizing adds the missing parents, so this list holds the children together with their
    // parents. Placed after the bare children it supplies, late in the file, the parents they
    // seemed to lack.
    tidy.normalize_categories();
    // Tried with exactly as many bytes as the text has and with one more. The 11 taken off below
    // are the 5 bytes of "Twice" and the 6 of "Shared"; "Before" is listed and costs nothing.
    // Counting any parent twice, or one that is listed later, would tip the first pass over the
    // limit.
    for (const size_t missing : {size, size + 1}) {
        std::vector<Category> list = extras;
        for (Category& c : testsupport::categories_lacking_parents(missing - 11)) list.push_back(std::move(c));
        list.insert(list.end(), children_first.begin(), children_first.end());
        list.insert(list.end(), tidy.categories.begin(), tidy.categories.end());
        const std::string text = text_of(list, size);
        ASSERT_EQ(text.size(), size);
        if (missing == size) {
            EXPECT_TRUE(read_ledger(text).ledger) << read_ledger(text).error;
        } else {
            SCOPED_TRACE("a byte more");
            expect_fails_with(text, message);
        }
    }
}

TEST(LedgerReader, BudgetMaps) {
    // Budgets are maps, not records, so a repeated key is no error and the last one wins. The
    // later month replaces the earlier one as a whole: A and B are gone and not merged with C.
    Ledger l = read_ok(ledger_with("budgets", R"({"2026-01": {"A": 1, "B": 2.5}, "2026-01": {"C": 3}})"));
    ASSERT_EQ(l.budgets.size(), 1u);
    EXPECT_EQ(l.budgets.at("2026-01"), (BudgetMonth{{"C", 3.0}}));

    // The same holds for a category repeated within a month. An empty month is kept, and even
    // empty keys are accepted, as neither months nor names are checked for their form.
    l = read_ok(ledger_with("budgets", R"({"2026-01": {"A": 1, "A": 2}, "2026-03": {}, "": {"": -0.5}})"));
    EXPECT_EQ(l.budgets.at("2026-01"), (BudgetMonth{{"A", 2.0}}));
    ASSERT_TRUE(l.budgets.contains("2026-03"));
    EXPECT_TRUE(l.budgets.at("2026-03").empty());
    EXPECT_EQ(l.budgets.at("").at(""), -0.5);

    for (const char* bad : {"[]", "null", R"({"2026-01": []})", R"({"2026-01": {"A": "1"}})",
                            R"({"2026-01": {"A": null}})", R"({"2026-01": 5})"}) {
        read_fails(ledger_with("budgets", bad));
    }
}

TEST(LedgerReader, Enumerations) {
    // A value may be written as its name or as an object with that name as the single key and null
    // as its content. Anything near to that, such as other letter case, a second key or content
    // other than null, is refused below.
    const struct {
        const char* value;
        AccountKind kind;
    } good[] = {
        {"\"Checking\"", AccountKind::Checking},       {R"({"Checking": null})", AccountKind::Checking},
        {"\"Savings\"", AccountKind::Savings},         {"\"CreditCard\"", AccountKind::CreditCard},
        {"\"Cash\"", AccountKind::Cash},               {"\"Investment\"", AccountKind::Investment},
        {R"({ "Investment" : null })", AccountKind::Investment},
        {"\"Asset\"", AccountKind::Asset},             {"\"Loan\"", AccountKind::Loan},
    };
    for (const auto& c : good) {
        Ledger l = read_ok(with_account(object(with(ACCOUNT, "kind", c.value))));
        EXPECT_EQ(l.accounts.at(0).kind, c.kind) << c.value;
    }
    for (const char* bad : {"\"checking\"", "\"CHECKING\"", "\"Brokerage\"", "\"Credit Card\"", "\"Checking \"", "\"\"",
                            "0", "null", "[]", "[\"Checking\"]", "{}", R"({"Checking": 1})", R"({"Checking": {}})",
                            R"({"Checking": null, "Savings": null})", R"({"checking": null})"}) {
        read_fails(with_account(object(with(ACCOUNT, "kind", bad))));
    }
    EXPECT_NE(read_fails(with_account(object(with(ACCOUNT, "kind", "0")))).find("variant identifier"), std::string::npos);

    // The other enumerations by their stored names only.
    Ledger l = read_ok(with_category(R"({"name": "Pay", "kind": {"Income": null}})"));
    EXPECT_EQ(l.categories.at(0).kind, CatKind::Income);
    // The names are listed in the order of the enumerators, because the loop compares the index
    // with the numeric value. Reordering the enumeration breaks this test even though the file
    // format hasn't changed; the same goes for the kinds and periods below.
    const char* cleared[] = {"No", "Cleared", "Reconciled"};
    for (int i = 0; i < 3; ++i) {
        l = read_ok(with_txn(object(with(TXN, "cleared", std::string("\"") + cleared[i] + "\""))));
        EXPECT_EQ(static_cast<int>(l.transactions.at(0).cleared), i);
    }
    const char* kinds[] = {"BudgetVsActual", "Spending", "IncomeExpense", "NetWorth"};
    const char* periods[] = {"ThisMonth", "LastMonth", "Last3", "YearToDate", "Last12"};
    for (int k = 0; k < 4; ++k) {
        for (int p = 0; p < 5; ++p) {
            // The kind is given by name and the period in object form, so both notations are
            // covered over the twenty combinations.
            l = read_ok(with_report(object(with(with(REPORT, "kind", std::string("\"") + kinds[k] + "\""), "period",
                                                std::string("{\"") + periods[p] + "\": null}"))));
            EXPECT_EQ(static_cast<int>(l.reports.at(0).kind), k);
            EXPECT_EQ(static_cast<int>(l.reports.at(0).period), p);
        }
    }
    read_fails(with_category(R"({"name": "Pay", "kind": "income"})"));
    read_fails(with_txn(object(with(TXN, "cleared", "\"Uncleared\""))));
    read_fails(with_report(object(with(REPORT, "kind", "\"Net Worth\""))));
    read_fails(with_report(object(with(REPORT, "period", "\"Last 3 Months\""))));
}

TEST(LedgerReader, UnsignedRanges) {
    // The limit for an account id is 4294967295, the largest 32-bit value. The notation counts as
    // well as the value: 5.0 and 1e3 are whole numbers but are refused, because a fraction or an
    // exponent makes them floating point, and 05 isn't valid JSON.
    const struct {
        const char* value;
        bool reads;
        uint32_t id;
    } account_ids[] = {
        {"0", true, 0},           {"1", true, 1},     {"4294967295", true, 4294967295u},
        {"5.0", false, 0},        {"-1", false, 0},   {"4294967296", false, 0},
        {"1e3", false, 0},        {"5E0", false, 0},  {"\"5\"", false, 0},
        {"null", false, 0},       {"05", false, 0},   {"-0.0", false, 0},
        {"18446744073709551616", false, 0},           {"true", false, 0},
    };
    for (const auto& c : account_ids) {
        std::string text = with_account(object(with(ACCOUNT, "id", c.value)));
        if (c.reads) EXPECT_EQ(read_ok(text).accounts.at(0).id, c.id);
        else read_fails(text);
    }
    // 64 bits for transaction and report ids and the counter.
    EXPECT_EQ(read_ok(with_txn(object(with(TXN, "id", "18446744073709551615")))).transactions.at(0).id,
              18446744073709551615ull);
    // The largest 64-bit value must arrive exactly. Passing it through a double on the way would
    // round it up to 18446744073709551616, which no longer fits.
    EXPECT_EQ(read_ok(ledger_with("next_id", "18446744073709551615")).next_id, 18446744073709551615ull);
    EXPECT_EQ(read_ok(with_report(object(with(REPORT, "id", "4294967296")))).reports.at(0).id, 4294967296ull);
    for (const char* bad : {"18446744073709551616", "-1", "1.0", "1e2", "\"1\""}) {
        read_fails(ledger_with("next_id", bad));
        read_fails(with_txn(object(with(TXN, "id", bad))));
    }
    // The account of a transaction and its transfer are 32-bit.
    EXPECT_EQ(read_ok(with_txn(object(with(TXN, "account", "4294967295")))).transactions.at(0).account, 4294967295u);
    EXPECT_EQ(read_ok(with_txn(object(with(TXN, "transfer", "4294967295")))).transactions.at(0).transfer,
              std::optional<uint32_t>(4294967295u));
    // Null is missing from this list because it is a valid transfer, although not a valid account.
    for (const char* bad : {"4294967296", "-1", "2.0", "\"2\"", "false"}) {
        read_fails(with_txn(object(with(TXN, "account", bad))));
        read_fails(with_txn(object(with(TXN, "transfer", bad))));
    }
}

TEST(LedgerReader, Doubles) {
    // An amount may be written as an integer, and -0 without a point must still give a negative
    // zero, which is why bits are compared. The thirty-digit number doesn't fit a 64-bit integer
    // and has to be read as the nearest double.
    const struct {
        const char* value;
        double expected;
    } good[] = {
        {"5", 5.0},         {"-5", -5.0},       {"0", 0.0},           {"-0", -0.0},     {"2.50", 2.5},
        {"1E2", 100.0},     {"1e+2", 100.0},    {"25e-1", 2.5},       {"-0.0", -0.0},   {"1e308", 1e308},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"1.7976931348623157e308", DBL_MAX},
    };
    for (const auto& c : good) {
        double v = read_ok(with_account(object(with(ACCOUNT, "opening_balance", c.value)))).accounts.at(0).opening_balance;
        EXPECT_EQ(bits(v), bits(c.expected)) << c.value;
    }
    // A value too large for a double fails, whatever the notation; none of
    // these may turn into zero or infinity.
    std::string huge_integer = "1" + std::string(400, '0');
    // The huge integer is a 1 with 400 zeros. Taking off one power of ten with e-1 still leaves
    // 1e399, far above the largest double of about 1.8e308, so the exponent can't rescue it. The
    // rest are values of other types and number forms that JSON doesn't have.
    for (const std::string& bad :
         {std::string("1e400"), std::string("-1e400"), std::string("1.8e308"), huge_integer, huge_integer + "e-1",
          huge_integer + ".5", "-" + huge_integer, std::string("null"), std::string("\"5\""), std::string("\"\""),
          std::string("true"), std::string("[5]"), std::string("NaN"), std::string("Infinity"), std::string("-Infinity"),
          std::string("+5"), std::string(".5"), std::string("5."), std::string("0x10"), std::string("1e"),
          std::string("--5"), std::string("05")}) {
        // An account, a split and a budget take their numbers through different records, so each
        // bad value is tried in all three.
        read_fails(with_account(object(with(ACCOUNT, "opening_balance", bad))));
        read_fails(with_split(object(with(SPLIT, "amount", bad))));
        read_fails(ledger_with("budgets", "{\"2026-01\": {\"A\": " + bad + "}}"));
    }
    // A skipped value may not overflow either.
    read_fails(object(with(LEDGER, "future", huge_integer)));
    read_fails(object(with(LEDGER, "future", huge_integer + "e-1")));

    // Values too small for a double are zero, in either notation.
    std::string tiny = "0." + std::string(400, '0') + "1";
    for (const std::string& small : {std::string("1e-400"), tiny, std::string("-1e-400")}) {
        Ledger l = read_ok(with_account(object(with(ACCOUNT, "opening_balance", small))));
        ASSERT_EQ(l.accounts.size(), 1u);
        // This compares as doubles, where both zeros are equal, so the sign left over from -1e-400
        // is not tested.
        EXPECT_EQ(l.accounts[0].opening_balance, 0.0) << small;
    }
}

TEST(LedgerReader, BooleansTextsAndDates) {
    EXPECT_TRUE(read_ok(with_account(object(with(ACCOUNT, "closed", "true")))).accounts.at(0).closed);
    EXPECT_FALSE(read_ok(with_account(object(with(ACCOUNT, "closed", "false")))).accounts.at(0).closed);
    // The last two differ from "true" by a letter missing and a letter too many, so the reader has
    // to check where the word ends, not just how it begins.
    for (const char* bad : {"0", "1", "\"true\"", "null", "True", "tru", "truee"})
        read_fails(with_account(object(with(ACCOUNT, "closed", bad))));

    // Three of these members may be left out, but being optional doesn't make null acceptable: a
    // text must be a string whenever it is there.
    for (const char* key : {"number", "payee", "category", "memo"}) {
        for (const char* bad : {"null", "5", "true", "[]", "{}"}) read_fails(with_txn(object(with(TXN, key, bad))));
    }
    read_fails(with_account(object(with(ACCOUNT, "name", "null"))));
    read_fails(with_split(object(with(SPLIT, "memo", "null"))));
    read_fails(with_report(object(with(REPORT, "description", "null"))));
    read_fails(with_txn(object(with(TXN, "splits", "null"))));
    read_fails(with_txn(object(with(TXN, "splits", "{}"))));

    // Years beyond four digits need their sign, as the writer puts it. February 29 is read for
    // 2024 and refused below for 2023, so the day is checked against the month and the leap year,
    // not just against 31.
    const struct {
        const char* text;
        Date date;
    } dates[] = {
        {"\"2024-02-29\"", {2024, 2, 29}}, {"\"0003-05-24\"", {3, 5, 24}}, {"\"+12345-01-02\"", {12345, 1, 2}},
        {"\"-0044-03-15\"", {-44, 3, 15}}, {"\"2026-12-31\"", {2026, 12, 31}},
    };
    for (const auto& c : dates) EXPECT_EQ(read_ok(with_txn(object(with(TXN, "date", c.text)))).transactions.at(0).date, c.date);
    for (const char* bad : {"\"2026-02-30\"", "\"2023-02-29\"", "\"2026-13-01\"", "\"2026-00-10\"", "\"2026-01-00\"",
                            "\"2026-01-32\"", "\"\"", "\"2026-03-05x\"", "\"2026/03/05\"", "\"03/05/2026\"",
                            "20260305", "null", "[2026, 3, 5]"}) {
        read_fails(with_txn(object(with(TXN, "date", bad))));
    }
}

TEST(LedgerReader, StringEscapesAndUtf8) {
    const struct {
        const char* json;
        std::string text;
    } good[] = {
        {R"("\u00e9")", "\xc3\xa9"},
        {R"("\u00E9")", "\xc3\xa9"},
        {R"("\/")", "/"},
        {R"("\"\\\b\f\n\r\t")", "\"\\\b\f\n\r\t"},
        {R"("\u0000")", std::string("\0", 1)},
        {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
        {R"("\uD83D\uDE00")", "\xf0\x9f\x98\x80"},
        {"\"\xf0\x9f\x98\x80\"", "\xf0\x9f\x98\x80"},
        {"\"\x7f\"", "\x7f"},
        {"\"\xef\xbb\xbf\"", "\xef\xbb\xbf"},
        {"\"\xed\x9f\xbf\"", "\xed\x9f\xbf"},
        {"\"\xf4\x8f\xbf\xbf\"", "\xf4\x8f\xbf\xbf"},
    };
    for (const auto& c : good) {
        EXPECT_EQ(read_ok(with_txn(object(with(TXN, "payee", c.json)))).transactions.at(0).payee, c.text) << c.json;
    }
    // Four groups: surrogates alone or in the wrong order, escapes JSON doesn't know, control
    // characters that should have been escaped, and bytes that aren't valid UTF-8. The last group
    // has overlong forms, an encoded surrogate, a value above U+10FFFF, a five-byte form, cut-off
    // sequences and a stray continuation byte; an unclosed string ends the list.
    for (const char* bad : {
             R"("\ud800")", R"("\udc00")", R"("\ud800\u0041")", R"("\ud800x")", R"("\ude00\ud83d")",
             R"("\x")", R"("\u12")", R"("\u12g4")", R"("\U00e9")", "\"a\tb\"", "\"a\nb\"", "\"\x01\"",
             "\"\xff\"", "\"\xc3\"", "\"\xc3(\"", "\"\xc0\xaf\"", "\"\xe0\x80\xaf\"", "\"\xed\xa0\x80\"",
             "\"\xf4\x90\x80\x80\"", "\"\xf8\x88\x80\x80\x80\"", "\"\xe2\x82\"", "\"\x80\"", "\"abc",
         }) {
        read_fails(with_txn(object(with(TXN, "payee", bad))));
    }
    // Keys are checked the same way, even skipped ones.
    read_fails(object(LEDGER).insert(1, "\"\xff\": 1, "));
    // Here the key's bytes are plain ASCII and the fault appears only on decoding the escape, so a
    // skipped key has to be decoded and not just passed over.
    read_fails(object(LEDGER).insert(1, "\"\\ud800\": 1, "));
}

TEST(LedgerReader, NestingLimit) {
    // The result is a valid value with empty innermost brackets, so its depth is the one thing
    // that can make it fail.
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The ledger object is the first level, so a skipped value in it may
    // nest 126 deep, and one in a transaction (the third level) 124.
    read_ok(object(with(LEDGER, "future", nested(126))));
    // With the ledger itself that makes 128 levels, one more than the 127 that pass.
    read_fails(object(with(LEDGER, "future", nested(127))));
    read_ok(with_txn(object(with(TXN, "tags", nested(124)))));
    read_fails(with_txn(object(with(TXN, "tags", nested(125)))));

    // Builds 126 objects inside one another. Wrapping them in one list below must go over the
    // limit, which shows that objects and lists share a single count.
    std::string objects;
    for (int i = 0; i < 126; ++i) objects += "{\"a\": ";
    objects += "1" + std::string(126, '}');
    read_ok(object(with(LEDGER, "future", objects)));
    read_fails(object(with(LEDGER, "future", "[" + objects + "]")));

    // Far deeper input fails quickly, without exhausting the stack.
    read_fails(object(with(LEDGER, "future", std::string(1000000, '['))));
    // Without a ledger around them the brackets meet the reader of the ledger itself, not the
    // skipping of unknown values, so that path is tried with a million levels too.
    read_fails(std::string(1000000, '['));
    read_fails(std::string(1000000, '{'));
}

TEST(LedgerReader, TextAroundTheValue) {
    std::string good = object(LEDGER);
    read_ok(" \t\r\n" + good);
    read_ok(good + "\n");
    read_ok(good + "\n\n\r\n  \t\n");

    // Invisible in most editors, a byte order mark is still refused before the value, and the
    // position has to point at the very start of the text.
    std::string bom_error = read_fails("\xef\xbb\xbf" + good);
    EXPECT_TRUE(bom_error.ends_with(" at line 1 column 1")) << bom_error;

    // JSON's blanks are space, tab, line feed and carriage return. Form feed, vertical tab and the
    // no-break space count as stray characters, as do a second value and a comment.
    for (const char* after : {"x", "}", ",", "{}", "0", "\f", "\v", "\xc2\xa0", "\xef\xbb\xbf", "\n\n//"})
        read_fails(good + after);
    // The length is given because a literal with just a zero byte would otherwise make an empty
    // string, and the text would then be read.
    read_fails(good + std::string("\0", 1));
    std::string trailing = read_fails(good + "\n\nx");
    EXPECT_TRUE(trailing.ends_with(" at line 3 column 1")) << trailing;

    // Even with nothing to point at, the failure must carry a position, which read_fails checks.
    for (const char* nothing : {"", " ", "\n\n"}) read_fails(nothing);
}

TEST(LedgerReader, FailurePositions) {
    // Lines count from 1; a fault on the fourth line is reported there.
    std::string text = "{\n  \"accounts\": [],\n  \"categories\": [],\n  \"transactions\": 5,\n  \"budgets\": {},\n"
                       "  \"next_id\": 0\n}";
    std::string error = read_fails(text);
    // The column is left open here and in the check below, as it depends on how far the reader had
    // got; exact columns are compared in the test of large texts.
    EXPECT_NE(error.find(" at line 4 column "), std::string::npos) << error;

    text = "{\n  \"accounts\": [],\n  \"accounts\": [],\n  \"categories\": []\n}";
    error = read_fails(text);
    // The line must be that of the second "accounts", where the fault shows, not that of the
    // first.
    EXPECT_EQ(error.rfind("duplicate field `accounts` at line 3 column ", 0), 0u) << error;
}

// ------------------------------------------------------------------ round trips

// The small ledger with its members reordered, records in list form,
// enumerations as objects, numbers in other notations and unknown keys.
const char* const REORDERED_TEXT = R"json(
{"plaid": {"subscriber_key": "", "server_url": "https://sync.example.test/", "created": [5, 4, 5],
   "txns": {"bank-b": 5, "bank-a": 4},
   "links": {"10": ["item-1", "acc-a", "Checking"],
             "2": {"mask": "4242", "name": "Visa", "account_id": "acc-b", "item_id": "item-1"}},
   "items": [["item-1", "First Bank", "c-42", "2026-02-11 09:30"],
             {"last_error": "ITEM_LOGIN_REQUIRED", "institution": "Second Bank", "item_id": "item-2",
              "future": [1, {"x": null}]}]},
 "reports": [[6, "Monthly food", "Spending", {"LastMonth": null}, "groceries and eating out"]],
 "next_id": 6,
 "budgets": {"2026-03": {}, "2026-02": {"Food:Groceries": 250, "Food": 3e2}},
 "transactions": [
   {"splits": [["Food:Groceries", -1e3], {"memo": "snacks", "amount": -234.56, "category": "Food"}],
    "transfer": null, "cleared": {"Cleared": null}, "amount": -1234.56, "memo": "weekly", "category": "",
    "payee": "Market", "number": "1001", "date": "2026-02-03", "account": 1, "id": 3},
   [4, 1, "2026-02-10", "", "Card payment", "", "", -0.1, "Reconciled", 2],
   {"id": 5, "account": 2, "date": "2026-02-11", "payee": "Say \"hi\" \\ \u0009caf\u00e9\/1", "category": "Food",
    "amount": -12, "cleared": "No", "unknown": 12.5e3}
 ],
 "categories": [["Food", "Expense"], {"kind": "Expense", "name": "Food:Groceries"},
                {"kind": {"Income": null}, "name": "Salary", "icon": "$"}],
 "accounts": [{"closed": false, "opening_date": "2026-01-01", "opening_balance": 2500, "kind": "Checking",
               "name": "Everyday Checking", "id": 1},
              [2, "Visa", "CreditCard", -42.5, "2026-01-15", true]]
}
)json";

TEST(LedgerRoundTrip, ReorderedFileReadsToTheSameLedger) {
    // The second comparison shows that none of the input's peculiarities outlast a load: the next
    // save gives the standard text, whatever notation, order or unknown keys the file had.
    Ledger l = read_ok(REORDERED_TEXT);
    EXPECT_EQ(l, small_ledger());
    EXPECT_EQ(write_ledger(l), SMALL_TEXT);
}

TEST(LedgerRoundTrip, WrittenTextReadsAndWritesBackByteForByte) {
    Ledger l = small_ledger();
    // Texts and numbers of every kind the writer has a form for.
    l.accounts.push_back({4294967295u, "\x01\x1f\"\\/\xc3\xa9\xf0\x9f\x98\x80", AccountKind::Loan, -0.0, {-44, 3, 15}, false});
    l.accounts.push_back({3, "", AccountKind::Investment, 1e16, {12345, 12, 31}, true});
    l.budgets["2026-04"] = {{"Food", 0.000001}, {"Salary", 1e15}};
    l.next_id = 18446744073709551615ull;
    std::string text = write_ledger(l);
    Ledger back = read_ok(text);
    // This comparison can't see a lost sign on the account's -0.0 if amounts are compared as
    // doubles. The text comparison after it can, since the writer gives -0.0 its own form.
    EXPECT_EQ(back, l);
    EXPECT_EQ(write_ledger(back), text);
}

// ------------------------------------------------------------------ robustness

// The reader never crashes, hangs or gives a failure without a position,
// whatever the bytes; a text it does accept writes a text that reads back to
// the same ledger.
TEST(LedgerReader, SurvivesDamagedText) {
    const std::string base = REORDERED_TEXT;
    // Characters that mean something to a JSON reader, plus bytes that break UTF-8. Inserting
    // these reaches far more of the reader's branches than random bytes, which mostly end in the
    // same few errors.
    const std::string interesting = "{}[]\",:\\0123456789-+.eEntfrul \n\t\x80\xff\xc3\xed";
    // The fixed seed makes each run damage the text in the same way, so a failing round can be
    // repeated.
    std::mt19937 rng(7);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = base;
        int edits = 1 + static_cast<int>(pick(3));
        // The check for an empty text is needed because cutting at position 0 leaves nothing, and
        // picking from a size of 0 would divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            size_t at = pick(text.size());
            // In order: cut the rest off, overwrite a byte, insert a telling character, remove up
            // to eight bytes. An erase that reaches past the end is clipped by std::string, and
            // the position itself is below the size.
            switch (pick(4)) {
                case 0: text.resize(at); break;
                case 1: text[at] = static_cast<char>(rng() & 0xFF); break;
                case 2: text.insert(at, 1, interesting[pick(interesting.size())]); break;
                case 3: text.erase(at, 1 + pick(8)); break;
            }
        }
        ReadResult r = read_ledger(text);
        if (!r.ledger) {
            // ASSERT ends the test at the first bad round, and the message holds the whole damaged
            // text, so the case can be tried by itself.
            ASSERT_TRUE(ends_with_position(r.error)) << r.error << "\n--- text:\n" << text;
            continue;
        }
        ++accepted;
        Ledger l = std::move(*r.ledger);
        // No installation key sealing here: that needs the per-user key.
        l.plaid.subscriber_key.clear();
        ReadResult again = read_ledger(write_ledger(l));
        ASSERT_TRUE(again.ledger) << again.error << "\n--- text:\n" << text;
        ASSERT_EQ(*again.ledger, l) << text;
    }
    // Damage in skipped values and blanks keeps some texts readable.
    EXPECT_GT(accepted, 0);
}

}  // namespace

#include "support/gen_ledger.hpp"

namespace {

// Line and column of a byte as the reader's failure texts count them.
std::string where(const std::string& text, size_t pos) {
    size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
    size_t start = text.rfind('\n', pos == 0 ? 0 : pos - 1);
    size_t column = start == std::string::npos ? pos + 1 : pos - start;
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

// Texts of several megabytes are read in pieces side by side: the result,
// and every failure text, must be what one reading from the start gives.
TEST(LedgerReader, LargeTextsReadTheSameInPieces) {
    testsupport::GenOptions opt;
    opt.transactions = 24000;  // about 7 MB of text
    opt.years = 3;
    model::Ledger ledger = testsupport::generate_ledger(opt);
    // Texts that a cut at a record's line must not be fooled by.
    ledger.transactions[100].memo = "line\n    {\n      \"id\": 5";
    // Brackets, braces and quotes inside a string, in the middle of the list, would mislead a
    // search for the ends of records that ignored strings.
    ledger.transactions[opt.transactions / 2].payee = "\"quoted\" \\ [brackets] {braces}";
    const std::string text = model::write_ledger(ledger);
    // Guards the test itself: if the generator came to write less, the text might no longer be
    // large enough to be read in pieces, and the test would pass without testing that.
    ASSERT_GT(text.size(), 4u << 20);
    model::ReadResult read = model::read_ledger(text);
    ASSERT_TRUE(read.ledger) << read.error;
    EXPECT_EQ(*read.ledger, ledger);
    // Room to grow: the first transaction entered moves none.
    EXPECT_GE(read.ledger->transactions.capacity(), ledger.transactions.size() + 4096);

    // Records after the list look like its own (saved reports): a short list
    // followed by many of them, and a long one followed by a few.
    for (size_t kept : {size_t{3}, ledger.transactions.size()}) {
        SCOPED_TRACE(kept);
        model::Ledger other = ledger;
        other.transactions.resize(kept);
        // The short list of 3 is followed by 30000 reports, which then make up most of the text,
        // and the full list by 50. The ids run on from next_id + 1, the last of them next_id +
        // 30000.
        for (uint64_t i = 0; i < (kept < 10 ? 30000u : 50u); ++i) {
            other.reports.push_back({other.next_id + 1 + i, "Report " + std::to_string(i), model::ReportKind::Spending,
                                     model::Period::ThisMonth, "a saved report with a description of some length"});
        }
        // Raises the counter to the highest id handed out above, so it doesn't fall behind the
        // reports in the longer case.
        other.next_id += 30000;
        const std::string t = model::write_ledger(other);
        ASSERT_GT(t.size(), 4u << 20);
        model::ReadResult r = model::read_ledger(t);
        ASSERT_TRUE(r.ledger) << r.error;
        EXPECT_EQ(*r.ledger, other);
    }

    // The same without any line breaks: no record starts a line.
    std::string flat;
    // Line feeds inside strings are written as escapes, so dropping the raw ones removes layout
    // and nothing else, and the transactions must come out the same.
    for (char c : text) {
        if (c != '\n') flat.push_back(c);
    }
    read = model::read_ledger(flat);
    ASSERT_TRUE(read.ledger) << read.error;
    EXPECT_EQ(read.ledger->transactions, ledger.transactions);

    // A fault deep in the list, in a late piece, and one in the first: each
    // reported where it is.
    struct Case {
        double at;  // how far into the transactions
        const char* from;
        const char* to;
        const char* message;  // up to " at line…"
    };
    const Case cases[] = {
        {0.9, "\"amount\": ", "\"amount\": \"x\", \"y\": ", "invalid type: string \"x\", expected f64"},
        {0.01, "\"cleared\": ", "\"cleared\": \"Maybe\", \"z\": ", ""},
        {0.6, "\"id\": ", "\"id\": 1, \"id\": ", "duplicate field `id`"},
    };
    // Each case damages a fresh copy of the good text in one spot, so the fault reported can't
    // come from an earlier case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        std::string bad = text;
        size_t txns = bad.find("\"transactions\"");
        // The search starts at a share of the text after the key, scaled by 0.8 to stay within the
        // list and clear of the members that follow it: 0.9 begins at 72 percent of the rest.
        size_t pos = bad.find(c.from, txns + static_cast<size_t>(c.at * static_cast<double>(bad.size() - txns) * 0.8));
        ASSERT_NE(pos, std::string::npos);
        // The replacement puts a faulty member first and then a key that takes over the old value.
        // An amount of -5.25 becomes "amount": "x", "y": -5.25, so the JSON stays well formed and
        // the fault is the one intended.
        bad.replace(pos, std::strlen(c.from), c.to);
        model::ReadResult r = model::read_ledger(bad);
        ASSERT_FALSE(r.ledger);
        // An empty message marks the case whose full wording isn't fixed here. It must name the
        // unknown variant, and its position is not compared.
        if (std::strlen(c.message) == 0) {
            EXPECT_NE(r.error.find("unknown variant `Maybe`"), std::string::npos) << r.error;
            continue;
        }
        // The replaced text and its substitute begin with the same key, so this is the first byte
        // of the faulty value, the opening quote of "x".
        size_t value = pos + std::strlen(c.from);
        if (std::string_view(c.message).starts_with("duplicate")) {
            // Reported just after the second key's colon.
            value = bad.find("\"id\": ", pos + 1) + 5;
        }
        EXPECT_EQ(r.error, std::string(c.message) + where(bad, value));
    }
}

// Every reader leaves the transaction list room to grow, so that the first
// transactions entered after a load don't move the whole list: in one go
// (a small text, and a large one that can't be cut), and in pieces.
TEST(LedgerReader, ListsReadHaveRoomToGrow) {
    testsupport::GenOptions opt;
    opt.transactions = 24000;
    opt.years = 3;
    const model::Ledger large = testsupport::generate_ledger(opt);
    const model::Ledger small = small_ledger();
    const std::string text = model::write_ledger(large);
    std::string flat;  // no record starts a line: read in one go
    for (char c : text) {
        if (c != '\n') flat.push_back(c);
    }
    struct Case {
        const char* name;
        std::string text;
        const model::Ledger& ledger;
        size_t room;
    };
    // The texts read in one go must leave the fixed minimum, while the one read in pieces must
    // leave what transaction_headroom gives for its length. The flat text holds the same ledger as
    // the large one, so the difference lies in the way it is read.
    const Case cases[] = {
        {"small", SMALL_TEXT, small, model::MIN_TRANSACTION_HEADROOM},
        {"large, in pieces", text, large, model::transaction_headroom(large.transactions.size())},
        {"large, in one go", flat, large, model::MIN_TRANSACTION_HEADROOM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::ReadResult read = model::read_ledger(c.text);
        ASSERT_TRUE(read.ledger) << read.error;
        EXPECT_EQ(*read.ledger, c.ledger);
        const model::TxnList& txns = read.ledger->transactions;
        // Measured as free places beyond the records present, so a list that happens to have a
        // large capacity but is full would not pass.
        EXPECT_GE(txns.capacity() - txns.size(), c.room);
    }
}

// A large text whose list holds nothing but lines that start like records
// (a damaged file can be anything) is refused as the reading in one go
// refuses it, within memory of about its own size: the places for the
// records a piece seems to hold are not made before they could be there.
TEST(LedgerReader, ManyRecordStartsAndNoRecordsAreRefusedWithinTheTextsMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // Each start is a line feed, four spaces and a brace, 6 bytes, so 40 MiB of text hold almost
    // seven million of them. At some 200 bytes a place, room for that many would take about 1.4
    // GB.
    std::string text = "{\"accounts\": [], \"categories\": [], \"transactions\": [";
    for (size_t i = 0; i < (40u << 20) / 6; ++i) text += "\n    {";
    text += "\n]}";
    // The first 4096 bytes hold the same first fault at the same place and are small enough for
    // the reading in one go, so their error is the one the large text must give, position
    // included.
    const std::string expected = read_ledger(std::string(text, 0, 4096) + "]}").error;
    ASSERT_FALSE(expected.empty());
    // The process's address space now, and some room beyond it: far less
    // than a place for every start would take (6 bytes of text each, a
    // place the size of a transaction, some 200 bytes).
    size_t now_kb = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The substr(7) skips the label "VmSize:"; stoul then passes over the blanks and stops
        // before the unit. If the line isn't found the value stays 0, and the check below stops
        // the test before a far too low limit is set.
        if (line.rfind("VmSize:", 0) == 0) now_kb = std::stoul(line.substr(7));
    }
    ASSERT_GT(now_kb, 0u);
    // The shift by 10 turns the kilobytes into bytes, and 512 MiB are added as room for the read.
    const rlim_t limit = (static_cast<rlim_t>(now_kb) << 10) + (rlim_t{512} << 20);
    // The block runs in a child process, so the limit, which can't be raised again once the hard
    // value is lowered, doesn't touch the other tests. The child exits with 0 only if the text was
    // refused with the expected error; running out of memory ends it in some other way and fails
    // the test.
    EXPECT_EXIT(
        {
            rlimit l;
            l.rlim_cur = l.rlim_max = limit;
            setrlimit(RLIMIT_AS, &l);
            const ReadResult r = read_ledger(text);
            std::exit(!r.ledger && r.error == expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
#endif
}
