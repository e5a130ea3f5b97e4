// Ledger::actuals taken one transaction at a time, so that a pass over the
// ledger that gathers other figures too can count a date range's actuals on
// the way, with the same totals added in the same order.
#pragma once

#include <string_view>
#include <unordered_map>

#include "model/ledger.hpp"

namespace model {

// Whether the actuals count a path as income: by the last listing of the
// path in the category list (a later category of the same name decides).
class IncomeKinds {
public:
    explicit IncomeKinds(const Ledger& ledger) {
        kinds_.reserve(ledger.categories.size() * 2);
        for (const Category& c : ledger.categories) kinds_[c.name] = c.kind;
    }
    bool income(std::string_view path) const {
        const auto it = kinds_.find(path);
        return it != kinds_.end() && it->second == CatKind::Income;
    }

private:
    std::unordered_map<std::string_view, CatKind> kinds_;
};

class ActualsPass {
public:
    explicit ActualsPass(const Ledger& ledger);
    ActualsPass(const ActualsPass&) = delete;
    ActualsPass& operator=(const ActualsPass&) = delete;

    // Counts the transaction's parts as the actuals count them: nothing for
    // a transfer, an uncategorised part or a transfer category; income as
    // it is, everything else negated. The transaction's texts must outlive
    // the pass.
    void add(const Transaction& t) {
        if (t.transfer) return;
        t.for_each_part([&](std::string_view category, double amount) {
            const Target& tg = target(category);
            if (tg.total) *tg.total += tg.income ? amount : -amount;
        });
    }
    Totals take() { return std::move(totals_); }

private:
    // What a category text means, worked out the first time it occurs:
    // whether it counts, with which sign, and where its total lives.
    struct Target {
        double* total;  // null: uncategorized or a transfer category
        bool income;
    };
    const Target& target(std::string_view category);

    IncomeKinds kinds_;
    std::unordered_map<std::string_view, Target> targets_;
    Totals totals_;
};

}  // namespace model
