/*
 * Pairs payee-less transactions with matching ones that have a payee, and can count or delete the
 * surplus. One pass sorts the ledger's transactions into groups by a normalised key; each group
 * then gives up no more payee-less ids than it has members with a payee. The resulting ascending
 * id list is what the counting and removing functions take, and both look ids up by binary search,
 * so that order must survive between the calls.
 */
#include "import/dedupe.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "import/statement.hpp"
#include "model/money.hpp"

namespace import {

namespace {

struct GroupKey {
    uint32_t low = 0;   // the account, or the lower of a transfer's two
    uint32_t high = 0;  // the higher of a transfer's two; 0 otherwise
    int32_t day = 0;
    uint32_t category = 0;  // index of the lower-cased category
    int64_t cents = 0;      // as seen from `low`
    bool operator==(const GroupKey&) const = default;
};

struct GroupKeyHash {
    size_t operator()(const GroupKey& k) const {
        uint64_t h = (static_cast<uint64_t>(k.low) << 32) ^ k.high;
        // Day fills the upper half and category the lower, so the two never overlap before mixing.
        h = h * 0x9E3779B97F4A7C15ULL ^ (static_cast<uint64_t>(static_cast<uint32_t>(k.day)) << 32 | k.category);
        h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(k.cents);
        h ^= h >> 29;
        return static_cast<size_t>(h * 0xBF58476D1CE4E5B9ULL);
    }
};

struct Group {
    std::vector<uint64_t> candidates;  // ids of members without a payee
    uint64_t partners = 0;             // members with a payee
};

// Needs `ids` ascending; in any other order the search can miss an id that is there.
bool listed(const std::vector<uint64_t>& ids, uint64_t id) { return std::binary_search(ids.begin(), ids.end(), id); }

}  // namespace

std::vector<uint64_t> import_duplicates(const model::Ledger& ledger) {
    // Categories compared lower-cased (not trimmed): each distinct text is
    // lowered once.
    std::unordered_map<std::string_view, uint32_t> category_of;  // as stored
    std::unordered_map<std::string, uint32_t> lowered;
    const auto category_index = [&](std::string_view category) {
        const auto [it, added] = category_of.try_emplace(category, 0);
        // The size is read before the insertion, so it is the next free index: "" takes 0, then
        // "Food" takes 1, and a later "food" finds that same 1.
        if (added) it->second = lowered.try_emplace(model::to_lower(category), lowered.size()).first->second;
        return it->second;
    };
    const uint32_t no_category = category_index("");

    std::unordered_map<GroupKey, Group, GroupKeyHash> groups;
    groups.reserve(ledger.transactions.size());
    for (const model::Transaction& t : ledger.transactions) {
        if (!t.splits.empty()) continue;
        GroupKey key;
        key.day = static_cast<int32_t>(t.date.days());
        if (t.transfer) {
            // Both ways of recording one transfer fall into one group.
            key.low = std::min(t.account, *t.transfer);
            key.high = std::max(t.account, *t.transfer);
            // The sign is turned to the lower account's view. With accounts 3 and 7, -50.00
            // recorded in 7 and +50.00 recorded in 3 both give 5000.
            key.cents = t.account == key.low ? model::whole_cents(t.amount) : model::whole_cents(-t.amount);
            // A transfer's own category text is ignored, so two records that differ only there
            // still meet.
            key.category = no_category;
        } else {
            key.low = t.account;
            key.cents = model::whole_cents(t.amount);
            key.category = category_index(t.category);
        }
        Group& g = groups[key];
        // A payee of nothing but whitespace counts as missing.
        if (trim(t.payee).empty()) g.candidates.push_back(t.id);
        else ++g.partners;
    }

    std::vector<uint64_t> marked;
    for (auto& [key, g] : groups) {
        // Without a partner a payee-less entry may be the sole record, so it stays.
        if (g.partners == 0 || g.candidates.empty()) continue;
        if (g.candidates.size() > g.partners) {
            // The most recently made copies are the ones taken out.
            std::sort(g.candidates.begin(), g.candidates.end(), std::greater<>());
            // With candidates 4, 9 and 12 and two partners, 12 and 9 are marked and 4 stays.
            g.candidates.resize(static_cast<size_t>(g.partners));
        }
        marked.insert(marked.end(), g.candidates.begin(), g.candidates.end());
    }
    // The hash map yields groups in no set order, so the ascending order is made here.
    std::sort(marked.begin(), marked.end());
    marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
    return marked;
}

std::vector<std::pair<std::string, uint64_t>> duplicates_by_account(const model::Ledger& ledger,
                                                                    const std::vector<uint64_t>& ids) {
    std::unordered_map<uint32_t, const std::string*> names;  // the first account of each id
    for (const model::Account& a : ledger.accounts) names.try_emplace(a.id, &a.name);
    static const std::string deleted = "(deleted)";

    std::map<std::string, uint64_t> counts;
    // An empty list has no front or back to compare with.
    if (!ids.empty()) {
        for (const model::Transaction& t : ledger.transactions) {
            if (t.id < ids.front() || t.id > ids.back() || !listed(ids, t.id)) continue;
            const auto n = names.find(t.account);
            // Counted under the recording account only, not a transfer's other side; accounts with
            // the same name share one count.
            ++counts[n == names.end() ? deleted : *n->second];
        }
    }
    std::vector<std::pair<std::string, uint64_t>> out(counts.begin(), counts.end());
    // The map delivered names in order, and a stable sort keeps that order among equal counts.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

uint64_t remove_transactions(model::Ledger& ledger, const std::vector<uint64_t>& ids) {
    return ledger.transactions.erase_if([&](const model::Transaction& t) { return listed(ids, t.id); });
}

}  // namespace import
