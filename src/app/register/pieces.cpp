#include "app/register/pieces.hpp"

#include <algorithm>
#include <thread>

#include "platform/crew.hpp"

namespace reg {

namespace {

// More threads than the memory can feed only wait for it.
constexpr size_t MOST_THREADS = 7;
// Pieces per thread: enough that a thread held back, or woken late, costs
// little.
constexpr size_t PIECES_PER_THREAD = 3;

}  // namespace

Workers::Workers() {
    const size_t cores = std::thread::hardware_concurrency();
    most_threads = cores > 1 ? std::min(cores - 1, MOST_THREADS) : 0;
}

Workers::~Workers() = default;

size_t Workers::pieces_for(size_t items, bool light) {
    const size_t least = light ? least_light_piece : least_piece;
    if (most_threads == 0 || least == 0 || items < 2 * least) return 1;
    // Made when first needed, and again while none of its threads could be
    // made (a limit reached then may have gone since).
    if (!crew_ || crew_->threads() == 0) {
        crew_.reset();
        crew_ = std::make_unique<platform::Crew>(most_threads + 1);
    }
    const size_t threads = crew_->threads();
    if (threads == 0) return 1;
    return std::max<size_t>(1, std::min(items / least, (threads + 1) * PIECES_PER_THREAD));
}

void Workers::run(size_t pieces, const std::function<void(size_t)>& work) {
    if (pieces <= 1 || !crew_) {
        for (size_t k = 0; k < pieces; ++k) work(k);
        return;
    }
    crew_->share(pieces, work);
}

}  // namespace reg
