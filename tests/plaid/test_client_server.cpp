// The bank-sync client against a fake bank-sync server, through the real
// curl: each endpoint's request and reply, its failure texts, large and
// missing replies, a server that never answers, and where the key goes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fmt/format.h>

#include "client_fixture.hpp"
#include "plaid/practice.hpp"

namespace {

using json::Value;
using plaid::Endpoint;
using plaidtest::BankServerTest;
using testsupport::FakeBank;
using testsupport::HttpReply;
using testsupport::HttpRequest;

// The fixture supplies three things: `bank` holds what the fake knows (key, connections, canned
// pages), `server` records the requests and lets a test replace the answer of one route with `on`,
// and `endpoint()` gives the address and key that the client calls take.
class ClientServer : public BankServerTest {};

// Each client call below leaves one recorded request, and the table near the end is matched to
// them by position. A call added, dropped or moved here needs the same change in that table.
TEST_F(ClientServer, EndpointsSendWhatTheServerReads) {
    // Setting `key` makes the fake demand it from callers. `public_tokens` maps the token handed
    // to `exchange` to the connection id it answers with.
    bank.with([](auto& b) {
        b.key = "qk_live_5150";
        b.public_tokens["public-sandbox-77"] = "item-9";
    });
    // The last member maps a request's cursor to the page sent back for it, so "" is the page of a
    // first sync. There is no page for "cur-1", which the second sync below relies on.
    bank.add({"item-9", "First Test Bank",
                          R"([{"account_id": "acc-1", "name": "Checking", "mask": "0042", "type": "depository",
                               "subtype": "checking", "balances": {"current": 1500.25}}])",
                          {{"", R"({"added": [{"transaction_id": "t1", "account_id": "acc-1", "amount": 4.5,
                                               "date": "2026-01-02", "name": "Cafe"}],
                                    "modified": [], "removed": [{"transaction_id": "t0"}],
                                    "next_cursor": "cur-1", "accounts": []})"}}});
    // This connection has no name and no accounts. It is here to be listed with an empty name and
    // then removed, leaving item-9 alone.
    bank.add({"item-10", "", "[]", {}});
    Endpoint e = endpoint("qk_live_5150");

    plaid::Result<std::string> token = plaid::create_link_token(e);
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(*token, "link-sandbox-3b1e");

    plaid::Result<std::string> item = plaid::exchange(e, "public-sandbox-77");
    ASSERT_TRUE(item) << item.error();
    EXPECT_EQ(*item, "item-9");

    plaid::Result<plaid::AccountsReply> accounts = plaid::accounts(e, "item-9");
    ASSERT_TRUE(accounts) << accounts.error();
    EXPECT_EQ(accounts->institution, "First Test Bank");
    ASSERT_EQ(accounts->accounts.size(), 1u);
    // The reply gives no value for the fourth field, and it reads as empty text instead of failing
    // the account.
    EXPECT_EQ(accounts->accounts[0],
              (plaid::BankAccount{1500.25, "acc-1", "Checking", "", "0042", "depository", "checking"}));

    plaid::Result<plaid::SyncResult> first = plaid::sync(e, "item-9", "");
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->added.size(), 1u);
    // The sign is turned on the way in: the reply's 4.5 is money spent, which the ledger keeps as
    // -4.5.
    EXPECT_EQ(first->added[0].amount, -4.5);
    EXPECT_EQ(first->removed, std::vector<std::string>{"t0"});
    EXPECT_EQ(first->next_cursor, "cur-1");
    // Handing back the cursor just received asks for what came after it. The fake has nothing
    // there, so the lists are empty and the cursor stays "cur-1".
    plaid::Result<plaid::SyncResult> second = plaid::sync(e, "item-9", "cur-1");
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(second->added.empty());
    EXPECT_EQ(second->next_cursor, "cur-1");

    auto items = plaid::server_items(e);
    ASSERT_TRUE(items) << items.error();
    EXPECT_EQ(*items, (std::vector<std::pair<std::string, std::string>>{{"item-9", "First Test Bank"},
                                                                        {"item-10", ""}}));

    // `remove_item` returns the failure text, so an empty optional means success, the reverse of
    // the Result calls above.
    EXPECT_EQ(plaid::remove_item(e, "item-10"), std::nullopt);
    EXPECT_EQ(bank.removed(), std::vector<std::string>{"item-10"});

    // An absent body is different from "{}": with nullopt the request must carry neither a body
    // nor a content type, while "{}" is a JSON object without members and is sent as one.
    struct Expected {
        const char* method;
        const char* path;
        std::optional<std::string> body;
    } expected[] = {
        {"POST", "/api/create_link_token", "{}"},
        {"POST", "/api/set_access_token", R"({"public_token":"public-sandbox-77"})"},
        {"GET", "/api/items/item-9/accounts", std::nullopt},
        {"POST", "/api/items/item-9/transactions/sync", R"({"cursor":""})"},
        {"POST", "/api/items/item-9/transactions/sync", R"({"cursor":"cur-1"})"},
        {"GET", "/api/items", std::nullopt},
        {"DELETE", "/api/items/item-10", std::nullopt},
    };
    std::vector<HttpRequest> seen = server.requests();
    // The loop indexes `expected` with the position in `seen`, so a differing count has to end the
    // test here; going on could read past the array.
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        const HttpRequest& r = seen[i];
        EXPECT_EQ(r.method, expected[i].method) << i;
        EXPECT_EQ(r.path, expected[i].path) << i;
        EXPECT_EQ(r.header("x-quorly-key"), "qk_live_5150") << i;
        EXPECT_EQ(r.header("authorization"), "Bearer qk_live_5150") << i;
        if (expected[i].body) {
            EXPECT_EQ(r.header("content-type"), "application/json") << i;
            EXPECT_EQ(r.body, *expected[i].body) << i;
        } else {
            EXPECT_EQ(r.header("content-type"), "") << i;
            EXPECT_EQ(r.body, "") << i;
        }
    }
}

// Four keys that can't travel as a plain header value: none at all, one with a space, one outside
// ASCII and one with a line break, which would start a new line in the header block. The request
// still goes out, just without the key.
TEST_F(ClientServer, WithoutAKeyNoKeyHeaders) {
    for (const std::string& key : std::vector<std::string>{"", "two words", "caf\u00e9", "new\nline"}) {
        // Clearing the record makes `seen[0]` the request of this round's key and not that of the
        // first.
        server.clear_requests();
        ASSERT_TRUE(plaid::server_items(endpoint(key)));
        std::vector<HttpRequest> seen = server.requests();
        ASSERT_EQ(seen.size(), 1u);
        // Counting the names shows that the header is absent, where comparing its text with ""
        // would not tell that from a header sent empty.
        EXPECT_EQ(seen[0].headers.count("x-quorly-key"), 0u) << key;
        EXPECT_EQ(seen[0].headers.count("authorization"), 0u) << key;
    }
    // A server that wants a key refuses the request with its own message.
    bank.with([](auto& b) { b.key = "qk_1"; });
    plaid::Result<std::string> t = plaid::create_link_token(endpoint());
    EXPECT_EQ(t.error(), "This installation's key isn't known here. (INVALID_KEY)");
}

// An id must stay one segment of the path. Unencoded, "/" would split it, "?" would start a query
// and "#" a fragment, so "odd/item ?#%" becomes "odd%2Fitem%20%3F%23%25".
TEST_F(ClientServer, IdsInPathsAreEncoded) {
    bank.add({"odd/item ?#%", "Odd Bank", "[]", {}});
    // Finding the bank's name shows that the server decodes the segment back to the id it was
    // given.
    plaid::Result<plaid::AccountsReply> r = plaid::accounts(endpoint(), "odd/item ?#%");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->institution, "Odd Bank");
    EXPECT_EQ(server.requests().back().path, "/api/items/odd%2Fitem%20%3F%23%25/accounts");
    // The dots stay as they are, but with the slashes encoded ".." is no longer a segment of its
    // own, so the path can't climb out of /api/items/.
    bank.add({"../../api/items", "Dots", "[]", {}});
    ASSERT_TRUE(plaid::sync(endpoint(), "../../api/items", ""));
    EXPECT_EQ(server.requests().back().path, "/api/items/..%2F..%2Fapi%2Fitems/transactions/sync");
}

// Each endpoint's own failure when the reply lacks what it needs, and the
// server's messages passed through.
TEST_F(ClientServer, EndpointFailures) {
    // A later `server.on` for the same method and path replaces the earlier one, so the steps
    // below run in order on one server and each sets the reply it needs first.
    Endpoint e = endpoint();
    server.on("POST", "/api/create_link_token", [](const HttpRequest&) {
        return HttpReply::json(200, R"({"expiration": "x", "link_token": null})");
    });
    // A null token counts as missing. The text quotes the parsed reply written out again, which is
    // why the spaces after the colons are gone.
    EXPECT_EQ(plaid::create_link_token(e).error(),
              R"(The server didn't return a link token: {"expiration":"x","link_token":null})");
    server.on("POST", "/api/create_link_token",
              [](const HttpRequest&) { return HttpReply::json(200, R"({"link_token": ""})"); });
    // An empty string is still a string, so it passes as a token here. `exchange` below is
    // stricter and refuses an empty id.
    plaid::Result<std::string> empty_token = plaid::create_link_token(e);
    ASSERT_TRUE(empty_token) << empty_token.error();
    EXPECT_EQ(*empty_token, "");

    // Empty, of the wrong type and absent all end in the same text. The handler copies `reply`
    // because it is kept by the server and called later.
    for (const char* reply : {R"({"item_id": ""})", R"({"item_id": 5})", "{}"}) {
        server.on("POST", "/api/set_access_token",
                  [reply](const HttpRequest&) { return HttpReply::json(200, reply); });
        EXPECT_EQ(plaid::exchange(e, "p").error(), "The server didn't return the connection's id.") << reply;
    }
    bank.with([](auto& b) { b.public_tokens.clear(); });
    // The second argument, empty here, and the third are both possible messages; the client shows
    // the one that has text, followed by the code in parentheses.
    server.on("POST", "/api/set_access_token", [](const HttpRequest&) {
        return HttpReply::plaid_error(400, "", "provided public token is in an invalid format",
                                      "INVALID_PUBLIC_TOKEN");
    });
    EXPECT_EQ(plaid::exchange(e, "p").error(),
              "provided public token is in an invalid format (INVALID_PUBLIC_TOKEN)");

    // A connection the server doesn't know.
    EXPECT_EQ(plaid::accounts(e, "gone").error(), "item not found (ITEM_NOT_FOUND)");
    EXPECT_EQ(plaid::sync(e, "gone", "c").error(), "item not found (ITEM_NOT_FOUND)");
    // A failure comes back as a filled optional, so the expected text is wrapped in one to compare
    // like with like.
    EXPECT_EQ(plaid::remove_item(e, "gone"), std::optional<std::string>("item not found (ITEM_NOT_FOUND)"));

    // Replies without the arrays read as empty lists.
    server.on("GET", "/api/items",
              [](const HttpRequest&) { return HttpReply::json(200, R"({"items": [{"institution_name": "No id"},
                  {"item_id": "i1", "institution_name": 5}, "x", {"item_id": "i2"}]})"); });
    // Of the four entries two survive. The one without an id and the bare "x" are dropped; a name
    // that is the number 5, or is missing, reads as "" and the entry stays, because only the id is
    // needed.
    auto items = plaid::server_items(e);
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, (std::vector<std::pair<std::string, std::string>>{{"i1", ""}, {"i2", ""}}));

    // A server without these endpoints answers 404 with a page.
    server.on("GET", "/api/items",
              [](const HttpRequest&) { return HttpReply::text(404, "<html>Not Found</html>"); });
    // A 404 that carries a web page gets this advice, not the quoted status that the 502 further
    // down gets.
    EXPECT_EQ(plaid::server_items(e).error(),
              "The Plaid server needs the update that keeps bank keys on the server; restart it after updating.");
    server.on("POST", "/api/create_link_token", [](const HttpRequest&) {
        return HttpReply::plaid_error(400, "", "invalid client_id or secret provided", "INVALID_API_KEYS");
    });
    // The call returns the server's message and code alone. `explain` then puts the address in
    // front and, for this code, adds whose setup is at fault.
    plaid::Result<std::string> keys = plaid::create_link_token(e);
    EXPECT_EQ(plaid::explain(e, keys.error()),
              fmt::format("The bank server at {} reported a problem: invalid client_id or secret provided "
                          "(INVALID_API_KEYS) This is the server's setup, not your bank: its Plaid keys don't match "
                          "its Plaid environment (sandbox or production).",
                          server.url()));
    // The body is 5000 letters before the markup starts. The quote stops at 300 characters, so the
    // page's tags don't reach the message.
    server.on("POST", "/api/create_link_token", [](const HttpRequest&) {
        return HttpReply::text(502, std::string(5000, 'x') + "<html>bad gateway</html>");
    });
    std::string bad_gateway = plaid::create_link_token(e).error();
    EXPECT_EQ(bad_gateway, fmt::format("The Plaid server answered 502: \"{}\"", std::string(300, 'x')));
}

// A success whose body isn't a JSON object (cut off, a web page, nested
// past the reader's depth, JSON of another kind) is a failure of every
// endpoint that reads members of its reply, naming what came; never an
// empty success.
TEST_F(ClientServer, BadRepliesAreFailures) {
    // The token and the connection are real ones, so nothing but the damaged body can make the
    // five calls fail.
    bank.with([](auto& b) { b.public_tokens["public-1"] = "item-1"; });
    bank.add({"item-1", "Bank", "[]", {}});
    const Endpoint e = endpoint();
    // Runs the five endpoints that read their reply and collects their errors in a fixed order. It
    // holds no results, so calling it again after changing the fake sends five new requests.
    auto failures = [&] {
        return std::vector<std::string>{plaid::create_link_token(e).error(), plaid::exchange(e, "public-1").error(),
                                        plaid::accounts(e, "item-1").error(), plaid::sync(e, "item-1", "c").error(),
                                        plaid::server_items(e).error()};
    };
    using testsupport::BadReply;
    for (BadReply kind : {BadReply::Truncated, BadReply::Html, BadReply::DeepNesting}) {
        bank.with([&](auto& b) { b.bad = kind; });
        // `bad_reply` builds the body for this kind, so the expected text is taken from it.
        // `substr(0, 300)` takes the whole body when it is shorter than that.
        const std::string body = testsupport::bad_reply(kind).body;
        const std::string expected = "The Plaid server sent a reply Quorly couldn't read: " + body.substr(0, 300);
        EXPECT_EQ(failures(), std::vector<std::string>(5, expected)) << static_cast<int>(kind);
    }
    // Removing a connection reads nothing of the reply: any success does.
    EXPECT_EQ(plaid::remove_item(e, "item-1"), std::nullopt);
    // The fake still answers with the last kind of the loop, deep nesting, so the removal went
    // through on a reply that the other five calls refuse.
    EXPECT_EQ(bank.removed(), std::vector<std::string>{"item-1"});

    // Damage is switched off so that the replies set below arrive as written: valid JSON, but not
    // objects.
    bank.with([&](auto& b) { b.bad = BadReply::None; });
    // The blanks around null return in the message, which shows that it quotes the body as
    // received. The link token failure, by contrast, quotes parsed JSON.
    for (std::string reply : {R"("text")", "[]", " null ", "42"}) {
        // The wildcard covers the sync path here and the accounts path among the GET routes below.
        // Together the five routes answer the five calls in `failures`.
        for (const char* path : {"/api/create_link_token", "/api/set_access_token", "/api/items/*"}) {
            server.on("POST", path, [reply](const HttpRequest&) { return HttpReply::json(200, reply); });
        }
        for (const char* path : {"/api/items", "/api/items/*"}) {
            server.on("GET", path, [reply](const HttpRequest&) { return HttpReply::json(200, reply); });
        }
        EXPECT_EQ(failures(), std::vector<std::string>(5, "The Plaid server sent a reply Quorly couldn't read: " + reply));
    }
}

// A page far beyond two million JSON values, yet within the reply cap,
// arrives whole.
TEST_F(ClientServer, APageOf200000TransactionsArrivesWhole) {
    std::string page = testsupport::sync_page(200000, "acc-1", "cur-200k");
    // These two checks keep the test meaningful: the page must be above 40 MiB (41,943,040 bytes)
    // to be a large one, and below the client's limit to be accepted at all.
    ASSERT_GT(page.size(), size_t{40} << 20);
    ASSERT_LT(page.size(), plaid::MAX_REPLY_BYTES);
    // The page is moved into the fake, so its size has to be checked before this line.
    bank.add({"item-1", "Bank", "[]", {{"", std::move(page)}}});
    plaid::Result<plaid::SyncResult> r = plaid::sync(endpoint(), "item-1", "");
    ASSERT_TRUE(r) << r.error().substr(0, 300);
    // The count has to hold before `front` and `back` are used, which are undefined on an empty
    // vector. Numbering starts at 0, so the last of 200000 is 199999.
    ASSERT_EQ(r->added.size(), 200000u);
    EXPECT_EQ(r->added.front().transaction_id, "txn-000000000");
    EXPECT_EQ(r->added.back().transaction_id, "txn-000199999");
    EXPECT_EQ(r->added.back().payee, "Merchant 499");
    EXPECT_EQ(r->added.back().category, "Food & Drink:Groceries");
    EXPECT_EQ(r->next_cursor, "cur-200k");
}

// A pipe holds a limited amount, 64 KiB by default on Linux, and curl blocks once it is full. The
// client therefore has to read while curl is still writing; waiting for curl to end first would
// leave both waiting.
TEST_F(ClientServer, RepliesLargerThanAPipeHolds) {
    // About 1.6 MB of transactions in one sync reply.
    std::string added;
    for (int i = 0; i < 8000; ++i) {
        if (i) added += ",";
        // Doubled braces are literal ones to fmt, and the three single pairs take `i`. The last
        // round, 7999, gives id "t7999" and amount 7999.25, which the client turns into -7999.25.
        added += fmt::format(
            R"({{"transaction_id": "t{}", "account_id": "acc-1", "amount": {}.25, "date": "2026-01-02",
                "name": "A payee with a long name to make the reply big {}", "pending": false}})",
            i, i, i);
    }
    std::string reply = R"({"added": [)" + added + R"(], "next_cursor": "cur-big"})";
    // 1u << 20 is 1,048,576 bytes, far more than a pipe takes at once.
    ASSERT_GT(reply.size(), 1u << 20);
    bank.add({"item-1", "Bank", "[]", {{"", reply}}});
    plaid::Result<plaid::SyncResult> r = plaid::sync(endpoint(), "item-1", "");
    ASSERT_TRUE(r) << r.error().substr(0, 200);
    ASSERT_EQ(r->added.size(), 8000u);
    EXPECT_EQ(r->added[7999].transaction_id, "t7999");
    EXPECT_EQ(r->added[7999].amount, -7999.25);
    EXPECT_EQ(r->next_cursor, "cur-big");
}

// Three ways to get no usable HTTP answer. They share one opening text with curl's exit code in
// it: 7 is a failed connection and 28 a timeout.
TEST_F(ClientServer, UnreachableAndSilentServers) {
    Endpoint closed{fmt::format("http://127.0.0.1:{}", testsupport::closed_port()), ""};
    std::string refused = plaid::server_items(closed).error();
    // The start and the end are compared separately because the words between them are curl's own
    // and differ between its versions.
    EXPECT_TRUE(refused.starts_with("Couldn't reach the Plaid server (curl: (7) ")) << refused;
    EXPECT_TRUE(refused.ends_with("). Is it running?")) << refused;
    EXPECT_EQ(plaid::explain(closed, refused), fmt::format("Couldn't reach the bank server at {}. {}", closed.server,
                                                           refused));

    // A server that takes the request and never answers: curl's own limit
    // ends it (shortened here from two minutes).
    server.on("POST", "/api/create_link_token", [](const HttpRequest&) {
        HttpReply r;
        r.hang = true;
        return r;
    });
    Endpoint slow = endpoint();
    // In seconds. It bounds the whole request, so the hanging handler costs this test about one
    // second.
    slow.max_time = 1;
    std::string timed_out = plaid::create_link_token(slow).error();
    EXPECT_TRUE(timed_out.starts_with("Couldn't reach the Plaid server (curl: (28) ")) << timed_out;

    // A reply that isn't HTTP.
    server.on("GET", "/api/items", [](const HttpRequest&) {
        HttpReply r;
        r.raw = "garbage\r\n\r\n";
        return r;
    });
    std::string garbage = plaid::server_items(endpoint()).error();
    // No exit code is expected here, unlike in the two cases above; it is enough that curl's
    // failure is reported as one.
    EXPECT_TRUE(garbage.starts_with("Couldn't reach the Plaid server (curl: ")) << garbage;
}

TEST_F(ClientServer, OnlyWebAddresses) {
    // A file a file:// address would read.
    testsupport::write_text(home.root() + "/srv/api/items", R"({"items": [{"item_id": "from-a-file"}]})");
    for (const std::string& server_address :
         std::vector<std::string>{"file://" + home.root() + "/srv", "ftp://127.0.0.1:1", "dict://127.0.0.1:1"}) {
        plaid::Result<std::vector<std::pair<std::string, std::string>>> r =
            plaid::server_items(Endpoint{server_address, ""});
        ASSERT_FALSE(r.ok()) << server_address;
        // Exit code 1 is curl's "unsupported protocol", so the address is turned down for its
        // scheme and not because nothing listens on port 1.
        EXPECT_TRUE(r.error().starts_with("Couldn't reach the Plaid server (curl: (1) ")) << r.error();
        EXPECT_EQ(r.error().find("from-a-file"), std::string::npos);
    }
}

TEST_F(ClientServer, WithoutCurl) {
    testsupport::TempDir empty;
    // With an empty directory as the whole PATH there is no curl to find, so starting it fails
    // with errno 2 before any request is made.
    testsupport::EnvVar path("PATH", empty.path());
    EXPECT_EQ(plaid::server_items(endpoint()).error(),
              "Couldn't start curl (No such file or directory (os error 2)).");
    Endpoint e = endpoint();
    // `explain` treats a curl that can't start like a server that can't be reached: the address
    // first, then the original text.
    EXPECT_EQ(plaid::explain(e, plaid::server_items(e).error()),
              fmt::format("Couldn't reach the bank server at {}. Couldn't start curl (No such file or directory (os "
                          "error 2)).",
                          server.url()));
}

// A stand-in for curl that writes down what it was given: the key and the
// tokens only ever reach it on its standard input.
TEST_F(ClientServer, SecretsOnlyOnStandardInput) {
    // The script saves its arguments one per line, its environment and its standard input, then
    // prints a body, a line break and 200. That is the form in which the client expects curl's
    // output: the reply with the status on the last line.
    testsupport::TempDir bin;
    std::string seen = bin / "seen";
    testsupport::write_text(bin / "curl", fmt::format(R"(#!/bin/sh
printf '%s\n' "$@" > '{0}/args'
env > '{0}/env'
cat > '{0}/config'
printf '{{"link_token": "tok"}}\n200'
)",
                                                      bin.path()));
    // Without the execute bit the script couldn't be started as a program.
    chmod((bin / "curl").c_str(), 0700);
    // The directory comes first so that the script is found ahead of a real curl. The system
    // directories stay because the script itself needs env and cat.
    testsupport::EnvVar path("PATH", bin.path() + ":/usr/bin:/bin");
    const std::string key = "qk_secret_0451";
    plaid::Result<std::string> token = plaid::create_link_token(endpoint(key));
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(*token, "tok");
    // `-q` keeps curl from reading the user's own settings file and counts only as the first
    // argument. `-K -` reads the request from standard input, so the argument list carries no part
    // of it.
    EXPECT_EQ(testsupport::read_text(bin / "args"), "-q\n-K\n-\n");
    EXPECT_EQ(testsupport::read_text(bin / "env").find(key), std::string::npos);
    EXPECT_EQ(testsupport::read_text(bin / "config"),
              plaid::curl_config(endpoint(key), "POST", "/api/create_link_token", Value::object()));
    // The key must be found here, or its absence from the environment would prove nothing.
    EXPECT_NE(testsupport::read_text(bin / "config").find(key), std::string::npos);
}

// `practice_run` reports whether the mode was already on and leaves it on: the first call gives
// false, the second true.
TEST_F(ClientServer, PracticeRunRemovesNothing) {
    bank.add({"item-1", "Bank", "[]", {}});
    EXPECT_FALSE(plaid::practice_run());
    EXPECT_TRUE(plaid::practice_run());
    // The caller is told of success although no request leaves the client; the empty record below
    // shows it.
    EXPECT_EQ(plaid::remove_item(endpoint(), "item-1"), std::nullopt);
    // The flag is shared by the whole process, so it has to be off again for the tests that
    // follow. The checks before it are EXPECTs, which don't leave the test early and skip this.
    plaid::PRACTICE.store(false);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(bank.removed().empty());
}

}  // namespace
