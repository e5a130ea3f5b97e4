/*
 * Runs a small HTTP server on the calling thread for the length of one bank connection. run_link
 * opens the listener, draws the random state and gives the address to on_open, then takes
 * connections one at a time: read_request parses the bytes, route checks them and builds the
 * answer, and the connection is closed after it. An outcome from route ends the loop; a refused
 * request or a plain page load leaves it waiting. The state ties the two ends together, since
 * link_page writes it into the page and route demands it back in the body of a post.
 */
#include "plaid/link.hpp"

#include <sys/random.h>

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <thread>

#include "model/json_value.hpp"
#include "model/ledger.hpp"
#include "model/storage.hpp"
#include "model/utf8.hpp"
#include "platform/loopback.hpp"

namespace plaid {

// A constant-initialized pointer, so a LinkOptions built while other globals are still being set
// up already finds it filled.
const char* const PLAID_LINK_SCRIPT = "https://cdn.plaid.com/link/v2/stable/link-initialize.js";

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t READ_CHUNK = 8192;
// Compared after a chunk has been added, so the buffer can pass this by up to one chunk before
// reading stops.
constexpr size_t MAX_REQUEST = 1000000;

// The page. Texts from outside (the bank's error messages) are only ever set
// as text, never as markup.
constexpr std::string_view PAGE = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quorly – Connect a bank</title>
<style>
html, body { height: 100%; margin: 0; }
body { display: flex; align-items: center; justify-content: center; background: #fff;
  font-family: system-ui, -apple-system, "Segoe UI", Roboto, Helvetica, Arial, sans-serif;
  font-size: 16px; color: #1d1d1f; }
.card { background: #fff; border-radius: 12px; padding: 32px 40px; max-width: 460px;
  box-shadow: 0 8px 28px rgba(0, 0, 0, 0.12); text-align: center; }
h1 { font-size: 22px; margin: 0 0 10px; }
p { color: #707074; margin: 8px 0; }
button { margin-top: 14px; background: #2b62c4; color: #fff; border: none; border-radius: 6px;
  padding: 9px 18px; font-size: 15px; cursor: pointer; }
button.grey { background: #999; margin-left: 10px; }
</style>
</head>
<body>
<div class="card">
<h1>Connect a bank to Quorly</h1>
<p id="message">Opening Plaid…</p>
<div id="buttons"><button id="again" type="button" hidden>Open Plaid again</button></div>
</div>
<script src="__LINK_SCRIPT__"></script>
<script>
(function () {
  var state = "__LINK_STATE__";
  var message = document.getElementById("message");
  var again = document.getElementById("again");
  var cancel = null;
  function say(text) { message.textContent = String(text); }
  function post(path, body) {
    body.state = state;
    return fetch(path, { method: "POST", headers: { "Content-Type": "application/json" },
                         body: JSON.stringify(body) })
      .then(function (r) { if (!r.ok) { throw new Error("refused"); } return r; });
  }
  var handler;
  try {
    handler = Plaid.create({
      token: "__LINK_TOKEN__",
      onSuccess: function (publicToken, metadata) {
        again.hidden = true;
        post("/done", { public_token: publicToken, metadata: metadata }).then(
          function () { say("Connected. Reading your accounts…"); },
          function () { say("Connected, but Quorly stopped listening. Try again from Quorly."); });
      },
      onExit: function (err, metadata) {
        if (err) { say(err.display_message || err.error_message || "Plaid closed."); }
        else { say("Plaid was closed."); }
        again.hidden = false;
        if (!cancel) {
          var body = { err: err || null, metadata: metadata || null };
          cancel = document.createElement("button");
          cancel.type = "button";
          cancel.className = "grey";
          cancel.textContent = "Cancel";
          cancel.addEventListener("click", function () {
            post("/exit", body).then(function () { say("Cancelled."); again.hidden = true; },
                                     function () {});
          });
          document.getElementById("buttons").appendChild(cancel);
        }
      }
    });
  } catch (e) {
    // Said here and to Quorly, whose connect would otherwise wait on.
    var failure = "Plaid couldn't be loaded. Check your internet connection, then try again from Quorly.";
    say(failure);
    post("/exit", { err: { display_message: failure }, metadata: null }).then(function () {}, function () {});
    return;
  }
  again.addEventListener("click", function () { again.hidden = true; handler.open(); });
  handler.open();
})();
</script>
</body>
</html>
)html";

// The search goes on behind the inserted value, so a value that contains the marker isn't expanded
// again and the loop ends. The marker must not be empty, because an empty one is found at every
// position.
std::string replace_all(std::string text, std::string_view marker, std::string_view value) {
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
        text.replace(at, marker.size(), value);
    }
    return text;
}

// The token goes inside a double-quoted script string: nothing that could
// end the string or the script element stays in it.
std::string script_safe(std::string_view token) {
    std::string out;
    for (size_t i = 0; i < token.size(); ++i) {
        char c = token[i];
        // These characters are dropped rather than escaped: a"b becomes ab. Without '<' the text
        // can't form a closing script tag.
        if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '<') continue;
        // U+2028 and U+2029 end a line inside a script string too.
        if (token.substr(i, 3) == "\u2028" || token.substr(i, 3) == "\u2029") {
            // Each of the two takes three bytes in UTF-8; two are skipped here and the third by
            // the loop's own step.
            i += 2;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// Content-Length counts bytes, which is what size() gives for UTF-8 text. no-store keeps the page,
// which holds the link token and the state, out of the browser's cache, and "close" matches
// run_link, which drops the connection after one answer.
std::string reply(std::string_view type, std::string_view body) {
    return fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: {}\r\nContent-Length: {}\r\nCache-Control: no-store\r\nConnection: "
        "close\r\n\r\n{}",
        type, body.size(), body);
}

// Every refusal in route gets this same answer, so the sender can't tell which check turned it
// down.
constexpr std::string_view NOT_FOUND = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// 128 random bits as hex, or the system's text.
std::optional<std::string> random_state(std::string& error) {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may hand over fewer bytes than asked for, so the loop goes on behind those
        // already filled.
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            // A signal that interrupts the call is no failure; the same bytes are asked for again.
            if (errno == EINTR) continue;
            error = model::os_error(errno);
            return std::nullopt;
        }
        got += static_cast<size_t>(n);
    }
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        // High half first: the byte 0x3F gives "3f", and 16 bytes give 32 characters, none of
        // which script_safe would drop.
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0xF]);
    }
    return out;
}

// Whether two texts are equal, in a time that doesn't depend on where they
// first differ.
bool same_secret(std::string_view a, std::string_view b) {
    // Only the length shows through the timing, and the length of the state is fixed and no
    // secret.
    if (a.size() != b.size()) return false;
    // volatile keeps the compiler from ending the loop at the first difference; diff gathers the
    // differing bits of all positions.
    volatile unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff = diff | (static_cast<unsigned char>(a[i] ^ b[i]));
    return diff == 0;
}

// One parsed request. Parts that didn't arrive stay empty, and repeated headers are kept as
// separate entries, which host_is and sends_json rely on to count them.
struct Request {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;  // lower-cased names, trimmed values
    std::string body;
};

// Changes A to Z only, whatever the locale, and leaves the bytes of multi-byte characters alone.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

// Reads one request as far as it arrives within `limit` in all.
Request read_request(platform::Socket& conn, std::chrono::milliseconds limit) {
    std::string buf;
    auto start = Clock::now();
    // Offset of the first body byte, just behind the blank line; unset until the whole head has
    // arrived.
    std::optional<size_t> head_end;
    size_t body_length = 0;
    char chunk[READ_CHUNK];
    for (;;) {
        // Worked out anew for each read, so a sender that trickles single bytes can't stretch the
        // total beyond the limit.
        auto left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        if (left.count() <= 0) break;
        platform::set_blocking_with_timeout(conn, left);
        long n = platform::receive_some(conn, chunk, sizeof chunk);
        // A count of zero or less ends the reading, but what has come in so far is still parsed
        // below.
        if (n <= 0) break;
        size_t before = buf.size();
        buf.append(chunk, static_cast<size_t>(n));
        if (!head_end) {
            // The blank line may be split between two chunks, so the search starts three bytes
            // back: with 100 bytes already held, it starts at 97.
            size_t from = before >= 3 ? before - 3 : 0;
            size_t at = buf.find("\r\n\r\n", from);
            if (at != std::string::npos) {
                head_end = at + 4;
                // A lower-cased copy used only to find the body length. Lossy decoding can change
                // the number of bytes, so positions in it don't apply to buf.
                std::string head = ascii_lower(model::decode_utf8_lossy(std::string_view(buf).substr(0, *head_end)));
                size_t line_start = 0;
                while (line_start < head.size()) {
                    size_t nl = head.find('\n', line_start);
                    if (nl == std::string::npos) nl = head.size();
                    std::string_view line = std::string_view(head).substr(line_start, nl - line_start);
                    line_start = nl + 1;
                    if (line.starts_with("content-length:")) {
                        // 15 is the length of "content-length:".
                        std::string_view v = model::trim(line.substr(15));
                        size_t len = 0;
                        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), len);
                        // The whole value must be a number that fits. "12abc", "-1", an empty
                        // value or an overflow counts as 0, and reading then ends with the head.
                        body_length = ec == std::errc() && p == v.data() + v.size() && !v.empty() ? len : 0;
                        // Leaves only the line scan, so the first Content-Length header counts.
                        break;
                    }
                }
            }
        }
        // With a head of 200 bytes and a length of 50, this stops at 250 bytes. A request without
        // a length, such as the page load, is complete as soon as its head is.
        if (head_end && buf.size() - *head_end >= body_length) break;
        if (buf.size() > MAX_REQUEST) break;
    }

    Request req;
    // Without a complete head, all that was received is read as head and the body stays empty.
    std::string head_text = model::decode_utf8_lossy(head_end ? std::string_view(buf).substr(0, *head_end) : buf);
    // Takes everything behind the head; the stated length decides when to stop reading, not where
    // the body is cut.
    if (head_end) req.body = model::decode_utf8_lossy(std::string_view(buf).substr(*head_end));
    std::string_view head = head_text;
    size_t nl = head.find('\n');
    std::string_view first = head.substr(0, nl);
    if (first.ends_with('\r')) first.remove_suffix(1);
    // Takes the next word off the front of the view. "GET / HTTP/1.1" gives "GET", then "/"; the
    // version is left unread. An exhausted line gives empty words, which match no route.
    auto word = [&](std::string_view& s) {
        size_t b = 0;
        while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
        size_t e = b;
        while (e < s.size() && s[e] != ' ' && s[e] != '\t') ++e;
        std::string w(s.substr(b, e - b));
        s.remove_prefix(e);
        return w;
    };
    req.method = word(first);
    req.path = word(first);
    // The header lines after the first.
    if (nl != std::string_view::npos) {
        std::string_view rest = head.substr(nl + 1);
        while (!rest.empty()) {
            size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (line.ends_with('\r')) line.remove_suffix(1);
            size_t colon = line.find(':');
            // Skips the closing blank line as well as lines without a header name.
            if (colon == std::string_view::npos || colon == 0) continue;
            // The name isn't trimmed, so "Host : x" is stored as "host " and doesn't count as a
            // Host header.
            req.headers.emplace_back(ascii_lower(line.substr(0, colon)), std::string(model::trim(line.substr(colon + 1))));
        }
    }
    return req;
}

// Exactly one Host header, naming this server: a page of another site that
// points its own name at 127.0.0.1 is refused.
bool host_is(const Request& req, std::string_view host) {
    int count = 0;
    bool same = false;
    for (const auto& [name, value] : req.headers) {
        if (name != "host") continue;
        ++count;
        // Compared exactly, port included: "localhost" with the right port is refused too.
        same = value == host;
    }
    return count == 1 && same;
}

// Browsers send this content type to another origin only after a preflight OPTIONS request, which
// route answers with 404, so a page of another site can't get its post through. Parameters are
// ignored: "application/json; charset=utf-8" passes. As with the Host header, there must be
// exactly one.
bool sends_json(const Request& req) {
    int count = 0;
    bool json = false;
    for (const auto& [name, value] : req.headers) {
        if (name != "content-type") continue;
        ++count;
        std::string_view type = value;
        type = type.substr(0, type.find(';'));
        json = ascii_lower(model::trim(type)) == "application/json";
    }
    return count == 1 && json;
}

// The full response to send and, when the request settles the flow, its outcome; an unset outcome
// keeps run_link serving.
struct Served {
    std::string answer;
    std::optional<LinkOutcome> outcome;
};

// The Host check comes first and covers the page itself, because the page gives away the state
// that the posts need. Paths are matched exactly, so a browser's request for an icon just gets the
// 404 while the flow goes on.
Served route(const Request& req, std::string_view host, std::string_view state, const std::string& page) {
    Served refused{std::string(NOT_FOUND), std::nullopt};
    if (!host_is(req, host)) return refused;
    if (req.method == "GET" && req.path == "/") return {reply("text/html; charset=utf-8", page), std::nullopt};
    bool done = req.method == "POST" && req.path == "/done";
    bool exit = req.method == "POST" && req.path == "/exit";
    if (!done && !exit) return refused;
    if (!sends_json(req)) return refused;
    json::Value body = json::Value::parse(req.body).value_or(json::Value());
    const std::string* sent_state = body.string_at("state");
    // A missing or wrong state yields no outcome, so a stray post can't end the flow.
    if (!sent_state || !same_secret(*sent_state, state)) return refused;

    Served served{reply("application/json", "{}"), std::nullopt};
    if (done) {
        const std::string* token = body.string_at("public_token");
        // Linked promises a non-empty token, so a post to /done without one becomes Cancelled.
        if (token && !token->empty()) {
            // The name is optional at every level; if any part of the path is missing it stays
            // empty and the connection still counts.
            std::string institution;
            if (const json::Value* metadata = body.get("metadata")) {
                if (const json::Value* inst = metadata->get("institution")) {
                    if (const std::string* name = inst->string_at("name")) institution = *name;
                }
            }
            served.outcome = LinkOutcome{LinkOutcome::Linked{*token, std::move(institution)}};
        } else {
            served.outcome = LinkOutcome{LinkOutcome::Cancelled{"Plaid didn't hand back a connection."}};
        }
        return served;
    }
    // As the page words an exit: the bank's own message when there is one,
    // never an empty line.
    std::string message = "The bank connection was closed before it finished.";
    // The page sends a null err when Plaid was closed without an error. The sentence above is
    // replaced only by a non-empty text, display_message before error_message.
    if (const json::Value* err = body.get("err")) {
        const std::string* display = err->string_at("display_message");
        const std::string* error = err->string_at("error_message");
        if (display && !display->empty()) message = *display;
        else if (error && !error->empty()) message = *error;
    }
    served.outcome = LinkOutcome{LinkOutcome::Cancelled{std::move(message)}};
    return served;
}

}  // namespace

// The pointer leads into this object, so it is good only while the outcome exists and its value
// isn't replaced.
const std::string* LinkOutcome::problem() const {
    if (const Cancelled* c = std::get_if<Cancelled>(&value)) return &c->message;
    if (const Failed* f = std::get_if<Failed>(&value)) return &f->message;
    return nullptr;
}

std::string link_page(std::string_view link_token, std::string_view state, std::string_view script_url) {
    std::string page(PAGE);
    // The URL lands in an HTML attribute and needs HTML escaping, while the other two land in
    // script strings and go through script_safe. The token comes last, so marker text inside it
    // would not be filled in.
    page = replace_all(std::move(page), "__LINK_SCRIPT__", model::html_escape(script_url));
    page = replace_all(std::move(page), "__LINK_STATE__", script_safe(state));
    page = replace_all(std::move(page), "__LINK_TOKEN__", script_safe(link_token));
    return page;
}

LinkOutcome run_link(const std::string& link_token, const std::function<void(const std::string&)>& on_open,
                     const std::atomic<bool>& cancel, const LinkOptions& options) {
    platform::ListenResult listening = platform::listen_on_loopback();
    if (!listening.listener) return {LinkOutcome::Failed{listening.error}};
    platform::Listener& listener = *listening.listener;
    std::string error;
    std::optional<std::string> state = random_state(error);
    if (!state) return {LinkOutcome::Failed{error}};

    // The listener is already open, so a browser that connects at once can queue until the loop
    // starts. The callback runs on this thread, and nothing is served until it returns.
    on_open(fmt::format("http://127.0.0.1:{}/", listener.port));
    // A blocking accept would keep the loop from looking at the deadline and the cancel flag.
    if (auto err = platform::make_nonblocking(listener)) return {LinkOutcome::Failed{*err}};
    // Built once, so reloading the page gives the same state and token.
    std::string page = link_page(link_token, *state, options.script_url);
    std::string host = fmt::format("127.0.0.1:{}", listener.port);

    // Looked at only between connections; a request being read can carry the flow past it by about
    // read_timeout.
    auto deadline = Clock::now() + options.deadline;
    for (;;) {
        auto now = Clock::now();
        if (now >= deadline) return {LinkOutcome::Cancelled{"The bank connection timed out."}};
        if (cancel.load()) return {LinkOutcome::Cancelled{"The bank connection window was closed."}};
        platform::Accepted accepted = platform::accept_connection(listener);
        if (accepted.error) return {LinkOutcome::Failed{*accepted.error}};
        if (!accepted.waiting) {
            // The last nap is cut short: with 40 ms left and an interval of 150 ms, it sleeps 40
            // ms.
            auto nap = std::min<Clock::duration>(options.poll_interval, deadline - now);
            std::this_thread::sleep_for(nap);
            continue;
        }
        Request req = read_request(accepted.connection, options.read_timeout);
        Served served = route(req, host, *state, page);
        // Sent before the outcome is returned, so the page can show its final message. The result
        // isn't looked at: an outcome counts even if the answer doesn't get through.
        platform::send_all(accepted.connection, served.answer);
        accepted.connection.reset();
        if (served.outcome) return std::move(*served.outcome);
    }
}

}  // namespace plaid
