// The bank jobs against a fake bank-sync server through the real curl: the
// messages each job sends, in order, for its good and failing roads; a job
// that fails unexpectedly still ends with Done; and the texts that start
// and sum up a job.
#include <gtest/gtest.h>

#include <thread>

#include "client_fixture.hpp"
#include "job_messages.hpp"
#include "link_run.hpp"
#include "plaid/jobs.hpp"

namespace {

using plaid::ApplyCounts;
using plaid::PlaidItem;
using plaidtest::BankServerTest;
using plaidtest::Collected;
using testsupport::HttpReply;
using testsupport::HttpRequest;
using Lines = std::vector<std::string>;

// A shared accounts reply with one account. Its id, acc-1, is what the "Connected" lines show
// after the colon.
const char* const ONE_ACCOUNT = R"([{"account_id": "acc-1", "name": "Checking", "type": "depository"}])";

class Jobs : public BankServerTest {
protected:
    // The ledger's record of a connection, never updated and without a failure. Its name is made
    // from the id, so it differs from the name the fake bank gives.
    PlaidItem item(const std::string& id, const std::string& cursor = "") {
        return {id, id + " Bank", cursor, std::nullopt, std::nullopt};
    }
    // Method, path and body are joined with single spaces. A request without a body therefore ends
    // in a space, and expected lines for GET must have it too.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const HttpRequest& r : server.requests()) out.push_back(r.method + " " + r.path + " " + r.body);
        return out;
    }
    // `send()` gives the callback a job reports through, and `lines()` gives what arrived, as text
    // and in order. A second job in the same test needs a `Collected` of its own to keep the two
    // apart.
    Collected got;
};

// Three roads in one run: the hand-over fails, item-1 fails and item-2 succeeds. No failure stops
// the next step; each becomes a message in its place.
TEST_F(Jobs, RefreshSyncsEachConnectionAfterTheTokenHandOver) {
    bank.add({"item-1", "One", ONE_ACCOUNT, {}});
    bank.add({"item-2", "Two", ONE_ACCOUNT,
                          {{"c-old", R"({"added": [{"transaction_id": "t1", "account_id": "acc-1", "amount": 3,
                                                    "date": "2026-01-02"}],
                                         "removed": [{"transaction_id": "t0"}], "next_cursor": "c-new"})"}}});
    // This answers for item-1's path alone; item-2 still gets its page from the fake bank.
    server.on("POST", "/api/items/item-1/transactions/sync", [](const HttpRequest&) {
        return HttpReply::plaid_error(400, "", "Item needs login", "ITEM_LOGIN_REQUIRED");
    });
    // A saved token the server can't take yet.
    testsupport::write_text(plaid::legacy_tokens_path(), R"({"item-1": "access-old"})");
    server.on("POST", "/api/items/import",
              [](const HttpRequest&) { return HttpReply::plaid_error(503, "", "Server busy", ""); });

    // The first list is the connections the ledger holds, the second those to update. item-3 is in
    // the first list alone, so no sync is sent for it.
    plaid::refresh_job(endpoint(), {"item-1", "item-2", "item-3"}, {item("item-1"), item("item-2", "c-old")},
                       got.send());
    EXPECT_EQ(got.lines(),
              (Lines{"Problem: (A bank key Quorly saved earlier couldn't be handed to the Plaid server yet: Server busy)",
                     "Synced item-1 failed: Item needs login (ITEM_LOGIN_REQUIRED)",
                     "Synced item-2: 1 added, 1 removed, cursor c-new"}));
    // The token goes over before the first sync, and its request carries the token without the
    // connection id it was saved under.
    EXPECT_EQ(paths(), (Lines{R"(POST /api/items/import {"access_token":"access-old"})",
                              R"(POST /api/items/item-1/transactions/sync {"cursor":""})",
                              R"(POST /api/items/item-2/transactions/sync {"cursor":"c-old"})"}));
}

// The server lists item-1, item-3 and item-4 and the ledger holds item-1, so item-3 is taken and
// item-4 is left for another run.
TEST_F(Jobs, AdoptTakesTheFirstServerConnectionTheLedgerDoesntHold) {
    bank.add({"item-1", "One", ONE_ACCOUNT, {}});
    bank.add({"item-3", "", ONE_ACCOUNT, {}});
    bank.add({"item-4", "Four", ONE_ACCOUNT, {}});
    // The hand-over's failure is no problem of this job.
    testsupport::write_text(plaid::legacy_tokens_path(), R"({"item-1": "access-old"})");
    server.on("POST", "/api/items/import",
              [](const HttpRequest&) { return HttpReply::plaid_error(503, "", "Server busy", ""); });
    plaid::adopt_job(endpoint(), {"item-1"}, got.send());
    EXPECT_EQ(got.lines(), Lines{"Connected item-3 '': acc-1"}) << "the accounts reply's name, empty here";
}

TEST_F(Jobs, AdoptFailures) {
    bank.add({"item-1", "One", ONE_ACCOUNT, {}});
    // The one connection on the server is already held, so there is nothing to take and no
    // accounts request follows.
    plaid::adopt_job(endpoint(), {"item-1"}, got.send());
    EXPECT_EQ(got.lines(), Lines{std::string("Problem: ") + plaid::NOTHING_TO_ADOPT});

    Collected unreachable;
    plaid::Endpoint nowhere{fmt::format("http://127.0.0.1:{}", testsupport::closed_port()), ""};
    plaid::adopt_job(nowhere, {}, unreachable.send());
    Lines lines = unreachable.lines();
    // The line is compared by its start below, so there must be exactly one before `lines[0]` is
    // read.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Problem: Couldn't reach the bank server at " + nowhere.server +
                                     ". Couldn't reach the Plaid server ("))
        << lines[0];

    // Only the first request's failure is explained.
    Collected accounts_fail;
    bank.add({"item-2", "Two", ONE_ACCOUNT, {}});
    // Listing the connections works and yields item-2 as new; the request for its accounts then
    // fails. That failure is passed on as it came, without the server's address.
    server.on("GET", "/api/items/item-2/accounts",
              [](const HttpRequest&) { return HttpReply::plaid_error(500, "The bank is down", "", "BANK_DOWN"); });
    plaid::adopt_job(endpoint(), {"item-1"}, accounts_fail.send());
    EXPECT_EQ(accounts_fail.lines(), Lines{"Problem: The bank is down (BANK_DOWN)"});
}

// The connect job on a thread of its own; the test plays the user's
// browser on the page it opens.
class ConnectJob : public Jobs {
protected:
    // Exchanging "public-1" yields item-9. The connection itself is added by the tests that need
    // it, because they differ in the bank's name.
    ConnectJob() {
        bank.with([](auto& b) { b.public_tokens["public-1"] = "item-9"; });
    }
    // The worker uses `cancel`, `got` and the server, so it must end before they are destroyed,
    // and destroying a thread that is still joinable ends the process. Setting the flag first
    // keeps a test that stopped early from waiting for a page nobody finishes.
    ~ConnectJob() override {
        cancel = true;
        if (worker.joinable()) worker.join();
    }
    // The job sends its first request at once, so connections and replaced routes must be in place
    // before this is called.
    void start() {
        worker = std::thread([this] {
            plaid::connect_job(endpoint(), cancel, got.send(), plaidtest::quick_link_options());
        });
    }
    // Waits until the job has its page up and returns the page's address, or empty text if the
    // message that came back isn't an OpenLink.
    std::string address() {
        plaid::Msg open = got.wait_for("OpenLink");
        auto* m = std::get_if<plaid::Msg::OpenLink>(&open.value);
        return m ? m->address : std::string();
    }
    // Joining first makes the list of messages complete and free of a second writer before a test
    // reads it.
    void finish() {
        if (worker.joinable()) worker.join();
    }

    // Atomic because the test's thread sets it while the worker reads it.
    std::atomic<bool> cancel{false};
    std::thread worker;
};

// The job gets a link token, opens its own local page and waits; the test posts the public token
// there as a browser would. The job then exchanges it for item-9 and reads that connection's
// accounts.
TEST_F(ConnectJob, FromTheLinkPageToTheConnectionsAccounts) {
    bank.add({"item-9", "", ONE_ACCOUNT, {}});
    start();
    std::string page = address();
    EXPECT_TRUE(page.starts_with("http://127.0.0.1:")) << page;
    plaidtest::finish_link(page, "public-1", "Link Bank");
    finish();
    EXPECT_EQ(got.lines(), (Lines{"OpenLink", std::string("Progress: ") + plaid::READING_ACCOUNTS,
                                  "Connected item-9 'Link Bank': acc-1"}))
        << "without a name in the accounts reply, the page's";
    EXPECT_EQ(paths(), (Lines{"POST /api/create_link_token {}",
                              R"(POST /api/set_access_token {"public_token":"public-1"})",
                              "GET /api/items/item-9/accounts "}));
}

TEST_F(ConnectJob, TheAccountsReplyNamesTheBank) {
    bank.add({"item-9", "Server Bank", ONE_ACCOUNT, {}});
    start();
    plaidtest::finish_link(address(), "public-1", "Link Bank");
    finish();
    // Both names are present here, and the one in the accounts reply wins over the one the page
    // sent.
    EXPECT_EQ(got.lines().back(), "Connected item-9 'Server Bank': acc-1");
}

TEST_F(ConnectJob, AFailedLinkTokenIsExplained) {
    server.on("POST", "/api/create_link_token", [](const HttpRequest&) {
        return HttpReply::plaid_error(400, "", "keys don't match", "INVALID_API_KEYS");
    });
    // The token request fails before a page is opened, so there is no OpenLink to wait for and the
    // test goes straight to joining.
    start();
    finish();
    EXPECT_EQ(got.lines(),
              Lines{"Problem: The bank server at " + server.url() +
                    " reported a problem: keys don't match (INVALID_API_KEYS) This is the server's setup, not your "
                    "bank: its Plaid keys don't match its Plaid environment (sandbox or production)."});
}

TEST_F(ConnectJob, TheUserGivesUpOrTheConnectionIsUnknown) {
    start();
    std::string page = address();
    uint16_t port = plaidtest::link_port(page);
    // The state is the one the running page gave out, so this post belongs to this run. A null
    // error means the user simply left.
    plaidtest::link_post(port, "/exit", fmt::format(R"({{"err": null, "state": "{}"}})", plaidtest::link_state(port)));
    finish();
    EXPECT_EQ(got.lines(), (Lines{"OpenLink", "Problem: The bank connection was closed before it finished."}));

    // A second run with its own messages and thread, while `cancel` is still false. The lambda
    // refers to locals, so the join below has to come before the test ends.
    Collected second;
    std::thread again([&] { plaid::connect_job(endpoint(), cancel, second.send(), plaidtest::quick_link_options()); });
    plaid::Msg open = second.wait_for("OpenLink");
    plaidtest::finish_link(std::get<plaid::Msg::OpenLink>(open.value).address, "public-unknown", "");
    again.join();
    // The progress line is sent before the exchange, so it appears although the exchange then
    // fails.
    EXPECT_EQ(second.lines(), (Lines{"OpenLink", std::string("Progress: ") + plaid::READING_ACCOUNTS,
                                     "Problem: provided public token is in an invalid format (INVALID_PUBLIC_TOKEN)"}));
}

TEST_F(ConnectJob, TheCancelFlagEndsTheLinkFlow) {
    start();
    // Called for its waiting, not its result: the page must be open before the flag is set, so
    // that the flag ends the wait for the user and not an earlier step.
    address();
    cancel = true;
    finish();
    EXPECT_EQ(got.lines(), (Lines{"OpenLink", "Problem: The bank connection window was closed."}));
}

// `run_job` adds Done after the body, also when the body throws. The jobs tested above are called
// without it, which is why their lists have no Done. The exception's text ends the Problem line,
// and what was sent before it is kept.
TEST(JobRun, DoneComesLastAlsoWhenTheBodyFails) {
    Collected fine;
    plaid::run_job([](const plaid::Send& send) { send({plaid::Msg::Problem{"one"}}); }, fine.send());
    EXPECT_EQ(fine.lines(), (Lines{"Problem: one", "Done"}));
    Collected failed;
    plaid::run_job(
        [](const plaid::Send& send) {
            send({plaid::Msg::Progress{"working"}});
            throw std::runtime_error("out of luck");
        },
        failed.send());
    EXPECT_EQ(failed.lines(), (Lines{"Progress: working",
                                     "Problem: Something went wrong while talking to the bank: out of luck", "Done"}));
}

// A single connection is named; from two on only the number is shown.
TEST(JobTexts, RefreshBusyText) {
    auto items = [](std::vector<std::string> names) {
        std::vector<PlaidItem> out;
        for (std::string& n : names) out.push_back({"id-" + n, n, "", std::nullopt, std::nullopt});
        return out;
    };
    EXPECT_EQ(plaid::refresh_busy_text(items({"First Bank"})), "Updating First Bank from the bank\u2026");
    EXPECT_EQ(plaid::refresh_busy_text(items({"A", "B", "C"})), "Updating 3 bank connections\u2026");
    EXPECT_EQ(plaid::refresh_busy_text(items({"A", "B"})), "Updating 2 bank connections\u2026");
}

TEST(JobTexts, Summary) {
    // The counts stand in the order new, updated, removed, matched, pending, while the text puts
    // matched second: {4, 3, 2, 1, 5} reads 4 new, 1 matched, 3 updated, 2 removed, 5 pending.
    // With problems and nothing but pending ones, as in {0, 0, 0, 0, 3}, the "Bank update"
    // sentence is left out. One removal is enough to keep it, even with 0 new.
    struct Case {
        ApplyCounts totals;
        Lines problems;
        const char* expected;
    } cases[] = {
        {{}, {}, "Bank update: 0 new transactions."},
        {{1, 0, 0, 0, 0}, {}, "Bank update: 1 new transaction."},
        {{2, 0, 0, 0, 0}, {"First Bank: Item needs login"}, "Bank update: 2 new transactions. First Bank: Item needs login"},
        {{}, {"A: x", "B: y"}, "A: x B: y"},
        {{0, 0, 0, 0, 3}, {"A: x"}, "A: x"},
        {{0, 0, 0, 0, 3}, {}, "Bank update: 0 new transactions, 3 pending (they'll come once they post)."},
        {{4, 3, 2, 1, 5},
         {},
         "Bank update: 4 new transactions, 1 matched to ones already here, 3 updated, 2 removed by the bank, 5 pending "
         "(they'll come once they post)."},
        {{0, 0, 1, 0, 0}, {"p"}, "Bank update: 0 new transactions, 1 removed by the bank. p"},
    };
    for (const Case& c : cases) EXPECT_EQ(plaid::summary(c.totals, c.problems), c.expected);
}

}  // namespace
