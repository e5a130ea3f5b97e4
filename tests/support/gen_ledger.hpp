// Deterministic large ledgers for benchmarks and for tests that compare a
// fast path against a plain recomputation.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace testsupport
