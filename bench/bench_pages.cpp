// The home, budget and categories pages on generated ledgers of 100,000 and
// 1,000,000 transactions over ten years: whole frames run headless, unchanged,
// right after a change of the whole ledger (which recomputes the page's
// figures) and after one transaction's change through the register's calls,
// the figures on their own, and beside them the plain ways the
// figures would be had (a copy and sort of every transaction for the ten
// latest, one ledger scan per account for each balance, a tree map of texts
// for the use counts).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "app/startup.hpp"
#include "generated_ledgers.hpp"
#include "model/budget.hpp"
#include "model/home.hpp"
#include "support/headless.hpp"

namespace {

const model::Date TODAY{2026, 11, 20};

const model::Ledger& ledger_of(int64_t transactions) { return bench::generated_ledger(transactions); }

const char* VIEWS[] = {"home", "budget", "categories"};

// The application in screenshot mode, so that a changed frame writes no
// file.
std::unique_ptr<App> page_app(int64_t transactions, int64_t view) {
    const char* name = VIEWS[view];
    return app::make_app_with(
        ledger_of(transactions),
        [name](const char* var) -> std::optional<std::string> {
            if (std::string_view(var) == "TESSARY_VIEW") return std::string(name);
            return std::nullopt;
        },
        std::string("/nonexistent/bench.png"), platform::quiet_desktop(), TODAY);
}

void label(benchmark::State& state) {
    state.SetLabel(std::string(VIEWS[state.range(1)]) + ", " + std::to_string(state.range(0)) + " transactions");
}

void sizes_and_views(benchmark::internal::Benchmark* b) {
    for (int64_t n : {100000, 1000000}) {
        for (int64_t view = 0; view < 3; ++view) b->Args({n, view});
    }
    b->Unit(benchmark::kMillisecond);
}

// Frames after amounts were edited elsewhere each time (a change that
// doesn't say what it changed, of two transactions, so that nothing tells
// it was one): every figure is computed again.
void frames_after_changes(benchmark::State& state, App& app) {
    testsupport::Headless h;
    for (int i = 0; i < 3; ++i) h.frame(app);
    size_t k = 0;
    auto& txns = app.ledger.transactions;
    for (auto _ : state) {
        txns[k++ % txns.size()].amount += 0.01;
        txns[(k + txns.size() / 2) % txns.size()].amount -= 0.01;
        app.mark_changed();
        h.frame(app);
    }
}

void BM_PageFrame(benchmark::State& state) {
    auto app = page_app(state.range(0), state.range(1));
    testsupport::Headless h;
    for (int i = 0; i < 3; ++i) h.frame(*app);
    for (auto _ : state) h.frame(*app);
    label(state);
}
BENCHMARK(BM_PageFrame)->Apply(sizes_and_views);

// A frame after an amount was edited elsewhere: the page's figures, and the
// sidebar's balances, are computed again.
void BM_PageFrameAfterChange(benchmark::State& state) {
    auto app = page_app(state.range(0), state.range(1));
    frames_after_changes(state, *app);
    label(state);
}
BENCHMARK(BM_PageFrameAfterChange)->Apply(sizes_and_views);

// A frame after one transaction changed through the calls the register
// makes: an amount edited, a cleared dot clicked, or a transaction deleted
// and then entered again (alternately, so the ledger keeps its size). The
// positions stride through the ledger, so most changes fall in other months
// than the one shown.
void one_change(App& app, int64_t kind, size_t& k, std::optional<model::Transaction>& taken) {
    auto& txns = app.ledger.transactions;
    k = (k + 7919) % txns.size();
    switch (kind) {
        case 0:
            txns[k].amount += 0.01;
            app.mark_txn_changed(reg::Change::Edited, k);
            break;
        case 1: app.toggle_cleared(k); break;
        default:
            if (taken) {
                txns.push_back(std::move(*taken));
                taken.reset();
                app.mark_txn_changed(reg::Change::Entered, txns.size() - 1);
            } else {
                taken = std::move(txns[k]);
                txns.erase(txns.begin() + static_cast<std::ptrdiff_t>(k));
                app.mark_txn_changed(reg::Change::Deleted, k);
            }
            break;
    }
}

const char* CHANGES[] = {"an edited amount", "a cleared dot", "a delete or an entry"};

void BM_PageFrameAfterOneChange(benchmark::State& state) {
    auto app = page_app(state.range(0), state.range(1));
    testsupport::Headless h;
    for (int i = 0; i < 3; ++i) h.frame(*app);
    size_t k = 0;
    std::optional<model::Transaction> taken;
    double frame_seconds = 0;
    for (auto _ : state) {
        // As in the program: the change is made in a frame, which ends with
        // the save; the next frame draws the page. The time is the change's
        // and the next frame's; "frame_ms" the next frame's alone.
        one_change(*app, state.range(2), k, taken);
        app->end_of_frame_save();
        const auto start = std::chrono::steady_clock::now();
        h.frame(*app);
        frame_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["frame_ms"] = frame_seconds * 1e3 / static_cast<double>(state.iterations());
    state.SetLabel(std::string(VIEWS[state.range(1)]) + ", " + std::to_string(state.range(0)) + " transactions, " +
                   CHANGES[state.range(2)]);
}
BENCHMARK(BM_PageFrameAfterOneChange)->Apply([](benchmark::internal::Benchmark* b) {
    for (int64_t n : {100000, 1000000}) {
        for (int64_t view = 0; view < 3; ++view) {
            for (int64_t change = 0; change < 3; ++change) b->Args({n, view, change});
        }
    }
    b->Unit(benchmark::kMillisecond);
});

// A frame after the page's own edit: a budget typed on the budget page, a
// category added or deleted (alternately) on the categories page. Neither
// changes a transaction.
void BM_PageFrameAfterPageEdit(benchmark::State& state) {
    const bool budgets = state.range(1) == 1;
    auto app = page_app(state.range(0), state.range(1));
    testsupport::Headless h;
    for (int i = 0; i < 3; ++i) h.frame(*app);
    int k = 0;
    for (auto _ : state) {
        if (budgets) {
            budget::Requests req;
            req.commits.emplace_back(app->ledger.categories[k % app->ledger.categories.size()].name, 100.0 + k % 7);
            app->apply_budget_requests(req);
        } else if (k % 2 == 0) {
            app->new_category_name = "Benchmark";
            app->add_category_now();
        } else {
            budget::CategoryRequests req;
            req.remove = "Benchmark";
            app->apply_category_requests(req);
        }
        ++k;
        app->end_of_frame_save();
        h.frame(*app);
    }
    state.SetLabel(std::string(VIEWS[state.range(1)]) + ", " + std::to_string(state.range(0)) + " transactions, " +
                   (budgets ? "a budget typed" : "a category added or deleted"));
}
BENCHMARK(BM_PageFrameAfterPageEdit)->Apply([](benchmark::internal::Benchmark* b) {
    for (int64_t n : {100000, 1000000}) {
        for (int64_t view : {1, 2}) b->Args({n, view});
    }
    b->Unit(benchmark::kMillisecond);
});

// The categories page after a change of the whole ledger whose
// transactions use 2,000 paths of one length that differ only in their
// middle ("Property 0001:Repairs" and the like): the use counts' texts are
// told apart by all their bytes.
void BM_CategoriesFrameAfterChangeAlikePaths(benchmark::State& state) {
    model::Ledger l = ledger_of(state.range(0));
    for (int p = 0; p < 2000; ++p) l.categories.push_back({fmt::format("Property {:04}:Repairs", p), model::CatKind::Expense});
    for (size_t i = 0; i < l.transactions.size(); ++i) {
        if (l.transactions[i].splits.empty()) l.transactions[i].category = fmt::format("Property {:04}:Repairs", i % 2000);
    }
    l.normalize_categories();
    auto app = app::make_app_with(
        std::move(l),
        [](const char* var) -> std::optional<std::string> {
            if (std::string_view(var) == "TESSARY_VIEW") return std::string("categories");
            return std::nullopt;
        },
        std::string("/nonexistent/bench.png"), platform::quiet_desktop(), TODAY);
    frames_after_changes(state, *app);
}
BENCHMARK(BM_CategoriesFrameAfterChangeAlikePaths)->Arg(100000)->Unit(benchmark::kMillisecond);

// --- the figures on their own ---

void sizes(benchmark::internal::Benchmark* b) { b->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond); }

void BM_HomeFigures(benchmark::State& state) {
    const model::Ledger& l = ledger_of(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(home::figures(l, TODAY));
}
BENCHMARK(BM_HomeFigures)->Apply(sizes);

void BM_BudgetMonthView(benchmark::State& state) {
    const model::Ledger& l = ledger_of(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(budget::month_view(l, TODAY));
}
BENCHMARK(BM_BudgetMonthView)->Apply(sizes);

void BM_CategoryFacts(benchmark::State& state) {
    const model::Ledger& l = ledger_of(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(budget::category_facts(l, TODAY));
}
BENCHMARK(BM_CategoryFacts)->Apply(sizes);

// --- the plain ways ---

void BM_PlainRecentTen(benchmark::State& state) {
    const model::Ledger& l = ledger_of(state.range(0));
    for (auto _ : state) {
        model::TxnList copy = l.transactions;
        std::stable_sort(copy.begin(), copy.end(), [](const model::Transaction& a, const model::Transaction& b) {
            if (a.date != b.date) return a.date > b.date;
            return a.id > b.id;
        });
        copy.resize(10);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_PlainRecentTen)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PlainBalances(benchmark::State& state) {
    const model::Ledger& l = ledger_of(state.range(0));
    const model::Date last_month_end{2026, 10, 31};
    for (auto _ : state) {
        double worth = 0, before = 0;
        for (const model::Account& a : l.accounts) {
            worth += l.balance_at(a.id, std::nullopt);
            before += l.balance_at(a.id, last_month_end);
            if (!a.closed) benchmark::DoNotOptimize(l.balance(a.id));
        }
        benchmark::DoNotOptimize(worth + before);
    }
}
BENCHMARK(BM_PlainBalances)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PlainUseCounts(benchmark::State& state) {
    const model::Ledger& l = ledger_of(state.range(0));
    for (auto _ : state) {
        std::map<std::string, uint64_t> uses;
        for (const model::Transaction& t : l.transactions) {
            for (const model::Part& p : t.parts()) ++uses[std::string(p.category)];
        }
        benchmark::DoNotOptimize(uses);
    }
}
BENCHMARK(BM_PlainUseCounts)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
