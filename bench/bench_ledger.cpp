// The ledger file and the ledger's queries on a generated ledger of 100,000
// transactions over ten years (or the size bench_size.hpp is told). Loading
// and saving are measured both ways: back to back, and after rest (the same
// ledger loaded and let go, then QUORLY_BENCH_REST seconds, default 15, of
// nothing, as on a machine whose memory was used and given back), each the
// median of three.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/json.hpp"
#include "model/money.hpp"
#include "model/storage.hpp"
#include "bench_size.hpp"
#include "support/gen_ledger.hpp"
#include "support/process_home.hpp"

namespace {

// Measures writing, reading, saving and loading the ledger, then its queries and the tidying of
// categories. The benchmarks share one ledger and its written text, both held as const, and those
// that change a ledger work on a copy. The file benchmarks write the data file themselves before
// timing, so none depends on another having run first. The rest before a timed run loads that
// file, so it has to come after this first save.
const model::Ledger& big() { return benchsize::big(); }

// Written once, at first use. Reading and scanning take it as input, and BM_WriteText takes its
// size.
const std::string& big_text() {
    static const std::string text = model::write_ledger(big());
    return text;
}

void BM_WriteText(benchmark::State& state) {
    const model::Ledger& l = big();
    for (auto _ : state) {
        std::string text = model::write_ledger(l);
        benchmark::DoNotOptimize(text.data());
    }
    // If this is the first use of big_text(), the ledger is written once more here, after the
    // clock has stopped.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * big_text().size()));
}
BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond);

void BM_ReadText(benchmark::State& state) {
    const std::string& text = big_text();
    for (auto _ : state) {
        model::ReadResult r = model::read_ledger(text);
        if (!r.ledger) {
            state.SkipWithError(r.error.c_str());
            // SkipWithError doesn't leave the loop by itself; without the break the next line
            // would use a ledger that isn't there.
            break;
        }
        benchmark::DoNotOptimize(&r.ledger->transactions);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond);

// Untimed, before a run after rest: the ledger loaded as a start loads it,
// let go (its memory back to the system), and the rest.
void rest_after_a_large_load() {
    { model::Loaded loaded = model::load_data_file(true); }
    // Comes after the scope above has freed the ledger. The allocator may otherwise keep the freed
    // pages, and the timed run would reuse them instead of asking the system for memory.
    malloc_trim(0);
    const char* v = std::getenv("QUORLY_BENCH_REST");
    // Unset means 15 seconds. Text that isn't a number is read as 0, which means no rest at all.
    sleep(v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : 15u);
}

void save_to(benchmark::State& state, bool after_rest) {
    testsupport::process_home();
    const model::Ledger& l = big();
    std::string path = model::data_path();
    // An untimed save, so the timed one replaces an existing file of the same size and the load
    // before the rest has something to read.
    if (auto err = l.save_to(path)) state.SkipWithError(err->c_str());
    if (after_rest) rest_after_a_large_load();
    for (auto _ : state) {
        if (auto err = l.save_to(path)) state.SkipWithError(err->c_str());
    }
}
void BM_SaveTo(benchmark::State& state) { save_to(state, false); }
void BM_SaveToAfterRest(benchmark::State& state) { save_to(state, true); }
// One iteration per repetition makes the library call the function anew for each figure, with its
// setup. With more iterations only the first would follow the rest; the others would run back to
// back. The median is among the aggregates reported.
BENCHMARK(BM_SaveTo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
// Three repetitions mean three rests, 45 seconds at the default.
BENCHMARK(BM_SaveToAfterRest)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

void load_with(benchmark::State& state, bool after_rest) {
    testsupport::process_home();
    // Written on each call, so what is loaded is the generated ledger whatever an earlier
    // benchmark left in the file.
    if (auto err = big().save_to(model::data_path())) state.SkipWithError(err->c_str());
    if (after_rest) rest_after_a_large_load();
    for (auto _ : state) {
        // The loaded ledger is destroyed at the end of the iteration, so the time covers freeing
        // it as well as loading it.
        model::Loaded loaded = model::load_data_file(true);
        // Any state but Read ends the run as an error, so a load that gave no ledger from the file
        // can't pass for a fast one.
        if (loaded.state != model::LoadState::Read) {
            state.SkipWithError("not read");
            break;
        }
        benchmark::DoNotOptimize(&loaded.ledger.transactions);
    }
}
void BM_LoadWith(benchmark::State& state) { load_with(state, false); }
void BM_LoadWithAfterRest(benchmark::State& state) { load_with(state, true); }
BENCHMARK(BM_LoadWith)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadWithAfterRest)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_ActualsMonth(benchmark::State& state) {
    const model::Ledger& l = big();
    model::Date first{2026, 11, 1};
    for (auto _ : state) benchmark::DoNotOptimize(l.actuals(first, model::last_of_month(first)));
}
BENCHMARK(BM_ActualsMonth)->Unit(benchmark::kMillisecond);

void BM_ActualsYear(benchmark::State& state) {
    const model::Ledger& l = big();
    for (auto _ : state) benchmark::DoNotOptimize(l.actuals({2026, 1, 1}, {2026, 12, 31}));
}
BENCHMARK(BM_ActualsYear)->Unit(benchmark::kMillisecond);

// One query per account, to compare with BM_AllBalances, which asks for all the balances in a
// single call. The sum goes to DoNotOptimize so that the calls can't be dropped as unused.
void BM_AllBalancesOneByOne(benchmark::State& state) {
    const model::Ledger& l = big();
    for (auto _ : state) {
        double sum = 0;
        for (const model::Account& a : l.accounts) sum += l.balance(a.id);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_AllBalancesOneByOne)->Unit(benchmark::kMillisecond);

void BM_AllBalances(benchmark::State& state) {
    const model::Ledger& l = big();
    for (auto _ : state) benchmark::DoNotOptimize(l.balances_at(std::nullopt));
}
BENCHMARK(BM_AllBalances)->Unit(benchmark::kMillisecond);

void BM_NetWorthAt(benchmark::State& state) {
    const model::Ledger& l = big();
    for (auto _ : state) benchmark::DoNotOptimize(l.net_worth_at(model::Date{2026, 6, 30}));
}
BENCHMARK(BM_NetWorthAt)->Unit(benchmark::kMillisecond);

void BM_BudgetedYear(benchmark::State& state) {
    const model::Ledger& l = big();
    for (auto _ : state) {
        double sum = 0;
        for (const model::Category& c : l.categories) sum += l.budgeted(c.name, {2026, 1, 1}, {2026, 12, 31});
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BudgetedYear)->Unit(benchmark::kMillisecond);

void BM_BudgetedRolledMonth(benchmark::State& state) {
    const model::Ledger& l = big();
    for (auto _ : state) {
        double sum = 0;
        for (const model::Category& c : l.categories) {
            // Only names of depth 0 are asked for, so the number of queries is that of the
            // top-level categories.
            if (model::cat_depth(c.name) == 0) sum += l.budgeted_rolled(c.name, {2026, 11, 1}, {2026, 11, 30});
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BudgetedRolledMonth)->Unit(benchmark::kMillisecond);

void BM_Register(benchmark::State& state) {
    const model::Ledger& l = big();
    for (auto _ : state) benchmark::DoNotOptimize(l.register_rows(1));
}
BENCHMARK(BM_Register)->Unit(benchmark::kMillisecond);

void BM_KnownPayees(benchmark::State& state) {
    const model::Ledger& l = big();
    for (auto _ : state) benchmark::DoNotOptimize(l.known_payees());
}
BENCHMARK(BM_KnownPayees)->Unit(benchmark::kMillisecond);

void BM_LastForPayee(benchmark::State& state) {
    const model::Ledger& l = big();
    for (auto _ : state) benchmark::DoNotOptimize(l.last_for_payee("corner bistro"));
}
BENCHMARK(BM_LastForPayee)->Unit(benchmark::kMillisecond);

void BM_NormalizeCategories(benchmark::State& state) {
    // Copied once, not per iteration: from the second iteration on, the call works on the list the
    // first one left. The figure is therefore that of a list already tidied.
    model::Ledger l = big();
    for (auto _ : state) l.normalize_categories();
}
BENCHMARK(BM_NormalizeCategories)->Unit(benchmark::kMicrosecond);

// 2,000 different paths of 64 levels, none of whose parents is a category:
// tidying adds 126,000 ancestors, about 16 MB of paths.
std::vector<model::Category> deep_categories() {
    std::vector<model::Category> out;
    for (int i = 0; i < 2000; ++i) {
        std::string path = "Deep " + std::to_string(i);
        // The root is level 1 and the loop adds L1 to L63, making 64. Each path has a root of its
        // own, so no two share an ancestor and each lacks 63 parents: "Deep 0:L1:L2" up to ":L63"
        // is 249 characters long.
        for (int level = 1; level < 64; ++level) path += ":L" + std::to_string(level);
        out.push_back({std::move(path), model::CatKind::Expense});
    }
    return out;
}

void BM_NormalizeDeepCategories(benchmark::State& state) {
    const std::vector<model::Category> before = deep_categories();
    size_t after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        model::Ledger l;
        // Restored for each iteration, since tidying a list whose parents are already there would
        // measure something else.
        l.categories = before;
        state.ResumeTiming();
        l.normalize_categories();
        after = l.categories.size();
        state.PauseTiming();
        // Frees the enlarged list while the clock is stopped.
        l = model::Ledger{};
        state.ResumeTiming();
    }
    // The 2,000 paths and their 126,000 ancestors should show here as 128,000; a smaller number
    // means the timing is for less work.
    state.counters["categories"] = static_cast<double>(after);
}
BENCHMARK(BM_NormalizeDeepCategories)->Unit(benchmark::kMillisecond);

// The generated ledger's file with those 2,000 paths among its categories,
// read and tidied as start-up does.
void BM_LoadDeepCategories(benchmark::State& state) {
    model::Ledger l = big();
    // The temporary list lives until the loop ends, so its elements can be moved from instead of
    // copied.
    for (model::Category& c : deep_categories()) l.categories.push_back(std::move(c));
    const std::string text = model::write_ledger(l);
    for (auto _ : state) {
        model::ReadResult r = model::load_ledger_text(text);
        if (!r.ledger) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.ledger->categories.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadDeepCategories)->Unit(benchmark::kMillisecond);

// A file of nothing but those 2,000 paths (about 0.5 MB): its parents would
// add many times its own size.
void BM_LoadDeepCategoriesOnly(benchmark::State& state) {
    model::Ledger l;
    l.categories = deep_categories();
    const std::string text = model::write_ledger(l);
    size_t categories = 0;
    for (auto _ : state) {
        model::ReadResult r = model::load_ledger_text(text);
        // A file that gives no ledger counts as 0 categories and isn't an error here, so the
        // counter tells how the load ended.
        categories = r.ledger ? r.ledger->categories.size() : 0;
        benchmark::DoNotOptimize(categories);
    }
    state.counters["categories"] = static_cast<double>(categories);
}
BENCHMARK(BM_LoadDeepCategoriesOnly)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// Walks the same text as BM_ReadText without building a ledger, which shows how much of reading is
// the scan alone.
void BM_ScanOnly(benchmark::State& state) {
    const std::string& text = big_text();
    for (auto _ : state) {
        // A new reader for each pass, as the previous one has already gone through the text.
        json::Reader r(text);
        r.skip_value();
        r.finish();
    }
}
BENCHMARK(BM_ScanOnly)->Unit(benchmark::kMillisecond);
}  // namespace
