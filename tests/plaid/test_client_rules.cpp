// The bank-sync client's rules that need no server: the server address, the
// curl configuration, reading curl's output, the failure messages and the
// readers of the server's JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/money.hpp"
#include "plaid/client.hpp"

namespace {

using json::Value;
using plaid::BankAccount;
using plaid::BankTxn;
using plaid::Endpoint;

// Text that isn't JSON records a failure and then yields a default Value, so a bad literal in a
// table row can't make the caller dereference an empty optional.
Value parse(const std::string& text) {
    std::optional<Value> v = Value::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(Value());
}

// A caller may bound the number of values; past it the text reads as no
// JSON at all. Without a bound every valid text is read, however many
// values it holds (a big sync page holds millions).
TEST(ServerReplies, ValuesBeyondTheLimitAreNoJson) {
    // The containers count as values too: an array of three zeros makes four values and just fits,
    // and a fourth zero makes five.
    EXPECT_TRUE(Value::parse("[0,0,0]", 4).has_value());
    EXPECT_FALSE(Value::parse("[0,0,0,0]", 4).has_value());
    // Two objects and one number are three values, so nesting counts as much as width does.
    EXPECT_FALSE(Value::parse(R"({"a":{"b":1}})", 2).has_value());
    std::string wide = "[";
    for (size_t i = 0; i < 2'000'001; ++i) wide += "0,";
    // The loop leaves a comma after the last zero; overwriting it with the bracket closes the
    // array and keeps the text valid.
    wide.back() = ']';
    std::optional<Value> read = Value::parse(wide);
    // These two must be ASSERTs, because the size check below dereferences both results.
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(read->as_array());
    EXPECT_EQ(read->as_array()->size(), 2'000'001u);
}

TEST(ServerAddress, TrimmedWithoutTrailingSlashesOrTheDefault) {
    struct Case {
        const char* stored;
        std::string server;
    } cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"  http://127.0.0.1:8080//  ", "http://127.0.0.1:8080"},
        {"\thttps://sync.example.test/\n", "https://sync.example.test"},
        // Unicode white space too (a no-break space, an ideographic space).
        {"\u00a0https://sync.example.test/\u3000", "https://sync.example.test"},
        {"https://sync.example.test/base/", "https://sync.example.test/base"},
        {"", plaid::DEFAULT_SERVER},
        {"   ", plaid::DEFAULT_SERVER},
        {" /// ", plaid::DEFAULT_SERVER},
    };
    for (const Case& c : cases) {
        plaid::PlaidData d;
        d.server_url = c.stored;
        d.subscriber_key = "k-1";
        EXPECT_EQ(d.server(), c.server) << c.stored;
        // The endpoint must carry the cleaned address, not the stored text, because curl_config
        // puts the path straight after it. The key is copied as stored, and the time limit is the
        // same 120 that an Endpoint built without one gets.
        Endpoint e = d.endpoint();
        EXPECT_EQ(e.server, c.server);
        EXPECT_EQ(e.key, "k-1");
        EXPECT_EQ(e.max_time, 120);
    }
}

TEST(ServerAddress, ConnectionLookupIsExact) {
    plaid::PlaidData d;
    // Two connections share the id "item-a" so that the lookup's order shows: the first one in the
    // list, "Second", is returned.
    d.items = {{"item-A", "First", "", {}, {}}, {"item-a", "Second", "", {}, {}}, {"item-a", "Third", "", {}, {}}};
    ASSERT_NE(d.item("item-a"), nullptr);
    EXPECT_EQ(d.item("item-a")->institution, "Second");
    EXPECT_EQ(d.item("item-A")->institution, "First");
    // An unknown id gives a null pointer. A mere prefix of an id or another letter case is unknown
    // too.
    EXPECT_EQ(d.item("item-"), nullptr);
    EXPECT_EQ(d.item("ITEM-A"), nullptr);
}

TEST(CurlConfig, QuotingEscapesExactlyFiveCharacters) {
    // The five are the double quote, backslash, tab, line feed and carriage return. The expected
    // text is a raw string, so its \t is a backslash and a letter, which curl turns back into a
    // tab when it reads the config.
    EXPECT_EQ(plaid::curl_quote("a\"b\\c\td\ne\rf"), R"("a\"b\\c\td\ne\rf")");
    EXPECT_EQ(plaid::curl_quote(""), "\"\"");
    // Other control characters and non-ASCII text pass unchanged.
    EXPECT_EQ(plaid::curl_quote("caf\u00e9 \x01\x7f"), "\"caf\u00e9 \x01\x7f\"");
}

TEST(CurlConfig, LinesInOrder) {
    // With neither key nor body the config has no header or data-binary line, and the time limit
    // falls back to 120 seconds.
    Endpoint plain{"http://127.0.0.1:9", ""};
    // The write-out line makes curl print a line feed and the HTTP status after the body, which is
    // the form read_curl_output takes apart. The proto line limits curl to HTTP and HTTPS,
    // whatever scheme the address holds.
    EXPECT_EQ(plaid::curl_config(plain, "GET", "/api/items", std::nullopt),
              "silent\n"
              "show-error\n"
              "max-time = 120\n"
              "proto = \"=http,https\"\n"
              "request = \"GET\"\n"
              "write-out = \"\\n%{http_code}\"\n"
              "url = \"http://127.0.0.1:9/api/items\"\n");

    Endpoint keyed{"https://sync.example.test", "qk_1234", 30};
    Value::Object body;
    // The quote in the cursor is escaped twice, once as JSON and once for the config: c"1 becomes
    // c\"1 and then c\\\"1. Curl undoes the outer layer, so the server receives valid JSON.
    body.emplace("cursor", Value::string("c\"1"));
    EXPECT_EQ(plaid::curl_config(keyed, "POST", "/api/items/i/transactions/sync", Value::object(body)),
              "silent\n"
              "show-error\n"
              "max-time = 30\n"
              "proto = \"=http,https\"\n"
              "request = \"POST\"\n"
              "write-out = \"\\n%{http_code}\"\n"
              "header = \"X-Quorly-Key: qk_1234\"\n"
              "header = \"Authorization: Bearer qk_1234\"\n"
              "header = \"Content-Type: application/json\"\n"
              "data-binary = \"{\\\"cursor\\\":\\\"c\\\\\\\"1\\\"}\"\n"
              "url = \"https://sync.example.test/api/items/i/transactions/sync\"\n");
}

// One character outside the range drops the whole key; it is not cleaned up and sent in part. The
// request then goes out without either key header.
TEST(CurlConfig, KeysOutsidePrintableAsciiAreNoKey) {
    for (const char* key : {"", "has space", "line\nbreak", "tab\tkey", "caf\u00e9", "del\x7f", "nul"}) {
        std::string k = key;
        // A std::string made from a plain literal stops at the first NUL, so the key with one
        // inside has to be built with its length of 3.
        if (k == "nul") k = std::string("a\0b", 3);
        std::string config = plaid::curl_config(Endpoint{"http://h", k}, "GET", "/", std::nullopt);
        // A GET without a body has no Content-Type line, so any header found here could come only
        // from the key.
        EXPECT_EQ(config.find("header"), std::string::npos) << config;
        EXPECT_EQ(plaid::usable_key(k), "");
    }
    // The exclamation mark (0x21) and the tilde (0x7E) are the two ends of the accepted range;
    // space and DEL lie just outside it. Quotes and backslashes are accepted, so curl_config must
    // still quote the key.
    EXPECT_EQ(plaid::usable_key("!~\"\\azAZ09"), "!~\"\\azAZ09");
}

// Whatever a value holds, each option stays on its own line.
TEST(CurlConfig, NoValueAddsALine) {
    // Address, path and body all contain line breaks followed by text that reads like options. The
    // key has no line break, since that would make it unusable and drop its headers; it tries the
    // quote and backslash instead.
    Endpoint e{"http://h/\nurl = \"file:///etc/passwd\"\r\nproto = all", "k\"ey\\"};
    Value::Object body;
    body.emplace("public_token", Value::string("t\n\"\r\nurl = file:///x"));
    std::string config = plaid::curl_config(e, "POST", "/x\ny", Value::object(body));
    int lines = 0;
    // The walk relies on the config ending with a line feed: each line is cut at one, and the next
    // starts right after it.
    for (size_t at = 0; at < config.size();) {
        size_t nl = config.find('\n', at);
        std::string line = config.substr(at, nl - at);
        at = nl + 1;
        ++lines;
        // Splitting at line feeds alone would miss a bare carriage return, so that is looked for
        // separately.
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        bool known = line == "silent" || line == "show-error" || line.starts_with("max-time = ") ||
                     line.starts_with("proto = ") || line.starts_with("request = ") ||
                     line.starts_with("write-out = ") || line.starts_with("header = ") ||
                     line.starts_with("data-binary = ") || line.starts_with("url = ");
        EXPECT_TRUE(known) << line;
    }
    // The count catches what the prefix check can't, an extra line that starts with a known option
    // such as "url = ". Eleven is six fixed lines, two key headers, the content type, the data and
    // the address.
    EXPECT_EQ(lines, 11) << config;
}

TEST(CurlConfig, IdsInPathsArePercentEncoded) {
    // Letters, digits, hyphen, underscore, dot and tilde are the characters that pass unchanged.
    EXPECT_EQ(plaid::percent_encode("item-AZ_az.09~"), "item-AZ_az.09~");
    // The percent sign is encoded as well, so an id that already looks encoded reaches the server
    // as the same id.
    EXPECT_EQ(plaid::percent_encode("a/b c?d#e%f"), "a%2Fb%20c%3Fd%23e%25f");
    // The dots stay but the slash doesn't, so an id remains a single path segment and can't climb
    // to another path.
    EXPECT_EQ(plaid::percent_encode("../x"), "..%2Fx");
    // Encoding works on UTF-8 bytes, not characters: the accented letter is two bytes and gives
    // two escapes, in upper-case hex.
    EXPECT_EQ(plaid::percent_encode("\u00e9\n"), "%C3%A9%0A");
}

// Only the last line feed separates body from status, so a body may hold line feeds of its own.
// The status may have spaces around it, but text, a negative number or one beyond 65535, such as
// 70000, counts as 0 while the body is still read. With no line feed at all, everything is body.
TEST(CurlOutput, BodyThenStatusAfterTheLastLineFeed) {
    struct Case {
        std::string output;
        uint16_t status;
        // A body that isn't JSON becomes a JSON string, so its dump has quotes around it; an empty
        // body dumps as a pair of quotes.
        std::string value;  // compact JSON
    } cases[] = {
        {"{\"a\": [1, 2.5]}\n200", 200, R"({"a":[1,2.5]})"},
        {"{\"a\":1}\n\n 404 ", 404, R"({"a":1})"},
        {"line one\nline two\n500", 500, R"("line one\nline two")"},
        {"no line feed at all", 0, R"("no line feed at all")"},
        {"{}", 0, "{}"},
        {"\n204", 204, R"("")"},
        {"{}\nOK", 0, "{}"},
        {"{}\n70000", 0, "{}"},
        {"{}\n-1", 0, "{}"},
        {"", 0, R"("")"},
        // Bytes that aren't UTF-8 are replaced.
        {"bad \xff\xfe byte\n502", 502, "\"bad \xef\xbf\xbd\xef\xbf\xbd byte\""},
        {"{\"a\": \"\xe2\x82\"}\n200", 200, "{\"a\":\"\xef\xbf\xbd\"}"},
    };
    for (const Case& c : cases) {
        plaid::Reply r = plaid::read_curl_output(c.output);
        EXPECT_EQ(r.status, c.status) << c.output;
        EXPECT_EQ(r.value.dump(), c.value) << c.output;
    }
}

// The limit counts characters, not bytes: 300 two-byte letters are 600 bytes. Cutting at byte 300
// would keep only half of them and could split a character in other texts.
TEST(CurlOutput, TextBodiesKeepTheirFirst300Characters) {
    std::string long_text;
    for (int i = 0; i < 400; ++i) long_text += "\u00e9";  // two bytes each
    plaid::Reply r = plaid::read_curl_output(long_text + "\n500");
    ASSERT_TRUE(r.value.is_string());
    EXPECT_EQ(*r.value.as_string(), long_text.substr(0, 600));
    // Nested deeper than the reader allows: text, not a crash.
    std::string deep(100000, '[');
    r = plaid::read_curl_output(deep + "\n200");
    ASSERT_TRUE(r.value.is_string());
    EXPECT_EQ(r.value.as_string()->size(), 300u);
    // The excerpt for messages is the body's own text, JSON or not.
    EXPECT_EQ(r.excerpt, std::string(300, '['));
    // The excerpt keeps the spaces and quotes that reading the body as JSON would lose.
    EXPECT_EQ(plaid::read_curl_output(R"(  "quoted"  )" "\n200").excerpt, R"(  "quoted"  )");
    EXPECT_EQ(plaid::read_curl_output(long_text + "\n200").excerpt, long_text.substr(0, 600));
    EXPECT_EQ(plaid::unreadable_reply("<html>"), "The Plaid server sent a reply Quorly couldn't read: <html>");
}

// Any status from 200 to 299 succeeds, whatever the value. Otherwise a display_message that isn't
// empty comes first, then error_message, with a non-empty error_code added in parentheses. An
// empty error_message still counts as the message, which is why one row expects an empty text.
// Members of the wrong type are ignored, and with no message left the status and the compact JSON
// are shown. A 404 whose body is plain text gets its own message, since it didn't come from the
// server's error format.
TEST(Answer, SuccessOrOneMessage) {
    struct Case {
        uint16_t status;
        std::string value;
        std::optional<std::string> message;  // none: success
    } cases[] = {
        {200, R"({"x":1})", std::nullopt},
        {204, R"("")", std::nullopt},
        {299, "null", std::nullopt},
        {404, R"("<html>Not Found</html>")",
         "The Plaid server needs the update that keeps bank keys on the server; restart it after updating."},
        {404, R"({"error": {"error_message": "no such item", "error_code": "ITEM_NOT_FOUND"}})",
         "no such item (ITEM_NOT_FOUND)"},
        {400, R"({"error": {"display_message": "", "error_message": "x", "error_code": "Y"}})", "x (Y)"},
        {400, R"({"error": {"display_message": "Shown", "error_message": "x", "error_code": "Y"}})", "Shown (Y)"},
        {400, R"({"error": {"display_message": "Shown", "error_code": ""}})", "Shown"},
        {400, R"({"error": {"error_message": ""}})", ""},
        {401, R"({"error_message": "top level", "error_code": "BAD_KEY"})", "top level (BAD_KEY)"},
        // "error" that isn't an object: the reply itself is read.
        {400, R"({"error": "text", "error_message": "outer"})", "outer"},
        {500, R"({"detail": "x", "n": 5})", R"(The Plaid server answered 500: {"detail":"x","n":5})"},
        {500, R"({"error": {"display_message": 7, "error_code": 3}})",
         R"(The Plaid server answered 500: {"error":{"display_message":7,"error_code":3}})"},
        {0, R"("curl said nothing")", R"(The Plaid server answered 0: "curl said nothing")"},
        {302, "{}", "The Plaid server answered 302: {}"},
    };
    for (const Case& c : cases) {
        plaid::Result<Value> r = plaid::answer(c.status, parse(c.value));
        if (c.message) {
            EXPECT_FALSE(r.ok()) << c.value;
            EXPECT_EQ(r.error(), *c.message) << c.value;
        } else {
            // The value is dereferenced next, which needs a success, so a failure has to end the
            // test here.
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(r->dump(), parse(c.value).dump());
        }
    }
}

TEST(Explain, NamesTheServerAndHintsAtItsSetup) {
    // The endpoint has a key so that the loop can check that no explanation ever repeats it.
    Endpoint e{"https://sync.example.test", "secret-key"};
    // A message that starts with "Couldn't reach" or "Couldn't start curl" is told as a failure to
    // reach the server, and the match minds letter case. All others are problems the server
    // reported. The setup hints depend on an error code found in the text, with or without
    // parentheses around it.
    struct Case {
        const char* message;
        std::string explained;
    } cases[] = {
        {"Couldn't reach the Plaid server (curl: (7) refused). Is it running?",
         "Couldn't reach the bank server at https://sync.example.test. Couldn't reach the Plaid server (curl: (7) "
         "refused). Is it running?"},
        {"Couldn't start curl (No such file or directory (os error 2)).",
         "Couldn't reach the bank server at https://sync.example.test. Couldn't start curl (No such file or "
         "directory (os error 2))."},
        {"bad keys (INVALID_API_KEYS)",
         "The bank server at https://sync.example.test reported a problem: bad keys (INVALID_API_KEYS) This is the "
         "server's setup, not your bank: its Plaid keys don't match its Plaid environment (sandbox or production)."},
        {"no (INVALID_PRODUCT)",
         "The bank server at https://sync.example.test reported a problem: no (INVALID_PRODUCT) This is the server's "
         "setup: check its PLAID_PRODUCTS."},
        {"PRODUCTS_NOT_SUPPORTED here",
         "The bank server at https://sync.example.test reported a problem: PRODUCTS_NOT_SUPPORTED here This is the "
         "server's setup: check its PLAID_PRODUCTS."},
        {"couldn't reach (lower case)",
         "The bank server at https://sync.example.test reported a problem: couldn't reach (lower case)"},
        {"", "The bank server at https://sync.example.test reported a problem: "},
    };
    for (const Case& c : cases) {
        std::string text = plaid::explain(e, c.message);
        EXPECT_EQ(text, c.explained);
        EXPECT_EQ(text.find("secret-key"), std::string::npos);
    }
}

// The server counts money out as positive and the ledger as negative, so 12.5 becomes -12.5.
// Amounts are rounded to cents with halves away from zero: 0.125 gives -0.13, and -0.125 gives
// 0.13. Members of the wrong type read as if they were missing, and a date that isn't
// year-month-day or doesn't exist, such as February 30, reads as none.
TEST(BankTransactions, ReadFromTheServersMembers) {
    struct Case {
        const char* json;
        BankTxn txn;
    } cases[] = {
        {R"({"transaction_id": "t1", "account_id": "a1", "merchant_name": "Corner Grocer", "name": "POS 1234",
             "personal_finance_category": {"primary": "FOOD_AND_DRINK", "detailed": "FOOD_AND_DRINK_GROCERIES"},
             "check_number": "1001", "amount": 12.5, "date": "2026-03-04", "pending": false})",
         {"t1", "a1", "Corner Grocer", "Food & Drink:Groceries", "1001", -12.5, model::Date{2026, 3, 4}, false}},
        // An empty merchant falls back to the name; money in is positive.
        {R"({"transaction_id": "t2", "account_id": "a1", "merchant_name": "", "name": "Payroll",
             "amount": -2500, "date": "2026-02-28", "pending": true})",
         {"t2", "a1", "Payroll", "", "", 2500, model::Date{2026, 2, 28}, true}},
        {R"({"merchant_name": null, "name": 5, "amount": 0.125, "date": "03/04/2026", "pending": "yes",
             "check_number": 1001, "transaction_id": 9})",
         {"", "", "", "", "", -0.13, std::nullopt, false}},
        {R"({"amount": -0.125, "date": "2026-02-30"})", {"", "", "", "", "", 0.13, std::nullopt, false}},
        {R"({"amount": 42, "merchant_name": "M", "name": "N"})", {"", "", "M", "", "", -42, std::nullopt, false}},
        {R"({"amount": 19.999})", {"", "", "", "", "", -20, std::nullopt, false}},
        {R"({"personal_finance_category": {"primary": "TRANSFER_OUT", "detailed": "FOOD_AND_DRINK_GROCERIES"}})",
         {"", "", "", "Transfer", "", -0.0, std::nullopt, false}},
    };
    for (const Case& c : cases) {
        BankTxn t = plaid::parse_txn(parse(c.json));
        EXPECT_EQ(t, c.txn) << c.json;
    }
    // A missing or non-numeric amount is negative zero, and so is one too
    // large to count in cents.
    for (const char* json : {"{}", R"({"amount": "12.50"})", R"({"amount": null})", "[]", "\"text\"",
                             R"({"amount": 1.7e308})", R"({"amount": -1e307})"}) {
        BankTxn t = plaid::parse_txn(parse(json));
        EXPECT_EQ(t.amount, 0.0) << json;
        // Negative zero compares equal to zero, so the check above passes for either; only signbit
        // tells them apart.
        EXPECT_TRUE(std::signbit(t.amount)) << json;
    }
}

// The primary name and an underscore are cut from the front of the detailed name, and the rest
// becomes the leaf: FOOD_AND_DRINK_GROCERIES leaves GROCERIES. A detailed name without that prefix
// is used whole. A rest of OTHER, in any letter case, or an empty one gives no leaf. Transfers and
// loan payments all become "Transfer" whatever the detail, but only when the primary is in upper
// case. An empty primary gives an empty path.
TEST(BankTransactions, CategoryFromPlaidsPersonalFinanceCategory) {
    struct Case {
        const char* primary;
        const char* detailed;
        const char* path;
    } cases[] = {
        {"FOOD_AND_DRINK", "FOOD_AND_DRINK_GROCERIES", "Food & Drink:Groceries"},
        {"FOOD_AND_DRINK", "FOOD_AND_DRINK_OTHER", "Food & Drink"},
        {"FOOD_AND_DRINK", "FOOD_AND_DRINK_other", "Food & Drink"},
        {"FOOD_AND_DRINK", "FOOD_AND_DRINK", "Food & Drink"},
        {"FOOD_AND_DRINK", "", "Food & Drink"},
        {"FOOD_AND_DRINK", "FOOD_AND_DRINK__FAST_FOOD", "Food & Drink:Fast Food"},
        {"RENT_AND_UTILITIES", "GAS_AND_ELECTRICITY", "Rent & Utilities:Gas & Electricity"},
        {"TRANSFER_IN", "TRANSFER_IN_DEPOSIT", "Transfer"},
        {"TRANSFER_OUT", "", "Transfer"},
        {"LOAN_PAYMENTS", "LOAN_PAYMENTS_CAR_PAYMENT", "Transfer"},
        {"transfer_out", "", "Transfer Out"},
        {"INCOME", "INCOME_WAGES", "Income:Wages"},
        {"", "FOOD_AND_DRINK_GROCERIES", ""},
        // Nothing but underscores leaves no leaf.
        {"GENERAL", "__", "General"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plaid::category_path(c.primary, c.detailed), c.path) << c.primary << " / " << c.detailed;
    }
}

// Words are split at underscores and empty ones dropped, so leading, trailing and doubled
// underscores leave no spaces. AND becomes an ampersand only as a whole word, which leaves ANDROID
// alone. Only a word's first character is raised and the rest is lowered, so 4X turns into 4x.
TEST(BankTransactions, TitleCase) {
    struct Case {
        const char* text;
        const char* title;
    } cases[] = {
        {"FOOD_AND_DRINK", "Food & Drink"},
        {"__RENT__", "Rent"},
        {"", ""},
        {"___", ""},
        {"AND", "&"},
        {"ANDROID_and_AND", "Android & &"},
        {"\u00c9COLE_PRIV\u00c9E", "\u00c9cole Priv\u00e9e"},
        // Full uppercasing can give more than one character.
        {"\u00df_X", "SS X"},
        {"ABC123_4X", "Abc123 4x"},
    };
    for (const Case& c : cases) EXPECT_EQ(plaid::title_case(c.text), c.title) << c.text;
}

TEST(BankAccounts, ReadKindAndLabel) {
    std::vector<BankAccount> accounts = plaid::parse_accounts(parse(R"({"accounts": [
        {"account_id": "a1", "name": "Checking", "official_name": "Plus Checking", "mask": "0042",
         "type": "depository", "subtype": "checking", "balances": {"current": 1234.56, "available": 1000}},
        {"account_id": "a2", "name": "Card", "mask": null, "type": "credit", "balances": {"current": 120}},
        {"account_id": "a3", "balances": {"current": "12"}},
        {"account_id": "a4", "balances": null},
        7
    ]})"));
    // The bare 7 still yields an account, so the results keep the positions they have in the
    // reply.
    ASSERT_EQ(accounts.size(), 5u);
    // The first member is the current balance, not the available one. It is absent, not zero, when
    // the reply has no number for it, as for the third and fourth accounts.
    EXPECT_EQ(accounts[0],
              (BankAccount{1234.56, "a1", "Checking", "Plus Checking", "0042", "depository", "checking"}));
    EXPECT_EQ(accounts[1], (BankAccount{120.0, "a2", "Card", "", "", "credit", ""}));
    EXPECT_EQ(accounts[2], (BankAccount{std::nullopt, "a3", "", "", "", "", ""}));
    EXPECT_EQ(accounts[3], (BankAccount{std::nullopt, "a4", "", "", "", "", ""}));
    EXPECT_EQ(accounts[4], BankAccount{});
    for (const char* reply : {"{}", R"({"accounts": {}})", R"({"accounts": null})", "[]"}) {
        EXPECT_TRUE(plaid::parse_accounts(parse(reply)).empty()) << reply;
    }

    // The two bullets belong to the mask: an account without one is labelled by its name alone.
    EXPECT_EQ(accounts[0].label(), "Checking \u2022\u20220042");
    EXPECT_EQ(accounts[1].label(), "Card");

    using model::AccountKind;
    // The type is decided first, and the subtype matters only for "depository", where a few exact
    // names mean savings. Both are compared with their letter case, and whatever isn't recognized
    // is a checking account.
    struct Kind {
        const char* type;
        const char* subtype;
        AccountKind kind;
    } kinds[] = {
        {"loan", "mortgage", AccountKind::Loan},       {"loan", "", AccountKind::Loan},
        {"credit", "credit card", AccountKind::CreditCard}, {"brokerage", "", AccountKind::Investment},
        {"investment", "401k", AccountKind::Investment}, {"depository", "cd", AccountKind::Savings},
        {"depository", "hsa", AccountKind::Savings},   {"depository", "savings", AccountKind::Savings},
        {"depository", "money market", AccountKind::Savings}, {"depository", "Savings", AccountKind::Checking},
        {"depository", "checking", AccountKind::Checking}, {"Depository", "savings", AccountKind::Checking},
        {"other", "savings", AccountKind::Checking},   {"", "", AccountKind::Checking},
        {"Loan", "", AccountKind::Checking},
    };
    for (const Kind& k : kinds) {
        BankAccount a;
        a.type = k.type;
        a.subtype = k.subtype;
        EXPECT_EQ(a.quorly_kind(), k.kind) << k.type << " / " << k.subtype;
    }
}

// The second argument of parse_sync is the cursor the sync started from. It is kept when the reply
// has no text for the next one, so a poor reply can't lose the place.
TEST(BankSync, ReplyMembers) {
    plaid::SyncResult r = plaid::parse_sync(parse(R"({
        "added": [{"transaction_id": "n1", "amount": 1}],
        "modified": [{"transaction_id": "m1", "amount": -1}],
        "removed": [{"transaction_id": "r1"}, {"transaction_id": 5}, "r2", {}, {"transaction_id": "r3"}],
        "next_cursor": "cur-2",
        "accounts": [{"account_id": "a1"}],
        "has_more": true})"),
                                            "cur-1");
    ASSERT_EQ(r.added.size(), 1u);
    EXPECT_EQ(r.added[0].transaction_id, "n1");
    ASSERT_EQ(r.modified.size(), 1u);
    // Transactions in both lists go through the same sign change as single ones: -1 from the
    // server is 1 here.
    EXPECT_EQ(r.modified[0].amount, 1.0);
    // Only objects with a text id count as removals; the number, the bare "r2" and the empty
    // object are skipped without failing the reply.
    EXPECT_EQ(r.removed, (std::vector<std::string>{"r1", "r3"}));
    EXPECT_EQ(r.next_cursor, "cur-2");
    ASSERT_EQ(r.accounts.size(), 1u);

    for (const char* reply : {R"({"added": {}, "removed": null})", R"({"next_cursor": 7})", "{}"}) {
        r = plaid::parse_sync(parse(reply), "cur-1");
        EXPECT_TRUE(r.added.empty() && r.modified.empty() && r.removed.empty() && r.accounts.empty()) << reply;
        EXPECT_EQ(r.next_cursor, "cur-1") << reply;
    }
}

// A sync reply read from its text a transaction at a time reads as the
// whole tree does; text that isn't one JSON object reads as nothing.
TEST(BankSync, ReadFromTextAsFromTheTree) {
    // In the row with repeated members, the later next_cursor is a number, so the result is
    // "cur-1" and not the earlier "a".
    const char* replies[] = {
        R"({"added": [{"transaction_id": "n1", "amount": 1, "personal_finance_category": {"primary": "RENT"}}],
            "modified": [{"transaction_id": "m1", "amount": -1}], "removed": [{"transaction_id": "r1"}, 5, "r2"],
            "next_cursor": "cur-2", "accounts": [{"account_id": "a1", "balances": {"current": 3}}, 7],
            "has_more": true, "extra": {"deep": [[[{}]]]}})",
        // A member given twice counts with its later value, also when that
        // one is of another type.
        R"({"added": [{"transaction_id": "early"}], "added": [{"transaction_id": "late"}], "next_cursor": "a",
            "next_cursor": 5, "removed": [{"transaction_id": "x"}], "removed": null})",
        R"({"added": {}, "removed": null, "accounts": "none"})",
        R"({"next_cursor": 7})",
        "  {}  ",
        R"({"added": [1, null, "t", [], {"transaction_id": "only"}]})",
    };
    for (const char* reply : replies) {
        std::optional<plaid::SyncResult> streamed = plaid::read_sync_reply(reply, "cur-1");
        ASSERT_TRUE(streamed) << reply;
        // The tree reader supplies the expected value, so a change to how one of the two treats a
        // member must be made in the other as well.
        EXPECT_EQ(*streamed, plaid::parse_sync(parse(reply), "cur-1")) << reply;
    }
    // These give no result at all, unlike "{}", which is a valid reply with nothing new. Valid
    // JSON that isn't an object is refused just like text that is cut off or followed by more.
    for (const char* text : {"", "[]", R"("text")", "null", R"({"added": [)", R"({"added": []} x)",
                             "<html></html>", R"({"a": 1,})"}) {
        EXPECT_EQ(plaid::read_sync_reply(text, "cur-1"), std::nullopt) << text;
    }
    // The brackets are balanced and the object is closed, so the depth of 200 arrays is the only
    // reason to refuse this text.
    std::string deep = R"({"added": )" + std::string(200, '[') + std::string(200, ']') + "}";
    EXPECT_EQ(plaid::read_sync_reply(deep, "cur-1"), std::nullopt);
}

}  // namespace
