// The import plan: before anything in the ledger changes, where every
// statement line goes, which lines are already in the ledger, which make a
// new account's opening balance, which are the two sides of one transfer
// between the file's accounts, and which categories have to be made.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "import/statement.hpp"
#include "model/ledger.hpp"

namespace import {

// Where the user sends one statement account.
struct Target {
    bool is_new = true;
    model::AccountKind kind = model::AccountKind::Checking;  // of a new account
    uint32_t id = 0;                                         // of an existing one

    static Target New(model::AccountKind kind) { return {true, kind, 0}; }
    static Target Existing(uint32_t id) { return {false, model::AccountKind::Checking, id}; }
    bool operator==(const Target&) const = default;
};

// Statement account name to destination. A name missing here goes to a new
// account.
using Targets = std::map<std::string, Target>;

// An account as a plan entry names it: a ledger account, or the account
// still to be made for a statement account.
struct AcctRef {
    bool is_new = false;
    uint32_t id = 0;   // Existing
    std::string name;  // New: the statement account's name

    static AcctRef New(std::string name) { return {true, 0, std::move(name)}; }
    static AcctRef Existing(uint32_t id) { return {false, id, {}}; }
    // The same account: equal ids, or both new with the same name.
    bool operator==(const AcctRef&) const = default;
};

// One new transaction: the statement line, its account and, for a transfer,
// the other account (never the same one).
struct PlanEntry {
    uint64_t row = 0;
    AcctRef account;
    std::optional<AcctRef> transfer;

    bool operator==(const PlanEntry&) const = default;
};

struct Opening {
    double amount = 0.0;
    model::Date date;

    bool operator==(const Opening&) const = default;
};

struct Plan {
    std::vector<PlanEntry> entries;  // in file order
    std::vector<std::pair<std::string, model::CatKind>> new_categories;  // by path bytes
    std::map<std::string, Opening> openings;  // new accounts' opening lines, summed
    uint64_t duplicates = 0;                  // lines already in the ledger
    uint64_t transfers = 0;                   // pairs matched between the file's accounts
    std::map<std::string, uint64_t> lines;         // per statement account, without added openings
    std::map<std::string, uint64_t> already_here;  // per statement account, when above 0
    std::optional<model::Date> first_date, last_date;  // of the entries' lines

    bool operator==(const Plan&) const = default;

    static Plan build(const model::Ledger& ledger, const Parsed& parsed, const Targets& targets);
};

// The destination every statement account starts with: the ledger account
// of the same name, else one whose name or bank link carries the statement's
// account-number mask, else a new account of the kind the file suggests.
Targets default_targets(const model::Ledger& ledger, const Parsed& parsed);

// The statement accounts, in file order, whose destination is a hidden
// ledger account (which the import will show again).
std::vector<std::string> hidden_targets(const model::Ledger& ledger, const Parsed& parsed,
                                        const Targets& targets);

// Whether a line is an opening balance ("Opening Balance" with no category,
// an adjustment, or an opening category).
bool is_opening_balance(const CsvRow& row);

}  // namespace import
