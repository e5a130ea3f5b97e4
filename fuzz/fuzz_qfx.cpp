// Any bytes read as a bank file, then planned and applied.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/statement_fuzz.hpp"
#include "qfx/qfx.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const import::ParseResult r = qfx::parse(import::decode_text(bytes));
    if (r.parsed) {
        fuzz::plan_and_apply(*r.parsed);
    } else if (r.error.empty()) {
        std::abort();
    }
    return 0;
}
