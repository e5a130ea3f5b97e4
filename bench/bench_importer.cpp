// The import dialog and duplicate removal on the generated ledger of
// 100,000 transactions: whole window frames with the dialog open over a
// statement of 20,000 lines, a frame that plans again after a change of
// destination, and the search for duplicate imports.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "app/startup.hpp"
#include "import/dedupe.hpp"
#include "model/money.hpp"
#include "support/gen_ledger.hpp"
#include "support/headless.hpp"

namespace {

const model::Ledger& big() {
    static const model::Ledger ledger = testsupport::generate_ledger();
    return ledger;
}

// 20,000 lines over two years in three statement accounts, two of them
// named as ledger accounts; one in ten a copy of a ledger transaction,
// many without a category.
const std::string& statement_path() {
    static const std::string path = [] {
        const model::Ledger& l = big();
        std::string out = "Date,Payee,Category,Amount,Account\r\n";
        const char* accounts[] = {"Everyday Checking", "Rewards Card", "Holiday Fund"};
        const model::Date first{2025, 1, 1};
        size_t ledger_pos = 0;
        for (int i = 0; i < 20000; ++i) {
            if (i % 10 == 0) {
                while (l.transactions[ledger_pos].account != 1 || l.transactions[ledger_pos].transfer) ++ledger_pos;
                const model::Transaction& t = l.transactions[ledger_pos++];
                out += fmt::format("{},Again,{},{:.2f},Everyday Checking\r\n", model::fmt_date(t.date), t.category,
                                   t.amount);
                continue;
            }
            const model::Date d = first.plus_days(i * 720 / 20000);
            out += fmt::format("{},Shop {},{},-{}.{:02},{}\r\n", model::fmt_date(d), i % 300,
                               i % 3 == 0 ? "" : "Leisure:Local", 1 + i % 250, i % 100, accounts[i % 3]);
        }
        const std::string p = (std::filesystem::temp_directory_path() / "quorly-bench-statement.csv").string();
        std::ofstream(p, std::ios::binary) << out;
        return p;
    }();
    return path;
}

// The window with the import dialog open on the statement; none (the
// benchmark skipped) when the statement couldn't be read.
std::unique_ptr<App> app_with_dialog(testsupport::Headless& h, benchmark::State& state) {
    auto app = app::make_app_with(big(), testsupport::env_of({{"QUORLY_IMPORT", statement_path()}}), std::nullopt);
    if (!app->pending_import) {
        state.SkipWithError(app->status.c_str());
        return nullptr;
    }
    h.frame(*app);
    h.frame(*app);
    return app;
}

void BM_ImportDialogFrame(benchmark::State& state) {
    testsupport::Headless h;
    auto app = app_with_dialog(h, state);
    if (!app) return;
    for (auto _ : state) h.frame(*app);
    state.counters["lines"] = static_cast<double>(app->pending_import->parsed.rows.size());
    state.counters["entries"] = static_cast<double>(app->pending_import->plan.entries.size());
}
BENCHMARK(BM_ImportDialogFrame)->Unit(benchmark::kMillisecond);

// A frame in which a destination changed: the plan is built again.
void BM_ImportDialogReplanFrame(benchmark::State& state) {
    testsupport::Headless h;
    auto app = app_with_dialog(h, state);
    if (!app) return;
    bool to_new = true;
    for (auto _ : state) {
        importer::set_target(*app->pending_import, "Everyday Checking",
                             to_new ? import::Target::New(model::AccountKind::Checking) : import::Target::Existing(1));
        to_new = !to_new;
        // As the dialog's change flag does.
        app->pending_import->planned_at = 0;
        h.frame(*app);
    }
}
BENCHMARK(BM_ImportDialogReplanFrame)->Unit(benchmark::kMillisecond);

// The ledger with one payee-less copy of every twentieth transaction.
const model::Ledger& with_copies() {
    static const model::Ledger ledger = [] {
        model::Ledger l = big();
        const size_t n = l.transactions.size();
        for (size_t i = 0; i < n; i += 20) {
            model::Transaction t = l.transactions[i];
            if (!t.splits.empty() || t.payee.empty()) continue;
            t.payee.clear();
            t.id = ++l.next_id;
            l.transactions.push_back(std::move(t));
        }
        return l;
    }();
    return ledger;
}

void BM_DuplicateSearch(benchmark::State& state) {
    const model::Ledger& l = with_copies();
    size_t found = 0;
    for (auto _ : state) {
        std::vector<uint64_t> ids = import::import_duplicates(l);
        found = ids.size();
        benchmark::DoNotOptimize(ids.data());
    }
    state.counters["marked"] = static_cast<double>(found);
}
BENCHMARK(BM_DuplicateSearch)->Unit(benchmark::kMillisecond);

void BM_DedupeDialogFrame(benchmark::State& state) {
    testsupport::Headless h;
    auto app = app::make_app_with(with_copies(), testsupport::env_of({{"QUORLY_DEDUPE", "1"}}), std::nullopt);
    if (!app->duplicates) {
        state.SkipWithError("no duplicates");
        return;
    }
    h.frame(*app);
    h.frame(*app);
    for (auto _ : state) h.frame(*app);
    state.counters["marked"] = static_cast<double>(app->duplicates ? app->duplicates->size() : 0);
}
BENCHMARK(BM_DedupeDialogFrame)->Unit(benchmark::kMillisecond);

}  // namespace
