// Statement import on the generated ledger of 100,000 transactions: a
// comma-separated export of 100,000 lines and a bank file of 20,000
// transactions, each read, planned and applied; and the reading of a bank
// file of 200,000 transactions.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "import/apply.hpp"
#include "import/plan.hpp"
#include "import/read.hpp"
#include "model/money.hpp"
#include "qfx/qfx.hpp"
#include "support/gen_ledger.hpp"

namespace {

// Generates statement texts in memory and measures the stages of an import on them: reading,
// planning and applying. The ledger and the three texts are function-local statics, built at first
// use and shared as const, so benchmarks call them before their loops to keep generation out of
// the timing. prepare() runs the stages up to the plan in the order they depend on each other, and
// BM_CsvApply carries its result into a copy of the ledger.
const model::Ledger& big() {
    static const model::Ledger ledger = testsupport::generate_ledger();
    return ledger;
}

// Lines into two of the ledger's accounts over ten years: one in ten a copy
// of a ledger transaction, one in twenty the two sides of a transfer a day
// or two apart, the rest new, many without a category.
const std::string& csv_text() {
    static const std::string text = [] {
        const model::Ledger& l = big();
        // Both lists are indexed by the same k = i % 8, so they must keep eight entries each. A
        // payee with a comma carries its own quotes, and three of the eight payees have no
        // category.
        const char* payees[] = {"Corner Grocer", "City Power", "\"Fuel, Inc.\"", "Cafe Luna", "Book Nook",
                                "Pharmacy", "Acme Payroll", "Rent Co"};
        const char* categories[] = {"Food:General", "", "Transport", "", "Leisure:Local", "Health", "Salary", ""};
        std::string out = "Date,Payee,Category,Amount,Account,Memo\r\n";
        const model::Date first{2017, 1, 1};
        size_t ledger_pos = 0;
        // i counts lines written, so each branch advances it itself, a transfer by two. Every 20
        // lines hold two copies, one transfer pair and 16 ordinary lines.
        for (int i = 0; out.size() < 100 || i < 100000;) {
            const model::Date d = first.plus_days(i * 3650 / 100000);
            if (i % 10 == 0) {
                // A ledger transaction of Everyday Checking again.
                while (l.transactions[ledger_pos].account != 1 || l.transactions[ledger_pos].transfer) {
                    // The search needs at least one transaction in account 1 that isn't a
                    // transfer; without one it would not end.
                    ledger_pos = (ledger_pos + 1) % l.transactions.size();
                }
                const model::Transaction& t = l.transactions[ledger_pos++];
                // The copy keeps date, category and amount, but its payee differs from the
                // ledger's.
                out += fmt::format("{},{},{},{:.2f},Everyday Checking,\r\n", model::fmt_date(t.date), "Again",
                                   t.category, t.amount);
                ++i;
            } else if (i % 20 == 1) {
                // Both sides carry the same amount with opposite signs, and the second is dated i
                // % 3 days later: i = 41 gives 106.00 two days apart, i = 21 gives 100.00 on the
                // same day.
                out += fmt::format("{},To savings,Transfer,-{}.00,Everyday Checking,\r\n", model::fmt_date(d),
                                   100 + i % 7);
                out += fmt::format("{},From checking,Transfer,{}.00,Rainy Day Savings,\r\n",
                                   model::fmt_date(d.plus_days(i % 3)), 100 + i % 7);
                i += 2;
            } else {
                const int k = i % 8;
                // The amount has a dollar sign and a thousands comma, hence the quotes: i = 23
                // gives "$-2,023.23". When i % 3 is 0 there is no minus, so i = 3 gives
                // "$0,003.03".
                out += fmt::format("{},{},{},\"${},{:03}.{:02}\",Everyday Checking,line {}\r\n", model::fmt_date(d),
                                   payees[k], categories[k], -(i % 3), i % 1000, i % 100, i);
                ++i;
            }
        }
        return out;
    }();
    return text;
}

// One checking statement of `n` transactions in the SGML form.
std::string make_ofx(int n) {
    // Leaf elements such as CURDEF have no closing tag in this form; their value runs to the next
    // tag.
    std::string out =
        "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nCHARSET:1252\r\n\r\n<OFX><SIGNONMSGSRSV1><SONRS>"
        "<FI><ORG>First Bank<FID>1001</FI></SONRS></SIGNONMSGSRSV1><BANKMSGSRSV1><STMTTRNRS><STMTRS>"
        "<CURDEF>USD<BANKACCTFROM><BANKID>121000248<ACCTID>000123456789<ACCTTYPE>CHECKING</BANKACCTFROM>"
        "<BANKTRANLIST><DTSTART>20240101<DTEND>20261215\r\n";
    const model::Date first{2024, 1, 1};
    for (int i = 0; i < n; ++i) {
        // Spreads n transactions over 1,080 days. The product is an int, so i must stay below
        // about 1.98 million; at n = 200,000 it reaches 215,998,920.
        const model::Date d = first.plus_days(i * 1080 / n);
        // Amounts and payees repeat, but FITID is different for each transaction: i = 612 gives
        // -112.12, Payee 12 and F612. The &amp; makes the reader decode an entity in every name.
        out += fmt::format(
            "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>{:04}{:02}{:02}120000.000[-5:EST]<TRNAMT>-{}.{:02}<FITID>F{}"
            "<NAME>Payee {} &amp; Sons<MEMO>Card purchase {}</STMTTRN>\r\n",
            d.year, d.month, d.day, i % 500, i % 100, i, i % 300, i);
    }
    out += "</BANKTRANLIST><LEDGERBAL><BALAMT>12345.67<DTASOF>20261215</LEDGERBAL></STMTRS></STMTTRNRS>"
           "</BANKMSGSRSV1></OFX>\r\n";
    return out;
}

const std::string& ofx_text() {
    static const std::string text = make_ofx(20000);
    return text;
}

// Kept apart from the smaller text, so it is built only when the one benchmark that reads it runs.
const std::string& big_ofx_text() {
    static const std::string text = make_ofx(200000);
    return text;
}

import::Parsed read(const std::string& bytes, bool bank_file, benchmark::State& state) {
    import::StatementFile f = import::read_statement(bytes, bank_file, "statement");
    // A failed read marks the benchmark as an error and yields an empty statement, so callers can
    // carry on without testing for it.
    if (!f.result.parsed) {
        state.SkipWithError(f.result.error.c_str());
        return {};
    }
    return std::move(*f.result.parsed);
}

// What opening the import dialog costs: read, categories from the payee
// history, default destinations and the plan.
struct Prepared {
    import::Parsed parsed;
    import::Targets targets;
    import::Plan plan;
};

// Categories are filled in before the destinations are chosen, and the plan comes last because it
// is built from both. The three results belong together: applying a plan takes the same rows and
// targets it was made from.
Prepared prepare(const std::string& bytes, bool bank_file, benchmark::State& state) {
    Prepared p;
    p.parsed = read(bytes, bank_file, state);
    import::fill_categories(big(), p.parsed);
    p.targets = import::default_targets(big(), p.parsed);
    // The bank statement goes into the ledger's checking account.
    for (auto& [name, target] : p.targets) {
        // Only a destination that would be a new account is redirected, and only for a bank file;
        // the comma-separated statement keeps its defaults.
        if (target.is_new && bank_file) target = import::Target::Existing(1);
    }
    // Built after the redirection; a plan made earlier would be for destinations that no longer
    // hold.
    p.plan = import::Plan::build(big(), p.parsed, p.targets);
    return p;
}

void BM_CsvRead(benchmark::State& state) {
    csv_text();
    for (auto _ : state) benchmark::DoNotOptimize(read(csv_text(), false, state).rows.data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * csv_text().size()));
}
BENCHMARK(BM_CsvRead)->Unit(benchmark::kMillisecond);

void BM_CsvReadAndPlan(benchmark::State& state) {
    big();
    csv_text();
    for (auto _ : state) {
        // p is released at the end of each iteration with the clock running, so the figure
        // includes freeing the rows and the plan.
        Prepared p = prepare(csv_text(), false, state);
        benchmark::DoNotOptimize(p.plan.entries.data());
    }
    // Prepared once more after the loop, untimed, because the counters need a result and those of
    // the loop are gone.
    const Prepared p = prepare(csv_text(), false, state);
    state.counters["lines"] = static_cast<double>(p.parsed.rows.size());
    state.counters["entries"] = static_cast<double>(p.plan.entries.size());
    state.counters["duplicates"] = static_cast<double>(p.plan.duplicates);
    state.counters["transfers"] = static_cast<double>(p.plan.transfers);
}
BENCHMARK(BM_CsvReadAndPlan)->Unit(benchmark::kMillisecond);

// The plan alone, as the dialog rebuilds it after a change of destination.
void BM_CsvPlan(benchmark::State& state) {
    // Reading and choosing destinations happen once, outside the timing; the rows and targets are
    // const, so each rebuild has the same input.
    const Prepared p = prepare(csv_text(), false, state);
    for (auto _ : state) benchmark::DoNotOptimize(import::Plan::build(big(), p.parsed, p.targets).entries.data());
}
BENCHMARK(BM_CsvPlan)->Unit(benchmark::kMillisecond);

void BM_QfxRead(benchmark::State& state) {
    ofx_text();
    for (auto _ : state) benchmark::DoNotOptimize(read(ofx_text(), true, state).rows.data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ofx_text().size()));
}
BENCHMARK(BM_QfxRead)->Unit(benchmark::kMillisecond);

void BM_QfxRead200k(benchmark::State& state) {
    big_ofx_text();
    for (auto _ : state) benchmark::DoNotOptimize(read(big_ofx_text(), true, state).rows.data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * big_ofx_text().size()));
}
BENCHMARK(BM_QfxRead200k)->Unit(benchmark::kMillisecond);

void BM_QfxReadAndPlan(benchmark::State& state) {
    big();
    ofx_text();
    for (auto _ : state) {
        Prepared p = prepare(ofx_text(), true, state);
        benchmark::DoNotOptimize(p.plan.entries.data());
    }
    const Prepared p = prepare(ofx_text(), true, state);
    state.counters["lines"] = static_cast<double>(p.parsed.rows.size());
    state.counters["entries"] = static_cast<double>(p.plan.entries.size());
}
BENCHMARK(BM_QfxReadAndPlan)->Unit(benchmark::kMillisecond);

// Applying the planned comma-separated import (the ledger copy not timed).
void BM_CsvApply(benchmark::State& state) {
    const Prepared p = prepare(csv_text(), false, state);
    for (auto _ : state) {
        state.PauseTiming();
        // Applying changes the ledger, so each iteration starts from a new copy of the one the
        // plan was built against.
        model::Ledger l = big();
        state.ResumeTiming();
        benchmark::DoNotOptimize(import::apply(l, p.parsed, p.targets, p.plan));
        state.PauseTiming();
        // Empties the ledger during the pause, so its destruction at the end of the iteration
        // costs next to nothing.
        l = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CsvApply)->Unit(benchmark::kMillisecond);

}  // namespace
