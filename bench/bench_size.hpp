// The size of the generated ledgers the benchmarks run on: 100,000
// transactions over ten years, or as many as QUORLY_BENCH_TRANSACTIONS says
// (for example 1000000), over the same ten years.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "support/gen_ledger.hpp"

namespace benchsize {

inline size_t transactions() {
    static const size_t n = [] {
        const char* v = std::getenv("QUORLY_BENCH_TRANSACTIONS");
        size_t parsed = v ? std::strtoul(v, nullptr, 10) : 0;
        size_t chosen = parsed > 0 ? parsed : 100000;
        benchmark::AddCustomContext("transactions", std::to_string(chosen));
        return chosen;
    }();
    return n;
}

inline testsupport::GenOptions options() {
    testsupport::GenOptions o;
    o.transactions = transactions();
    return o;
}

// The generated ledger, made once per process.
inline const model::Ledger& big() {
    static const model::Ledger ledger = testsupport::generate_ledger(options());
    return ledger;
}

}  // namespace benchsize
