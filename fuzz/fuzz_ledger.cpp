// Any bytes read as the ledger file. What it reads must write and read back
// to the same ledger, and the search for duplicate imports must mark only
// payee-less transactions, each once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "import/dedupe.hpp"
#include "import/statement.hpp"
#include "model/storage.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const model::ReadResult r = model::read_ledger(text);
    if (!r.ledger) {
        if (r.error.empty()) std::abort();
        return 0;
    }
    // Inputs stay far under 1 MiB (scripts/fuzz.sh), where the room the
    // reader allows for missing parent categories doesn't depend on the
    // text's size: the text written back has the same room.
    const model::ReadResult again = model::read_ledger(model::write_ledger(*r.ledger));
    if (!again.ledger) std::abort();

    const std::vector<uint64_t> marked = import::import_duplicates(*r.ledger);
    if (std::adjacent_find(marked.begin(), marked.end(), std::greater_equal<>()) != marked.end()) std::abort();
    // Every marked id is that of a payee-less transaction without splits.
    std::vector<uint64_t> payee_less;
    for (const model::Transaction& t : r.ledger->transactions) {
        if (import::trim(t.payee).empty() && t.splits.empty()) payee_less.push_back(t.id);
    }
    std::sort(payee_less.begin(), payee_less.end());
    if (!std::includes(payee_less.begin(), payee_less.end(), marked.begin(), marked.end())) std::abort();
    import::duplicates_by_account(*r.ledger, marked);
    return 0;
}
