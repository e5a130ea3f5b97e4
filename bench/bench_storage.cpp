// Saving off the frame: the frame that hands a changed ledger to the writer,
// against the same frame with no save, frames changing the ledger while a
// save runs, and the hand-over (the transactions shared, the lists copied)
// on its own, at 100,000 and 1,000,000
// transactions; the bank-synced cases with as many downloaded bank
// transactions recorded; and a whole save through the writer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/startup.hpp"
#include "model/ledger_writer.hpp"
#include "model/storage.hpp"
#include "support/gen_ledger.hpp"
#include "support/headless.hpp"
#include "support/process_home.hpp"

namespace {

// The generated ledger; `bank` adds one bank-sync entry per transaction,
// as a ledger whose every transaction came from the bank holds.
const model::Ledger& ledger_of(size_t transactions, bool bank = false) {
    static std::map<std::pair<size_t, bool>, model::Ledger> ledgers;
    auto it = ledgers.find({transactions, bank});
    if (it == ledgers.end()) {
        testsupport::GenOptions o;
        o.transactions = transactions;
        model::Ledger l = testsupport::generate_ledger(o);
        if (bank) {
            for (const model::Transaction& t : l.transactions) {
                l.plaid.txns.emplace("bank-txn-" + std::to_string(t.id) + "-a1b2c3d4e5", t.id);
                l.plaid.created.insert(t.id);
            }
        }
        it = ledgers.emplace(std::make_pair(transactions, bank), std::move(l)).first;
    }
    return it->second;
}

// A cleared dot clicked: one transaction changes, as a click changes it.
void click_a_dot(App& app, size_t i) { app.toggle_cleared((i * 7919) % app.ledger.transactions.size()); }

// A transaction deleted from the toolbar: the hand-over removes it from the
// writer's copy too.
void delete_one(App& app, size_t i) {
    app.delete_transaction(app.ledger.transactions[(i * 7919) % app.ledger.transactions.size()].id);
}

// The register of all accounts after a change, as the program runs it: the
// writer made at start-up; each iteration one change, the end of the frame
// that made it (which hands it over), and the next frame (the write itself
// runs between iterations, untimed). With `save` false the same frames hand
// nothing over, for comparison. With `timed_change` the change is timed
// too, as it is part of its frame. With `wait` false the next change comes
// at once, while the writer still writes the one before. With `idle` the
// idle frames have built what they build before the first change, as they
// have when a user clicks after looking.
void changed_frame(benchmark::State& state, bool save, bool bank = false, void (*change)(App&, size_t) = click_a_dot,
                   bool timed_change = false, bool wait = true, bool idle = false) {
    testsupport::process_home();
    auto app = app::make_app_with(ledger_of(static_cast<size_t>(state.range(0)), bank),
                                  [](const char*) { return std::optional<std::string>(); }, std::nullopt);
    app->today_override = model::Date{2026, 11, 20};
    if (!save) app->save_blocked = "not saved in this benchmark";
    // As start-up readies it.
    app->prepare_saving();
    testsupport::Headless h;
    for (int i = 0; i < 3; ++i) h.frame(*app);
    if (idle) {
        while (app->warm_register()) {
        }
    }
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (wait) app->wait_for_save();
        if (!timed_change) change(*app, i++);
        state.ResumeTiming();
        if (timed_change) change(*app, i++);
        app->end_of_frame_save();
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
void BM_FrameHandingOverASaveBankSynced(benchmark::State& state) { changed_frame(state, true, true); }
BENCHMARK(BM_FrameHandingOverASaveBankSynced)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(40);
// The whole frame of a delete: the erase, the register's update, the frame
// and its hand-over.
void BM_FrameDeletingWithTheSave(benchmark::State& state) { changed_frame(state, true, false, delete_one, true); }
BENCHMARK(BM_FrameDeletingWithTheSave)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_FrameDeletingWithTheSave)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(8);
// Clicks one after another, each frame with its change, while the save of
// the first (and then of what waited for it) runs beside them.
void BM_FrameChangingWhileSaving(benchmark::State& state) {
    changed_frame(state, true, false, click_a_dot, true, false);
}
BENCHMARK(BM_FrameChangingWhileSaving)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_FrameChangingWhileSaving)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(40);
// A dot clicked once the idle frames are done, with the change timed, and
// the frame after it, no save.
void BM_FrameDotClickedWhenIdle(benchmark::State& state) {
    changed_frame(state, false, false, click_a_dot, true, true, true);
}
BENCHMARK(BM_FrameDotClickedWhenIdle)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_FrameDotClickedWhenIdle)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(40);

// The hand-over alone: the transactions shared with the writer (their
// order copied into the room the writer made ready, as start-up does, or
// the last hand-over left) and the lists copied. With `said`, the change
// names the transaction it changed, as the program's dots and entry row
// do; otherwise every list is compared.
void hand_over(benchmark::State& state, bool said, bool bank) {
    testsupport::process_home();
    model::Ledger ledger = ledger_of(static_cast<size_t>(state.range(0)), bank);
    model::LedgerWriter writer((std::filesystem::temp_directory_path() / "quorly-bench-handover.json").string());
    writer.prepare(ledger.transactions.size());
    writer.hand_over(ledger);  // the first one after start-up compares every list
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writer.wait();
        size_t at = (i++ * 7919) % ledger.transactions.size();
        model::Transaction& t = ledger.transactions[at];
        t.memo = t.memo.empty() ? "changed" : "";
        model::LedgerChanges changes;
        if (said) changes.mark_transactions({at});
        else changes.mark_all();
        state.ResumeTiming();
        writer.hand_over(ledger, changes);
    }
    writer.wait();
    std::filesystem::remove(writer.path());
}
void BM_HandOver(benchmark::State& state) { hand_over(state, true, false); }
void BM_HandOverComparingAll(benchmark::State& state) { hand_over(state, false, false); }
void BM_HandOverComparingAllBankSynced(benchmark::State& state) { hand_over(state, false, true); }
BENCHMARK(BM_HandOver)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_HandOver)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_HandOverComparingAll)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_HandOverComparingAll)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_HandOverComparingAllBankSynced)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(40);

// A whole save of the data file through the writer, as the window's saves
// go: the hand-over, then the text, the temporary file, its flush and the
// rename over the file this writer wrote before, with the look at the file
// it replaces.
void BM_WriterSave(benchmark::State& state) {
    testsupport::process_home();
    const model::Ledger& l = ledger_of(static_cast<size_t>(state.range(0)));
    model::LedgerWriter writer(model::data_path());
    writer.hand_over(l);
    writer.wait();
    writer.take_outcome();
    for (auto _ : state) {
        writer.hand_over(l);
        writer.wait();
        std::optional<model::LedgerWriter::Outcome> outcome = writer.take_outcome();
        if (!outcome || outcome->error) {
            state.SkipWithError("not saved");
            break;
        }
    }
}
BENCHMARK(BM_WriterSave)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);

// The same with the data file touched before each save (as backup and sync
// tools do): the save hashes the file to find it is still its own.
void BM_WriterSaveAfterTouch(benchmark::State& state) {
    testsupport::process_home();
    const model::Ledger& l = ledger_of(static_cast<size_t>(state.range(0)));
    const std::string path = model::data_path();
    model::LedgerWriter writer(path);
    writer.hand_over(l);
    writer.wait();
    writer.take_outcome();
    for (auto _ : state) {
        state.PauseTiming();
        utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
        state.ResumeTiming();
        writer.hand_over(l);
        writer.wait();
        std::optional<model::LedgerWriter::Outcome> outcome = writer.take_outcome();
        if (!outcome || outcome->error || outcome->kept) {
            state.SkipWithError("not saved as its own");
            break;
        }
    }
}
BENCHMARK(BM_WriterSaveAfterTouch)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);

// The check alone: hashing a data file of the ledger's size.
void BM_DigestOfDataFile(benchmark::State& state) {
    const std::string text = model::write_ledger(ledger_of(static_cast<size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(model::digest_of(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DigestOfDataFile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
