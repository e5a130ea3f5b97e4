// Small ledgers and downloads for the tests of choices, the merge and the
// jobs.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "model/ledger.hpp"
#include "plaid/bank.hpp"
#include "plaid/choices.hpp"

namespace plaidtest {

// Narrows month and day to the byte-sized fields with explicit casts, since brace initialisation
// refuses an implicit int conversion. Nothing is range-checked, so a value above 255 would wrap.
inline model::Date day(int y, int m, int d) { return {y, static_cast<uint8_t>(m), static_cast<uint8_t>(d)}; }

// Each account opens with 0 on 2026-01-01. Tests that compare balances or an untouched opening
// date rely on those two values.
inline model::Account account(uint32_t id, std::string name, model::AccountKind kind = model::AccountKind::Checking,
                              bool hidden = false) {
    return {id, std::move(name), kind, 0.0, day(2026, 1, 1), hidden};
}

// The amount is as `account` sees it; a transfer's other account sees the opposite sign. Splits,
// memo, number and cleared state keep their defaults, so a test needing them sets them afterwards.
inline model::Transaction txn(uint64_t id, uint32_t account, model::Date date, double amount,
                              std::string payee = "", std::string category = "",
                              std::optional<uint32_t> transfer = std::nullopt) {
    model::Transaction t;
    t.id = id;
    t.account = account;
    t.date = date;
    t.payee = std::move(payee);
    t.category = std::move(category);
    t.amount = amount;
    t.transfer = transfer;
    return t;
}

// A download in the ledger's sign.
inline plaid::BankTxn download(std::string id, std::string account, std::optional<model::Date> date, double amount,
                               std::string payee = "", std::string category = "", bool pending = false) {
    // The check number keeps its default here; a test that needs one assigns it on the result.
    plaid::BankTxn b;
    b.transaction_id = std::move(id);
    b.account_id = std::move(account);
    b.date = date;
    b.amount = amount;
    b.payee = std::move(payee);
    b.category = std::move(category);
    b.pending = pending;
    return b;
}

inline plaid::BankAccount bank_account(std::string id, std::string name, std::string mask = "",
                                       std::string type = "depository", std::string subtype = "checking",
                                       std::optional<double> balance = std::nullopt,
                                       std::string official_name = "") {
    // The braces fill fields by position, with the balance first although it is a late parameter.
    return {balance, std::move(id), std::move(name), std::move(official_name), std::move(mask), std::move(type),
            std::move(subtype)};
}

}  // namespace plaidtest

namespace plaid {

// Readable choices in failure messages.
inline void PrintTo(const Choice& c, std::ostream* os) {
    // GoogleTest finds this printer by argument-dependent lookup, so it must stay in the namespace
    // of Choice. The last branch takes whatever is neither Skip nor New to be Existing; std::get
    // would throw for another alternative.
    if (std::holds_alternative<Choice::Skip>(c.value)) *os << "Skip";
    else if (auto* n = std::get_if<Choice::New>(&c.value)) *os << "New(" << model::label(n->kind) << ")";
    else *os << "Existing(" << std::get<Choice::Existing>(c.value).account << ")";
}

}  // namespace plaid
