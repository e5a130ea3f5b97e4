// The bank-sync state inside the ledger file: its layout, what its reader
// accepts and refuses, and the installation key that never reaches a file in
// plain.
#include <gtest/gtest.h>

#include <string>

#include "model/storage.hpp"
#include "plaid/plaid_data.hpp"
#include "platform/protect.hpp"
#include "support/temp_home.hpp"

namespace {

using model::Ledger;
using model::read_ledger;
using model::write_ledger;
using plaid::PlaidData;
using plaid::PlaidItem;
using plaid::PlaidLink;

// Left without its closing brace, so that a test can either close it at once or add the "plaid"
// member first.
const std::string LEDGER_START =
    R"({"accounts": [], "categories": [], "transactions": [], "budgets": {}, "next_id": 0)";

// The value is put in as it is, without checks, which lets tests pass malformed JSON as well.
std::string with_plaid(const std::string& value) { return LEDGER_START + ", \"plaid\": " + value + "}"; }

// Every test gets its own HOME and per-user key folder.
class PlaidState : public ::testing::Test {
protected:
    // A failed read is recorded and an empty state returned, so the test goes on. An ASSERT could
    // not be used here, as it needs a function that returns void.
    PlaidData read_ok(const std::string& plaid_value) {
        model::ReadResult r = read_ledger(with_plaid(plaid_value));
        EXPECT_TRUE(r.ledger.has_value()) << r.error << "\n--- plaid:\n" << plaid_value;
        return r.ledger ? r.ledger->plaid : PlaidData{};
    }
    // Any refusal has to say where in the text it happened. The message is returned so that the
    // caller can check the wording if it matters.
    std::string read_fails(const std::string& plaid_value) {
        model::ReadResult r = read_ledger(with_plaid(plaid_value));
        EXPECT_FALSE(r.ledger.has_value()) << "read although it should fail:\n" << plaid_value;
        EXPECT_NE(r.error.find(" at line "), std::string::npos) << r.error;
        return r.error;
    }
    // The failure text is `message` and the position.
    void expect_fails_with(const std::string& plaid_value, const std::string& message) {
        // Cuts at the last " at line ", so the same words inside the message itself would not
        // shorten it. What comes before has to match in full; the position is left open.
        std::string error = read_fails(plaid_value);
        EXPECT_EQ(error.substr(0, error.rfind(" at line ")), message) << plaid_value;
    }
    // Writing seals the key, so the text depends on the config folder in use at the time of the
    // call, and two calls with a key need not give the same text.
    static std::string text_of(const PlaidData& data) {
        Ledger l;
        l.plaid = data;
        return write_ledger(l);
    }

    // gtest builds a new fixture for each TEST_F, so this is set up before the test's body and
    // taken down after it.
    testsupport::TempHome home;
};

// Starts with the comma after the member before it and ends with the ledger's own brace. Used with
// ends_with, it pins "plaid" as the last member and allows no line break after the end.
const char* const EMPTY_PLAID_BLOCK = R"json(,
  "plaid": {
    "items": [],
    "links": {},
    "txns": {},
    "created": [],
    "server_url": "",
    "subscriber_key": ""
  }
})json";

// A ledger without the member is not an error. Saving it writes each field out, the empty ones
// included.
TEST_F(PlaidState, MissingStateReadsEmptyAndIsWrittenWhole) {
    model::ReadResult r = read_ledger(LEDGER_START + "}");
    ASSERT_TRUE(r.ledger) << r.error;
    EXPECT_EQ(r.ledger->plaid, PlaidData{});
    EXPECT_TRUE(write_ledger(*r.ledger).ends_with(EMPTY_PLAID_BLOCK)) << write_ledger(*r.ledger);
}

// An empty array counts as an empty state because each field has a default. Null is not taken as
// "nothing there": it is refused like any other wrong type.
TEST_F(PlaidState, ObjectOrArrayOnly) {
    EXPECT_EQ(read_ok("[]"), PlaidData{});
    EXPECT_EQ(read_ok("{}"), PlaidData{});
    expect_fails_with("null", "invalid type: null, expected struct PlaidData");
    expect_fails_with("true", "invalid type: boolean `true`, expected struct PlaidData");
    // For numbers and strings the start and the end of the message are checked; how it names the
    // value in between is left open.
    for (const char* other : {"5", "\"x\"", "-1.5"}) {
        std::string error = read_fails(other);
        // rfind with position 0 can match at the start alone, so this asks whether the text begins
        // with these words.
        EXPECT_EQ(error.rfind("invalid type: ", 0), 0u) << error;
        EXPECT_NE(error.find(", expected struct PlaidData at line "), std::string::npos) << error;
    }
}

// The order is items, links, txns, created, server_url, subscriber_key. It is part of the format:
// swapping two fields in the reader would change what such a file means.
TEST_F(PlaidState, ArrayFormTakesTheFieldsInOrder) {
    // The array form nests: the connection and the link are arrays as well. Fields missing at the
    // end take their defaults, so ["i", "Bank"] has an empty cursor and no times or errors.
    PlaidData d = read_ok(R"([[["i", "Bank"]], {"3": ["i", "a"]}, {"t": 4}, [9], "http://s"])");
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_EQ(d.items[0], (PlaidItem{"i", "Bank", "", std::nullopt, std::nullopt}));
    EXPECT_EQ(d.links.at(3), (PlaidLink{"i", "a", "", ""}));
    EXPECT_EQ(d.txns.at("t"), 4u);
    EXPECT_EQ(d.created, (std::set<uint64_t>{9}));
    EXPECT_EQ(d.server_url, "http://s");
    EXPECT_EQ(d.subscriber_key, "");

    d = read_ok(R"([[], {}])");
    EXPECT_EQ(d, PlaidData{});
    // Six fields exist, so the seventh value is refused and not skipped. Unknown keys in an object
    // are treated differently: they are ignored.
    expect_fails_with(R"([[], {}, {}, [], "", "", 1])", "trailing characters");
}

// Keys are text in JSON, and sorted as text "10" would come before "2". The accounts are added out
// of order here so that the order can come from the numbers alone.
TEST_F(PlaidState, LinksInNumericOrderOfTheAccount) {
    PlaidData d;
    d.links[10] = {"item", "acc-10", "Ten", "0010"};
    d.links[2] = {"item", "acc-2", "Two", ""};
    d.links[4294967295u] = {"item", "acc-max", "", ""};
    d.links[0] = {"item", "acc-0", "", ""};
    std::string text = text_of(d);
    // The patterns include the line break and indentation, so they match a link's key and not the
    // same digits elsewhere in the file.
    size_t zero = text.find("\n      \"0\": {\n");
    size_t two = text.find("\n      \"2\": {\n");
    size_t ten = text.find("\n      \"10\": {\n");
    size_t max = text.find("\n      \"4294967295\": {\n");
    // These must stop the test: npos is the largest size_t, so a missing last key would still pass
    // the "less than" checks below.
    ASSERT_NE(zero, std::string::npos) << text;
    ASSERT_NE(two, std::string::npos) << text;
    ASSERT_NE(ten, std::string::npos) << text;
    ASSERT_NE(max, std::string::npos) << text;
    EXPECT_LT(zero, two);
    EXPECT_LT(two, ten);
    EXPECT_LT(ten, max);
    EXPECT_NE(text.find(R"json(
      "10": {
        "item_id": "item",
        "account_id": "acc-10",
        "name": "Ten",
        "mask": "0010"
      },
)json"),
              std::string::npos)
        << text;

    model::ReadResult r = read_ledger(text);
    ASSERT_TRUE(r.ledger) << r.error;
    EXPECT_EQ(r.ledger->plaid, d);
}

// Absent values are written as null and not left out, while an empty cursor stays an empty text.
TEST_F(PlaidState, NeverSyncedConnection) {
    PlaidData d;
    d.items.push_back({"item-9", "Bank", "", std::nullopt, std::nullopt});
    // The largest 64-bit value has to be written digit for digit. Passed through a double it would
    // be rounded to 18446744073709551616, which the reader refuses.
    d.txns = {{"b", 2}, {"a", 18446744073709551615ull}};
    d.created = {7, 3};
    // The ids were put in as b, a and 7, 3 but come out sorted, so the same state gives the same
    // text whatever order it was filled in.
    EXPECT_NE(text_of(d).find(R"json(
    "items": [
      {
        "item_id": "item-9",
        "institution": "Bank",
        "cursor": "",
        "last_sync": null,
        "last_error": null
      }
    ],
    "links": {},
    "txns": {
      "a": 18446744073709551615,
      "b": 2
    },
    "created": [
      3,
      7
    ],
)json"),
              std::string::npos)
        << text_of(d);
}

// item_id and institution are required in both forms; the other three fields may be left out.
TEST_F(PlaidState, ConnectionForms) {
    // The message speaks of 5 elements, the full count, although two are enough, as the next check
    // shows.
    expect_fails_with(R"({"items": [["item-1"]]})", "invalid length 1, expected struct PlaidItem with 5 elements");
    expect_fails_with(R"({"items": [[]]})", "invalid length 0, expected struct PlaidItem with 5 elements");
    EXPECT_EQ(read_ok(R"({"items": [["item-1", "Bank"]]})").items.at(0),
              (PlaidItem{"item-1", "Bank", "", std::nullopt, std::nullopt}));
    EXPECT_EQ(read_ok(R"({"items": [["i", "B", "c", null, "e"]]})").items.at(0),
              (PlaidItem{"i", "B", "c", std::nullopt, "e"}));
    // Counted by position, so a sixth element is too many even if it is null.
    expect_fails_with(R"({"items": [["i", "B", "c", null, null, null]]})", "trailing characters");

    // With both required fields missing, item_id is the one named.
    expect_fails_with(R"({"items": [{"cursor": "c"}]})", "missing field `item_id`");
    expect_fails_with(R"({"items": [{"institution": "B"}]})", "missing field `item_id`");
    expect_fails_with(R"({"items": [{"item_id": "i"}]})", "missing field `institution`");
    // Keys may come in any order, and null is the written form of a time that isn't set.
    PlaidItem item = read_ok(R"({"items": [{"institution": "B", "item_id": "i", "last_sync": null}]})").items.at(0);
    EXPECT_EQ(item, (PlaidItem{"i", "B", "", std::nullopt, std::nullopt}));
    // The time's pattern is not enforced on reading.
    item = read_ok(R"({"items": [{"item_id": "i", "institution": "B", "last_sync": "yesterday-ish"}]})").items.at(0);
    EXPECT_EQ(item.last_sync, std::optional<std::string>("yesterday-ish"));

    expect_fails_with(R"({"items": [5]})", "invalid type: integer `5`, expected struct PlaidItem");
    expect_fails_with(R"({"items": ["x"]})", "invalid type: string \"x\", expected struct PlaidItem");
    expect_fails_with(R"({"items": [null]})", "invalid type: null, expected struct PlaidItem");
    // Only the refusal and its position are checked for these. A null cursor fails although a null
    // last_sync is fine: the cursor is a plain text, which can be empty but not absent.
    for (const char* bad : {R"({"items": {}})", R"({"items": null})",
                            R"({"items": [{"item_id": "i", "institution": "B", "cursor": null}]})",
                            R"({"items": [{"item_id": 1, "institution": "B"}]})",
                            R"({"items": [{"item_id": "i", "institution": "B", "last_error": 5}]})"}) {
        read_fails(bad);
    }
}

// A link needs item_id and account_id; name and mask fall back to empty texts. As with
// connections, there is an object and an array form.
TEST_F(PlaidState, LinkForms) {
    EXPECT_EQ(read_ok(R"({"links": {"4": {"item_id": "i", "account_id": "a"}}})").links.at(4),
              (PlaidLink{"i", "a", "", ""}));
    expect_fails_with(R"({"links": {"4": {"item_id": "i", "name": "n"}}})", "missing field `account_id`");
    expect_fails_with(R"({"links": {"4": {"mask": "1"}}})", "missing field `item_id`");
    expect_fails_with(R"({"links": {"4": []}})", "invalid length 0, expected struct PlaidLink with 4 elements");
    expect_fails_with(R"({"links": {"4": ["i"]}})", "invalid length 1, expected struct PlaidLink with 4 elements");
    EXPECT_EQ(read_ok(R"({"links": {"4": ["i", "a", "n", "m"]}})").links.at(4), (PlaidLink{"i", "a", "n", "m"}));
    expect_fails_with(R"({"links": {"4": ["i", "a", "n", "m", "x"]}})", "trailing characters");
    expect_fails_with(R"({"links": {"4": null}})", "invalid type: null, expected struct PlaidLink");
    // The map of links has no array form, so even an empty array fails, unlike one for the whole
    // state.
    read_fails(R"({"links": []})");
    read_fails(R"({"links": {"4": {"item_id": "i", "account_id": null}}})");
}

// The keys are account numbers of 32 bits, so both ends of the range, 0 and 4294967295, are read.
TEST_F(PlaidState, LinkKeysAreAccountIds) {
    PlaidData d = read_ok(R"({"links": {"0": ["i", "a"], "4294967295": ["i", "b"]}})");
    EXPECT_EQ(d.links.at(0).account_id, "a");
    EXPECT_EQ(d.links.at(4294967295u).account_id, "b");
    // A key given twice: the later link.
    d = read_ok(R"({"links": {"7": ["i", "first"], "7": ["i", "second"]}})");
    ASSERT_EQ(d.links.size(), 1u);
    EXPECT_EQ(d.links.at(7).account_id, "second");

    // None of these starts with a digit or a minus sign, and they share one message. The keys in
    // the next list do start like a number and fail later on, so their wording is left open.
    for (const char* key : {"abc", "", " 1", "+1", "x1"}) {
        expect_fails_with(std::string(R"({"links": {")") + key + R"(": ["i", "a"]}})",
                          "invalid value: expected key to be a number in quotes");
    }
    // 4294967296 is one more than 32 bits hold and 18446744073709551616 one more than 64 bits. Cut
    // to size, either would become 0 and tie the link to the wrong account.
    for (const char* key : {"-1", "4294967296", "18446744073709551616", "1a", "1 ", "1.0", "1e2", "-"}) {
        read_fails(std::string(R"({"links": {")") + key + R"(": ["i", "a"]}})");
    }
}

TEST_F(PlaidState, TransactionIdsAndCreatedIds) {
    // The second "b" replaces the first, giving 2, and the repeated 3 in created counts once
    // because the ids are kept as a set.
    PlaidData d = read_ok(R"({"txns": {"b": 1, "a": 18446744073709551615, "b": 2}, "created": [3, 1, 3, 2]})");
    EXPECT_EQ(d.txns, (std::map<std::string, uint64_t>{{"a", 18446744073709551615ull}, {"b", 2}}));
    EXPECT_EQ(d.created, (std::set<uint64_t>{1, 2, 3}));
    // Ids must be written as whole numbers: 1.0 is refused despite its value, and so is a number
    // in quotes. The texts at the end don't take null for empty.
    for (const char* bad : {R"({"txns": {"a": -1}})", R"({"txns": {"a": 1.5}})", R"({"txns": {"a": "5"}})",
                            R"({"txns": {"a": 18446744073709551616}})", R"({"txns": []})", R"({"created": {}})",
                            R"({"created": [-1]})", R"({"created": ["1"]})", R"({"created": [1.0]})",
                            R"({"server_url": null})", R"({"server_url": 5})", R"({"subscriber_key": null})"}) {
        read_fails(bad);
    }
}

// Known fields may appear once, even if both values are the same. This differs from the keys of
// links and txns, which are data, and where the later entry wins.
TEST_F(PlaidState, RepeatedKeysFail) {
    expect_fails_with(R"({"items": [], "items": []})", "duplicate field `items`");
    expect_fails_with(R"({"server_url": "", "server_url": ""})", "duplicate field `server_url`");
    expect_fails_with(R"({"items": [{"item_id": "i", "institution": "B", "cursor": "", "cursor": ""}]})",
                      "duplicate field `cursor`");
    expect_fails_with(R"({"links": {"1": {"item_id": "i", "account_id": "a", "mask": "", "mask": ""}}})",
                      "duplicate field `mask`");
}

TEST_F(PlaidState, UnknownKeysAreIgnoredAndDroppedOnSave) {
    // Unknown keys are placed at each level: the state, a connection and a link. Their values are
    // of several kinds, nested ones among them, so the reader has to skip whole values and find
    // the next key.
    model::ReadResult r = read_ledger(with_plaid(R"({
        "version": {"major": 2, "list": [1, 2, 3]},
        "items": [{"item_id": "i", "institution": "B", "products": ["transactions"], "error_code": 12}],
        "links": {"1": {"item_id": "i", "account_id": "a", "subtype": "checking"}},
        "webhook": null})"));
    ASSERT_TRUE(r.ledger) << r.error;
    EXPECT_EQ(r.ledger->plaid.items.at(0), (PlaidItem{"i", "B", "", std::nullopt, std::nullopt}));
    EXPECT_EQ(r.ledger->plaid.links.at(1), (PlaidLink{"i", "a", "", ""}));
    std::string text = write_ledger(*r.ledger);
    for (const char* gone : {"version", "major", "products", "error_code", "subtype", "webhook"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone;
    // Malformed, they still fail.
    read_fails(R"({"version": [1, 2,]})");
    // {"a"} has a name without a value. Skipped values are still parsed, since otherwise the
    // reader couldn't tell where they end.
    read_fails(R"({"items": [{"item_id": "i", "institution": "B", "x": {"a"}}]})");
}

// The values are picked for what a writer can spoil: quotes and a line break that need escaping,
// UTF-8 text, an empty transaction id, and the smallest and largest numbers.
TEST_F(PlaidState, WrittenStateReadsBackEqual) {
    PlaidData d;
    d.items.push_back({"item-1", "First \"Bank\"", "cursor==", "2026-02-11 09:30", std::nullopt});
    d.items.push_back({"item-2", "Caf\xc3\xa9 Bank", "", std::nullopt, "login required\nagain"});
    d.links[12] = {"item-1", "a1", "Checking", "1234"};
    d.links[3] = {"item-2", "a2", "", ""};
    d.txns = {{"tx-1", 5}, {"", 0}};
    d.created = {5, 0, 18446744073709551615ull};
    // The spaces and slashes at the ends must survive: neither reading nor writing tidies the
    // address.
    d.server_url = " https://sync.example.test// ";
    d.subscriber_key = "sk-live-1234567890";
    std::string text = text_of(d);
    model::ReadResult r = read_ledger(text);
    ASSERT_TRUE(r.ledger) << r.error;
    EXPECT_EQ(r.ledger->plaid, d);
    // Only the sealed key differs between two writes of the same state.
    EXPECT_EQ(testsupport::mask_subscriber_key(write_ledger(*r.ledger)), testsupport::mask_subscriber_key(text));
}

// ------------------------------------------------------------------ the installation key

const char* const PLAIN_KEY = "qk_plain_0123456789abcdef";

// A key in plain is accepted on reading, and the next save replaces it with the sealed form. The
// file changes without any step by the user.
TEST_F(PlaidState, PlainKeyInAFileIsReadAndSavedSealed) {
    model::ReadResult r = read_ledger(with_plaid(std::string(R"({"subscriber_key": ")") + PLAIN_KEY + "\"}"));
    ASSERT_TRUE(r.ledger) << r.error;
    EXPECT_EQ(r.ledger->plaid.subscriber_key, PLAIN_KEY);

    std::string text = write_ledger(*r.ledger);
    EXPECT_EQ(text.find(PLAIN_KEY), std::string::npos) << text;
    // The sealed text differs from write to write, so the helper puts "<key>" in its place. The
    // line ends without a comma because this is the last field.
    EXPECT_NE(testsupport::mask_subscriber_key(text).find("\n    \"subscriber_key\": \"<key>\"\n"), std::string::npos)
        << text;
    model::ReadResult back = read_ledger(text);
    ASSERT_TRUE(back.ledger) << back.error;
    EXPECT_EQ(back.ledger->plaid.subscriber_key, PLAIN_KEY);

    // The same through a saved file.
    std::string path = home.root() + "/saved/ledger.json";
    // save_to returns an error if there is one, so nullopt means that the file was written.
    ASSERT_EQ(r.ledger->save_to(path), std::nullopt);
    std::string saved = testsupport::read_text(path);
    EXPECT_EQ(saved.find(PLAIN_KEY), std::string::npos) << saved;
    EXPECT_EQ(testsupport::mask_subscriber_key(saved), testsupport::mask_subscriber_key(text));
}

// A ledger file may be opened under another user's settings. The key can't be opened there, but
// the rest of the file must still load, so it reads as empty and is not an error.
TEST_F(PlaidState, KeySealedForAnotherUserReadsEmpty) {
    PlaidData d;
    d.subscriber_key = PLAIN_KEY;
    // Sealed under the first config folder, before the switch below; the same text is then read
    // under both.
    std::string text = text_of(d);

    testsupport::TempDir other;
    home.use_config(other.path());
    model::ReadResult r = read_ledger(text);
    ASSERT_TRUE(r.ledger) << r.error;
    EXPECT_EQ(r.ledger->plaid.subscriber_key, "");
    // Reading makes no per-user key.
    EXPECT_FALSE(testsupport::file_exists(other.path() + "/quorly"));

    // Back under the first user, the key opens again.
    home.use_config(home.config());
    // The text was not touched by the failed attempt, so whether the key opens depends on the
    // folder in use alone.
    r = read_ledger(text);
    ASSERT_TRUE(r.ledger) << r.error;
    EXPECT_EQ(r.ledger->plaid.subscriber_key, PLAIN_KEY);
}

// Damage to the key must cost no more than the key: read_ok also demands that the ledger as a
// whole still reads.
TEST_F(PlaidState, DamagedSealedKeyReadsEmpty) {
    PlaidData d;
    d.subscriber_key = PLAIN_KEY;
    std::string text = text_of(d);
    // 19 is the length of the searched text, from its first quote to the one that opens the value,
    // so this points at the first character of the sealed key.
    size_t at = text.find("\"subscriber_key\": \"") + 19;
    std::string sealed = text.substr(at, text.find('"', at) - at);
    // Makes sure there is content behind the five-character prefix, so that the half and the
    // changed character below really damage it.
    ASSERT_GT(sealed.size(), 12u);
    std::string damaged = sealed;
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
    // The four values are one changed character, the first half, the bare prefix, and the prefix
    // with junk behind it. All keep the start that marks a sealed key, so none may be mistaken for
    // a key in plain and returned as it stands.
    for (const std::string& value : {damaged, sealed.substr(0, sealed.size() / 2), sealed.substr(0, 5),
                                     sealed.substr(0, 5) + "!!!!"}) {
        EXPECT_EQ(read_ok("{\"subscriber_key\": \"" + value + "\"}").subscriber_key, "") << value;
    }
    // The undamaged text opens, so the empty results above came from the damage and not from how
    // it was cut out.
    EXPECT_EQ(read_ok("{\"subscriber_key\": \"" + sealed + "\"}").subscriber_key, PLAIN_KEY);
}

// When no per-user key can be made, the key is written as the empty text:
// never in plain. It stays in memory for the requests of this run.
TEST_F(PlaidState, WithoutAUserKeyTheKeyIsNotWritten) {
    // A key no file read in this run held (a file's key is kept as it was).
    const std::string key = "qk_only_in_memory_0451";
    Ledger l;
    l.plaid.subscriber_key = key;

    // A file where the key's folders should be; these hold for root too.
    std::string blocker = home.root() + "/not-a-folder";
    testsupport::write_text(blocker, "x");
    std::string inner = home.root() + "/config-with-file";
    testsupport::write_text(inner + "/quorly", "x");
    // The first config path is itself a file; the second is a folder in which the name "quorly" is
    // taken by a file. Either way the key's folder can't be made.
    for (const std::string& config : {blocker, inner}) {
        home.use_config(config);
        std::string text = write_ledger(l);
        EXPECT_EQ(text.find(key), std::string::npos) << text;
        EXPECT_NE(text.find("\n    \"subscriber_key\": \"\"\n"), std::string::npos) << text;
        // Writing must not clear the key in the ledger it was given, since the running program
        // still needs it.
        EXPECT_EQ(l.plaid.subscriber_key, key);
    }

    // Without XDG_CONFIG_HOME the folder is under HOME's ".config".
    home.use_config(std::nullopt);
    testsupport::write_text(home.home() + "/.config", "x");
    std::string text = write_ledger(l);
    EXPECT_EQ(text.find(key), std::string::npos) << text;
    EXPECT_NE(text.find("\n    \"subscriber_key\": \"\"\n"), std::string::npos) << text;
}

// A key the file had keeps the form the file had for it when it can't be
// sealed now: a save must not leave the server not knowing this
// installation. A key changed since is not written.
TEST_F(PlaidState, WithoutAUserKeyTheFileKeepsTheKeyItHad) {
    PlaidData sealed_data;
    sealed_data.subscriber_key = PLAIN_KEY;
    // The key has to come in through a read: that is how the form it had in the file becomes
    // known. A key that was merely set in memory has none, and is written as empty.
    model::ReadResult read = read_ledger(text_of(sealed_data));
    ASSERT_TRUE(read.ledger) << read.error;
    const PlaidData from_sealed = read.ledger->plaid;
    ASSERT_EQ(from_sealed.subscriber_key, PLAIN_KEY);
    // Fetched while the folder still works. If there is no stored form, the empty text makes the
    // next check fail with a clear message.
    const std::string sealed = platform::stored_form(PLAIN_KEY).value_or("");
    ASSERT_TRUE(sealed.starts_with("sbx1:")) << sealed;
    const std::string old_key = "qk_plain_older_file_42";
    // This file held its key in plain, so the form to be kept is the plain text itself.
    PlaidData from_plain = read_ok(std::string(R"({"subscriber_key": ")") + old_key + "\"}");

    // Where the key's folder should be, a file.
    testsupport::write_text(home.root() + "/blocker", "x");
    home.use_config(home.root() + "/blocker");
    // Two keys left as they were read keep their file's form, one sealed and one plain. A changed
    // key and a removed one are both written as empty: the old form no longer belongs to them.
    struct Case {
        PlaidData data;
        std::string key;  // set in memory before the save
        std::string written;
    } cases[] = {
        {from_sealed, PLAIN_KEY, sealed},
        {from_plain, old_key, old_key},
        {from_sealed, "qk_another_key", ""},
        {from_sealed, "", ""},
    };
    for (Case& c : cases) {
        c.data.subscriber_key = c.key;
        std::string text = text_of(c.data);
        EXPECT_NE(text.find("\n    \"subscriber_key\": \"" + c.written + "\"\n"), std::string::npos) << text;
        // The changed key must not show up anywhere in the text, not just be absent from its own
        // field.
        EXPECT_EQ(text.find("qk_another_key"), std::string::npos) << text;
    }
    // Once a key can be sealed again, it is sealed anew.
    home.use_config(home.root() + "/config-again");
    // The plain form is a fallback for when sealing fails, not a lasting choice: with a usable
    // folder the same data is written sealed and the old text is gone.
    std::string text = text_of(from_plain);
    EXPECT_EQ(text.find(old_key), std::string::npos) << text;
    EXPECT_NE(testsupport::mask_subscriber_key(text).find("\"subscriber_key\": \"<key>\""), std::string::npos) << text;
}

}  // namespace
