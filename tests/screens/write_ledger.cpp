// Writes a ledger file for the page screenshots: the demonstration or the
// starter ledger of a day, or a generated one of that many transactions
// ending on that day.
//   write_ledger <demo|starter|big> <file> <yyyy-mm-dd> [transactions]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/money.hpp"
#include "model/storage.hpp"
#include "support/gen_ledger.hpp"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s demo|starter|big FILE YYYY-MM-DD [TRANSACTIONS]\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const std::optional<model::Date> day = model::parse_iso_date(argv[3]);
    if (!day) {
        std::fprintf(stderr, "not a date: %s\n", argv[3]);
        return 2;
    }
    model::Ledger ledger;
    if (kind == "demo") {
        ledger = model::Ledger::sample(*day);
    } else if (kind == "starter") {
        ledger = model::Ledger::starter(*day);
    } else if (kind == "big") {
        testsupport::GenOptions options;
        options.last_day = *day;
        if (argc > 4) options.transactions = std::strtoul(argv[4], nullptr, 10);
        ledger = testsupport::generate_ledger(options);
    } else {
        std::fprintf(stderr, "unknown ledger: %s\n", argv[1]);
        return 2;
    }
    if (auto err = ledger.save_to(argv[2])) {
        std::fprintf(stderr, "%s\n", err->c_str());
        return 1;
    }
    return 0;
}
