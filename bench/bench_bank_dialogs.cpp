// The bank dialogs on a generated ledger of 100,000 transactions (or the
// size bench_size.hpp is told): a frame of the whole window with the connect
// dialog or the bank-connections dialog open over the register, and
// finishing a connection (two new accounts and one moved over from another
// connection, whose downloads are released, and every download entry
// checked against the ledger).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "app/startup.hpp"
#include "bench_size.hpp"
#include "plaid/finish.hpp"
#include "support/headless.hpp"

namespace {

// The big ledger with a connection feeding accounts 1 and 2, a third of
// whose transactions came from it.
model::Ledger connected() {
    model::Ledger l = benchsize::big();
    plaid::PlaidData& p = l.plaid;
    p.items = {{"old-item", "Old Bank", "c1", "2026-06-01 08:00", std::nullopt},
               {"other-item", "Other Bank", "c1", std::nullopt, "Item needs login (ITEM_LOGIN_REQUIRED)"}};
    p.links[1] = {"old-item", "o-1", "Checking", "1111"};
    p.links[2] = {"old-item", "o-2", "Savings", "2222"};
    p.links[3] = {"other-item", "x-3", "Card", "3333"};
    size_t k = 0;
    for (const model::Transaction& t : l.transactions) {
        if ((t.account == 1 || t.account == 2) && k++ % 3 == 0) {
            p.txns[fmt::format("bank-{}", t.id)] = t.id;
            p.created.insert(t.id);
        }
    }
    return l;
}

plaid::ConnectDialog new_connection() {
    auto bank = [](const char* id, const char* name, const char* type, double balance) {
        plaid::BankAccount b;
        b.account_id = id;
        b.name = name;
        b.type = type;
        b.balance = balance;
        return b;
    };
    return {"new-item",
            "New Bank",
            {bank("n-1", "Everyday", "depository", 1200), bank("n-2", "Savings", "depository", 5000),
             bank("n-3", "Platinum Card", "credit", 300)},
            {plaid::Choice::new_account(model::AccountKind::Checking), plaid::Choice::existing(2),
             plaid::Choice::new_account(model::AccountKind::CreditCard)}};
}

void BM_FinishConnect(benchmark::State& state) {
    const model::Ledger start = connected();
    const plaid::ConnectDialog dialog = new_connection();
    for (auto _ : state) {
        state.PauseTiming();
        model::Ledger l = start;
        state.ResumeTiming();
        plaid::Finished f = plaid::finish_connect(l, dialog, model::Date{2026, 6, 15});
        benchmark::DoNotOptimize(f.new_accounts.data());
    }
}
BENCHMARK(BM_FinishConnect)->Unit(benchmark::kMillisecond);

// 0: the connect dialog; 1: the bank-connections dialog.
void BM_BankDialogFrame(benchmark::State& state) {
    testsupport::Headless h;
    auto app = app::make_app_with(connected(), testsupport::env_of(), std::nullopt);
    if (state.range(0) == 0) {
        plaid::ConnectDialog d = new_connection();
        d.choices = app->default_choices(d.item_id, d.accounts);
        app->plaid.connect = std::move(d);
    } else {
        app->plaid_open_settings();
    }
    h.frame(*app);
    h.frame(*app);
    for (auto _ : state) h.frame(*app);
    if (!app->plaid.connect && !app->plaid.settings) state.SkipWithError("the dialog closed");
}
BENCHMARK(BM_BankDialogFrame)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
