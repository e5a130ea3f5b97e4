/*
 * Turns bank and ledger data into the strings the two bank dialogs display, and the typed server
 * address into the form that is stored. The functions read only their arguments and return fresh
 * values, so they can be called in any order and change nothing in the ledger.
 */
#include "plaid/dialogs.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "model/money.hpp"
#include "plaid/plaid_data.hpp"

namespace plaid {

std::string balance_text(const BankAccount& bank) {
    std::optional<double> balance = bank.ledger_balance();
    return balance ? model::money(*balance) : "\u2014";
}

std::string bank_details(const BankAccount& bank) {
    return fmt::format("{}\n{} {}", bank.official_name, bank.type, bank.subtype);
}

std::string new_account_text(const BankAccount& bank) { return fmt::format("New account: {}", bank.name); }

std::string choice_text(const model::Ledger& ledger, const BankAccount& bank, const Choice& choice) {
    if (std::holds_alternative<Choice::Skip>(choice.value)) return "Don't download";
    if (std::holds_alternative<Choice::New>(choice.value)) return new_account_text(bank);
    // Skip and New have returned by now, so this takes the choice to be Existing; std::get would
    // throw for any other kind.
    return ledger.account_name(std::get<Choice::Existing>(choice.value).account);
}

bool downloads_any(const std::vector<Choice>& choices) {
    return std::any_of(choices.begin(), choices.end(),
                       [](const Choice& c) { return !std::holds_alternative<Choice::Skip>(c.value); });
}

std::string address_to_store(std::string_view edited) {
    // Trimming comes first, because a blank after the last slash would hide it from the loop.
    // Input of slashes alone ends up empty.
    std::string_view address = model::trim(edited);
    while (!address.empty() && address.back() == '/') address.remove_suffix(1);
    if (address == DEFAULT_SERVER) return std::string();
    return std::string(address);
}

std::vector<ConnectionLine> connection_lines(const model::PlaidData& state) {
    std::vector<ConnectionLine> out;
    out.reserve(state.items.size());
    for (const model::PlaidItem& item : state.items) {
        // Counted afresh from the links for each connection; one without links still gets its
        // line, reading "0 accounts".
        size_t linked = std::count_if(state.links.begin(), state.links.end(),
                                      [&](const auto& entry) { return entry.second.item_id == item.item_id; });
        std::string updated = item.last_sync ? "updated " + *item.last_sync : std::string("not updated yet");
        ConnectionLine line;
        line.text = fmt::format("{}: {} account{}, {}", item.institution, linked, linked == 1 ? "" : "s", updated);
        if (item.last_error) line.failure = "Last update failed: " + *item.last_error;
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace plaid
