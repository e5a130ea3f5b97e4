// What the register and every page ask of the accounts, kept per account
// and per transaction in compact columns: balances, cleared balances,
// uncleared marks, the net worth and the rows' sort keys. Built in one pass,
// and brought up to date in place after one transaction's change.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/ledger.hpp"
#include "platform/memory.hpp"

namespace reg {

class Workers;

// A change of one transaction and of nothing else: entered (it is the last
// one), edited in place, or deleted (the ones after it moved up by one).
enum class Change : uint8_t { Entered, Edited, Deleted };

// What every page asks of the accounts once per frame: balances, cleared
// balances, uncleared marks and the net worth, all from one pass.
struct AccountFacts {
    // Dense slot of each distinct account id, in ledger order of first
    // appearance; ids of no account have no slot.
    std::vector<uint32_t> ids;
    std::vector<size_t> first_index;  // per slot: the first account with the id
    std::vector<double> balance;      // per slot, as Ledger::balance
    std::vector<double> cleared;      // per slot, as Ledger::cleared_balance
    std::vector<char> uncleared;      // per slot: a not-cleared transaction touches it
    double net_worth = 0.0;           // Ledger::net_worth_at(none)
    // Per transaction: the slot of its account and of its transfer (NO_SLOT
    // when none or when no account has the id).
    std::vector<uint32_t> account_slot;
    std::vector<uint32_t> transfer_slot;
    // Per transaction, what the register's rows are sorted and summed by,
    // kept close together so the rows never walk the transactions again.
    std::vector<int64_t> date_key;  // orders as the date does
    std::vector<uint64_t> txn_id;
    std::vector<double> amount;
    std::vector<model::Cleared> cleared_state;
    std::vector<uint8_t> has_transfer;  // a transfer, to any id

    // Per slot, the positions of the transactions that add to its sums (its
    // own, and transfers into it from another account), in ledger order:
    // with them a change sums only its accounts' transactions again, not
    // the whole list. Made while idle (`build_touching`), kept by every
    // update once made, dropped by a build.
    std::vector<std::vector<uint32_t>> touching;
    bool touching_kept = false;

    static constexpr uint32_t NO_SLOT = UINT32_MAX;
    uint32_t slot_of(uint32_t id) const {
        return id < small_slots.size() ? small_slots[id] : big_slot_of(id);
    }
    // Whether the facts fit the ledger's lists: a column entry per
    // transaction and a slot for every account, each slot's first account
    // where it was. Facts that don't (the lists changed with no word of it)
    // can't stand for the records.
    bool fits(const model::Ledger& ledger) const;
    // Dense lookup for small ids, a sorted search otherwise.
    std::vector<uint32_t> small_slots;
    std::vector<std::pair<uint32_t, uint32_t>> big_slots;

    // With workers, the transactions are read in pieces side by side; the
    // same facts either way.
    void build(const model::Ledger& ledger, Workers* workers = nullptr);
    // The same in its parts, for a pass that reads other indexes' pieces
    // with these: the slots and the columns' room; the pieces' lists; the
    // transactions [from, to) of a piece (any part of it, in order); and
    // once every piece is read, the sums.
    void start(const model::Ledger& ledger);
    void begin_pieces(const model::Ledger& ledger, size_t pieces);
    void read(const model::Ledger& ledger, size_t piece, size_t from, size_t to);
    void end_pieces(const model::Ledger& ledger, Workers* workers);
    // After the cleared states of these transactions changed (and nothing
    // else): their states, the cleared balances and the uncleared marks
    // again, summed in the same order as build sums them.
    void update_cleared(const model::Ledger& ledger, const std::vector<size_t>& changed);
    // After one transaction changed: its columns, then every sum again.
    void update_one(const model::Ledger& ledger, Change change, size_t index);
    // Makes `touching` from the columns; false when it is kept already (or
    // the list is too long for its positions).
    bool build_touching();
    static int64_t key_of(model::Date d) { return (int64_t{d.year} * 16 + d.month) * 32 + d.day; }

private:
    uint32_t big_slot_of(uint32_t id) const;
    // Each piece's terms of each slot's sums, in ledger order: the sums are
    // then added up slot by slot, in the order one pass takes them.
    struct Terms {
        std::vector<std::vector<double>> amounts;
        std::vector<std::vector<char>> cleared;
    };
    std::vector<Terms> terms_;
    size_t pieces_ = 0;
};


// Asks for the record `AHEAD` places after `i` now, all its lines, so that
// it has come from memory by the time a pass over the records gets there:
// a record spans a few lines, which the processor doesn't fetch ahead by
// itself often enough for a pass that does little with each.
inline void read_ahead(const model::TxnList& txns, size_t i) {
    constexpr size_t AHEAD = 6;
    if (i + AHEAD >= txns.size()) return;
    const char* p = reinterpret_cast<const char*>(&txns[i + AHEAD]);
    for (size_t b = 0; b < sizeof(model::Transaction); b += 64) __builtin_prefetch(p + b);
}

// --- the columns' memory ---

// Room for a column of the transactions to follow the list as it grows (the
// list keeps room too): an entry after a build then moves no column, nor
// touches its memory anew all at once.
template <class T>
void reserve_for(std::vector<T>& column, size_t transactions) {
    if (column.capacity() < transactions + model::MIN_TRANSACTION_HEADROOM)
        column.reserve(transactions + model::transaction_headroom(transactions));
}

// A large list about to be filled with `count` values: the memory they take
// is made resident in one go, not a page at a time as they are written.
template <class T>
void fill_soon(std::vector<T>& list, size_t count) {
    if (list.capacity() > list.size())
        platform::fill_soon(list.data() + list.size(), std::min(count, list.capacity() - list.size()) * sizeof(T));
}

template <class T>
void resize_for(std::vector<T>& column, size_t transactions) {
    reserve_for(column, transactions);
    if (column.size() < transactions) fill_soon(column, transactions - column.size());
    column.resize(transactions);
}

template <class T>
void erase_at(std::vector<T>& v, size_t i) {
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace reg
