// Copies an import added twice: a transaction without a payee beside the
// same transaction with one (same day, account, amount and category).
// Finding them, telling the user where they are, and taking them out.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/ledger.hpp"

namespace import {

// The ids of the payee-less copies, ascending. In each group of the same
// accounts, day, whole cents and category (letter case ignored; a transfer
// is grouped by its two accounts whichever side recorded it), as many
// payee-less members are marked as the group has members with a payee,
// the most recently made (highest id) first. Split transactions take no
// part.
std::vector<uint64_t> import_duplicates(const model::Ledger& ledger);

// How many of the listed transactions (ids ascending) each account holds,
// by account name ("(deleted)" for an account that is gone): largest count
// first, equal counts in name order.
std::vector<std::pair<std::string, uint64_t>> duplicates_by_account(const model::Ledger& ledger,
                                                                    const std::vector<uint64_t>& ids);

// Removes the listed transactions (ids ascending); the others keep their
// order. Gives how many were removed (ids no transaction has remove
// nothing).
uint64_t remove_transactions(model::Ledger& ledger, const std::vector<uint64_t>& ids);

}  // namespace import
