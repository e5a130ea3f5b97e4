// Where each bank account of a new connection goes: a new ledger account, an
// account the ledger already has, or nowhere. The records of that decision,
// the choices proposed at first, and the accounts the user may pick from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/ledger.hpp"
#include "plaid/bank.hpp"

namespace plaid {

struct Choice {
    // "Don't download": no link, nothing downloaded.
    struct Skip {
        bool operator==(const Skip&) const = default;
    };
    // A new ledger account of this kind.
    struct New {
        model::AccountKind kind = model::AccountKind::Checking;
        bool operator==(const New&) const = default;
    };
    // Into this ledger account.
    struct Existing {
        uint32_t account = 0;
        bool operator==(const Existing&) const = default;
    };
    std::variant<Skip, New, Existing> value;

    static Choice skip() { return {Skip{}}; }
    static Choice new_account(model::AccountKind kind) { return {New{kind}}; }
    static Choice existing(uint32_t account) { return {Existing{account}}; }
    bool operator==(const Choice&) const = default;
};

// One open connect dialog.
struct ConnectDialog {
    std::string item_id;
    std::string institution;            // as the title shows it
    std::vector<BankAccount> accounts;  // in the server's order
    std::vector<Choice> choices;        // one per bank account, same order
};

// The choices proposed for a connection's bank accounts, in order: the
// ledger account already linked to the bank account, else an open unlinked
// account of the same name (or holding its mask, or named as its official
// name), else, for the first bank account that gets this far, `target` when
// it is open and unlinked, else a new account of the bank account's kind.
// No ledger account is proposed twice.
std::vector<Choice> default_choices(const model::Ledger& ledger, const std::string& item_id,
                                    const std::vector<BankAccount>& accounts, std::optional<uint32_t> target);

// The ledger accounts a bank account of this connection may go into, as
// (id, name) in ledger order: neither hidden nor linked to another
// connection.
std::vector<std::pair<uint32_t, std::string>> offered_accounts(const model::Ledger& ledger,
                                                               const std::string& item_id);

}  // namespace plaid
