// Merging one sync page of 10,000 downloads into a generated ledger of
// 100,000 transactions, as the user-interface thread does when the refresh
// job's result arrives: 2,000 downloads match transactions already there,
// 8,000 are new (their payees known to the ledger), 200 are changed and 200
// withdrawn; a third of the linked accounts' transactions came from earlier
// syncs.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>

#include "app/startup.hpp"
#include "plaid/apply.hpp"
#include "support/gen_ledger.hpp"

namespace {

// Builds a ledger and a sync page once, then measures the merge twice: straight through
// plaid::apply, and through the application's plaid_apply. merge_case() keeps the one pair and
// hands it out as const; both benchmarks copy what they change while the clock is stopped, so each
// merge starts from the same state. The page names accounts and earlier downloads by the ids put
// into the ledger here, so the two have to be built together.
struct MergeCase {
    model::Ledger ledger;
    plaid::SyncResult page;
};

const MergeCase& merge_case() {
    static const MergeCase c = [] {
        MergeCase c;
        c.ledger = testsupport::generate_ledger();
        plaid::PlaidData& p = c.ledger.plaid;
        p.items = {{"bench-item", "Bench Bank", "cursor-1", std::nullopt, std::nullopt}};
        const uint32_t linked[] = {1, 2, 3, 5, 6};
        for (uint32_t id : linked) p.links[id] = {"bench-item", fmt::format("acc-{}", id), "", ""};
        auto is_linked = [&](uint32_t id) { return p.links.contains(id); };

        size_t k = 0;
        std::vector<const model::Transaction*> unlinked;
        std::vector<std::string> old_ids;
        for (const model::Transaction& t : c.ledger.transactions) {
            if (!is_linked(t.account)) continue;
            // k counts linked transactions only: the 1st, 4th, 7th and so on become earlier
            // downloads, the others stay candidates for matching.
            if (k++ % 3 == 0) {
                old_ids.push_back(fmt::format("old-{}", t.id));
                p.txns[old_ids.back()] = t.id;
                p.created.insert(t.id);
            } else {
                // These point into the ledger's own list, which must not grow or shrink until the
                // page is built.
                unlinked.push_back(&t);
            }
        }
        std::vector<std::string> payees = c.ledger.known_payees();
        for (int i = 0; i < 10000; ++i) {
            plaid::BankTxn b;
            b.transaction_id = fmt::format("new-{:06}", i);
            if (i % 5 == 0) {
                // The multiplier spreads the picks over the list: with 30,000 candidates, i = 5
                // takes index 39,595 % 30,000 = 9,595. The list must not be empty.
                const model::Transaction& t = *unlinked[(static_cast<size_t>(i) * 7919) % unlinked.size()];
                b.account_id = fmt::format("acc-{}", t.account);
                b.date = t.date;
                b.amount = t.amount;
                b.payee = t.payee;
            } else {
                b.account_id = fmt::format("acc-{}", linked[i % 5]);
                // Days stop at 28, so the date exists in every month. For i = 7 the download is in
                // account 3 on 8 October, for -8.07, under "Bank Top 0:Sub 7".
                b.date = model::Date{2026, static_cast<uint8_t>(9 + i % 3), static_cast<uint8_t>(1 + i % 28)};
                b.amount = -(1 + i % 300) - (i % 100) / 100.0;
                b.payee = payees[static_cast<size_t>(i) % payees.size()];
                b.category = fmt::format("Bank Top {}:Sub {}", i % 7, i % 11);
            }
            c.page.added.push_back(std::move(b));
        }
        // Positions 13i and 13i + 1 never coincide, so no id is both changed and withdrawn. The
        // last one is 199 * 13 + 1 = 2,588, so old_ids needs at least 2,589 entries.
        for (int i = 0; i < 200; ++i) {
            plaid::BankTxn b;
            b.transaction_id = old_ids[static_cast<size_t>(i) * 13];
            b.amount = -5;
            c.page.modified.push_back(b);
            c.page.removed.push_back(old_ids[static_cast<size_t>(i) * 13 + 1]);
        }
        c.page.next_cursor = "cursor-2";
        return c;
    }();
    return c;
}

void BM_MergeSyncPage(benchmark::State& state) {
    const MergeCase& c = merge_case();
    for (auto _ : state) {
        state.PauseTiming();
        model::Ledger l = c.ledger;
        state.ResumeTiming();
        plaid::ApplyCounts counts = plaid::apply(l, "bench-item", c.page);
        benchmark::DoNotOptimize(counts);
        // Stopped before the check and before the merged ledger is moved into an inner scope, so
        // that freeing it isn't measured.
        state.PauseTiming();
        if (counts.added != 8000 || counts.matched != 2000) state.SkipWithError("unexpected counts");
        { model::Ledger gone = std::move(l); }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MergeSyncPage)->Unit(benchmark::kMillisecond);

// The same through the application: the merge with its opening-balance
// bookkeeping and the change mark the register's caches follow.
void BM_PlaidApplyOnTheFrame(benchmark::State& state) {
    const MergeCase& c = merge_case();
    auto app = app::make_app_with(model::Ledger{}, [](const char*) { return std::optional<std::string>(); },
                                  std::string("/nonexistent/bench.png"));
    for (auto _ : state) {
        state.PauseTiming();
        app->ledger = c.ledger;
        // plaid_apply is given the page by move, so each iteration needs its own copy.
        plaid::SyncResult page = c.page;
        state.ResumeTiming();
        app->plaid_apply("bench-item", std::move(page));
        state.PauseTiming();
        app->ledger = model::Ledger{};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlaidApplyOnTheFrame)->Unit(benchmark::kMillisecond);

}  // namespace
