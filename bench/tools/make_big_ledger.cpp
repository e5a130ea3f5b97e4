// Writes a generated ledger (100,000 transactions over ten years unless told
// otherwise) to a file, for trying the program on a large data file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/storage.hpp"
#include "support/gen_ledger.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [TRANSACTIONS]\n", argv[0]);
        return 2;
    }
    testsupport::GenOptions options;
    if (argc > 2) options.transactions = std::strtoul(argv[2], nullptr, 10);
    model::Ledger ledger = testsupport::generate_ledger(options);
    if (auto err = ledger.save_to(argv[1])) {
        std::fprintf(stderr, "%s\n", err->c_str());
        return 1;
    }
    return 0;
}
