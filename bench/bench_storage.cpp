// Saving off the frame: the frame that hands a changed ledger to the writer,
// against the same frame with no save, and the hand-over (the snapshot copy)
// on its own, at 100,000 and 1,000,000 transactions.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/startup.hpp"
#include "model/ledger_writer.hpp"
#include "model/storage.hpp"
#include "support/gen_ledger.hpp"
#include "support/headless.hpp"
#include "support/process_home.hpp"

namespace {

const model::Ledger& ledger_of(size_t transactions) {
    static std::map<size_t, model::Ledger> ledgers;
    auto it = ledgers.find(transactions);
    if (it == ledgers.end()) {
        testsupport::GenOptions o;
        o.transactions = transactions;
        it = ledgers.emplace(transactions, testsupport::generate_ledger(o)).first;
    }
    return it->second;
}

// A cleared dot clicked: one transaction changes.
void click_a_dot(App& app, size_t i) {
    model::Transaction& t = app.ledger.transactions[(i * 7919) % app.ledger.transactions.size()];
    t.cleared = t.cleared == model::Cleared::No ? model::Cleared::Cleared : model::Cleared::No;
    app.mark_changed();
}

// The register of all accounts after a change, as the program runs it: the
// writer made at start-up; each iteration one change and the frame that
// hands it over (the write itself runs between iterations, untimed). With
// `save` false the same frame hands nothing over, for comparison.
void changed_frame(benchmark::State& state, bool save) {
    testsupport::process_home();
    auto app = app::make_app_with(ledger_of(static_cast<size_t>(state.range(0))),
                                  [](const char*) { return std::optional<std::string>(); }, std::nullopt);
    app->today_override = model::Date{2026, 11, 20};
    if (!save) app->save_blocked = "not saved in this benchmark";
    // As start-up readies it, from the data file's text.
    app->prepare_saving(model::write_ledger(app->ledger));
    testsupport::Headless h;
    for (int i = 0; i < 3; ++i) h.frame(*app);
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app->wait_for_save();
        click_a_dot(*app, i++);
        state.ResumeTiming();
        h.frame(*app);
    }
    app->wait_for_save();
}

void BM_FrameHandingOverASave(benchmark::State& state) { changed_frame(state, true); }
void BM_FrameChangedWithoutSave(benchmark::State& state) { changed_frame(state, false); }
BENCHMARK(BM_FrameHandingOverASave)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_FrameChangedWithoutSave)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_FrameHandingOverASave)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_FrameChangedWithoutSave)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(8);

// The hand-over alone: the copy into the writer's snapshot, whose memory
// the writer made ready (as start-up does) or the last hand-over left.
void BM_HandOver(benchmark::State& state) {
    testsupport::process_home();
    model::Ledger ledger = ledger_of(static_cast<size_t>(state.range(0)));
    model::LedgerWriter writer((std::filesystem::temp_directory_path() / "quorly-bench-handover.json").string());
    writer.prepare(ledger.transactions.size(), model::write_ledger(ledger));
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writer.wait();
        model::Transaction& t = ledger.transactions[(i++ * 7919) % ledger.transactions.size()];
        t.memo = t.memo.empty() ? "changed" : "";
        state.ResumeTiming();
        writer.hand_over(ledger);
    }
    writer.wait();
    std::filesystem::remove(writer.path());
}
BENCHMARK(BM_HandOver)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_HandOver)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
