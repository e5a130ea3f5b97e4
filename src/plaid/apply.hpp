// Merging one transaction sync of one bank connection into the ledger: the
// bank's withdrawals and changes, new downloads matched to what the user
// already entered or added with a category from the user's own history, and
// the opening balances that make a newly linked account agree with the bank.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/date.hpp"
#include "model/ledger.hpp"
#include "plaid/bank.hpp"

namespace plaid {

// What one merge did.
struct ApplyCounts {
    uint64_t added = 0;    // new transactions made from downloads
    uint64_t updated = 0;  // transactions changed because the bank changed them
    uint64_t removed = 0;  // transactions deleted because the bank withdrew them
    uint64_t matched = 0;  // downloads linked to a transaction already there
    uint64_t pending = 0;  // downloads left out while the bank reports them pending
    bool out_of_ids = false;  // stopped: no id was left for another transaction

    ApplyCounts& operator+=(const ApplyCounts& o) {
        added += o.added;
        updated += o.updated;
        removed += o.removed;
        matched += o.matched;
        pending += o.pending;
        out_of_ids = out_of_ids || o.out_of_ids;
        return *this;
    }
    bool operator==(const ApplyCounts&) const = default;
};

// Merges `result` of connection `item_id` into the ledger. Never fails:
// what can't be placed is skipped. Records the connection's new cursor and
// `now` as its last update when the ledger holds the connection. When no id
// is left for a new transaction it stops there (`out_of_ids`), keeps what it
// did and leaves the cursor as it was.
ApplyCounts apply(model::Ledger& ledger, const std::string& item_id, const SyncResult& result,
                  const model::LocalTime& now);
ApplyCounts apply(model::Ledger& ledger, const std::string& item_id, const SyncResult& result);

// A connection's last-update stamp, "%Y-%m-%d %H:%M".
std::string sync_stamp(const model::LocalTime& t);

// Ledger accounts waiting for their opening balance from the next sync, as
// (ledger account id, bank account id).
using PendingBalances = std::vector<std::pair<uint32_t, std::string>>;

// Before the first merge of a connection (its cursor still empty): adds each
// of its linked accounts that has no transaction yet and isn't listed.
void add_first_sync_accounts(const model::Ledger& ledger, const std::string& item_id, PendingBalances& pending);

// After a merge: gives each listed account the opening balance that makes
// its balance the bank's (owed amounts of credit and loan accounts
// negated), when `accounts` reports one, and its earliest transaction's date
// as the opening date.
void set_opening_balances(model::Ledger& ledger, const PendingBalances& pending,
                          const std::vector<BankAccount>& accounts);

}  // namespace plaid
