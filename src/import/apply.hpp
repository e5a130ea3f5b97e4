// Carrying out an import plan on the ledger.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "import/plan.hpp"
#include "import/statement.hpp"
#include "model/ledger.hpp"

namespace import {

struct ImportSummary {
    uint64_t added = 0;           // transactions
    uint64_t shown_again = 0;     // hidden accounts shown again
    uint64_t new_accounts = 0;
    uint64_t new_categories = 0;
    bool out_of_ids = false;      // stopped: no id was left for another transaction

    bool operator==(const ImportSummary&) const = default;
};

// What an import did, or why it did nothing at all.
struct ApplyResult {
    std::optional<ImportSummary> summary;  // none: refused, the ledger as it was
    std::string error;                     // the refusal, a ready-to-show sentence
};

// Shows hidden destinations again, makes the new accounts (unique names, new
// ids, their opening balances), adds the planned categories and one
// transaction per plan entry, linked as a transfer where the plan says so,
// and tidies the categories. Lines meant for a ledger account that is no
// longer there are left out. Changes the ledger in memory only.
// Refuses, changing nothing, when the new accounts would need ids beyond the
// largest there is (model::NO_ROOM_FOR_ACCOUNT). Stops adding lines, with
// `out_of_ids` set, when no id is left for another transaction.
// `plan` must be Plan::build of the same ledger, statement and targets.
ApplyResult apply(model::Ledger& ledger, const Parsed& parsed, const Targets& targets, const Plan& plan);
ApplyResult apply(model::Ledger& ledger, const Parsed& parsed, const Targets& targets, const Plan& plan,
                  model::Date today);

}  // namespace import
