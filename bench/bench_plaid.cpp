// Reading the bank-sync server's replies: one sync page of 10,000
// transactions as curl hands it over (about 3 MB) read as a tree and as a
// sync reads it, a page of 200,000, and one request to a local fake server
// through curl.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <optional>
#include <string>

#include "plaid/client.hpp"
#include "support/fake_bank_server.hpp"

namespace {

std::string sync_reply(int count) {
    std::string added;
    for (int i = 0; i < count; ++i) {
        if (i) added += ",";
        added += fmt::format(
            R"({{"transaction_id": "txn-{0:08d}", "account_id": "acc-{1}", "amount": {2}.{3:02d},
                "date": "2025-{4:02d}-{5:02d}", "merchant_name": "Merchant {6}", "name": "POS DEBIT {0}",
                "personal_finance_category": {{"primary": "FOOD_AND_DRINK", "detailed": "FOOD_AND_DRINK_GROCERIES",
                "confidence_level": "VERY_HIGH"}}, "pending": false, "check_number": null,
                "iso_currency_code": "USD", "location": {{"city": "Springfield", "region": "IL"}}}})",
            i, i % 4, i % 500, i % 100, 1 + i % 12, 1 + i % 28, i % 700);
    }
    return R"({"added": [)" + added + R"(], "modified": [], "removed": [], "next_cursor": "cursor-2",
               "accounts": [{"account_id": "acc-0", "balances": {"current": 1234.5}}]})" "\n200";
}

void BM_ReadSyncReply(benchmark::State& state) {
    const std::string output = sync_reply(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        plaid::Reply reply = plaid::read_curl_output(output);
        plaid::SyncResult r = plaid::parse_sync(reply.value, "cursor-1");
        benchmark::DoNotOptimize(r.added.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * output.size()));
}
BENCHMARK(BM_ReadSyncReply)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same page as a sync reads it: straight from the text, a transaction
// at a time, with no tree of the whole reply. 200,000 transactions make a
// page of about 56 MB, within the 64 MB a reply may have.
void BM_ReadSyncPage(benchmark::State& state) {
    const std::string output = sync_reply(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        plaid::RawReply raw = plaid::split_curl_output(output);
        std::optional<plaid::SyncResult> r = plaid::read_sync_reply(raw.body, "cursor-1");
        if (!r) state.SkipWithError("unreadable");
        benchmark::DoNotOptimize(r->added.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * output.size()));
}
BENCHMARK(BM_ReadSyncPage)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

// One whole request: curl started, its configuration written, the reply
// read back.
void BM_RequestThroughCurl(benchmark::State& state) {
    testsupport::FakeServer server;
    testsupport::FakeBank bank;
    testsupport::serve_bank(server, bank);
    plaid::Endpoint e{server.url(), "qk_bench"};
    for (auto _ : state) {
        plaid::Result<std::string> token = plaid::create_link_token(e);
        if (!token) state.SkipWithError(token.error().c_str());
    }
}
BENCHMARK(BM_RequestThroughCurl)->Unit(benchmark::kMillisecond);

}  // namespace
