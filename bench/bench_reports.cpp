// The reports on generated ledgers of 100,000 and 1,000,000 transactions
// over ten years, Last 12 Months: each kind's table and chart figures from
// plain passes over the ledger, the two together from the kept sums in a
// headless frame that draws the chart, the program's whole frame with the
// report view open (steadily, after an edit, and its first) and with the
// report library, and the printed page; beside them the plain way of the
// two kinds that would scan the ledger once per month or account.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <memory>

#include "app/startup.hpp"
#include "generated_ledgers.hpp"
#include "model/money.hpp"
#include "model/print_page.hpp"
#include "model/reports.hpp"
#include "support/headless.hpp"

namespace {

const model::Date TODAY{2026, 11, 20};

const model::Ledger& ledger_of(int64_t transactions) { return bench::generated_ledger(transactions); }

reports::DateRange last12() { return reports::range(model::Period::Last12, TODAY); }

void label(benchmark::State& state) {
    state.SetLabel(std::string(model::label(static_cast<model::ReportKind>(state.range(1)))) + ", " +
                   std::to_string(state.range(0)) + " transactions");
}

void sizes_and_kinds(benchmark::internal::Benchmark* b) {
    for (int64_t n : {100000, 1000000}) {
        for (int64_t kind = 0; kind < 4; ++kind) b->Args({n, kind});
    }
    b->Unit(benchmark::kMillisecond);
}

void BM_ReportTable(benchmark::State& state) {
    const model::Ledger& l = ledger_of(state.range(0));
    const auto kind = static_cast<model::ReportKind>(state.range(1));
    const reports::DateRange r = last12();
    for (auto _ : state) benchmark::DoNotOptimize(reports::report_table(l, kind, r.start, r.end, TODAY));
    label(state);
}
BENCHMARK(BM_ReportTable)->Apply(sizes_and_kinds);

void BM_ChartFigures(benchmark::State& state) {
    const model::Ledger& l = ledger_of(state.range(0));
    const auto kind = static_cast<model::ReportKind>(state.range(1));
    const reports::DateRange r = last12();
    for (auto _ : state) {
        switch (kind) {
            case model::ReportKind::BudgetVsActual:
                benchmark::DoNotOptimize(reports::budget_chart(l, r.start, r.end));
                break;
            case model::ReportKind::Spending: benchmark::DoNotOptimize(reports::spending_chart(l, r.start, r.end)); break;
            case model::ReportKind::IncomeExpense:
                benchmark::DoNotOptimize(reports::income_expense_chart(l, r.start, r.end));
                break;
            case model::ReportKind::NetWorth:
                benchmark::DoNotOptimize(reports::net_worth_chart(l, r.start, r.end, TODAY));
                break;
        }
    }
    label(state);
}
BENCHMARK(BM_ChartFigures)->Apply(sizes_and_kinds);

// The table and the chart of a report, drawn in one headless frame.
void BM_ReportFrame(benchmark::State& state) {
    auto app = app::make_app_with(ledger_of(state.range(0)), [](const char*) { return std::optional<std::string>(); },
                                  std::string("/nonexistent/bench.png"), platform::quiet_desktop(), TODAY);
    app->report_kind = static_cast<model::ReportKind>(state.range(1));
    app->report_period = model::Period::Last12;
    testsupport::Headless h;
    const auto draw = [&] {
        const reports::DateRange r = app->period_range(app->report_period);
        benchmark::DoNotOptimize(app->report_table(app->report_kind, r.start, r.end));
        app->report_chart(r.start, r.end);
    };
    h.frame(draw);
    for (auto _ : state) h.frame(draw);
    label(state);
}
BENCHMARK(BM_ReportFrame)->Apply(sizes_and_kinds);

// A whole frame of the program with a report open in the report view (its
// band, chart and Details table, beside the sidebar and the bars), over the
// longest period.
void BM_ReportViewFrame(benchmark::State& state) {
    auto app = app::make_app_with(ledger_of(state.range(0)), [](const char*) { return std::optional<std::string>(); },
                                  std::string("/nonexistent/bench.png"), platform::quiet_desktop(), TODAY);
    // The built-in report of each kind that starts on the longest period.
    static constexpr uint64_t REPORT_OF_KIND[] = {1, 3, 4, 6};
    app->open_report(ReportKey::standard(REPORT_OF_KIND[state.range(1)]));
    app->report_period = model::Period::Last12;
    testsupport::Headless h;
    for (int i = 0; i < 3; ++i) h.frame(*app);
    for (auto _ : state) h.frame(*app);
    label(state);
}
BENCHMARK(BM_ReportViewFrame)->Apply(sizes_and_kinds);

// The same whole frame after a change of one transaction of the period
// (an edit of its amount, as the entry row makes it): the kept sums it
// touches are made again, the rest stand.
void BM_ReportViewFrameAfterEdit(benchmark::State& state) {
    auto app = app::make_app_with(ledger_of(state.range(0)), [](const char*) { return std::optional<std::string>(); },
                                  std::string("/nonexistent/bench.png"), platform::quiet_desktop(), TODAY);
    static constexpr uint64_t REPORT_OF_KIND[] = {1, 3, 4, 6};
    app->open_report(ReportKey::standard(REPORT_OF_KIND[state.range(1)]));
    app->report_period = model::Period::Last12;
    testsupport::Headless h;
    for (int i = 0; i < 3; ++i) h.frame(*app);
    // A transaction two months back, in the middle of the ledger's order.
    const model::Date when = model::add_months(model::first_of_month(TODAY), -2);
    size_t at = 0;
    for (size_t i = 0; i < app->ledger.transactions.size(); ++i) {
        if (app->ledger.transactions[i].date >= when) {
            at = i;
            break;
        }
    }
    double step = 0.01;
    for (auto _ : state) {
        app->ledger.transactions[at].amount += step;
        step = -step;
        // As in the program: the change is made in a frame, which ends with
        // the save; the next frame draws the view.
        app->mark_txn_changed(reg::Change::Edited, at);
        app->end_of_frame_save();
        h.frame(*app);
    }
    label(state);
}
BENCHMARK(BM_ReportViewFrameAfterEdit)->Apply(sizes_and_kinds);

// The first frame of a report once the register's indexes are built: the
// positions of every month made again, and every sum the report asks for.
void BM_ReportViewFirstFrame(benchmark::State& state) {
    auto app = app::make_app_with(ledger_of(state.range(0)), [](const char*) { return std::optional<std::string>(); },
                                  std::string("/nonexistent/bench.png"), platform::quiet_desktop(), TODAY);
    static constexpr uint64_t REPORT_OF_KIND[] = {1, 3, 4, 6};
    app->open_report(ReportKey::standard(REPORT_OF_KIND[state.range(1)]));
    app->report_period = model::Period::Last12;
    testsupport::Headless h;
    for (int i = 0; i < 3; ++i) h.frame(*app);
    for (auto _ : state) {
        app->report_cache.drop();
        h.frame(*app);
    }
    label(state);
}
BENCHMARK(BM_ReportViewFirstFrame)->Apply(sizes_and_kinds);

// A whole frame of the program showing the report library: every report
// in All Reports, searched.
void BM_ReportLibraryFrame(benchmark::State& state) {
    model::Ledger l = ledger_of(state.range(0));
    for (uint64_t i = 0; i < 50; ++i) {
        l.reports.push_back({++l.next_id, "Saved report " + std::to_string(i), model::ReportKind::Spending,
                             model::Period::Last3, "A description of what it shows"});
    }
    auto app = app::make_app_with(std::move(l), [](const char*) { return std::optional<std::string>(); },
                                  std::string("/nonexistent/bench.png"), platform::quiet_desktop(), TODAY);
    app->view = View::Reports;
    app->report_folder = Folder::All;
    app->report_search = "report";
    testsupport::Headless h;
    for (int i = 0; i < 3; ++i) h.frame(*app);
    for (auto _ : state) h.frame(*app);
    state.SetLabel(std::to_string(state.range(0)) + " transactions, 58 reports");
}
BENCHMARK(BM_ReportLibraryFrame)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PrintPage(benchmark::State& state) {
    const model::Ledger& l = ledger_of(state.range(0));
    const auto kind = static_cast<model::ReportKind>(state.range(1));
    const reports::DateRange r = last12();
    for (auto _ : state) {
        print::PageInput in{"Report", "", kind, model::Period::Last12, r,
                            reports::report_table(l, kind, r.start, r.end, TODAY), "now"};
        benchmark::DoNotOptimize(print::page_html(in));
    }
    label(state);
}
BENCHMARK(BM_PrintPage)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

// The plain way: one balance scan per (month, account), one actuals scan
// per month.
void BM_PlainNetWorth(benchmark::State& state) {
    const model::Ledger& l = ledger_of(state.range(0));
    const reports::DateRange r = last12();
    for (auto _ : state) {
        for (model::Date m : reports::months_in(r.start, r.end)) {
            double sum = 0;
            for (const model::Account& a : l.accounts) sum += l.balance_at(a.id, reports::month_end(m, TODAY));
            benchmark::DoNotOptimize(sum);
        }
    }
}
BENCHMARK(BM_PlainNetWorth)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PlainIncomeExpense(benchmark::State& state) {
    const model::Ledger& l = ledger_of(state.range(0));
    const reports::DateRange r = last12();
    for (auto _ : state) {
        for (model::Date m : reports::months_in(r.start, r.end)) {
            benchmark::DoNotOptimize(l.actuals(m, model::last_of_month(m)));
        }
    }
}
BENCHMARK(BM_PlainIncomeExpense)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
