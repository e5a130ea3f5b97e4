// Carrying out the connect dialog's choices in the ledger (the connection,
// new accounts, links, and the tidying of the downloaded-transaction maps),
// and forgetting a connection that no ledger account is linked to any more.
#pragma once

#include <string>
#include <vector>

#include "model/date.hpp"
#include "model/ledger.hpp"
#include "plaid/apply.hpp"
#include "plaid/choices.hpp"

namespace plaid {

// What finishing leaves for the application to do.
struct Finished {
    // The accounts it created, waiting for the bank's balance from the
    // connection's first sync.
    PendingBalances new_accounts;
    // The ledger's other connections, in ledger order: each is forgotten
    // when no link names it any more.
    std::vector<std::string> other_items;
};

// Records the connection when the ledger doesn't hold it, then for each
// bank account with a choice: a new account (opened `today`, named after the
// bank account, with " 2", " 3", … while the name is taken), an existing
// one, or none; links each chosen account to its bank account, so that a
// ledger account has one link and a bank account feeds one ledger account.
// An account moved over from another connection keeps its transactions as
// ordinary ones; entries of transactions that are gone are dropped.
Finished finish_connect(model::Ledger& ledger, const ConnectDialog& dialog, model::Date today);

// Removes the connection from the ledger's list unless a link still names
// it. False (and nothing changed) while it is in use.
bool forget_if_unused(model::Ledger& ledger, const std::string& item_id);

}  // namespace plaid
