// Bank-sync state that rides in the ledger file: the bank connections, which
// bank account feeds which ledger account, which bank transactions are already
// in the ledger, the server's address and this installation's key.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace json {
class Reader;
class Writer;
}  // namespace json

namespace plaid {

// One bank connection (what the bank-sync server calls an item).
struct PlaidItem {
    std::string item_id;
    std::string institution;
    std::string cursor;                     // empty: never synced
    std::optional<std::string> last_sync;   // local "%Y-%m-%d %H:%M"
    std::optional<std::string> last_error;  // set while the last update failed

    bool operator==(const PlaidItem&) const = default;

    void serialize(json::Writer& w) const;
    static PlaidItem deserialize(json::Reader& r);
};

// The bank account linked to one ledger account (the key in PlaidData.links).
struct PlaidLink {
    std::string item_id;
    std::string account_id;
    std::string name;
    std::string mask;  // last digits of the account number; empty if unknown

    bool operator==(const PlaidLink&) const = default;

    void serialize(json::Writer& w) const;
    static PlaidLink deserialize(json::Reader& r);
};

// Where and as whom to talk to the bank-sync server: a copy made on the
// user-interface thread for one job. Shown to the user as its server alone;
// the key is a secret.
struct Endpoint {
    std::string server;  // base address, never ending in "/"
    std::string key;     // the installation key; empty: none
    // Seconds one request may take in all.
    int max_time = 120;
};

struct PlaidData {
    std::vector<PlaidItem> items;
    std::map<uint32_t, PlaidLink> links;
    std::map<std::string, uint64_t> txns;
    std::set<uint64_t> created;
    std::string server_url;
    // The plain key in memory; in files only ever in protected form.
    std::string subscriber_key;

    bool operator==(const PlaidData&) const = default;

    // The server address in use: server_url trimmed, trailing slashes
    // removed, or the default server when nothing is left.
    std::string server() const;
    // The server and a copy of the installation key.
    Endpoint endpoint() const;
    // The first connection with exactly this id, or null.
    const PlaidItem* item(std::string_view item_id) const;

    // Writes the value of the ledger's "plaid" member at the writer's level.
    void serialize(json::Writer& w) const;
    // Reads the value of "plaid" at the reader's position; throws the
    // reader's error on any fault, which fails the whole ledger read.
    static PlaidData deserialize(json::Reader& r);
};

// The bank-sync server used when the ledger names none.
extern const char* const DEFAULT_SERVER;

}  // namespace plaid
