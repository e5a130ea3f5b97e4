/*
 * Talks to the bank-sync server by running curl once per request and turning its output into plain
 * records or a message to show. A request goes from curl_config to fetch, whose output
 * split_curl_output parts into body and status; answer then turns error statuses into messages.
 * The calls differ in how strict they are about a success: request takes any body, request_object
 * wants a JSON object, and sync reads the body straight into a SyncResult. Failure texts also
 * carry meaning, as explain and hand_over_legacy_tokens search them for error codes or opening
 * words.
 */
#include "plaid/client.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <map>

#include "model/json.hpp"
#include "model/money.hpp"
#include "model/storage.hpp"
#include "model/utf8.hpp"
#include "plaid/practice.hpp"
#include "platform/process.hpp"

namespace plaid {

namespace {

// Beyond curl's own limit, the child is ended by us: a curl that somehow
// outlives its limit must not hold a bank job forever.
constexpr int KILL_MARGIN_S = 15;

// Counts UTF-8 sequences, not bytes, so the cut doesn't fall inside a character. Where no sequence
// length is given (0), one byte is stepped over, as the loop would otherwise count without moving
// on.
std::string first_chars(std::string_view text, size_t count) {
    size_t i = 0;
    for (size_t n = 0; n < count && i < text.size(); ++n) {
        size_t len = model::utf8_sequence_length(text, i);
        i += len ? len : 1;
    }
    return std::string(text.substr(0, i));
}

// A member that should be an array: missing or of another type reads as an
// empty one.
const json::Value::Array& array_at(const json::Value& v, std::string_view key) {
    static const json::Value::Array empty;
    const json::Value* m = v.get(key);
    const json::Value::Array* a = m ? m->as_array() : nullptr;
    return a ? *a : empty;
}

// A missing member and one that isn't a string both read as empty, so callers that must tell them
// apart use string_at themselves.
std::string text_at(const json::Value& v, std::string_view key) {
    const std::string* s = v.string_at(key);
    return s ? *s : std::string();
}

json::Value object_with(std::string key, std::string value) {
    json::Value::Object o;
    o.emplace(std::move(key), json::Value::string(std::move(value)));
    return json::Value::object(std::move(o));
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A body that isn't JSON becomes a JSON string of its first 300 characters. answer() relies on
// this to recognise a plain-text 404, and request_object to refuse such a body as no object.
Reply read_reply(RawReply raw) {
    Reply reply;
    reply.status = raw.status;
    reply.excerpt = first_chars(raw.body, 300);
    if (std::optional<json::Value> v = json::Value::parse(raw.body)) {
        reply.value = std::move(*v);
    } else {
        reply.value = json::Value::string(reply.excerpt);
    }
    return reply;
}

bool success(uint16_t status) { return status >= 200 && status <= 299; }

// One request whose reply is a success with a JSON value.
Result<json::Value> request(const Endpoint& endpoint, std::string_view method, const std::string& path,
                            const std::optional<json::Value>& body) {
    Result<Reply> reply = send(endpoint, method, path, body);
    if (!reply) return Result<json::Value>::failure(reply.error());
    return answer(reply->status, reply->value);
}

// One request whose success must be a JSON object, for the endpoints that
// read members of their reply: anything else (a cut-off text, a web page,
// nesting past the reader's depth) would read as a reply without them and
// pass for an empty success.
Result<json::Value> request_object(const Endpoint& endpoint, std::string_view method, const std::string& path,
                                   const std::optional<json::Value>& body) {
    Result<Reply> reply = send(endpoint, method, path, body);
    if (!reply) return Result<json::Value>::failure(reply.error());
    // Error statuses go to answer() before the object check, so a plain-text error page is
    // reported with its status and not as an unreadable reply.
    if (!success(reply->status)) return answer(reply->status, reply->value);
    if (!reply->value.is_object()) return Result<json::Value>::failure(unreadable_reply(reply->excerpt));
    return std::move(reply->value);
}

BankAccount parse_account(const json::Value& a) {
    BankAccount account;
    // The balance stays empty when either member is missing, which keeps an unknown balance apart
    // from a balance of zero.
    if (const json::Value* balances = a.get("balances")) {
        if (const json::Value* current = balances->get("current")) account.balance = current->as_number();
    }
    account.account_id = text_at(a, "account_id");
    account.name = text_at(a, "name");
    account.official_name = text_at(a, "official_name");
    account.mask = text_at(a, "mask");
    account.type = text_at(a, "type");
    account.subtype = text_at(a, "subtype");
    return account;
}

}  // namespace

// Quotes a value for curl's config format, where a backslash escapes inside double quotes. Without
// the escapes a quote in the text would end the value early and a line break would start a new
// option. The body {"a":1} comes out as "{\"a\":1}".
std::string curl_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

// Gives the key back whole or not at all: one space, control character or non-ASCII byte makes the
// result empty, and curl_config then sends no key headers. Bytes above 0x7F are refused whether
// char is signed (below 0x21) or unsigned (above 0x7E). The result views the caller's text, so
// that must outlive it.
std::string_view usable_key(std::string_view key) {
    for (char c : key) {
        if (c < 0x21 || c > 0x7E) return {};
    }
    return key;
}

// Works byte by byte, so a character of several bytes gives several escapes. A slash is escaped
// too, which keeps an id within one path segment: a/b becomes a%2Fb, from 0x2F split into its high
// and low four bits.
std::string percent_encode(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

// Builds the text that fetch feeds to curl's standard input, one option per line. Key and body
// travel this way so that they don't show in the process's argument list. Every value that comes
// from outside goes through curl_quote.
std::string curl_config(const Endpoint& endpoint, std::string_view method, std::string_view path,
                        const std::optional<json::Value>& body) {
    std::string config;
    config += "silent\n";
    config += "show-error\n";
    config += fmt::format("max-time = {}\n", endpoint.max_time);
    // Only web addresses: a server address of another scheme (a file, say)
    // is refused by curl itself.
    config += "proto = \"=http,https\"\n";
    config += "request = " + curl_quote(method) + "\n";
    // Makes curl print a line break and the status after the body; split_curl_output takes the
    // output apart by exactly this shape.
    config += "write-out = \"\\n%{http_code}\"\n";
    std::string_view key = usable_key(endpoint.key);
    if (!key.empty()) {
        config += "header = " + curl_quote(fmt::format("X-Quorly-Key: {}", key)) + "\n";
        config += "header = " + curl_quote(fmt::format("Authorization: Bearer {}", key)) + "\n";
    }
    if (body) {
        config += "header = \"Content-Type: application/json\"\n";
        // curl reads data-binary text that begins with @ as a file name, but a JSON dump can't
        // begin with that character.
        config += "data-binary = " + curl_quote(body->dump()) + "\n";
    }
    config += "url = " + curl_quote(endpoint.server + std::string(path)) + "\n";
    return config;
}

// Splits at the last line break, so line breaks within the body stay in it: a body of {"a":1}, a
// line break and 200 give status 200 and the body alone. If the tail isn't entirely a number that
// fits 16 bits, the status keeps its initial value, though the tail is still cut off. Output
// without a line break is all body.
RawReply split_curl_output(std::string_view output) {
    RawReply reply;
    reply.body = model::decode_utf8_lossy(output);
    size_t nl = reply.body.rfind('\n');
    if (nl != std::string::npos) {
        // This view points into reply.body, so the number has to be read before the resize below.
        std::string_view status = model::trim(std::string_view(reply.body).substr(nl + 1));
        uint16_t code = 0;
        auto [p, ec] = std::from_chars(status.data(), status.data() + status.size(), code);
        if (ec == std::errc() && p == status.data() + status.size() && !status.empty()) reply.status = code;
        reply.body.resize(nl);
    }
    return reply;
}

Reply read_curl_output(std::string_view output) { return read_reply(split_curl_output(output)); }

std::string unreadable_reply(std::string_view excerpt) {
    return fmt::format("The Plaid server sent a reply Quorly couldn't read: {}", excerpt);
}

namespace {

// curl run for one request: its output split, the body not yet read.
Result<RawReply> fetch(const Endpoint& endpoint, std::string_view method, std::string_view path,
                       const std::optional<json::Value>& body) {
    platform::RunLimits limits;
    // One sync page is a few megabytes; far more is no reply worth reading.
    limits.max_output = MAX_REPLY_BYTES;
    // A max_time of 60 gives the child 75 seconds. Zero means no limit to curl itself, but here it
    // counts as 1 and the child is still ended after 16 seconds.
    limits.deadline = std::chrono::seconds(std::max(endpoint.max_time, 1) + KILL_MARGIN_S);
    // -q has to come first to make curl ignore the user's own config file, whose options could
    // change the output's shape. -K - reads the options from standard input.
    platform::RunResult run =
        platform::run_program("curl", {"-q", "-K", "-"}, curl_config(endpoint, method, path, body), limits);
    if (run.start_error) return Result<RawReply>::failure(fmt::format("Couldn't start curl ({}).", *run.start_error));
    // Tested before the exit code, so that an oversized reply is reported as such and not as an
    // unreachable server. The shift by 20 turns bytes into MB.
    if (run.killed_for_size) {
        return Result<RawReply>::failure(
            fmt::format("The Plaid server's reply was larger than {} MB.", limits.max_output >> 20));
    }
    if (run.error) return Result<RawReply>::failure(*run.error);
    // An HTTP error isn't a failure here: without its fail option curl exits with 0 on a 404 or
    // 500, and the status is left for answer() to judge. A nonzero exit means that curl itself got
    // no complete reply. explain() looks for the opening words of this message and of the start
    // failure above, so they must change together.
    if (run.exit_code != 0) {
        std::string err(model::trim(model::decode_utf8_lossy(run.err)));
        if (run.killed_at_deadline && err.empty()) err = "no answer in time";
        return Result<RawReply>::failure(fmt::format("Couldn't reach the Plaid server ({}). Is it running?", err));
    }
    return split_curl_output(run.out);
}

}  // namespace

// Fails only when no reply was had. A reply with an error status comes back as a success, and the
// caller has to pass it to answer() or test the status.
Result<Reply> send(const Endpoint& endpoint, std::string_view method, std::string_view path,
                   const std::optional<json::Value>& body) {
    Result<RawReply> raw = fetch(endpoint, method, path, body);
    if (!raw) return Result<Reply>::failure(raw.error());
    return read_reply(std::move(*raw));
}

// Turns a status and its value into the value itself or a message. The message is the first of a
// nonempty display_message, an error_message, and a dump of the whole value with the status.
Result<json::Value> answer(uint16_t status, const json::Value& value) {
    if (status >= 200 && status <= 299) return value;
    if (status == 404 && value.is_string()) {
        return Result<json::Value>::failure(
            "The Plaid server needs the update that keeps bank keys on the server; restart it after updating.");
    }
    const json::Value* error = value.get("error");
    // The details may sit in an "error" object or directly in the reply; an "error" member of
    // another type is passed over.
    const json::Value& e = error && error->is_object() ? *error : value;
    std::string message;
    const std::string* display = e.string_at("display_message");
    const std::string* error_message = e.string_at("error_message");
    if (display && !display->empty()) message = *display;
    else if (error_message) message = *error_message;
    else message = fmt::format("The Plaid server answered {}: {}", status, value.dump());
    const std::string* code = e.string_at("error_code");
    // The code is appended to the text because Result carries nothing but a message. explain() and
    // hand_over_legacy_tokens() find it there, so dropping it would silently end their special
    // cases.
    if (code && !code->empty()) message += fmt::format(" ({})", *code);
    return Result<json::Value>::failure(std::move(message));
}

// Adds the server's address, and a hint for setup errors, to a message from the calls here. It
// chooses by text: fetch's opening words mean that no reply came, and anything else counts as a
// problem the server reported.
std::string explain(const Endpoint& endpoint, std::string_view message) {
    if (message.starts_with("Couldn't reach") || message.starts_with("Couldn't start curl")) {
        return fmt::format("Couldn't reach the bank server at {}. {}", endpoint.server, message);
    }
    std::string_view hint;
    if (contains(message, "INVALID_API_KEYS")) {
        hint =
            " This is the server's setup, not your bank: its Plaid keys don't match its Plaid environment (sandbox or "
            "production).";
    } else if (contains(message, "INVALID_PRODUCT") || contains(message, "PRODUCTS_NOT_SUPPORTED")) {
        hint = " This is the server's setup: check its PLAID_PRODUCTS.";
    }
    return fmt::format("The bank server at {} reported a problem: {}{}", endpoint.server, message, hint);
}

Result<std::string> create_link_token(const Endpoint& endpoint) {
    Result<json::Value> v = request_object(endpoint, "POST", "/api/create_link_token", json::Value::object());
    if (!v) return Result<std::string>::failure(v.error());
    if (const std::string* token = v->string_at("link_token")) return *token;
    return Result<std::string>::failure(fmt::format("The server didn't return a link token: {}", v->dump()));
}

Result<std::string> exchange(const Endpoint& endpoint, const std::string& public_token) {
    Result<json::Value> v =
        request_object(endpoint, "POST", "/api/set_access_token", object_with("public_token", public_token));
    if (!v) return Result<std::string>::failure(v.error());
    const std::string* id = v->string_at("item_id");
    // An empty id is refused like a missing one, because the later calls build their paths from
    // it.
    if (id && !id->empty()) return *id;
    return Result<std::string>::failure("The server didn't return the connection's id.");
}

Result<AccountsReply> accounts(const Endpoint& endpoint, const std::string& item_id) {
    Result<json::Value> v =
        request_object(endpoint, "GET", "/api/items/" + percent_encode(item_id) + "/accounts", std::nullopt);
    if (!v) return Result<AccountsReply>::failure(v.error());
    return AccountsReply{parse_accounts(*v), text_at(*v, "institution_name")};
}

// Goes through fetch instead of request_object so that a successful page is never built as one
// whole JSON tree. Error replies are small enough in purpose to take the usual way through
// read_reply and answer().
Result<SyncResult> sync(const Endpoint& endpoint, const std::string& item_id, const std::string& cursor) {
    Result<RawReply> raw = fetch(endpoint, "POST", "/api/items/" + percent_encode(item_id) + "/transactions/sync",
                                 object_with("cursor", cursor));
    if (!raw) return Result<SyncResult>::failure(raw.error());
    if (!success(raw->status)) {
        Reply reply = read_reply(std::move(*raw));
        return Result<SyncResult>::failure(answer(reply.status, reply.value).error());
    }
    // The cursor sent goes along as the fallback for a reply that names no next one.
    std::optional<SyncResult> page = read_sync_reply(raw->body, cursor);
    if (!page) return Result<SyncResult>::failure(unreadable_reply(first_chars(raw->body, 300)));
    return std::move(*page);
}

Result<std::vector<std::pair<std::string, std::string>>> server_items(const Endpoint& endpoint) {
    using Items = std::vector<std::pair<std::string, std::string>>;
    Result<json::Value> v = request_object(endpoint, "GET", "/api/items", std::nullopt);
    if (!v) return Result<Items>::failure(v.error());
    Items items;
    for (const json::Value& item : array_at(*v, "items")) {
        const std::string* id = item.string_at("item_id");
        // An entry without an id can't be addressed, so it is left out; one without a name stays,
        // with an empty name.
        if (!id) continue;
        items.emplace_back(*id, text_at(item, "institution_name"));
    }
    return items;
}

// Gives nothing on success and the message on failure. While PRACTICE is set it reports success
// without sending. It uses request, not request_object, because no member of the reply is read and
// any body will do.
std::optional<std::string> remove_item(const Endpoint& endpoint, const std::string& item_id) {
    if (PRACTICE.load()) return std::nullopt;
    Result<json::Value> v = request(endpoint, "DELETE", "/api/items/" + percent_encode(item_id), std::nullopt);
    if (!v) return v.error();
    return std::nullopt;
}

// The file sits in the data file's own folder: a/b.json gives a/plaid-tokens.json. A data path
// without a slash gives the bare name, relative to the working directory.
std::string legacy_tokens_path() {
    std::string data = model::data_path();
    size_t slash = data.rfind('/');
    return (slash == std::string::npos ? std::string() : data.substr(0, slash + 1)) + "plaid-tokens.json";
}

// Sends the stored tokens of the given connections to the server one by one and rewrites the file
// with those worth another try. Tokens taken by the server, and those it calls dead, leave the
// file. A file that is missing, unreadable or of another shape gives zero and is left untouched.
Result<size_t> hand_over_legacy_tokens(const Endpoint& endpoint, const std::vector<std::string>& item_ids) {
    std::string path = legacy_tokens_path();
    model::FileText file = model::read_file(path);
    if (!file.exists || file.error) return size_t{0};
    std::optional<json::Value> parsed = json::Value::parse(file.text);
    const json::Value::Object* entries = parsed ? parsed->as_object() : nullptr;
    if (!entries) return size_t{0};
    // All values are checked before the first request, so a malformed file is never half sent; the
    // as_string() dereference below depends on it.
    for (const auto& [id, token] : *entries) {
        if (!token.is_string()) return size_t{0};
    }
    if (entries->empty() || PRACTICE.load()) return size_t{0};

    // The object's members come in ascending byte order of their ids.
    json::Value::Object kept;
    size_t handed = 0;
    std::optional<std::string> last_failure;
    for (const auto& [id, token] : *entries) {
        bool ours = false;
        for (const std::string& i : item_ids) ours = ours || i == id;
        // Entries of other connections are neither sent nor put into kept, so the rewrite below
        // drops them.
        if (!ours) continue;
        Result<json::Value> v =
            request(endpoint, "POST", "/api/items/import", object_with("access_token", *token.as_string()));
        if (v) {
            ++handed;
            continue;
        }
        const std::string& m = v.error();
        // These codes mean that the token won't work again, so keeping it would repeat the same
        // failure on each run. It counts neither as handed over nor as a failure.
        bool dead = contains(m, "ITEM_NOT_FOUND") || contains(m, "INVALID_ACCESS_TOKEN") ||
                    contains(m, "ACCESS_NOT_GRANTED") || contains(m, "USER_PERMISSION_REVOKED");
        if (dead) continue;
        kept.emplace(id, token);
        // Later failures replace earlier ones, so the caller sees the last message only.
        last_failure = m;
    }
    // The file is private (mode 0600), as the tokens in it are secrets; a
    // failure to rewrite or remove it only leaves tokens for the next try.
    if (!kept.empty()) {
        (void)model::write_file_atomically(path, json::Value::object(std::move(kept)).dump());
    } else {
        (void)model::write_file_atomically(path, "{}");
        // The file is overwritten before it is unlinked, so if just the unlink fails, what remains
        // is an empty object, which the next run passes over.
        unlink(path.c_str());
    }
    // One kept token makes the whole result a failure, even when others were handed over; the
    // count is then not reported.
    if (last_failure) return Result<size_t>::failure(*last_failure);
    return handed;
}

std::vector<BankAccount> parse_accounts(const json::Value& value) {
    std::vector<BankAccount> out;
    for (const json::Value& a : array_at(value, "accounts")) out.push_back(parse_account(a));
    return out;
}

// Reads one transaction leniently: a missing member leaves an empty or zero field and doesn't
// reject the transaction. The merchant's name is preferred as payee, with the raw name as the
// fallback.
BankTxn parse_txn(const json::Value& value) {
    BankTxn t;
    t.transaction_id = text_at(value, "transaction_id");
    t.account_id = text_at(value, "account_id");
    const std::string* merchant = value.string_at("merchant_name");
    if (merchant && !merchant->empty()) t.payee = *merchant;
    else t.payee = text_at(value, "name");
    std::string primary, detailed;
    if (const json::Value* pfc = value.get("personal_finance_category")) {
        primary = text_at(*pfc, "primary");
        detailed = text_at(*pfc, "detailed");
    }
    t.category = category_path(primary, detailed);
    t.check_number = text_at(value, "check_number");
    double amount = 0;
    if (const json::Value* a = value.get("amount")) amount = a->as_number().value_or(0);
    // An amount too large to count in cents is no amount, as a missing one.
    if (!std::isfinite(amount * 100.0)) amount = 0;
    // Rounds to whole cents and flips the sign in one step, as the server counts money leaving the
    // account as positive: 12.34 becomes 1234, then -12.34.
    t.amount = std::round(amount * 100.0) / -100.0;
    if (const std::string* date = value.string_at("date")) t.date = model::parse_iso_date(*date);
    if (const json::Value* pending = value.get("pending")) t.pending = pending->as_bool().value_or(false);
    return t;
}

// Reads a page from a finished JSON tree, with the same rules as read_sync_reply, so a change to
// one belongs in the other.
SyncResult parse_sync(const json::Value& value, const std::string& cursor_sent) {
    SyncResult r;
    for (const json::Value& t : array_at(value, "added")) r.added.push_back(parse_txn(t));
    for (const json::Value& t : array_at(value, "modified")) r.modified.push_back(parse_txn(t));
    for (const json::Value& t : array_at(value, "removed")) {
        if (const std::string* id = t.string_at("transaction_id")) r.removed.push_back(*id);
    }
    const std::string* next = value.string_at("next_cursor");
    // Keeping the cursor sent stops a reply without one from resetting the connection to an empty
    // cursor, which stands for no merge yet.
    r.next_cursor = next ? *next : cursor_sent;
    r.accounts = parse_accounts(value);
    return r;
}

// Reads the page as a stream: each array element becomes a small value, is turned into its record
// and dropped before the next. Any json::Error gives nothing at all, so a page cut off halfway
// can't pass for a short one and move the cursor past lost transactions.
std::optional<SyncResult> read_sync_reply(std::string_view body, const std::string& cursor_sent) {
    // Member by member, as parse_sync reads the tree: arrays of another type
    // count as empty, a member given twice counts with its later value.
    try {
        json::Reader r(body);
        if (r.peek() != json::Kind::Object) return std::nullopt;
        SyncResult out;
        std::optional<std::string> next;
        // Each element of an array member, as a value of its own.
        auto elements = [&](auto&& each) {
            // A member of another type still has to be skipped over, or the reader wouldn't stand
            // at the next key.
            if (r.peek() != json::Kind::Array) return r.skip_value();
            r.begin_array();
            while (r.next_element()) each(json::Value::read_from(r, body));
        };
        r.begin_object();
        std::string key;
        while (r.next_key(key)) {
            if (key == "added" || key == "modified") {
                std::vector<BankTxn>& list = key == "added" ? out.added : out.modified;
                // Clearing first is what lets a repeated member replace the earlier list instead
                // of adding to it.
                list.clear();
                elements([&](const json::Value& t) { list.push_back(parse_txn(t)); });
            } else if (key == "removed") {
                out.removed.clear();
                elements([&](const json::Value& t) {
                    if (const std::string* id = t.string_at("transaction_id")) out.removed.push_back(*id);
                });
            } else if (key == "accounts") {
                out.accounts.clear();
                elements([&](const json::Value& a) { out.accounts.push_back(parse_account(a)); });
            } else if (key == "next_cursor") {
                if (r.peek() == json::Kind::String) {
                    next = r.read_string();
                } else {
                    // A later next_cursor that isn't a string cancels an earlier one, so the
                    // cursor sent is used.
                    next.reset();
                    r.skip_value();
                }
            } else {
                r.skip_value();
            }
        }
        r.finish();
        out.next_cursor = next ? std::move(*next) : cursor_sent;
        return out;
    } catch (const json::Error&) {
        return std::nullopt;
    }
}

// Splits at underscores, so FOOD_AND_DRINK becomes Food & Drink. Empty pieces are skipped, which
// keeps doubled or outer underscores from leaving extra spaces. After the last piece, start is one
// past the text's size and the loop ends.
std::string title_case(std::string_view text) {
    std::string out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('_', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        std::string lower = model::to_lower(piece);
        if (!out.empty()) out.push_back(' ');
        if (lower == "and") out += "&";
        else out += model::upper_first(lower);
    }
    return out;
}

// Makes a path of at most two levels: FOOD_AND_DRINK with FOOD_AND_DRINK_COFFEE loses the shared
// prefix and gives Food & Drink:Coffee. A remainder of just OTHER adds nothing and gives the top
// level alone. A detailed name that doesn't start with the primary one is used whole as the leaf.
std::string category_path(std::string_view primary, std::string_view detailed) {
    if (primary.empty()) return std::string();
    // Money moved between accounts gets one shared category, whatever the detailed name says.
    if (primary == "TRANSFER_IN" || primary == "TRANSFER_OUT" || primary == "LOAN_PAYMENTS") return "Transfer";
    std::string top = title_case(primary);
    std::string_view rest = detailed;
    if (rest.starts_with(primary)) {
        rest.remove_prefix(primary.size());
        while (!rest.empty() && rest.front() == '_') rest.remove_prefix(1);
    }
    if (rest.empty() || model::equals_ascii_nocase(rest, "other")) return top;
    // A detailed name of nothing but underscores leaves no leaf to add.
    std::string leaf = title_case(rest);
    if (leaf.empty()) return top;
    return top + ":" + leaf;
}

// Compares type and subtype exactly, in lower case. A type not named here, an empty one included,
// becomes Checking, as does a depository account of another subtype.
model::AccountKind BankAccount::quorly_kind() const {
    using model::AccountKind;
    if (type == "loan") return AccountKind::Loan;
    if (type == "credit") return AccountKind::CreditCard;
    if (type == "brokerage" || type == "investment") return AccountKind::Investment;
    if (type == "depository") {
        if (subtype == "cd" || subtype == "hsa" || subtype == "savings" || subtype == "money market")
            return AccountKind::Savings;
        return AccountKind::Checking;
    }
    return AccountKind::Checking;
}

std::string BankAccount::label() const {
    if (mask.empty()) return name;
    return fmt::format("{} \u2022\u2022{}", name, mask);
}

std::optional<double> BankAccount::ledger_balance() const {
    if (!balance) return std::nullopt;
    // Owing 250 on a card gives -250, and a card in credit, reported as -20, gives 20. A missing
    // balance stays missing and isn't turned into zero.
    return type == "loan" || type == "credit" ? -*balance : *balance;
}

}  // namespace plaid
