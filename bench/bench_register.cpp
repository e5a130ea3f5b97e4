// Whole frames of the register page, run headless, on a generated ledger of
// 100,000 transactions (or the size bench_size.hpp is told): an unchanged frame, a filter change, a keystroke in
// the search, a change of the ledger, typing in the entry row, the idle
// frames after start-up or a change until the indexes are whole, the first
// entry after a load, an unchanged frame at the smallest window; the payee
// autofill and the Copy text on their own.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "app/startup.hpp"
#include "bench_size.hpp"
#include "model/storage.hpp"
#include "support/gen_ledger.hpp"
#include "support/headless.hpp"

namespace {

const model::Ledger& big() { return benchsize::big(); }

// The application in screenshot mode, so that a changed frame writes no
// file; today pinned inside the generated ledger's last year.
std::unique_ptr<App> make_app(std::optional<uint32_t> account, RegisterView tab) {
    auto app = app::make_app_with(big(), [](const char*) { return std::optional<std::string>(); },
                                  std::string("/nonexistent/bench.png"));
    app->today_override = model::Date{2026, 11, 20};
    app->account = account;
    app->register_view = tab;
    return app;
}

struct Setup {
    std::optional<uint32_t> account;
    RegisterView tab;
};
Setup setup_of(const benchmark::State& state) {
    std::optional<uint32_t> account;
    if (state.range(0)) account = 1;
    return {account, static_cast<RegisterView>(state.range(1))};
}

void label(benchmark::State& state) {
    const char* tabs[] = {"transactions", "spending", "income"};
    state.SetLabel(std::string(state.range(0) ? "one account, " : "all accounts, ") + tabs[state.range(1)]);
}

// The frames after start-up, and the idle frames that build the indexes
// (on a big ledger many; at once here).
void warm(testsupport::Headless& h, App& app) {
    for (int i = 0; i < 3; ++i) h.frame(app);
    while (app.warm_register()) {
    }
    h.frame(app);
}

void BM_FrameUnchanged(benchmark::State& state) {
    Setup s = setup_of(state);
    auto app = make_app(s.account, s.tab);
    testsupport::Headless h;
    warm(h, *app);
    for (auto _ : state) h.frame(*app);
    label(state);
}

void BM_FrameDateFilterChange(benchmark::State& state) {
    Setup s = setup_of(state);
    auto app = make_app(s.account, s.tab);
    testsupport::Headless h;
    warm(h, *app);
    bool all = false;
    for (auto _ : state) {
        all = !all;
        app->date_filter = all ? reg::DateFilter::AllDates : reg::DateFilter::ThisYear;
        h.frame(*app);
    }
    label(state);
}

void BM_FrameSearchKeystroke(benchmark::State& state) {
    Setup s = setup_of(state);
    auto app = make_app(s.account, s.tab);
    app->date_filter = reg::DateFilter::AllDates;  // the most rows to search
    testsupport::Headless h;
    warm(h, *app);
    const char* texts[] = {"s", "sh", "sho", "shop", "shop 1", "shop 12", "1", "12", "12."};
    size_t k = 0;
    for (auto _ : state) {
        app->search = texts[k++ % std::size(texts)];
        h.frame(*app);
    }
    label(state);
}

// Typing a word into the search, letter by letter, then clearing it: each
// letter narrows what the last one kept.
void BM_FrameSearchTyping(benchmark::State& state) {
    Setup s = setup_of(state);
    auto app = make_app(s.account, s.tab);
    app->date_filter = reg::DateFilter::AllDates;
    testsupport::Headless h;
    warm(h, *app);
    const char* texts[] = {"", "c", "co", "cor", "corn", "corne", "corner"};
    size_t k = 0;
    for (auto _ : state) {
        app->search = texts[k++ % std::size(texts)];
        h.frame(*app);
    }
    label(state);
}

// A cleared dot clicked, as the table applies it in a frame, and that
// frame's end.
void click_a_dot(App& app, size_t i) {
    app.toggle_cleared((i * 7919) % app.ledger.transactions.size());
    app.end_of_frame_save();
}

// A change of a transaction that the register's rows depend on (its
// amount), said only to be some change of the ledger, as an import or a bank
// merge says its changes: the transactions' journal tells it was one
// transaction's edit, and what is kept is patched.
void edit_an_amount(App& app, size_t i) {
    model::Transaction& t = app.ledger.transactions[(i * 7919) % app.ledger.transactions.size()];
    t.amount = -t.amount;
    app.mark_changed();
    app.end_of_frame_save();
}

// The same edit said to be an edit of that one transaction, as the entry
// row says its edits: the register's results are patched in place.
void edit_an_amount_in_place(App& app, size_t i) {
    const size_t at = (i * 7919) % app.ledger.transactions.size();
    model::Transaction& t = app.ledger.transactions[at];
    t.amount = -t.amount;
    app.mark_txn_changed(reg::Change::Edited, at);
    app.end_of_frame_save();
}

// One transaction changed as the entry row and the toolbar change it: its
// amount edited, one entered, one deleted (each in a frame that ends with
// the save).
void commit_an_edit(App& app, size_t i) {
    const model::Transaction& t = app.ledger.transactions[(i * 7919) % app.ledger.transactions.size()];
    app.edit_transaction(t.id);
    entry::TxnForm f = *app.form;
    f.amount = f.amount.starts_with('-') ? f.amount.substr(1) : "-" + f.amount;
    if (app.commit_form(f)) std::abort();
    app.form.reset();
    app.end_of_frame_save();
}

void commit_a_new_one(App& app, size_t i) {
    entry::TxnForm f;
    f.mode = entry::Mode::new_transaction();
    f.account = 1 + static_cast<uint32_t>(i % 3);
    f.date = i % 2 ? "11/18/2026" : "3/2/2021";
    f.payee = "Corner Shop";
    f.target = entry::Target::category_of("Food:Groceries");
    f.amount = "-12.34";
    if (app.commit_form(f)) std::abort();
    app.end_of_frame_save();
}

void delete_one(App& app, size_t i) {
    app.delete_transaction(app.ledger.transactions[(i * 7919) % app.ledger.transactions.size()].id);
    app.end_of_frame_save();
}

// One entered, or one deleted, straight in the ledger and said only to be
// some change of it.
void add_one_as_some_change(App& app, size_t i) {
    const std::optional<uint64_t> id = app.ledger.claim_id();
    if (!id) std::abort();
    model::Transaction t;
    t.id = *id;
    t.account = 1 + static_cast<uint32_t>(i % 3);
    t.date = i % 2 ? model::Date{2026, 11, 18} : model::Date{2021, 3, 2};
    t.payee = "Corner Shop";
    t.category = "Food:Groceries";
    t.amount = -12.34;
    app.ledger.transactions.push_back(std::move(t));
    app.mark_changed();
    app.end_of_frame_save();
}

void remove_one_as_some_change(App& app, size_t i) {
    auto& txns = app.ledger.transactions;
    txns.erase(txns.begin() + static_cast<std::ptrdiff_t>((i * 7919) % txns.size()));
    app.mark_changed();
    app.end_of_frame_save();
}

// A change of many transactions (the memo of one in a thousand), said only
// to be some change of the ledger, as a rename says it: every kept result
// is built again.
void change_many(App& app, size_t i) {
    auto& txns = app.ledger.transactions;
    for (size_t k = i % 1000; k < txns.size(); k += 1000) {
        model::Transaction& t = txns[k];
        t.memo = t.memo.empty() ? "renamed" : "";
    }
    app.mark_changed();
    app.end_of_frame_save();
}

// The first keystroke in the search after a change of many transactions,
// with a few frames between (the pointer moving to the search box): the
// indexes it needs are ready by then.
void BM_FrameFirstSearchAfterAChange(benchmark::State& state) {
    auto app = make_app(std::nullopt, RegisterView::Transactions);
    app->date_filter = reg::DateFilter::AllDates;
    testsupport::Headless h;
    warm(h, *app);
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app->search.clear();
        change_many(*app, i++);
        for (int f = 0; f < 6; ++f) h.frame(*app);
        state.ResumeTiming();
        app->search = "s";
        h.frame(*app);
    }
}
BENCHMARK(BM_FrameFirstSearchAfterAChange)->Unit(benchmark::kMillisecond);

void BM_FrameTabChange(benchmark::State& state) {
    auto app = make_app(std::nullopt, RegisterView::Transactions);
    testsupport::Headless h;
    warm(h, *app);
    for (int f = 0; f < 6; ++f) h.frame(*app);
    bool spending = false;
    for (auto _ : state) {
        spending = !spending;
        app->register_view = spending ? RegisterView::Spending : RegisterView::Transactions;
        h.frame(*app);
    }
}
BENCHMARK(BM_FrameTabChange)->Unit(benchmark::kMillisecond);

// The CPU time of every thread of the process, in milliseconds: the CPU
// column is the frame's thread's alone, and work a build shares out to other
// threads shows only here.
double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Adds up the process's CPU time over the timed parts of the iterations, and
// reports it per iteration as `process_cpu_ms`.
class ProcessCpu {
public:
    explicit ProcessCpu(benchmark::State& state) : state_(state) {}
    ~ProcessCpu() {
        state_.counters["process_cpu_ms"] = benchmark::Counter(total_, benchmark::Counter::kAvgIterations);
    }
    template <class F>
    void time(F&& f) {
        const double start = process_cpu_ms();
        f();
        total_ += process_cpu_ms() - start;
    }

private:
    benchmark::State& state_;
    double total_ = 0;
};

// Frames that each follow one change of the ledger, made by `change`.
void frames_after_changes(benchmark::State& state, App& app, void (*change)(App&, size_t)) {
    testsupport::Headless h;
    warm(h, app);
    size_t i = 0;
    ProcessCpu cpu(state);
    for (auto _ : state) {
        cpu.time([&] {
            change(app, i++);
            h.frame(app);
        });
    }
}

// The same, timing only the frame after each change (the change itself, the
// ledger's own insert or erase among them, untimed).
void frames_after_one_change(benchmark::State& state, App& app, void (*change)(App&, size_t)) {
    testsupport::Headless h;
    warm(h, app);
    size_t i = 0;
    ProcessCpu cpu(state);
    for (auto _ : state) {
        state.PauseTiming();
        change(app, i++);
        state.ResumeTiming();
        cpu.time([&] { h.frame(app); });
    }
}

void BM_FrameLedgerChange(benchmark::State& state) {
    Setup s = setup_of(state);
    auto app = make_app(s.account, s.tab);
    frames_after_changes(state, *app, click_a_dot);
    label(state);
}

void BM_FrameLedgerEdit(benchmark::State& state) {
    Setup s = setup_of(state);
    auto app = make_app(s.account, s.tab);
    frames_after_changes(state, *app, edit_an_amount_in_place);
    label(state);
}

// The same edit said only to be some change of the ledger, as an import or a
// bank merge says it (once rebuilding every result; now found to be one
// transaction's edit).
void BM_FrameLedgerEditRebuilt(benchmark::State& state) {
    Setup s = setup_of(state);
    auto app = make_app(s.account, s.tab);
    frames_after_changes(state, *app, edit_an_amount);
    label(state);
}

// In the view the arguments name.
void frames_in_a_view_after_one_change(benchmark::State& state, void (*change)(App&, size_t)) {
    Setup s = setup_of(state);
    auto app = make_app(s.account, s.tab);
    frames_after_one_change(state, *app, change);
    label(state);
}

void BM_FrameLedgerCommitEdit(benchmark::State& state) { frames_in_a_view_after_one_change(state, commit_an_edit); }

void BM_FrameLedgerEnter(benchmark::State& state) { frames_in_a_view_after_one_change(state, commit_a_new_one); }

void BM_FrameLedgerDelete(benchmark::State& state) { frames_in_a_view_after_one_change(state, delete_one); }

// The same while searching, on the Spending tab of all accounts.
void BM_FrameLedgerSingleChangeWhileSearching(benchmark::State& state) {
    auto app = make_app(std::nullopt, RegisterView::Spending);
    app->search = "shop";
    void (*changes[])(App&, size_t) = {commit_an_edit, commit_a_new_one, delete_one};
    const char* names[] = {"edit", "enter", "delete"};
    frames_after_one_change(state, *app, changes[state.range(0)]);
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_FrameLedgerSingleChangeWhileSearching)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The label of the arguments one account or all, the tab, searching, and
// the change.
void change_label(benchmark::State& state) {
    const char* names[] = {"edit", "enter", "delete", "dot"};
    state.SetLabel(std::string(state.range(0) ? "one account, " : "all accounts, ") +
                   (state.range(1) ? "spending, " : "transactions, ") + (state.range(2) ? "searching, " : "") +
                   names[state.range(3)]);
}

// The same changes made straight in the ledger and said only to be some
// change of it, as an import, a bank merge or a rename says its changes:
// once each threw every cache away; the transactions' journal now tells
// that it came to one transaction. Arguments: one account or all, the tab,
// searching, and the change (edit, enter, delete).
void BM_FrameRebuiltAfterOneChange(benchmark::State& state) {
    Setup s = setup_of(state);
    auto app = make_app(s.account, s.tab);
    if (state.range(2)) app->search = "shop";
    void (*changes[])(App&, size_t) = {edit_an_amount, add_one_as_some_change, remove_one_as_some_change};
    frames_after_one_change(state, *app, changes[state.range(3)]);
    change_label(state);
}
BENCHMARK(BM_FrameRebuiltAfterOneChange)
    ->ArgsProduct({{0, 1}, {0, 1}, {0}, {0, 1, 2}})
    ->Args({0, 1, 1, 0})
    ->Args({0, 1, 1, 1})
    ->Args({0, 1, 1, 2})
    ->Unit(benchmark::kMillisecond);

// A change of many transactions, said only to be some change: every kept
// result is built again, and what that costs in the same views.
void BM_FrameAfterManyChanges(benchmark::State& state) {
    Setup s = setup_of(state);
    auto app = make_app(s.account, s.tab);
    if (state.range(2)) app->search = "shop";
    frames_after_one_change(state, *app, change_many);
    state.SetLabel(std::string(state.range(0) ? "one account, " : "all accounts, ") +
                   (state.range(1) ? "spending" : "transactions") + (state.range(2) ? ", searching" : ""));
}
BENCHMARK(BM_FrameAfterManyChanges)
    ->ArgsProduct({{0, 1}, {0, 1}, {0}})
    ->Args({0, 1, 1})
    ->Unit(benchmark::kMillisecond);

// The same views and changes as the program makes them, each said to be a
// change of its one transaction: the frame after it patches what is kept.
void BM_FrameAfterOneChange(benchmark::State& state) {
    Setup s = setup_of(state);
    auto app = make_app(s.account, s.tab);
    if (state.range(2)) app->search = "shop";
    void (*changes[])(App&, size_t) = {commit_an_edit, commit_a_new_one, delete_one, click_a_dot};
    frames_after_one_change(state, *app, changes[state.range(3)]);
    change_label(state);
}
BENCHMARK(BM_FrameAfterOneChange)
    ->ArgsProduct({{0, 1}, {0, 1}, {0}, {0, 1, 2}})
    ->Args({0, 1, 1, 0})
    ->Args({0, 1, 1, 1})
    ->Args({0, 1, 1, 2})
    ->Args({0, 1, 1, 3})
    ->Unit(benchmark::kMillisecond);

// A cleared dot clicked while the status filter shows only the uncleared
// transactions, so that the click changes what is shown: all accounts, the
// Transactions tab, then the Spending tab while searching.
void BM_FrameDotClickedUnderAStatusFilter(benchmark::State& state) {
    auto app = make_app(std::nullopt, state.range(0) ? RegisterView::Spending : RegisterView::Transactions);
    app->status_filter = reg::StatusFilter::Uncleared;
    app->date_filter = reg::DateFilter::AllDates;
    if (state.range(0)) app->search = "shop";
    frames_after_one_change(state, *app, click_a_dot);
    state.SetLabel(state.range(0) ? "all accounts, spending, searching" : "all accounts, transactions");
}
BENCHMARK(BM_FrameDotClickedUnderAStatusFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The slowest views: all accounts on the Spending tab while searching, so
// that the chart and the search's text index are in play too.
void BM_FrameLedgerChangeWhileSearching(benchmark::State& state) {
    auto app = make_app(std::nullopt, RegisterView::Spending);
    app->search = "shop";
    frames_after_changes(state, *app, click_a_dot);
}
BENCHMARK(BM_FrameLedgerChangeWhileSearching)->Unit(benchmark::kMillisecond);

// An amount edited in place (argument 0), or said only to be some change
// of the ledger (1).
void BM_FrameLedgerEditWhileSearching(benchmark::State& state) {
    auto app = make_app(std::nullopt, RegisterView::Spending);
    app->search = "shop";
    frames_after_changes(state, *app, state.range(0) ? edit_an_amount : edit_an_amount_in_place);
    state.SetLabel(state.range(0) ? "rebuilt" : "in place");
}
BENCHMARK(BM_FrameLedgerEditWhileSearching)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FrameTypingInTheEntryRow(benchmark::State& state) {
    Setup s = setup_of(state);
    auto app = make_app(s.account, s.tab);
    testsupport::Headless h;
    warm(h, *app);
    app->new_transaction();  // the payee field takes the focus
    h.frame(*app);
    h.frame(*app);
    ImGuiIO& io = ImGui::GetIO();
    bool type = true;
    for (auto _ : state) {
        // A letter, then a backspace: the text stays short.
        if (type) io.AddInputCharacter('a');
        else io.KeysDown[259] = true;
        h.frame(*app);
        io.KeysDown[259] = false;
        type = !type;
    }
    if (!app->form) state.SkipWithError("the entry row closed");
    label(state);
}

// Clicking New right after a change of many transactions: the frame that
// opens the row also builds the payee list for the autofill.
void BM_FrameNewRowAfterAChange(benchmark::State& state) {
    auto app = make_app(std::nullopt, RegisterView::Transactions);
    testsupport::Headless h;
    warm(h, *app);
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app->form.reset();
        change_many(*app, i++);
        h.frame(*app);
        h.frame(*app);
        state.ResumeTiming();
        app->new_transaction();
        h.frame(*app);
    }
}
BENCHMARK(BM_FrameNewRowAfterAChange)->Unit(benchmark::kMillisecond);

// An unchanged frame with the entry row open on the oldest transaction (the
// last line of the register, or a line the date filter hides), and one with
// a selection whose transaction is gone: the entry row's slot and the
// toolbar's buttons are decided without walking the whole ledger.
void BM_FrameUnchangedEditingTheOldest(benchmark::State& state) {
    auto app = make_app(state.range(0) ? std::optional<uint32_t>(1u) : std::nullopt, RegisterView::Transactions);
    if (state.range(1)) app->date_filter = reg::DateFilter::AllDates;
    testsupport::Headless h;
    warm(h, *app);
    std::shared_ptr<const std::vector<reg::Row>> rows = app->all_rows_cached();
    const reg::Row& oldest = rows->front();
    app->selected_txn = app->ledger.transactions[oldest.index].id;
    app->selected_account = oldest.account;
    app->edit_transaction(*app->selected_txn);
    warm(h, *app);
    for (auto _ : state) h.frame(*app);
    if (!app->form) state.SkipWithError("the entry row closed");
    state.SetLabel(std::string(state.range(0) ? "one account, " : "all accounts, ") +
                   (state.range(1) ? "its line shown" : "its line filtered out"));
}
BENCHMARK(BM_FrameUnchangedEditingTheOldest)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

void BM_FrameUnchangedSelectionGone(benchmark::State& state) {
    auto app = make_app(state.range(0) ? std::optional<uint32_t>(1u) : std::nullopt, RegisterView::Transactions);
    app->selected_txn = uint64_t{1} << 40;  // no transaction has it
    testsupport::Headless h;
    warm(h, *app);
    for (auto _ : state) h.frame(*app);
    state.SetLabel(state.range(0) ? "one account" : "all accounts");
}
BENCHMARK(BM_FrameUnchangedSelectionGone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Copy: the clipboard text of every shown line of the register (all
// accounts or one), built from the rows the page already shows.
void BM_CopyText(benchmark::State& state) {
    auto app = make_app(state.range(0) ? std::optional<uint32_t>(1u) : std::nullopt, RegisterView::Transactions);
    app->date_filter = reg::DateFilter::AllDates;
    testsupport::Headless h;
    warm(h, *app);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = app->copy_text();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetLabel(std::string(state.range(0) ? "one account, " : "all accounts, ") + std::to_string(bytes) +
                   " bytes");
}
BENCHMARK(BM_CopyText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The frames right after start-up: the first one builds what the page
// shows, the next ones build the indexes for the first search, the
// Spending tab and the autofill while the user looks.
void BM_FrameAfterStart(benchmark::State& state) {
    const int timed = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto app = make_app(std::nullopt, RegisterView::Transactions);
        auto h = std::make_unique<testsupport::Headless>();
        for (int f = 1; f < timed; ++f) h->frame(*app);
        state.ResumeTiming();
        h->frame(*app);
        state.PauseTiming();
        // Untimed, the window's context with the application.
        app.reset();
        h.reset();
        state.ResumeTiming();
    }
    state.SetLabel("frame " + std::to_string(timed));
}
BENCHMARK(BM_FrameAfterStart)->DenseRange(2, 4)->Iterations(5)->Unit(benchmark::kMillisecond);

// The time a piece of work takes, on the wall clock and in this thread's
// CPU time, in milliseconds.
struct Timed {
    double wall = 0, cpu = 0;
};
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
template <class F>
Timed timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = thread_cpu_ms();
    f();
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
            thread_cpu_ms() - cpu};
}

bool indexes_whole(const App& app) {
    const reg::Cache& c = app.reg_cache;
    return app.reg_fresh(c.categories_stamp) && app.reg_fresh(c.texts_stamp) && app.reg_fresh(c.payees_stamp);
}

// Arguments: one account or all, the tab, and searching for "shop".
void view_args(benchmark::internal::Benchmark* b) {
    b->Args({0, 0, 0})->Args({1, 0, 0})->Args({0, 1, 0})->Args({1, 1, 0})->Args({0, 1, 1});
}
void view_label(benchmark::State& state, const std::string& more = "") {
    const char* tabs[] = {"transactions", "spending", "income"};
    state.SetLabel(std::string(state.range(0) ? "one account, " : "all accounts, ") + tabs[state.range(1)] +
                   (state.range(2) ? ", searching" : "") + more);
}

// The frames until the idle frames have built every index: the largest
// one, on the wall clock and in CPU time, and how many there were.
struct IdleFrames {
    Timed largest;
    double all = 0;
    int count = 0;
};
IdleFrames frames_until_whole(testsupport::Headless& h, App& app) {
    IdleFrames out;
    while (!indexes_whole(app) && out.count < 100000) {
        Timed t = timed([&] { h.frame(app); });
        out.largest.wall = std::max(out.largest.wall, t.wall);
        out.largest.cpu = std::max(out.largest.cpu, t.cpu);
        out.all += t.wall;
        ++out.count;
    }
    return out;
}

// Sums of the frames of every iteration: the largest frame is the time
// reported, its CPU time, the frames' number and their whole time beside.
struct IdleReport {
    double frames = 0, largest_cpu = 0, all = 0;
    void add(benchmark::State& state, const IdleFrames& f) {
        state.SetIterationTime(f.largest.wall / 1e3);
        frames += f.count;
        largest_cpu = std::max(largest_cpu, f.largest.cpu);
        all += f.all;
    }
    void report(benchmark::State& state) const {
        state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
        state.counters["largest_cpu_ms"] = largest_cpu;
        state.counters["all_frames_ms"] = benchmark::Counter(all, benchmark::Counter::kAvgIterations);
    }
};

// Every frame after the first one after start-up, until the idle frames
// have built every index.
void BM_FramesUntilIndexesWhole(benchmark::State& state) {
    Setup s = setup_of(state);
    IdleReport report;
    for (auto _ : state) {
        auto app = make_app(s.account, s.tab);
        if (state.range(2)) app->search = "shop";
        testsupport::Headless h;
        h.frame(*app);
        IdleFrames f = frames_until_whole(h, *app);
        if (!indexes_whole(*app)) state.SkipWithError("the indexes were never whole");
        report.add(state, f);
        app.reset();
    }
    report.report(state);
    view_label(state);
}
BENCHMARK(BM_FramesUntilIndexesWhole)->Apply(view_args)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The generated ledger as its file holds it, and the application on it as
// read from there, the way the program starts.
const std::string& big_text() {
    static const std::string text = model::write_ledger(big());
    return text;
}
std::unique_ptr<App> make_loaded_app(std::optional<uint32_t> account, RegisterView tab) {
    model::ReadResult read = model::read_ledger(big_text());
    if (!read.ledger) std::abort();
    auto app = app::make_app_with(std::move(*read.ledger), [](const char*) { return std::optional<std::string>(); },
                                  std::string("/nonexistent/bench.png"));
    app->today_override = model::Date{2026, 11, 20};
    app->account = account;
    app->register_view = tab;
    return app;
}

// The frame in which the first transaction after a load is entered, the
// entry itself included (the list's growth with it), once the indexes are
// whole; `room` is how many more the list held before it had to move.
void BM_FrameFirstEnterAfterLoad(benchmark::State& state) {
    Setup s = setup_of(state);
    double room = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = make_loaded_app(s.account, s.tab);
        if (state.range(2)) app->search = "shop";
        auto h = std::make_unique<testsupport::Headless>();
        warm(*h, *app);
        room = static_cast<double>(app->ledger.transactions.capacity() - app->ledger.transactions.size());
        state.ResumeTiming();
        commit_a_new_one(*app, 1);
        h->frame(*app);
        state.PauseTiming();
        app.reset();
        h.reset();
        state.ResumeTiming();
    }
    state.counters["room"] = room;
    view_label(state);
}
BENCHMARK(BM_FrameFirstEnterAfterLoad)->Apply(view_args)->Iterations(3)->Unit(benchmark::kMillisecond);

// A delete from the toolbar and the frame after it, the ledger's own erase
// included.
void BM_FrameLedgerDeleteWithTheErase(benchmark::State& state) {
    Setup s = setup_of(state);
    auto app = make_app(s.account, s.tab);
    if (state.range(2)) app->search = "shop";
    frames_after_changes(state, *app, delete_one);
    view_label(state);
}
BENCHMARK(BM_FrameLedgerDeleteWithTheErase)->Apply(view_args)->Unit(benchmark::kMillisecond);

// The same after one change of a transaction (an edit, an entry, a delete
// or a cleared dot, each ending its frame with the save): the frames after
// it, until whatever it left to rebuild is built again. The fourth argument
// is the change.
void BM_FramesUntilIndexesWholeAfterAChange(benchmark::State& state) {
    Setup s = setup_of(state);
    auto app = make_app(s.account, s.tab);
    if (state.range(2)) app->search = "shop";
    void (*changes[])(App&, size_t) = {commit_an_edit, commit_a_new_one, delete_one, click_a_dot};
    const char* names[] = {", edit", ", enter", ", delete", ", dot"};
    testsupport::Headless h;
    warm(h, *app);
    IdleReport report;
    size_t i = 0;
    for (auto _ : state) {
        changes[state.range(3)](*app, i++);
        h.frame(*app);
        report.add(state, frames_until_whole(h, *app));
    }
    report.report(state);
    view_label(state, names[state.range(3)]);
}
BENCHMARK(BM_FramesUntilIndexesWholeAfterAChange)
    ->ArgsProduct({{0, 1}, {0, 1}, {0}, {0, 1, 2, 3}})
    ->Args({0, 1, 1, 0})
    ->Args({0, 1, 1, 1})
    ->Args({0, 1, 1, 2})
    ->Args({0, 1, 1, 3})
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

// An unchanged frame with the account dialog open over the register: its
// delete button names how many transactions would go.
void BM_FrameAccountDialog(benchmark::State& state) {
    auto app = make_app(std::nullopt, RegisterView::Transactions);
    testsupport::Headless h;
    warm(h, *app);
    app->open_account_form(app->ledger.accounts.front().id);
    warm(h, *app);
    for (auto _ : state) h.frame(*app);
    if (!app->account_form) state.SkipWithError("the dialog closed");
}
BENCHMARK(BM_FrameAccountDialog)->Unit(benchmark::kMillisecond);

void BM_FrameDeleteAccountDialog(benchmark::State& state) {
    auto app = make_app(std::nullopt, RegisterView::Transactions);
    testsupport::Headless h;
    warm(h, *app);
    app->delete_account = app->ledger.accounts.front().id;
    warm(h, *app);
    for (auto _ : state) h.frame(*app);
    if (!app->delete_account) state.SkipWithError("the dialog closed");
}
BENCHMARK(BM_FrameDeleteAccountDialog)->Unit(benchmark::kMillisecond);

// An unchanged frame at the smallest window, where the text columns have
// narrowed to fit, with a split transaction open in the entry row (1) or
// not (0) in the all-accounts register.
void BM_FrameUnchangedSmallestWindow(benchmark::State& state) {
    auto app = make_app(std::nullopt, RegisterView::Transactions);
    testsupport::Headless h(960, 560);
    warm(h, *app);
    if (state.range(0)) {
        for (const model::Transaction& t : app->ledger.transactions) {
            if (t.splits.size() == 3) {
                app->edit_transaction(t.id);
                break;
            }
        }
        warm(h, *app);
    }
    for (auto _ : state) h.frame(*app);
    if (state.range(0) && !(app->form && app->form->show_splits)) state.SkipWithError("no split row open");
}
BENCHMARK(BM_FrameUnchangedSmallestWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void args(benchmark::internal::Benchmark* b) {
    b->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FrameUnchanged)->Apply(args);
BENCHMARK(BM_FrameDateFilterChange)->Apply(args);
BENCHMARK(BM_FrameSearchKeystroke)->Apply(args);
BENCHMARK(BM_FrameSearchTyping)->Apply(args);
BENCHMARK(BM_FrameLedgerChange)->Apply(args);
BENCHMARK(BM_FrameLedgerEdit)->Apply(args);
BENCHMARK(BM_FrameLedgerEditRebuilt)->Apply(args);
BENCHMARK(BM_FrameLedgerCommitEdit)->Apply(args);
BENCHMARK(BM_FrameLedgerEnter)->Apply(args);
BENCHMARK(BM_FrameLedgerDelete)->Apply(args);
BENCHMARK(BM_FrameTypingInTheEntryRow)->Args({0, 0})->Args({1, 0})->Unit(benchmark::kMillisecond);

// Leaving the payee field of a new row: the payee list is ready since the
// row opened (its cost is BM_KnownPayees).
void BM_PayeeAutofill(benchmark::State& state) {
    auto app = make_app(1u, RegisterView::Transactions);
    app->known_payees();
    for (auto _ : state) {
        entry::TxnForm f;
        f.account = 1;
        f.payee = "green bas";
        app->autofill_from_payee(f);
        benchmark::DoNotOptimize(f.payee.data());
    }
}
BENCHMARK(BM_PayeeAutofill)->Unit(benchmark::kMillisecond);

// The pieces a ledger change rebuilds, one by one.
void BM_BuildAccountFacts(benchmark::State& state) {
    reg::AccountFacts f;
    for (auto _ : state) f.build(big());
}
BENCHMARK(BM_BuildAccountFacts)->Unit(benchmark::kMillisecond);

void BM_BuildCategoryIndex(benchmark::State& state) {
    reg::CategoryIndex c;
    for (auto _ : state) c.build(big());
}
BENCHMARK(BM_BuildCategoryIndex)->Unit(benchmark::kMillisecond);

void BM_BuildTextIndex(benchmark::State& state) {
    reg::TextIndex t;
    for (auto _ : state) t.build(big());
}
BENCHMARK(BM_BuildTextIndex)->Unit(benchmark::kMillisecond);

void BM_BuildPayeeList(benchmark::State& state) {
    reg::PayeeList p;
    for (auto _ : state) p.build(big());
}
BENCHMARK(BM_BuildPayeeList)->Unit(benchmark::kMillisecond);

void BM_BuildAllRows(benchmark::State& state) {
    auto app = make_app(std::nullopt, RegisterView::Transactions);
    ProcessCpu cpu(state);
    for (auto _ : state) {
        cpu.time([&] {
            app->mark_changed();
            benchmark::DoNotOptimize(app->all_rows_cached().get());
        });
    }
}
BENCHMARK(BM_BuildAllRows)->Unit(benchmark::kMillisecond);

// The same on a ledger in no date order at all, the worst case for the sort.
void BM_BuildAllRowsShuffled(benchmark::State& state) {
    auto app = make_app(std::nullopt, RegisterView::Transactions);
    auto& txns = app->ledger.transactions;
    for (size_t i = txns.size() - 1; i > 0; --i) std::swap(txns[i], txns[(i * 2654435761u) % (i + 1)]);
    for (auto _ : state) {
        app->mark_changed();
        benchmark::DoNotOptimize(app->all_rows_cached().get());
    }
}
BENCHMARK(BM_BuildAllRowsShuffled)->Unit(benchmark::kMillisecond);


// What start-up builds on its loading thread before the first frame (the
// accounts' sums, the rows, the shown rows) on a freshly made application,
// for each tab.
void BM_PrepareFirstFrame(benchmark::State& state) {
    const auto tab = static_cast<RegisterView>(state.range(0));
    ProcessCpu cpu(state);
    for (auto _ : state) {
        state.PauseTiming();
        auto app = make_app(std::nullopt, tab);
        state.ResumeTiming();
        cpu.time([&] { app->prepare_first_frame(); });
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
    state.SetLabel(tab == RegisterView::Transactions ? "transactions" : "spending");
}
BENCHMARK(BM_PrepareFirstFrame)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
