// The generated ledgers the benchmarks run on: 100,000 or 1,000,000
// transactions over ten years, each made once per benchmark program.
#pragma once

#include <cstdint>

#include "support/gen_ledger.hpp"

namespace bench {

inline const model::Ledger& generated_ledger(int64_t transactions) {
    static const model::Ledger hundred_k = testsupport::generate_ledger();
    if (transactions <= 100000) return hundred_k;
    static const model::Ledger million = [] {
        testsupport::GenOptions o;
        o.transactions = 1000000;
        return testsupport::generate_ledger(o);
    }();
    return million;
}

}  // namespace bench
