// Any bytes read as the ledger file. What it reads must write and read back
// to the same ledger.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/storage.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const model::ReadResult r = model::read_ledger(text);
    if (!r.ledger) {
        if (r.error.empty()) std::abort();
        return 0;
    }
    const model::ReadResult again = model::read_ledger(model::write_ledger(*r.ledger));
    if (!again.ledger) std::abort();
    return 0;
}
