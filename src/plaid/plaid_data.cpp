/*
 * Converts the bank-sync state to JSON and back. PlaidData writes and reads its items and links
 * through their own serialize and deserialize, and each reader is driven by a table of key names
 * whose positions are the case numbers in its switch. The installation key is the one field that
 * changes form on the way: it is sealed on writing and opened on reading, and the text found in
 * the file is noted so that a later write can fall back on it.
 */
#include "plaid/plaid_data.hpp"

#include <charconv>

#include "model/json.hpp"
#include "model/json_records.hpp"
#include "model/ledger.hpp"
#include "platform/protect.hpp"

namespace plaid {

// Has no trailing slash, because server() returns it as it stands.
const char* const DEFAULT_SERVER = "https://sync.quorly.app";

namespace {

// A key's position here is the number its switch case handles in PlaidItem::deserialize. Moving or
// adding a key means changing the required flags, the count in the shape and the cases together.
const std::string_view ITEM_KEYS[] = {"item_id", "institution", "cursor", "last_sync", "last_error"};
const bool ITEM_REQUIRED[] = {true, true, false, false, false};
const json::RecordShape ITEM_SHAPE{"struct PlaidItem", ITEM_KEYS, 5, ITEM_REQUIRED};

const std::string_view LINK_KEYS[] = {"item_id", "account_id", "name", "mask"};
const bool LINK_REQUIRED[] = {true, true, false, false};
const json::RecordShape LINK_SHAPE{"struct PlaidLink", LINK_KEYS, 4, LINK_REQUIRED};

const std::string_view DATA_KEYS[] = {"items", "links", "txns", "created", "server_url", "subscriber_key"};
// No key is required, so an empty object reads as an empty PlaidData.
const bool DATA_REQUIRED[] = {false, false, false, false, false, false};
const json::RecordShape DATA_SHAPE{"struct PlaidData", DATA_KEYS, 6, DATA_REQUIRED};

// The caller has already written the key, so a missing value must still put something there: null.
void write_optional(json::Writer& w, const std::optional<std::string>& v) {
    if (v) w.string(*v);
    else w.null();
}

// Null and an empty string stay distinct: null leaves the value unset, "" gives a set but empty
// text.
std::optional<std::string> read_optional(json::Reader& r) {
    if (r.try_null()) return std::nullopt;
    return r.read_string();
}

// A "links" key: an account id in plain digits.
uint32_t parse_link_key(json::Reader& r, const std::string& key) {
    // Refuses an empty key before its first character is looked at, and forms such as "+5" or "
    // 5".
    if (key.empty() || !((key[0] >= '0' && key[0] <= '9') || key[0] == '-'))
        r.fail("invalid value: expected key to be a number in quotes");
    const char* first = key.data();
    const char* last = key.data() + key.size();
    // No negative key is accepted; this branch only picks the message. "-5" is reported as an
    // integer out of range, "-x" as no number at all.
    if (key[0] == '-') {
        int64_t v = 0;
        auto [p, ec] = std::from_chars(first, last, v);
        if (ec == std::errc() && p == last) r.fail(fmt::format("invalid value: integer `{}`, expected u32", v));
        r.fail("invalid value: expected key to be a number in quotes");
    }
    // "0" is fine but "07" is not, as in JSON numbers, so each account has just one accepted
    // spelling.
    if (key.size() > 1 && key[0] == '0') r.fail("invalid number");
    // Parsed in 64 bits so that a value just above the range, such as 4294967296, is still read
    // and can be refused by comparison.
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(first, last, v);
    if (p != last) r.fail("invalid value: expected key to be a number in quotes");
    // On overflow from_chars passes over all the digits but leaves v at 0, so the error code must
    // be checked as well. The message quotes the key's own text for the same reason.
    if (ec == std::errc::result_out_of_range || v > 0xFFFFFFFFull)
        r.fail(fmt::format("invalid value: integer `{}`, expected u32", key));
    return static_cast<uint32_t>(v);
}

}  // namespace

// "host// " gives "host", while blanks or slashes alone give the default.
std::string PlaidData::server() const {
    std::string_view base = model::trim(server_url);
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    if (base.empty()) return DEFAULT_SERVER;
    return std::string(base);
}

// Holds copies, so later changes to this data don't reach a job already under way; max_time keeps
// its default.
Endpoint PlaidData::endpoint() const { return Endpoint{server(), subscriber_key}; }

// The pointer leads into items and must not be kept across a change to that vector.
const PlaidItem* PlaidData::item(std::string_view item_id) const {
    for (const PlaidItem& i : items) {
        if (i.item_id == item_id) return &i;
    }
    return nullptr;
}

// Writes every key even when its value is empty or unset, in the order of ITEM_KEYS.
void PlaidItem::serialize(json::Writer& w) const {
    w.begin_object();
    w.plain_key("item_id");
    w.string(item_id);
    w.plain_key("institution");
    w.string(institution);
    w.plain_key("cursor");
    w.string(cursor);
    w.plain_key("last_sync");
    write_optional(w, last_sync);
    w.plain_key("last_error");
    write_optional(w, last_error);
    w.end_object();
}

PlaidItem PlaidItem::deserialize(json::Reader& r) {
    PlaidItem item;
    // Keys may come in any order, since each is handled by its number; a field whose key is absent
    // keeps its initial value.
    json::read_record(r, ITEM_SHAPE, [&](int i) {
        switch (i) {
            case 0: r.read_string_into(item.item_id); break;
            case 1: r.read_string_into(item.institution); break;
            case 2: r.read_string_into(item.cursor); break;
            case 3: item.last_sync = read_optional(r); break;
            case 4: item.last_error = read_optional(r); break;
        }
    });
    return item;
}

void PlaidLink::serialize(json::Writer& w) const {
    w.begin_object();
    w.plain_key("item_id");
    w.string(item_id);
    w.plain_key("account_id");
    w.string(account_id);
    w.plain_key("name");
    w.string(name);
    w.plain_key("mask");
    w.string(mask);
    w.end_object();
}

// The case numbers follow LINK_KEYS, as with PlaidItem.
PlaidLink PlaidLink::deserialize(json::Reader& r) {
    PlaidLink link;
    json::read_record(r, LINK_SHAPE, [&](int i) {
        switch (i) {
            case 0: r.read_string_into(link.item_id); break;
            case 1: r.read_string_into(link.account_id); break;
            case 2: r.read_string_into(link.name); break;
            case 3: r.read_string_into(link.mask); break;
        }
    });
    return link;
}

// Links, transactions and created ids come from sorted containers, so equal data is written in the
// same order each time; items keep their list order.
void PlaidData::serialize(json::Writer& w) const {
    w.begin_object();
    w.plain_key("items");
    w.begin_array();
    for (const PlaidItem& item : items) item.serialize(w);
    w.end_array();
    w.plain_key("links");
    w.begin_object();
    // The largest 32-bit value has 10 digits, so the conversion can't run out of room and its
    // error code needs no check.
    char digits[16];
    for (const auto& [account, link] : links) {
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, account);
        (void)ec;
        // JSON member names are strings, so the account id is written as digits; parse_link_key
        // turns it back.
        w.key(std::string_view(digits, static_cast<size_t>(end - digits)));
        link.serialize(w);
    }
    w.end_object();
    w.plain_key("txns");
    w.begin_object();
    for (const auto& [bank_id, txn_id] : txns) {
        w.key(bank_id);
        w.u64(txn_id);
    }
    w.end_object();
    w.plain_key("created");
    w.begin_array();
    for (uint64_t id : created) w.u64(id);
    w.end_array();
    w.plain_key("server_url");
    w.string(server_url);
    w.plain_key("subscriber_key");
    // The key never goes into a file in plain: without a per-user key to
    // seal it with, the file keeps the form it had for this key (dropping
    // it would leave the server not knowing this installation), and a key
    // the file never had is not written at all. The key stays in memory.
    if (subscriber_key.empty()) {
        // An empty string and not null, because the reader expects a string here.
        w.string("");
    } else if (std::optional<std::string> sealed = platform::protect(subscriber_key)) {
        w.string(*sealed);
    } else if (std::optional<std::string> stored = platform::stored_form(subscriber_key)) {
        w.string(*stored);
    } else {
        w.string("");
    }
    w.end_object();
}

PlaidData PlaidData::deserialize(json::Reader& r) {
    PlaidData data;
    json::read_record(r, DATA_SHAPE, [&](int i) {
        switch (i) {
            case 0:
                r.begin_array();
                while (r.next_element()) data.items.push_back(PlaidItem::deserialize(r));
                break;
            case 1: {
                r.begin_object();
                std::string key;
                while (r.next_key(key)) {
                    // The key is checked before its value is read, so a bad account id fails at
                    // the key.
                    uint32_t account = parse_link_key(r, key);
                    // If an account appears twice, the later entry wins; the same goes for "txns"
                    // below.
                    data.links.insert_or_assign(account, PlaidLink::deserialize(r));
                }
                break;
            }
            case 2: {
                r.begin_object();
                std::string key;
                while (r.next_key(key)) {
                    uint64_t id = r.read_u64();
                    data.txns.insert_or_assign(key, id);
                }
                break;
            }
            case 3:
                r.begin_array();
                while (r.next_element()) data.created.insert(r.read_u64());
                break;
            case 4: r.read_string_into(data.server_url); break;
            case 5: {
                std::string stored = r.read_string();
                if (platform::is_protected(stored)) {
                    // A sealed text that can't be opened gives an empty key and doesn't fail the
                    // ledger read.
                    data.subscriber_key = platform::unprotect(stored).value_or(std::string());
                } else {
                    // An older file may hold the key in plain; it is read as
                    // it is and sealed at the next save.
                    data.subscriber_key = stored;
                }
                // Pairs the key in memory with the text it came from; serialize asks for that text
                // when the key can't be sealed. The key must be set before this call.
                platform::note_stored_form(data.subscriber_key, stored);
                break;
            }
        }
    });
    return data;
}

}  // namespace plaid
