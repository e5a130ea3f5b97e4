// What the connect dialog and the bank-connections dialog show, and the
// server address the latter stores: the rules behind the two dialogs, kept
// apart from their drawing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ledger.hpp"
#include "plaid/bank.hpp"
#include "plaid/choices.hpp"

namespace plaid {

// --- the connect dialog ---
inline constexpr const char* NOT_CONNECTED = "The bank wasn't connected.";

// The bank's balance in the ledger's sign, or "—" when it gave none.
std::string balance_text(const BankAccount& bank);
// A bank account's hover text: its official name, type and subtype.
std::string bank_details(const BankAccount& bank);
// The closed text of a bank account's "Goes into" list.
std::string choice_text(const model::Ledger& ledger, const BankAccount& bank, const Choice& choice);
// The list's first entry: a new account named after the bank account.
std::string new_account_text(const BankAccount& bank);
// Whether confirming would download anything.
bool downloads_any(const std::vector<Choice>& choices);

// --- the bank-connections dialog ---
inline constexpr const char* SETTINGS_SAVED = "Saved the Plaid settings.";

// The address to store for what the user typed: trimmed, without trailing
// slashes; empty (the default server) for nothing or the default itself.
std::string address_to_store(std::string_view edited);

// One connection as the dialog lists it.
struct ConnectionLine {
    std::string text;                    // "{bank}: {n} account(s), {updated …}"
    std::optional<std::string> failure;  // "Last update failed: {}"
    bool operator==(const ConnectionLine&) const = default;
};
std::vector<ConnectionLine> connection_lines(const model::PlaidData& state);

}  // namespace plaid
