// What the bank-sync server reports: bank accounts, downloaded transactions
// and one connection's transaction sync, and the value-or-message result
// that every server operation gives. Plain records, light to include.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/date.hpp"
#include "model/ledger.hpp"

namespace plaid {

// An operation's result, or the ready-to-show message of its failure.
template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result failure(std::string message) {
        Result r;
        r.error_ = std::move(message);
        return r;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    // The failure's message (empty on success).
    const std::string& error() const { return error_; }

private:
    Result() = default;
    std::optional<T> value_;
    std::string error_;
};

// One bank account as the server reports it.
struct BankAccount {
    std::optional<double> balance;  // the current balance, as the bank has it
    std::string account_id;
    std::string name;
    std::string official_name;
    std::string mask;  // last digits of the account number
    std::string type;
    std::string subtype;

    bool operator==(const BankAccount&) const = default;

    // The ledger's kind for the bank's type and subtype.
    model::AccountKind quorly_kind() const;
    // The name, with "••" and the mask when there is one.
    std::string label() const;
    // The balance as the ledger keeps it: what is owed on a loan or a card
    // negative.
    std::optional<double> ledger_balance() const;
};

// One downloaded transaction, amount in whole cents and in the ledger's
// sign (negative is money leaving the account).
struct BankTxn {
    std::string transaction_id;
    std::string account_id;
    std::string payee;
    std::string category;  // a category path, or empty
    std::string check_number;
    double amount = 0;
    std::optional<model::Date> date;
    bool pending = false;

    bool operator==(const BankTxn&) const = default;
};

// One transaction sync of one connection.
struct SyncResult {
    std::vector<BankTxn> added;
    std::vector<BankTxn> modified;
    std::vector<std::string> removed;  // bank transaction ids
    std::string next_cursor;
    std::vector<BankAccount> accounts;

    bool operator==(const SyncResult&) const = default;
};

}  // namespace plaid
