// What both statement fuzzers do with a statement that was read: plan it
// against a small ledger and apply it, as an import would.
#pragma once

#include <cstdlib>

#include "import/apply.hpp"
#include "import/plan.hpp"
#include "import/read.hpp"
#include "model/ledger.hpp"

namespace fuzz {

inline const model::Ledger& ledger() {
    static const model::Ledger l = model::Ledger::sample(model::Date{2024, 6, 15});
    return l;
}

inline void plan_and_apply(import::Parsed parsed) {
    if (parsed.rows.empty()) std::abort();  // readers fail instead of giving nothing
    model::Ledger l = ledger();
    import::fill_categories(l, parsed);
    const import::Targets targets = import::default_targets(l, parsed);
    const import::Plan plan = import::Plan::build(l, parsed, targets);
    for (const import::PlanEntry& e : plan.entries) {
        if (e.row >= parsed.rows.size() || (e.transfer && *e.transfer == e.account)) std::abort();
    }
    const size_t before = l.transactions.size();
    const import::ApplyResult r = import::apply(l, parsed, targets, plan, model::Date{2024, 6, 15});
    // The small ledger has ids enough for any statement's accounts.
    if (!r.summary) std::abort();
    // Every entry's account is made or exists.
    if (r.summary->added != plan.entries.size() || l.transactions.size() != before + r.summary->added) std::abort();
}

}  // namespace fuzz
