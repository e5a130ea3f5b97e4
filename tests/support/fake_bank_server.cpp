/*
 * Runs a small HTTP server on the loopback address and, on top of it, a bank-sync API answered
 * from state held in memory. An acceptor thread hands each connection to a worker, which reads one
 * request, records it, picks a route, sends one reply and closes. Handlers run with the server's
 * mutex held and take the bank's lock inside it, so code holding the bank's lock must not call
 * back into the server. One byte in the stop pipe ends the waits of the server's threads. The bank
 * must outlive the server, whose handlers keep a reference to it.
 */
#include "support/fake_bank_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <system_error>

namespace testsupport {

namespace {

// Changes only ASCII letters, whatever the locale: 'A' (65) becomes 'a' (97), and bytes above 127
// stay as they are.
std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return s;
}

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    // A string of blanks alone must return here: substr would throw on a start of npos.
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Loops because send may take only part of the data. False means that the connection failed,
// perhaps with some bytes already gone.
bool send_all(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a connection the client has closed into an error return;
        // without it SIGPIPE would end the test process.
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

// Decodes "%2F" to "/" and leaves a malformed escape such as "%4" or "%zz" as it stands. A "+"
// isn't turned into a space, since this is used on paths.
std::string percent_decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            unsigned v = 0;
            auto [p, ec] = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
            // Both digits must have been read: for "%4g" the parser stops after the 4, so p falls
            // short and the "%" is copied literally.
            if (ec == std::errc() && p == s.data() + i + 3) {
                out.push_back(static_cast<char>(v));
                // Skips the two digits; the loop's own step skips the "%". In "a%2Fb" i goes from
                // 1 to 3, then to 4, the "b".
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// Port 0 lets the system choose a free port when the address is bound.
sockaddr_in loopback(uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

}  // namespace

// The name must be given in lower case, as serve() stores it. A missing header and an empty one
// look the same to the caller.
std::string HttpRequest::header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
}

// A body that doesn't parse gives a default value rather than an exception, so a handler can go on
// to its own error reply.
json::Value HttpRequest::json() const { return json::Value::parse(body).value_or(json::Value()); }

// Leaves out the members whose text is empty: the "item not found" replies below carry
// error_message and error_code but no display_message.
HttpReply HttpReply::plaid_error(int status, const std::string& display, const std::string& message,
                                 const std::string& code) {
    json::Value::Object e;
    if (!display.empty()) e.emplace("display_message", json::Value::string(display));
    if (!message.empty()) e.emplace("error_message", json::Value::string(message));
    if (!code.empty()) e.emplace("error_code", json::Value::string(code));
    json::Value::Object o;
    o.emplace("error", json::Value::object(std::move(e)));
    return json(status, json::Value::object(std::move(o)).dump());
}

FakeServer::FakeServer() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    // The order matters: the socket is bound to port 0 first, and getsockname then tells which
    // port the system chose.
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_, 64) != 0 || getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("the fake server couldn't listen");
    }
    port_ = ntohs(addr.sin_port);
    // Started last, because the loop uses the listening socket and the stop pipe at once.
    acceptor_ = std::thread([this] { accept_loop(); });
}

FakeServer::~FakeServer() {
    // The byte is left unread in the pipe, so the pipe stays readable and this one write wakes the
    // acceptor, every worker and the replies that hang.
    char c = 'x';
    (void)!write(stop_pipe_[1], &c, 1);
    // Joined before the workers are collected: after this no thread can add another one.
    acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(workers_mutex_);
        workers.swap(workers_);
    }
    for (std::thread& t : workers) t.join();
    // The descriptors are closed only once the threads are gone; a thread still polling could
    // otherwise meet a closed number, or one reused for something else.
    close(listen_fd_);
    close(stop_pipe_[0]);
    close(stop_pipe_[1]);
}

std::string FakeServer::url() const { return fmt::format("http://127.0.0.1:{}", port_); }

// A second handler for the same method and path replaces the first. A path ending in "*" serves
// the paths that begin with what precedes it, unless an exact route matches.
void FakeServer::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[{method, path}] = std::move(handler);
}

// Returns a copy, so the caller can look through it while workers go on recording. It waits for a
// handler that is running, and so can't be called from one.
std::vector<HttpRequest> FakeServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void FakeServer::clear_requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

void FakeServer::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at before the listening socket, so that no connection is accepted once the server
        // is stopping.
        if (fds[1].revents) return;
        if (!fds[0].revents) continue;
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        // The client may have gone between poll and accept; the loop just waits for the next one.
        if (fd < 0) continue;
        try {
            std::lock_guard<std::mutex> lock(workers_mutex_);
            // The thread object stays in workers_ after its connection ends and is joined in the
            // destructor.
            workers_.emplace_back([this, fd] {
                serve(fd);
                close(fd);
            });
        } catch (const std::system_error&) {
            // A test that lets the program make no thread: answered here.
            serve(fd);
            close(fd);
        }
    }
}

// Handles one request and leaves closing fd to the caller. It returns without a reply when the
// client closes early, stays silent for ten seconds, or the server stops.
void FakeServer::serve(int fd) {
    // Read the head, then the body its length names.
    std::string buf;
    size_t head_end = std::string::npos;
    size_t body_length = 0;
    bool continued = false;
    char chunk[65536];
    for (;;) {
        // With a head of 80 bytes and a Content-Length of 5, reading ends once 85 bytes are there.
        // Without a length the request ends with its head.
        if (head_end != std::string::npos && buf.size() - head_end >= body_length) break;
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        // The ten seconds apply to each wait, not to the whole request, so a slow client that
        // keeps sending isn't cut off.
        if (poll(fds, 2, 10000) <= 0 || fds[1].revents) return;
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        buf.append(chunk, static_cast<size_t>(n));
        if (head_end == std::string::npos) {
            // Searched from the start of the buffer each time, since the blank line may be split
            // between two reads.
            size_t at = buf.find("\r\n\r\n");
            if (at == std::string::npos) continue;
            head_end = at + 4;
            std::string head = lower(buf.substr(0, head_end));
            // The leading line break makes the match begin a line, so a header like
            // "x-content-length" isn't taken for it.
            size_t cl = head.find("\r\ncontent-length:");
            if (cl != std::string::npos) {
                // 17 is the length of "\r\ncontent-length:", and the search from cl + 2 skips the
                // line break before the name. With cl at 40 and the line ending at 59, the value
                // is 59 - 40 - 17 = 2 characters, " 5".
                std::string v = trimmed(head.substr(cl + 17, head.find("\r\n", cl + 2) - cl - 17));
                // A value that isn't a number leaves body_length at 0.
                std::from_chars(v.data(), v.data() + v.size(), body_length);
            }
            // A client that sends this header may hold its body back until it is told to go on, so
            // the answer must go out before the next wait.
            if (!continued && head.find("\r\nexpect: 100-continue") != std::string::npos) {
                continued = true;
                send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
            }
        }
    }

    HttpRequest req;
    std::string head = buf.substr(0, head_end);
    req.body = buf.substr(head_end, body_length);
    size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    size_t sp1 = first.find(' ');
    size_t sp2 = first.find(' ', sp1 + 1);
    req.method = first.substr(0, sp1);
    // For "GET /api/items HTTP/1.1" the spaces are at 3 and 14, which gives a path of 10
    // characters from 4. A query string would stay part of the path.
    req.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
    // The blank line that closes the head comes out as an empty line without a colon and is
    // skipped.
    for (size_t at = line_end + 2; at < head.size();) {
        size_t end = head.find("\r\n", at);
        std::string line = head.substr(at, end - at);
        at = end + 2;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = lower(line.substr(0, colon));
        std::string value = trimmed(line.substr(colon + 1));
        auto [it, fresh] = req.headers.emplace(name, value);
        // Repeated headers are joined in order of arrival: "a" and then "b" read as "a, b".
        if (!fresh) it->second += ", " + value;
    }

    HttpReply reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the reply is made, so a test that has its answer finds the request in
        // requests(), even one that matched no route.
        requests_.push_back(req);
        auto route = routes_.find({req.method, req.path});
        if (route == routes_.end()) {
            // The longest route ending in "*" whose front the path begins with.
            size_t best = 0;
            for (auto it = routes_.begin(); it != routes_.end(); ++it) {
                const auto& [method, path] = it->first;
                if (method != req.method || !path.ends_with('*')) continue;
                std::string front = path.substr(0, path.size() - 1);
                // The comparison allows equality so that a lone "*", whose front is empty, can
                // still match while best is 0.
                if (req.path.starts_with(front) && front.size() >= best) {
                    best = front.size();
                    route = it;
                }
            }
        }
        if (route == routes_.end()) {
            reply = HttpReply::text(404, "<html><body>Not Found</body></html>");
        } else {
            reply = route->second(req);
        }
    }
    // Waits with the mutex released, so other connections are still answered while this one stays
    // open and silent until the server is destroyed.
    if (reply.hang) {
        pollfd stop = {stop_pipe_[0], POLLIN, 0};
        while (poll(&stop, 1, -1) < 0 && errno == EINTR) {
        }
        return;
    }
    // Sent exactly as given, without status line or headers, so that a test can produce a reply
    // that isn't proper HTTP.
    if (reply.raw) {
        send_all(fd, *reply.raw);
        return;
    }
    send_all(fd, fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
                             reply.status, reason(reply.status), reply.content_type, reply.body.size()));
    send_all(fd, reply.body);
}

// Each kind comes with status 200, so the client can tell that something is wrong only from the
// body. None gives an empty object.
HttpReply bad_reply(BadReply kind) {
    switch (kind) {
        case BadReply::None: break;
        case BadReply::Truncated: {
            // A real page cut off well past its first 300 characters.
            std::string page = sync_page(20, "acc-1", "cursor-after");
            return HttpReply::json(200, page.substr(0, page.size() / 2));
        }
        case BadReply::Html:
            return HttpReply::text(200,
                                   "<!DOCTYPE html>\n<html><head><title>Sign in</title></head>"
                                   "<body><h1>Sign in to continue</h1><p>This network needs you to sign in before "
                                   "you can use it.</p></body></html>");
        case BadReply::DeepNesting:
            // The brackets balance, so this is well-formed JSON; only its depth of 200 arrays is
            // out of the ordinary.
            return HttpReply::json(200, R"({"added": )" + std::string(200, '[') + std::string(200, ']') +
                                            R"(, "next_cursor": "deep"})");
    }
    return HttpReply::json(200, "{}");
}

// The entries depend only on their index, so two pages made here repeat the same transaction ids.
// Entry 13 is "txn-000000013", 13.13, dated 2025-02-14. Days stay within 1 to 28 and so exist in
// every month. account_id is inserted as it stands and must need no JSON escaping, while
// next_cursor is escaped.
std::string sync_page(size_t count, const std::string& account_id, const std::string& next_cursor) {
    std::string page = R"({"added": [)";
    page.reserve(count * 240 + 200);
    for (size_t i = 0; i < count; ++i) {
        if (i) page += ",";
        page += fmt::format(
            R"({{"transaction_id": "txn-{0:09d}", "account_id": "{1}", "amount": {2}.{3:02d}, )"
            R"("date": "2025-{4:02d}-{5:02d}", "merchant_name": "Merchant {6}", "name": "POS DEBIT {0}", )"
            R"("personal_finance_category": {{"primary": "FOOD_AND_DRINK", "detailed": "FOOD_AND_DRINK_GROCERIES"}}, )"
            R"("pending": false, "check_number": null}})",
            i, account_id, i % 500, i % 100, 1 + i % 12, 1 + i % 28, i % 700);
    }
    page += fmt::format(R"(], "modified": [], "removed": [], "next_cursor": {}, "accounts": []}})",
                        json::Value::string(next_cursor).dump());
    return page;
}

// The pointer leads into the bank's own list, so use it only while the bank's lock is held and the
// list is unchanged. With duplicate ids the first item wins.
FakeBank::Item* FakeBank::State::find(const std::string& item_id) {
    for (Item& i : items) {
        if (i.item_id == item_id) return &i;
    }
    return nullptr;
}

void serve_bank(FakeServer& server, FakeBank& bank) {
    using State = FakeBank::State;
    using BankHandler = std::function<HttpReply(State&, const HttpRequest&)>;
    // Every route answers with the bank's lock held, and first checks the
    // installation key, as the server would. The routes whose replies the
    // program reads members of (`members`) answer badly when the bank is
    // set to.
    auto route = [&bank](bool members, BankHandler h) -> Handler {
        // Captures the handler by value because it outlives this call; the bank is captured by
        // reference so that tests can change its state between requests.
        return [&bank, members, h](const HttpRequest& req) {
            return bank.with([&](State& b) {
                // An empty key turns the check off. Otherwise both headers must carry the key, and
                // a wrong one gives 401 even when the bank is set to reply badly.
                if (!b.key.empty() && (req.header("x-quorly-key") != b.key ||
                                       req.header("authorization") != "Bearer " + b.key)) {
                    return HttpReply::plaid_error(401, "", "This installation's key isn't known here.",
                                                  "INVALID_KEY");
                }
                if (members && b.bad != BadReply::None) return bad_reply(b.bad);
                return h(b, req);
            });
        };
    };
    // A connection's own routes carry its id in the path.
    auto item_of = [](State& b, const HttpRequest& req, const std::string& suffix) -> FakeBank::Item* {
        const std::string prefix = "/api/items/";
        if (!req.path.starts_with(prefix) || !req.path.ends_with(suffix)) return nullptr;
        // In "/api/items/accounts" the prefix and the suffix "/accounts" share a slash: 19
        // characters against 11 + 9. Without this check the unsigned length below would wrap
        // around.
        if (req.path.size() < prefix.size() + suffix.size()) return nullptr;
        // The id is decoded after it is cut out, so "/api/items/a%2F1/accounts" gives "a/1" and
        // the encoded slash can't be mistaken for a separator.
        std::string id = percent_decode(
            req.path.substr(prefix.size(), req.path.size() - prefix.size() - suffix.size()));
        return b.find(id);
    };

    server.on("POST", "/api/create_link_token", route(true, [](State& b, const HttpRequest&) {
                  return HttpReply::json(200, fmt::format(R"({{"link_token": "{}", "expiration": "soon"}})",
                                                          b.link_token));
              }));
    server.on("POST", "/api/set_access_token", route(true, [](State& b, const HttpRequest& req) {
                  json::Value body = req.json();
                  const std::string* token = body.string_at("public_token");
                  // A missing token and an unknown one both end at end() and get the same 400.
                  auto it = token ? b.public_tokens.find(*token) : b.public_tokens.end();
                  if (it == b.public_tokens.end()) {
                      return HttpReply::plaid_error(400, "", "provided public token is in an invalid format",
                                                    "INVALID_PUBLIC_TOKEN");
                  }
                  return HttpReply::json(200, fmt::format(R"({{"item_id": "{}"}})", it->second));
              }));
    server.on("GET", "/api/items", route(true, [](State& b, const HttpRequest&) {
                  json::Value::Array items;
                  for (const FakeBank::Item& i : b.items) {
                      json::Value::Object o;
                      o.emplace("item_id", json::Value::string(i.item_id));
                      o.emplace("institution_name", json::Value::string(i.institution));
                      items.push_back(json::Value::object(std::move(o)));
                  }
                  json::Value::Object reply;
                  reply.emplace("items", json::Value::array(std::move(items)));
                  return HttpReply::json(200, json::Value::object(std::move(reply)).dump());
              }));
    // The wildcard POST route below would match this path too, but serve() prefers the exact one.
    // It isn't among the routes that turn bad.
    server.on("POST", "/api/items/import", route(false, [](State& b, const HttpRequest& req) {
                  json::Value body = req.json();
                  const std::string* token = body.string_at("access_token");
                  auto it = token ? b.importable_tokens.find(*token) : b.importable_tokens.end();
                  if (it == b.importable_tokens.end()) {
                      return HttpReply::plaid_error(400, "", "the provided access token is not valid",
                                                    "INVALID_ACCESS_TOKEN");
                  }
                  // Only accepted tokens are noted, once for each request, so a repeated import
                  // shows up twice.
                  b.imported.push_back(*token);
                  return HttpReply::json(200, fmt::format(R"({{"item_id": "{}"}})", it->second));
              }));
    server.on("GET", "/api/items/*", route(true, [item_of](State& b, const HttpRequest& req) {
                  FakeBank::Item* i = item_of(b, req, "/accounts");
                  if (!i) return HttpReply::plaid_error(404, "", "item not found", "ITEM_NOT_FOUND");
                  // accounts is JSON text pasted in unquoted, so it must be a complete value such
                  // as "[]"; the institution is plain text and gets escaped.
                  return HttpReply::json(200, fmt::format(R"({{"institution_name": {}, "accounts": {}}})",
                                                          json::Value::string(i->institution).dump(), i->accounts));
              }));
    server.on("POST", "/api/items/*", route(true, [item_of](State& b, const HttpRequest& req) {
                  FakeBank::Item* i = item_of(b, req, "/transactions/sync");
                  if (!i) return HttpReply::plaid_error(404, "", "item not found", "ITEM_NOT_FOUND");
                  json::Value body = req.json();
                  const std::string* cursor = body.string_at("cursor");
                  // A request without a cursor counts as one with an empty cursor, which is the
                  // key of the first page.
                  std::string sent = cursor ? *cursor : std::string();
                  auto page = i->sync_pages.find(sent);
                  if (page != i->sync_pages.end()) return HttpReply::json(200, page->second);
                  // A cursor with no page gets an empty page that hands the same cursor back. If
                  // the first page leads to "c1" and no page is stored for it, asking with "c1"
                  // reports no changes and "c1" again.
                  return HttpReply::json(
                      200, fmt::format(
                               R"({{"added": [], "modified": [], "removed": [], "next_cursor": {}, "accounts": {}}})",
                               json::Value::string(sent).dump(), i->accounts));
              }));
    server.on("DELETE", "/api/items/*", route(false, [item_of](State& b, const HttpRequest& req) {
                  // With an empty suffix, everything after the prefix is the id.
                  FakeBank::Item* i = item_of(b, req, "");
                  if (!i) return HttpReply::plaid_error(404, "", "item not found", "ITEM_NOT_FOUND");
                  // The removal is only noted: the item stays in the bank's list and later
                  // requests still find it.
                  b.removed.push_back(i->item_id);
                  return HttpReply::json(200, "{}");
              }));
}

// Binds to a port the system picks, notes its number and closes the socket without listening, so a
// connection there should be refused. Nothing reserves the port afterwards.
uint16_t closed_port() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// Sends the bytes as they are and collects the answer until the peer closes or the limit runs out,
// returning whatever came by then. A failed connection gives an empty string.
std::string raw_exchange(uint16_t port, const std::string& request, std::chrono::milliseconds limit) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return std::string();
    }
    send_all(fd, request);
    std::string out;
    char chunk[65536];
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Worked out anew on each turn, so the limit covers the whole answer: of 500 ms, data
        // arriving after 200 leaves 300 for the rest.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Stops here also because poll takes a negative timeout as a wait without end.
        if (left.count() <= 0) break;
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        out.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

}  // namespace testsupport
