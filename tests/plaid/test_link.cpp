// The bank-link flow's page server, spoken to over raw sockets: its routes
// and replies, the checks that keep other pages and programs from answering
// for the page, time-outs, the cancel flag and oversized requests.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include "link_run.hpp"

namespace {

using plaid::LinkOutcome;
using plaidtest::LinkRun;

// Replies are compared whole, byte for byte, so a header added, dropped or moved on the server
// fails these tests. The refusal has no body and gives no reason, which makes all refusals look
// alike.
const std::string NOT_FOUND = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// The length of 2 counts the body "{}". Both /done and /exit answer with this text, so it says
// that a post was accepted, not that a bank was linked.
const std::string JSON_OK =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nCache-Control: no-store\r\n"
    "Connection: close\r\n\r\n{}";

// Builds the expected value for a whole-outcome comparison: token and institution must both match,
// and an institution the page didn't name is the empty text.
LinkOutcome linked(std::string token, std::string institution) {
    return {LinkOutcome::Linked{std::move(token), std::move(institution)}};
}
// The message is compared in full as well, so a change of wording in the server has to be made
// here too.
LinkOutcome cancelled(std::string message) { return {LinkOutcome::Cancelled{std::move(message)}}; }

// An accepted post ends the run, so the address, the page and the refused requests all have to be
// checked before the post at the end.
TEST(LinkPage, RoutesAndReplies) {
    LinkRun run;
    EXPECT_EQ(run.address(), fmt::format("http://127.0.0.1:{}/", run.port()));
    EXPECT_GT(run.port(), 0);
    EXPECT_EQ(run.times_opened(), 1);

    // The page is rebuilt from the same three inputs the run uses. The token must be the one a
    // default LinkRun passes on, and the state has to come from this run because it is random.
    std::string page = plaid::link_page("link-sandbox-3b1e", run.state(), plaid::PLAID_LINK_SCRIPT);
    // Content-Length counts bytes. The page has characters that take several bytes in UTF-8, such
    // as the dash in its title, so a count of characters would come out too small and cut the
    // page.
    std::string expected = fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\nCache-Control: "
        "no-store\r\nConnection: close\r\n\r\n{}",
        page.size(), page);
    // A reload serves the page again.
    EXPECT_EQ(run.get("/"), expected);
    EXPECT_EQ(run.get("/"), expected);

    // Each entry misses a route by one thing: another path, a query after the slash, a method in
    // lower case, the wrong method for the path, or no usable request line. The last one contains
    // NUL bytes, so its length of 11 is given; without it the string would stop after four bytes.
    for (const std::string& request : std::vector<std::string>{
             fmt::format("GET /favicon.ico HTTP/1.1\r\nHost: {}\r\n\r\n", run.host()),
             fmt::format("GET /?x=1 HTTP/1.1\r\nHost: {}\r\n\r\n", run.host()),
             fmt::format("get / HTTP/1.1\r\nHost: {}\r\n\r\n", run.host()),
             fmt::format("HEAD / HTTP/1.1\r\nHost: {}\r\n\r\n", run.host()),
             fmt::format("GET /done HTTP/1.1\r\nHost: {}\r\n\r\n", run.host()),
             fmt::format("post /done HTTP/1.1\r\nHost: {}\r\nContent-Type: application/json\r\nContent-Length: "
                         "2\r\n\r\n{{}}",
                         run.host()),
             std::string("\r\n\r\n"),
             std::string("GET\r\n\r\n"),
             std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11),
         }) {
        // HEAD gets the same 404 as an unknown path, so the page is not offered to it in any form.
        EXPECT_EQ(run.exchange(request), NOT_FOUND) << request;
    }
    // Checked after the whole list: had one of these requests ended the run, the post below would
    // have nobody to answer it.
    EXPECT_FALSE(run.finished());

    // In a fmt string "{{" and "}}" stand for single braces, so the one real placeholder is the
    // "{}" that takes the state.
    std::string body = fmt::format(
        R"({{"public_token": "public-sandbox-1", "metadata": {{"institution": {{"name": "First Test Bank"}}}}, "state": "{}"}})",
        run.state());
    EXPECT_EQ(run.post("/done", body), JSON_OK);
    EXPECT_EQ(run.outcome(), linked("public-sandbox-1", "First Test Bank"));
}

// Pins how a post's path and body become an outcome. The path comes first: /done gives a link if
// public_token is a non-empty string, while /exit gives a cancellation whatever else the body
// holds. An institution name that is missing or not a string becomes empty and doesn't spoil the
// link.
TEST(LinkPage, DoneAndExitOutcomes) {
    // For /exit the rows fix the order in which a message is picked: display_message, then
    // error_message, then the fallback text. Null and empty texts are passed over, so
    // {"display_message": "", "error_message": "INSTITUTION_DOWN"} gives INSTITUTION_DOWN.
    struct Case {
        const char* path;
        const char* members;  // the body's members besides "state"
        LinkOutcome outcome;
    } cases[] = {
        {"/done", R"("public_token": "p-1")", linked("p-1", "")},
        {"/done", R"("public_token": "p-1", "metadata": {"institution": {"name": 5}})", linked("p-1", "")},
        {"/done", R"("public_token": "p-1", "metadata": {"institution": null})", linked("p-1", "")},
        {"/done", R"("public_token": "p-1", "metadata": {"institution": {"name": "Caf\u00e9 Bank"}})",
         linked("p-1", "Caf\u00e9 Bank")},
        {"/done", R"("public_token": "")", cancelled("Plaid didn't hand back a connection.")},
        {"/done", R"("public_token": 7)", cancelled("Plaid didn't hand back a connection.")},
        {"/done", R"("metadata": {})", cancelled("Plaid didn't hand back a connection.")},
        {"/exit", R"("metadata": {})", cancelled("The bank connection was closed before it finished.")},
        {"/exit", R"("err": null)", cancelled("The bank connection was closed before it finished.")},
        {"/exit", R"("err": {})", cancelled("The bank connection was closed before it finished.")},
        // An empty text is no message: the error's own, else the fallback.
        {"/exit", R"("err": {"display_message": ""})", cancelled("The bank connection was closed before it finished.")},
        {"/exit", R"("err": {"display_message": "", "error_message": "INSTITUTION_DOWN"})",
         cancelled("INSTITUTION_DOWN")},
        {"/exit", R"("err": {"display_message": "", "error_message": ""})",
         cancelled("The bank connection was closed before it finished.")},
        {"/exit", R"("err": {"error_message": ""})", cancelled("The bank connection was closed before it finished.")},
        {"/exit", R"("err": {"display_message": "Bank is down", "error_message": "x"})", cancelled("Bank is down")},
        {"/exit", R"("err": {"display_message": null, "error_message": "INSTITUTION_DOWN"})",
         cancelled("INSTITUTION_DOWN")},
        {"/exit", R"("err": {"error_message": "<b>bold</b>"})", cancelled("<b>bold</b>")},
        // A token at the exit doesn't make it a connection.
        {"/exit", R"("public_token": "p-1")", cancelled("The bank connection was closed before it finished.")},
    };
    for (const Case& c : cases) {
        // A fresh run for each row, since each of these posts is accepted and so ends its run. The
        // state differs from run to run, which is why the body is put together inside the loop.
        LinkRun run;
        // The members go in as raw JSON ahead of the state: the row "err": null becomes {"err":
        // null, "state": "..."}.
        std::string body = fmt::format(R"({{{}, "state": "{}"}})", c.members, run.state());
        EXPECT_EQ(run.post(c.path, body), JSON_OK) << body;
        EXPECT_EQ(run.outcome(), c.outcome) << c.path << " " << body;
    }
}

// Only the page's own posts count: they carry its random value, come with
// this server's name in Host and are sent as JSON. Anything else gets the
// 404 reply and the run goes on.
TEST(LinkPage, RefusesOtherSenders) {
    // One run serves all the refused cases and the accepted post at the end, which shows that
    // refusals leave it able to finish.
    LinkRun run;
    std::string state = run.state();
    // Must stop the test on failure, because changed[31] below relies on 32 characters being
    // there.
    ASSERT_EQ(state.size(), 32u);
    EXPECT_EQ(state.find_first_not_of("0123456789abcdef"), std::string::npos) << state;
    std::string changed = state;
    // Swaps the last digit for another valid one: "a" becomes "b", any other becomes "a". The
    // value keeps its length and its first 31 characters, so a comparison that looks at a prefix
    // or at the length alone would let it through.
    changed[31] = changed[31] == 'a' ? 'b' : 'a';
    std::string host = run.host();
    // Writes the head by hand so that a case can leave out, repeat or misspell a header. Each line
    // in head_lines has to end in "\r\n"; Content-Length is added here and is right in all cases,
    // so it is never the cause of a refusal.
    auto post = [&](const std::string& head_lines, const std::string& body) {
        return run.exchange(fmt::format("POST /done HTTP/1.1\r\n{}Content-Length: {}\r\n\r\n{}", head_lines,
                                        body.size(), body));
    };
    // The value goes in unquoted, so callers bring their own quotes. That is what allows null and
    // an array to be tried as the state.
    auto with_state = [](const std::string& value) {
        return fmt::format(R"({{"public_token": "p-evil", "state": {}}})", value);
    };
    const std::string good_head = fmt::format("Host: {}\r\nContent-Type: application/json\r\n", host);
    // The first rows keep good_head and vary the body; the later ones keep the right state and
    // vary the head. Each row therefore has one thing wrong, and its refusal can be put down to
    // that.
    struct Case {
        std::string head;
        std::string body;
    } refused[] = {
        {good_head, R"({"public_token": "p-evil"})"},
        {good_head, with_state("\"\"")},
        {good_head, with_state("\"" + changed + "\"")},
        {good_head, with_state("\"" + state + "0\"")},
        {good_head, with_state("\"" + state.substr(1) + "\"")},
        {good_head, with_state("\"" + std::string(32, 'A') + "\"")},
        {good_head, with_state("null")},
        {good_head, with_state("[\"" + state + "\"]")},
        {good_head, "state=" + state + "&public_token=p-evil"},
        {good_head, "not json " + state},
        // The value right, the sender wrong.
        {"Content-Type: application/json\r\n", with_state("\"" + state + "\"")},
        {fmt::format("Host: localhost:{}\r\nContent-Type: application/json\r\n", run.port()),
         with_state("\"" + state + "\"")},
        {fmt::format("Host: 127.0.0.1:{}\r\nContent-Type: application/json\r\n", run.port() + 1),
         with_state("\"" + state + "\"")},
        {"Host: 127.0.0.1\r\nContent-Type: application/json\r\n", with_state("\"" + state + "\"")},
        {"Host: attacker.example\r\nContent-Type: application/json\r\n", with_state("\"" + state + "\"")},
        {fmt::format("Host: {0}\r\nHost: {0}\r\nContent-Type: application/json\r\n", host),
         with_state("\"" + state + "\"")},
        {fmt::format("Host: {}\r\n", host), with_state("\"" + state + "\"")},
        {fmt::format("Host: {}\r\nContent-Type: text/plain\r\n", host), with_state("\"" + state + "\"")},
        {fmt::format("Host: {}\r\nContent-Type: application/x-www-form-urlencoded\r\n", host),
         with_state("\"" + state + "\"")},
        {fmt::format("Host: {}\r\nContent-Type: application/jsonp\r\n", host), with_state("\"" + state + "\"")},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(post(c.head, c.body), NOT_FOUND) << c.head << c.body;
        // Checked after each case and not once at the end, so that a failure names the post that
        // ended the run.
        EXPECT_FALSE(run.finished()) << c.head << c.body;
    }
    // The page itself is only served under this server's own name.
    for (const std::string& head : std::vector<std::string>{std::string(), std::string("Host: localhost\r\n"),
                                   fmt::format("Host: rebound.example:{}\r\n", run.port())}) {
        // An empty head makes a request with no Host line at all; the last "\r\n" is the blank
        // line that ends the head.
        EXPECT_EQ(run.exchange("GET / HTTP/1.1\r\n" + head + "\r\n"), NOT_FOUND) << head;
    }

    // Header names in any case, a media type with its parameters.
    EXPECT_EQ(post(fmt::format("hOsT:   {}  \r\ncontent-TYPE: Application/JSON; charset=utf-8\r\n", host),
                   with_state("\"" + state + "\"")),
              JSON_OK);
    // The token is the one with_state writes into each body. There is no metadata in it, hence the
    // empty institution.
    EXPECT_EQ(run.outcome(), linked("p-evil", ""));
}

// TCP keeps no message borders, so the server has to go on reading until the blank line and then
// until Content-Length bytes of body have come. This test forces the breaks into awkward places.
TEST(LinkPage, HeadAndBodyOverSeveralReads) {
    LinkRun run;
    std::string body = fmt::format(R"({{"public_token":"p-2","state":"{}"}})", run.state());
    // A socket of its own, because the test has to decide when each piece is sent.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(run.port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The first 20 bytes end between the "\r" and "\n" of the request line. The middle piece is
    // size - 22 long (20 already sent, 2 held back), so the closing "\r\n" comes alone and the end
    // of the head is spread over two reads.
    std::string head = fmt::format("POST /done HTTP/1.1\r\nHost: {}\r\nContent-Type: application/json\r\n"
                                   "cOnTeNt-LeNgTh:  {} \r\n\r\n",
                                   run.host(), body.size());
    // In pieces: the head broken inside its end, the body in two.
    for (const std::string& piece : std::vector<std::string>{head.substr(0, 20), head.substr(20, head.size() - 22), head.substr(head.size() - 2),
                                    body.substr(0, 10), body.substr(10)}) {
        // MSG_NOSIGNAL turns a send to a closed connection into an error that the assertion
        // reports; otherwise SIGPIPE would end the whole test program.
        ASSERT_EQ(send(fd, piece.data(), piece.size(), MSG_NOSIGNAL), static_cast<ssize_t>(piece.size()));
        // Without the pause the kernel could join the pieces, and the server might get them all in
        // one read.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    std::string reply;
    char buf[4096];
    // Reads until the server closes its side (0) or an error (-1). The reply may itself come in
    // parts, so one recv would not be enough.
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
    close(fd);
    EXPECT_EQ(reply, JSON_OK);
    EXPECT_EQ(run.outcome(), linked("p-2", ""));
}

// One run takes all these requests in turn, so a stalled or cut one must not keep the next from
// being served.
TEST(LinkPage, StalledAndOversizedRequests) {
    LinkRun run;
    std::string state = run.state();
    // A request that stops before its head ends is handled with what came,
    // once the read time-out passes.
    std::string partial = fmt::format("GET / HTTP/1.1\r\nHost: {}\r\n", run.host());
    // The blank line is missing, but the request line and Host are complete, which is enough to
    // serve the page.
    EXPECT_TRUE(run.exchange(partial).starts_with("HTTP/1.1 200 OK\r\n"));
    // A body that stops short of its length: the JSON is cut, so it is
    // refused.
    std::string body = fmt::format(R"({{"public_token":"p-3","state":"{}"}})", state);
    // The length given is the full one, but the closing quote and brace are not sent. The server
    // waits for two bytes that don't come and then parses JSON that has no end.
    EXPECT_EQ(run.exchange(fmt::format("POST /done HTTP/1.1\r\nHost: {}\r\nContent-Type: application/json\r\n"
                                       "Content-Length: {}\r\n\r\n{}",
                                       run.host(), body.size(), body.substr(0, body.size() - 2))),
              NOT_FOUND);

    // A connection that sends nothing at all.
    EXPECT_EQ(run.exchange(""), NOT_FOUND);
    // Over a million bytes: reading stops there, and the cut JSON is refused.
    std::string huge = fmt::format(R"({{"state":"{}","public_token":"p-4","pad":"{}"}})", state,
                                   std::string(1200000, 'x'));
    // State and token stand before the padding, so both arrive intact; the refusal comes from the
    // cut JSON and not from a missing member.
    std::string reply = run.post("/done", huge);
    // An empty reply is allowed because closing a socket with unread data can reset the
    // connection, and the client may then lose a 404 that was sent.
    EXPECT_TRUE(reply.empty() || reply == NOT_FOUND) << reply.substr(0, 100);
    EXPECT_FALSE(run.finished());
    // A body just under the cap is whole.
    std::string big = fmt::format(R"({{"state":"{}","public_token":"p-5","pad":"{}"}})", state,
                                  std::string(990000, 'x'));
    // 990,000 bytes of padding plus the short members and the head stay below a million, so
    // together with the case above this fences in the cap from both sides.
    EXPECT_EQ(run.post("/done", big), JSON_OK);
    EXPECT_EQ(run.outcome(), linked("p-5", ""));
}

// A request that announces more than it sends is read until the time-out,
// then taken as it came.
TEST(LinkPage, WhatArrivedIsUsed) {
    // The counterpart of the short body in the test before: here too the length is not reached, by
    // 10 bytes, but the JSON is complete and so it is accepted.
    LinkRun run;
    std::string body = fmt::format(R"({{"public_token":"p-6","state":"{}"}})", run.state());
    EXPECT_EQ(run.exchange(fmt::format("POST /done HTTP/1.1\r\nHost: {}\r\nContent-Type: application/json\r\n"
                                       "Content-Length: {}\r\n\r\n{}",
                                       run.host(), body.size() + 10, body)),
              JSON_OK);
    EXPECT_EQ(run.outcome(), linked("p-6", ""));
}

TEST(LinkPage, DeadlineAndCancelFlag) {
    // Starts from the shared quick options and changes the deadline alone, so that the run ends by
    // itself after 300 ms.
    plaid::LinkOptions quick = plaidtest::quick_link_options();
    quick.deadline = std::chrono::milliseconds(300);
    {
        LinkRun run("link-1", quick);
        EXPECT_EQ(run.outcome(), cancelled("The bank connection timed out."));
        // Nothing listens once the run is over.
        EXPECT_EQ(run.get("/"), "");
    }
    {
        LinkRun run;
        run.state();
        // No request is sent here: the run has to notice the flag while it waits for a connection.
        // It reports a message different from the one for the deadline, so the two endings can be
        // told apart.
        run.cancel = true;
        EXPECT_EQ(run.outcome(), cancelled("The bank connection window was closed."));
    }
}

// A server bound to all addresses would pass the other tests, so the binding is checked by itself.
TEST(LinkPage, ListensOnTheLoopbackAddressOnly) {
    LinkRun run;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(run.port());
    inet_pton(AF_INET, "127.0.0.2", &addr.sin_addr);
    EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
    // Shows that the port was being served all along, so the failed connect above was due to the
    // address.
    EXPECT_TRUE(run.get("/").starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST(LinkPage, TokenCannotLeaveItsString) {
    // The letters x, y, z, w, v and u mark the places between the characters that must go: quote,
    // backslash, line feed, carriage return, "<" and the separators U+2028 and U+2029. What is
    // left is link-xyzwvu.
    std::string page = plaid::link_page("link-\"x\\y\nz\r<w\u2028v\u2029u", "0123abcd", "https://cdn.example/l.js?a=1&b=\"2\"");
    EXPECT_NE(page.find("token: \"link-xyzwvu\","), std::string::npos) << page;
    EXPECT_NE(page.find("var state = \"0123abcd\";"), std::string::npos);
    // The script address stands in an HTML attribute, so it is escaped and not stripped: "&"
    // becomes "&amp;" and the quote "&quot;". Dropping characters, as for the token, would change
    // the address.
    EXPECT_NE(page.find("<script src=\"https://cdn.example/l.js?a=1&amp;b=&quot;2&quot;\"></script>"),
              std::string::npos);
    // No placeholder with this prefix may be left over once the page is filled in.
    EXPECT_EQ(page.find("__LINK_"), std::string::npos);
    // The texts the user reads.
    for (const char* text : {"<title>Quorly \u2013 Connect a bank</title>", ">Connect a bank to Quorly</h1>",
                             ">Opening Plaid\u2026</p>", ">Open Plaid again</button>", "\"Connected. Reading your accounts\u2026\"",
                             "\"Connected, but Quorly stopped listening. Try again from Quorly.\"", "\"Plaid closed.\"",
                             "\"Plaid was closed.\"", "\"Cancel\"", "\"Cancelled.\""}) {
        // Texts listed with ">" are looked up as the content of an element, those in quotes as
        // string literals in the page's script, so a text that moves from one to the other fails
        // too.
        EXPECT_NE(page.find(text), std::string::npos) << text;
    }
    // Outside texts go in as text only.
    EXPECT_EQ(page.find("innerHTML"), std::string::npos);
    EXPECT_EQ(page.find("insertAdjacentHTML"), std::string::npos);
    EXPECT_EQ(page.find("document.write"), std::string::npos);
}

}  // namespace
