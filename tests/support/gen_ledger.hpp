// Deterministic large ledgers for benchmarks and for tests that compare a
// fast path against a plain recomputation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/ledger.hpp"

namespace testsupport {

struct GenOptions {
    size_t transactions = 100000;
    int years = 10;
    model::Date last_day{2026, 12, 15};
    uint32_t seed = 20261216;
};

// About 12 accounts of every kind, a two-level tree of about 80 categories,
// 5% split transactions, 5% transfers and a budget for every month.
model::Ledger generate_ledger(const GenOptions& options = {});

// Categories none of whose parents is a category, whose missing parents'
// paths add up to exactly `bytes` bytes (at least 8,000): paths of 64 levels
// under tops of their own, then paths of two levels whose tops make up the
// rest. Their own text is a small part of that.
std::vector<model::Category> categories_lacking_parents(size_t bytes);

}  // namespace testsupport
