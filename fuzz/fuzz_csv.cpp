// Any bytes read as a comma-separated statement, then planned and applied.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/statement_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = import::decode_text(bytes);
    const import::ParseResult r = import::parse(text, "Fuzzed", 2026);
    if (r.parsed) {
        fuzz::plan_and_apply(*r.parsed);
    } else if (r.error.empty()) {
        std::abort();  // a failure always says why
    }
    return 0;
}
