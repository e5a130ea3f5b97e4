// The bank-sync server client: every request is one curl child process with
// its whole configuration, the installation key included, on standard input
// (never on its command line), and every reply that isn't a success becomes
// one message for the user. One operation per endpoint, the readers of the
// server's JSON, and the hand-over of bank tokens kept in an older local
// file. Everything blocks until its request is done and touches neither the
// ledger nor the application state: bank jobs call it on their own threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/json_value.hpp"
#include "plaid/bank.hpp"
#include "plaid/plaid_data.hpp"

namespace plaid {

// The raw reply of one request: the HTTP status (0 when it can't be read)
// and the body as JSON, or as a JSON string holding its first 300
// characters when it isn't JSON.
struct Reply {
    uint16_t status = 0;
    json::Value value;
    // The body's first 300 characters, for the message about a reply that
    // can't be read.
    std::string excerpt;
};

// The largest reply read; a larger one is refused before it is read.
inline constexpr size_t MAX_REPLY_BYTES = size_t{64} << 20;

// The failure of a success whose body isn't a JSON object (truncated, a web
// page, nested too deep), with the body's first 300 characters.
std::string unreadable_reply(std::string_view excerpt);

// The text as a quoted value of curl's configuration.
std::string curl_quote(std::string_view text);

// The key as requests may carry it: only printable ASCII without blanks
// (anything else could break the header it goes into); empty otherwise.
std::string_view usable_key(std::string_view key);

// Every byte but the unreserved ones as %XX, for ids put into a path.
std::string percent_encode(std::string_view text);

// curl's whole configuration for one request (what goes to its standard
// input). `path` begins with "/".
std::string curl_config(const Endpoint& endpoint, std::string_view method, std::string_view path,
                        const std::optional<json::Value>& body);

// One request: "GET", "POST" or "DELETE".
Result<Reply> send(const Endpoint& endpoint, std::string_view method, std::string_view path,
                   const std::optional<json::Value>& body);

// curl's standard output split into the reply: the body, then a line feed
// and the status line.
Reply read_curl_output(std::string_view output);
// The same, the body kept as text and not read as JSON.
struct RawReply {
    uint16_t status = 0;
    std::string body;
};
RawReply split_curl_output(std::string_view output);

// The value of a success (2xx), or the message for any other status.
Result<json::Value> answer(uint16_t status, const json::Value& value);

// A failure's message as the user reads it, naming the server.
std::string explain(const Endpoint& endpoint, std::string_view message);

// The endpoints.
Result<std::string> create_link_token(const Endpoint& endpoint);
// The public token from the link page for the connection's id.
Result<std::string> exchange(const Endpoint& endpoint, const std::string& public_token);
struct AccountsReply {
    std::vector<BankAccount> accounts;
    std::string institution;
};
Result<AccountsReply> accounts(const Endpoint& endpoint, const std::string& item_id);
// The cursor is empty when the connection was never synced.
Result<SyncResult> sync(const Endpoint& endpoint, const std::string& item_id, const std::string& cursor);
// (connection id, institution name), in the server's order.
Result<std::vector<std::pair<std::string, std::string>>> server_items(const Endpoint& endpoint);
// Nothing, or the failure's message. In a practice run: nothing, at once.
std::optional<std::string> remove_item(const Endpoint& endpoint, const std::string& item_id);

// Hands the tokens of the older file "plaid-tokens.json" beside the ledger
// file to the server, for the connections the ledger holds (`item_ids`);
// dead ones and those of other connections are dropped, the rest stay in
// the file, which is removed once empty. The count handed over, or the
// message of the last failure that kept a token.
Result<size_t> hand_over_legacy_tokens(const Endpoint& endpoint, const std::vector<std::string>& item_ids);
// Where that file is: beside model::data_path().
std::string legacy_tokens_path();

// The readers of the server's JSON.
std::vector<BankAccount> parse_accounts(const json::Value& value);
BankTxn parse_txn(const json::Value& value);
SyncResult parse_sync(const json::Value& value, const std::string& cursor_sent);
// The same read straight from the reply's text, one transaction at a time,
// so that a page of hundreds of thousands never stands as one tree in
// memory; none when the text isn't a JSON object.
std::optional<SyncResult> read_sync_reply(std::string_view body, const std::string& cursor_sent);
// Plaid's "FOOD_AND_DRINK" as "Food & Drink".
std::string title_case(std::string_view text);
// A category path from Plaid's personal finance category, or empty.
std::string category_path(std::string_view primary, std::string_view detailed);

}  // namespace plaid
