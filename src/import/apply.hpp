// Carrying out an import plan on the ledger.
#pragma once

#include <cstdint>

#include "import/plan.hpp"
#include "import/statement.hpp"
#include "model/ledger.hpp"

namespace import {

struct ImportSummary {
    uint64_t added = 0;           // transactions
    uint64_t shown_again = 0;     // hidden accounts shown again
    uint64_t new_accounts = 0;
    uint64_t new_categories = 0;

    bool operator==(const ImportSummary&) const = default;
};

// Shows hidden destinations again, makes the new accounts (unique names, new
// ids, their opening balances), adds the planned categories and one
// transaction per plan entry, linked as a transfer where the plan says so,
// and tidies the categories. Lines meant for a ledger account that is no
// longer there are left out. Changes the ledger in memory only; never fails.
// `plan` must be Plan::build of the same ledger, statement and targets.
ImportSummary apply(model::Ledger& ledger, const Parsed& parsed, const Targets& targets, const Plan& plan);
ImportSummary apply(model::Ledger& ledger, const Parsed& parsed, const Targets& targets, const Plan& plan,
                    model::Date today);

}  // namespace import
