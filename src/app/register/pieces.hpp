// The register's builds over every transaction, cut into pieces that a crew
// of threads works on side by side. Each piece writes only its own part of
// the result (or a list of its own, put together in piece order after), so
// whatever the number of pieces or threads the result is the one a single
// pass would make. Where no thread can be made the calling thread does
// every piece itself.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {
class Crew;
}

namespace reg {

class Workers {
public:
    Workers();
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // How many pieces a pass over `items` is cut into: one for a small
    // list or where no thread could be made, else a few per thread, so that
    // a thread the system holds back leaves its share to the others. A
    // `light` pass (the sums, the rows, the tabs: little work per item) is
    // cut only for far more items: below that, waking the threads and
    // putting the pieces together costs more CPU than the pass itself.
    size_t pieces_for(size_t items, bool light = false);
    // work(k) for every k below `pieces`, each piece taken by the next
    // thread free; back once all are done. After a piece throws no other
    // piece begins, and the first exception comes out here.
    void run(size_t pieces, const std::function<void(size_t)>& work);

    // The fewest items a piece gets, in a pass that reads the texts (the
    // search's) and in a light one (tests make them small to cut small
    // ledgers); and the most threads besides the caller.
    size_t least_piece = 16384;
    size_t least_light_piece = 131072;
    size_t most_threads;

private:
    std::unique_ptr<platform::Crew> crew_;
};

// Runs work(k) for every piece: on the workers when there are any, else here.
inline void run_pieces(Workers* workers, size_t pieces, const std::function<void(size_t)>& work) {
    if (workers && pieces > 1) {
        workers->run(pieces, work);
        return;
    }
    for (size_t k = 0; k < pieces; ++k) work(k);
}

inline size_t pieces_for(Workers* workers, size_t items, bool light = false) {
    return workers ? workers->pieces_for(items, light) : 1;
}

// Where piece `k` of `items` cut into `pieces` begins (piece `pieces` is the
// end): pieces differ in length by one at most.
inline size_t piece_start(size_t items, size_t pieces, size_t k) {
    return items / pieces * k + (k < items % pieces ? k : items % pieces);
}

}  // namespace reg
