// What a save running beside a change would have to keep aside: the list is
// shared as the ledger writer shares it, `change` runs, and the reader then
// reads every record. A record it reads anywhere but where the record lay
// at the share is a copy kept for it, made because the change reached that
// record for changing (or removed it).
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "model/stable_list.hpp"

namespace testsupport {

template <class T, class F>
size_t kept_for_reader(model::StableList<T>& list, F&& change) {
    auto reader = std::make_shared<model::SharedRecords<T>>();
    list.share(reader);
    std::vector<const T*> lay;
    lay.reserve(list.size());
    for (const T& r : std::as_const(list)) lay.push_back(&r);
    std::forward<F>(change)();
    size_t kept = 0;
    size_t k = 0;
    reader->for_each([&](const T& r) {
        if (&r != lay[k++]) ++kept;
    });
    reader->done();
    return kept;
}

}  // namespace testsupport
