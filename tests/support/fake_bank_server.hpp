// A bank-sync server for tests: plain HTTP/1.1 on 127.0.0.1 at a port of its
// own, answering each request from a route table, recording every request.
// `serve_bank` fills the table with the endpoints the program uses, from a
// small bank kept in memory; tests change that bank or replace single
// routes to make the server fail in the ways a real one can.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/json_value.hpp"

namespace testsupport {

struct HttpRequest {
    std::string method;
    std::string path;
    // Names lower-cased; a name given twice keeps both values, joined by ", ".
    std::map<std::string, std::string> headers;
    std::string body;

    // The header's value, empty when it wasn't sent.
    std::string header(const std::string& lower_name) const;
    // The body as JSON (null when it isn't JSON).
    json::Value json() const;
};

struct HttpReply {
    int status = 200;
    std::string body = "{}";
    std::string content_type = "application/json";
    // Sent as it is instead of a well-formed reply, when set.
    std::optional<std::string> raw;
    // Never answers: the connection stays open, silent, until the server
    // stops.
    bool hang = false;

    static HttpReply json(int status, std::string body) { return text(status, std::move(body), "application/json"); }
    // A reply that isn't JSON: an HTML page by default.
    static HttpReply text(int status, std::string body, std::string type = "text/html") {
        HttpReply r;
        r.status = status;
        r.body = std::move(body);
        r.content_type = std::move(type);
        return r;
    }
    // {"error": {"display_message": …, "error_message": …, "error_code": …}}
    // with the members that aren't empty.
    static HttpReply plaid_error(int status, const std::string& display, const std::string& message,
                                 const std::string& code);
};

using Handler = std::function<HttpReply(const HttpRequest&)>;

class FakeServer {
public:
    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:{port}"
    std::string url() const;

    // The handler of one method and path: exact, or every path that begins
    // with what comes before a final "*" (the longest such wins; exact
    // routes first). A route set again is replaced. Requests without a
    // route get a 404 with an HTML body, as a server without that endpoint
    // would answer.
    void on(const std::string& method, const std::string& path, Handler handler);
    // Every request so far, in arrival order.
    std::vector<HttpRequest> requests() const;
    void clear_requests();

private:
    void accept_loop();
    void serve(int fd);

    int listen_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Handler> routes_;
    std::vector<HttpRequest> requests_;
    std::thread acceptor_;
    std::mutex workers_mutex_;
    std::vector<std::thread> workers_;
};

// What a broken or hostile bank-sync server sends with status 200 in place
// of a reply: a text cut off in the middle, a web page (a sign-in page of a
// proxy, say), and JSON nested deeper than any reader follows.
enum class BadReply { None, Truncated, Html, DeepNesting };
HttpReply bad_reply(BadReply kind);

// A sync page of `count` transactions of the bank account `account_id`, of
// about 230 bytes each as the server sends them, with `next_cursor`.
std::string sync_page(size_t count, const std::string& account_id, const std::string& next_cursor);

// The bank behind the standard routes. The server's threads read and
// change it while a test runs, so every look at it, the test's own too,
// goes through `with`, under the bank's lock.
class FakeBank {
public:
    struct Item {
        std::string item_id;
        std::string institution;
        // The "accounts" array, as JSON text.
        std::string accounts = "[]";
        // Sync replies (JSON text) by the cursor sent; a cursor without one
        // gets an empty page that keeps the cursor.
        std::map<std::string, std::string> sync_pages;
    };
    struct State {
        // When set, every route whose reply the program reads members of
        // (link token, exchange, the connection list, accounts, sync)
        // answers with this bad reply instead.
        BadReply bad = BadReply::None;
        // The installation key requests must carry; empty: none is checked.
        std::string key;
        std::string link_token = "link-sandbox-3b1e";
        // Public tokens the link page may hand back, to the connection each
        // becomes.
        std::map<std::string, std::string> public_tokens;
        std::vector<Item> items;
        // Access tokens that /api/items/import accepts, to the connection
        // each belongs to; a token not listed is refused as
        // INVALID_ACCESS_TOKEN.
        std::map<std::string, std::string> importable_tokens;
        // Tokens handed over, in order.
        std::vector<std::string> imported;
        // Connections removed, in order.
        std::vector<std::string> removed;

        Item* find(const std::string& item_id);
    };

    // f(state) with the bank's lock held; what f returns.
    template <class F>
    auto with(F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(state_);
    }
    // The changes and looks tests make most.
    void add(Item item) {
        with([&](State& s) { s.items.push_back(std::move(item)); });
    }
    std::vector<std::string> removed() {
        return with([](State& s) { return s.removed; });
    }

private:
    std::mutex mutex_;
    State state_;
};

// Installs the routes of the bank-sync server, answering from `bank`, which
// must outlive the server's use.
void serve_bank(FakeServer& server, FakeBank& bank);

// A port on 127.0.0.1 where nothing listens.
uint16_t closed_port();

// Sends `request` as it is to 127.0.0.1:`port` and reads until the peer
// closes (or `limit` passes): the raw reply, empty when none came.
std::string raw_exchange(uint16_t port, const std::string& request,
                         std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace testsupport
