// Handing the bank tokens of the older local file to the bank-sync server:
// which entries are sent, dropped or kept, what becomes of the file, and
// that a rewritten file stays private.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "client_fixture.hpp"
#include "plaid/practice.hpp"

namespace {

using plaidtest::BankServerTest;
using testsupport::HttpReply;
using testsupport::HttpRequest;

// Runs plaid::hand_over_legacy_tokens against a local test server and checks its result, the
// requests the server recorded and what is left of the file. The file maps item ids to tokens: the
// ids passed to the call decide which entries are sent, and the reply to each decides whether it
// is counted, dropped or kept. Tests that need particular replies install their own import handler
// with server.on before the call; the others rely on the bank state set in the constructor.
class TokenHandover : public BankServerTest {
protected:
    TokenHandover() {
        path = plaid::legacy_tokens_path();
        // These two tokens matter only to tests that leave the import route to the bank.
        bank.with([](auto& b) { b.importable_tokens = {{"tok-a", "item-a"}, {"tok-b", "item-b"}}; });
    }
    // The mode is set after writing, so the umask has no say in it. The default leaves the file
    // readable by everyone, so a 0600 found later must come from the rewrite.
    void write_tokens(const std::string& text, unsigned mode = 0644) {
        testsupport::write_text(path, text);
        chmod(path.c_str(), mode);
    }
    // Also checks the route: a request to anything but the import endpoint fails the test, yet its
    // body is still listed, as EXPECT_EQ doesn't end the loop.
    std::vector<std::string> imported_bodies() const {
        std::vector<std::string> out;
        for (const HttpRequest& r : server.requests()) {
            EXPECT_EQ(r.method + " " + r.path, "POST /api/items/import");
            out.push_back(r.body);
        }
        return out;
    }

    std::string path;
};

TEST_F(TokenHandover, TheFileIsBesideTheLedger) {
    EXPECT_EQ(path, home.data_dir() + "/plaid-tokens.json");
}

// Files that hold nothing to hand over are left as they are.
TEST_F(TokenHandover, NothingToHandOver) {
    // One value of the wrong type voids the whole file: with the number 5 for item-b, the good
    // item-a isn't sent either. The last case has a valid entry that only practice mode holds
    // back.
    struct Case {
        const char* text;  // null: no file
        bool practice = false;
    } cases[] = {
        {nullptr},
        {""},
        {"not json"},
        {"[\"tok-a\"]"},
        {R"({"item-a": "tok-a", "item-b": 5})"},
        {R"({"item-a": null})"},
        {"{}"},
        {R"({"item-a": "tok-a"})", true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        if (c.text) write_tokens(c.text);
        if (c.practice) plaid::practice_run();
        plaid::Result<size_t> r = plaid::hand_over_legacy_tokens(endpoint(), {"item-a", "item-b"});
        // Reset before the ASSERT below, which leaves the test when it fails and would carry the
        // flag into later tests.
        plaid::PRACTICE.store(false);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, 0u);
        if (c.text) EXPECT_EQ(testsupport::read_text(path), c.text);
        else EXPECT_FALSE(testsupport::file_exists(path));
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TokenHandover, EachEntryHandedDroppedOrKept) {
    // Ascending order of the ids, whatever the file's own order.
    write_tokens(R"({"item-x": "tok-x", "item-c": "tok-c", "item-b": "tok-b", "item-d": "tok-dead",
                     "item-a": "tok-a"})",
                 0644);
    // A 200 counts the entry, the 503 keeps it for another try, and the 400 with ITEM_NOT_FOUND
    // drops it.
    server.on("POST", "/api/items/import", [](const HttpRequest& req) {
        std::string token = *req.json().string_at("access_token");
        if (token == "tok-c") return HttpReply::plaid_error(503, "", "try again later", "");
        if (token == "tok-dead") return HttpReply::plaid_error(400, "", "the item was removed", "ITEM_NOT_FOUND");
        return HttpReply::json(200, "{}");
    });
    plaid::Result<size_t> r =
        plaid::hand_over_legacy_tokens(endpoint(), {"item-a", "item-b", "item-c", "item-d"});
    // Two entries were accepted, but the kept one makes the whole result a failure. The refusal of
    // tok-dead comes later and doesn't replace its message: a dropped token is no failure.
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "try again later");
    // item-x is no connection of the ledger: dropped without a request.
    EXPECT_EQ(imported_bodies(), (std::vector<std::string>{R"({"access_token":"tok-a"})",
                                                           R"({"access_token":"tok-b"})",
                                                           R"({"access_token":"tok-c"})",
                                                           R"({"access_token":"tok-dead"})"}));
    // Only the one kept for the next try is left, and the file is private.
    EXPECT_EQ(testsupport::read_text(path), R"({"item-c":"tok-c"})");
    EXPECT_EQ(testsupport::mode_of(path), 0600u);

    // The next try hands it over and removes the file.
    server.on("POST", "/api/items/import", [](const HttpRequest&) { return HttpReply::json(200, "{}"); });
    // Otherwise the list would still hold the four requests of the first try.
    server.clear_requests();
    r = plaid::hand_over_legacy_tokens(endpoint(), {"item-c"});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, 1u);
    EXPECT_EQ(imported_bodies(), std::vector<std::string>{R"({"access_token":"tok-c"})"});
    EXPECT_FALSE(testsupport::file_exists(path));
}

TEST_F(TokenHandover, DeadTokensAreDropped) {
    // Each code comes with the same 400 and means the token is of no further use, so keeping it
    // would only repeat the refusal.
    for (const char* code : {"ITEM_NOT_FOUND", "INVALID_ACCESS_TOKEN", "ACCESS_NOT_GRANTED", "USER_PERMISSION_REVOKED"}) {
        write_tokens(R"({"item-a": "tok-a", "item-b": "tok-b"})");
        std::string c = code;
        server.on("POST", "/api/items/import", [c](const HttpRequest& req) {
            if (*req.json().string_at("access_token") == "tok-a") return HttpReply::plaid_error(400, "", "gone", c);
            return HttpReply::json(200, "{}");
        });
        plaid::Result<size_t> r = plaid::hand_over_legacy_tokens(endpoint(), {"item-a", "item-b"});
        ASSERT_TRUE(r) << code << ": " << r.error();
        // tok-a is dropped and tok-b accepted: only the accepted one counts, and with nothing kept
        // the file goes.
        EXPECT_EQ(*r, 1u) << code;
        EXPECT_FALSE(testsupport::file_exists(path)) << code;
    }
}

TEST_F(TokenHandover, TheLastFailureIsTheResult) {
    write_tokens(R"({"item-a": "tok-a", "item-b": "tok-b", "item-c": "tok-c"})");
    server.on("POST", "/api/items/import", [](const HttpRequest& req) {
        std::string token = *req.json().string_at("access_token");
        if (token == "tok-a") return HttpReply::plaid_error(500, "First failure", "", "");
        if (token == "tok-b") return HttpReply::json(200, "{}");
        return HttpReply::text(404, "<html>no such page</html>");
    });
    plaid::Result<size_t> r = plaid::hand_over_legacy_tokens(endpoint(), {"item-a", "item-b", "item-c"});
    // item-a failed first, but the 404 page for item-c came last and is reported, reworded as
    // advice to update the server.
    EXPECT_EQ(r.error(),
              "The Plaid server needs the update that keeps bank keys on the server; restart it after updating.");
    EXPECT_EQ(testsupport::read_text(path), R"({"item-a":"tok-a","item-c":"tok-c"})");

    // An unreachable server keeps every token.
    plaid::Endpoint closed{fmt::format("http://127.0.0.1:{}", testsupport::closed_port()), ""};
    r = plaid::hand_over_legacy_tokens(closed, {"item-a", "item-c"});
    EXPECT_TRUE(r.error().starts_with("Couldn't reach the Plaid server (")) << r.error();
    EXPECT_EQ(testsupport::read_text(path), R"({"item-a":"tok-a","item-c":"tok-c"})");
    EXPECT_EQ(testsupport::mode_of(path), 0600u);
}

TEST_F(TokenHandover, WithoutConnectionsEveryEntryGoes) {
    write_tokens(R"({"item-a": "tok-a", "item-b": "tok-b"})");
    // With no ids passed, no entry matches, so both are dropped unsent and the file is removed. A
    // file that is already empty, as in NothingToHandOver, stays.
    plaid::Result<size_t> r = plaid::hand_over_legacy_tokens(endpoint(), {});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, 0u);
    EXPECT_FALSE(testsupport::file_exists(path));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TokenHandover, RealServerAcceptsKnownTokens) {
    // Both ids are passed, but the bank has no importable tok-unknown, so this entry is refused by
    // the server, not skipped beforehand.
    write_tokens(R"({"item-a": "tok-a", "item-b": "tok-unknown"})");
    plaid::Result<size_t> r = plaid::hand_over_legacy_tokens(endpoint(), {"item-a", "item-b"});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, 1u);
    EXPECT_EQ(bank.with([](auto& b) { return b.imported; }), std::vector<std::string>{"tok-a"});
    EXPECT_FALSE(testsupport::file_exists(path));
}

}  // namespace
