// The accounts' sums and the transactions' compact columns: one pass to
// build them, and after a change of one transaction (or of cleared states
// alone) only the sums of the accounts it touches summed again, each in the
// order a build takes its terms, so that the figures stay exactly a
// build's.
#include "app/register/facts.hpp"

#include <algorithm>
#include <utility>

#include "app/register/pieces.hpp"

namespace reg {

uint32_t AccountFacts::big_slot_of(uint32_t id) const {
    auto it = std::lower_bound(big_slots.begin(), big_slots.end(), std::make_pair(id, uint32_t{0}));
    if (it != big_slots.end() && it->first == id) return it->second;
    return NO_SLOT;
}

bool AccountFacts::fits(const model::Ledger& ledger) const {
    if (date_key.size() != ledger.transactions.size()) return false;
    for (size_t s = 0; s < ids.size(); ++s) {
        if (first_index[s] >= ledger.accounts.size() || ledger.accounts[first_index[s]].id != ids[s]) return false;
    }
    for (const model::Account& a : ledger.accounts) {
        if (slot_of(a.id) == NO_SLOT) return false;
    }
    return true;
}

void AccountFacts::build(const model::Ledger& ledger, Workers* workers) {
    start(ledger);
    const size_t n = ledger.transactions.size();
    const size_t pieces = pieces_for(workers, n, true);
    begin_pieces(ledger, pieces);
    run_pieces(workers, pieces, [&](size_t k) {
        read(ledger, k, piece_start(n, pieces, k), piece_start(n, pieces, k + 1));
    });
    end_pieces(ledger, workers);
}

void AccountFacts::start(const model::Ledger& ledger) {
    ids.clear();
    first_index.clear();
    small_slots.clear();
    big_slots.clear();
    // Ids up to a few thousand get a direct table; the rest a sorted list.
    constexpr uint32_t DIRECT = 4096;
    small_slots.assign(DIRECT, NO_SLOT);
    for (size_t i = 0; i < ledger.accounts.size(); ++i) {
        uint32_t id = ledger.accounts[i].id;
        if (slot_of(id) != NO_SLOT) continue;
        auto slot = static_cast<uint32_t>(ids.size());
        ids.push_back(id);
        first_index.push_back(i);
        if (id < DIRECT) {
            small_slots[id] = slot;
        } else {
            big_slots.insert(std::lower_bound(big_slots.begin(), big_slots.end(), std::make_pair(id, uint32_t{0})),
                             {id, slot});
        }
    }
    touching.clear();
    touching_kept = false;
    const size_t n = ledger.transactions.size();
    resize_for(account_slot, n);
    resize_for(transfer_slot, n);
    resize_for(date_key, n);
    resize_for(txn_id, n);
    resize_for(amount, n);
    resize_for(cleared_state, n);
    resize_for(has_transfer, n);
}

void AccountFacts::begin_pieces(const model::Ledger& ledger, size_t pieces) {
    const size_t n = ids.size();
    balance.assign(n, 0.0);
    cleared.assign(n, 0.0);
    uncleared.assign(n, 0);
    for (size_t s = 0; s < n; ++s) {
        balance[s] = ledger.accounts[first_index[s]].opening_balance;
        cleared[s] = balance[s];
    }
    pieces_ = pieces;
    if (pieces == 1) return;
    // Kept from build to build for their memory.
    if (terms_.size() < pieces) terms_.resize(pieces);
    for (size_t k = 0; k < pieces; ++k) {
        Terms& t = terms_[k];
        t.amounts.resize(n);
        t.cleared.resize(n);
        for (std::vector<double>& v : t.amounts) v.clear();
        for (std::vector<char>& v : t.cleared) v.clear();
    }
}

void AccountFacts::read(const model::Ledger& ledger, size_t piece, size_t from, size_t to) {
    const auto& txns = ledger.transactions;
    // The next term of a slot's sums: added at once in a single piece, else
    // put on the piece's lists for the slot, in ledger order.
    const bool alone = pieces_ == 1;
    Terms* const terms = alone ? nullptr : &terms_[piece];
    auto add = [&](uint32_t slot, double a, bool is_cleared) __attribute__((always_inline)) {
        if (alone) {
            balance[slot] += a;
            if (is_cleared) cleared[slot] += a;
            else uncleared[slot] = 1;
            return;
        }
        terms->amounts[slot].push_back(a);
        terms->cleared[slot].push_back(is_cleared);
    };
    for (size_t i = from; i < to; ++i) {
        read_ahead(txns, i);
        const model::Transaction& t = txns[i];
        const uint32_t sa = slot_of(t.account);
        const uint32_t sx = t.transfer && *t.transfer != t.account ? slot_of(*t.transfer) : NO_SLOT;
        account_slot[i] = sa;
        transfer_slot[i] = t.transfer ? (*t.transfer == t.account ? sa : sx) : NO_SLOT;
        date_key[i] = key_of(t.date);
        txn_id[i] = t.id;
        amount[i] = t.amount;
        cleared_state[i] = t.cleared;
        has_transfer[i] = t.transfer.has_value();
        const bool is_cleared = t.cleared != model::Cleared::No;
        if (sa != NO_SLOT) add(sa, t.amount, is_cleared);
        if (sx != NO_SLOT) add(sx, -t.amount, is_cleared);
    }
}

void AccountFacts::end_pieces(const model::Ledger& ledger, Workers* workers) {
    // Each account's sums take its terms in ledger order, as Ledger::balance
    // and Ledger::cleared_balance add them; from several pieces, the
    // accounts side by side.
    if (pieces_ > 1) {
        run_pieces(workers, ids.size(), [&](size_t s) {
            double b = balance[s], c = cleared[s];
            char u = 0;
            for (size_t p = 0; p < pieces_; ++p) {
                const std::vector<double>& amounts = terms_[p].amounts[s];
                const std::vector<char>& is_cleared = terms_[p].cleared[s];
                // Both sums in one loop: each waits for its own last term
                // only, not for the other's.
                for (size_t k = 0; k < amounts.size(); ++k) {
                    b += amounts[k];
                    if (is_cleared[k]) c += amounts[k];
                    else u = 1;
                }
            }
            balance[s] = b;
            cleared[s] = c;
            uncleared[s] = u;
        });
    }
    // The net worth adds every account of the list, in order, each with the
    // balance of the first account that has its id (as Ledger::net_worth_at).
    net_worth = 0.0;
    for (const model::Account& a : ledger.accounts) net_worth += balance[slot_of(a.id)];
}

namespace {

// Adds the transaction at `i` to the sums of its accounts, as the next term
// of each.
void add_to_sums(AccountFacts& f, size_t i) {
    const uint32_t sa = f.account_slot[i];
    const uint32_t sx = f.transfer_slot[i] != sa ? f.transfer_slot[i] : AccountFacts::NO_SLOT;
    const bool is_cleared = f.cleared_state[i] != model::Cleared::No;
    const double a = f.amount[i];
    if (sa != AccountFacts::NO_SLOT) {
        f.balance[sa] += a;
        if (is_cleared) f.cleared[sa] += a;
        else f.uncleared[sa] = 1;
    }
    if (sx != AccountFacts::NO_SLOT) {
        f.balance[sx] += -a;
        if (is_cleared) f.cleared[sx] += -a;
        else f.uncleared[sx] = 1;
    }
}

// Every account of the list, in order, each with the balance of the first
// account that has its id (as Ledger::net_worth_at).
void sum_net_worth(AccountFacts& f, const model::Ledger& ledger) {
    f.net_worth = 0.0;
    for (const model::Account& a : ledger.accounts) f.net_worth += f.balance[f.slot_of(a.id)];
}

// The same sums as AccountFacts::build's, from the compact columns alone,
// for the accounts whose slots `only` marks (the others' transactions are
// as they were, so are their sums); the balances too when asked. Each sum
// takes its terms in the same order as a build.
void sum_columns(AccountFacts& f, const model::Ledger& ledger, bool balances, const std::vector<uint8_t>& only) {
    const size_t n = f.ids.size();
    for (size_t s = 0; s < n; ++s) {
        if (!only[s]) continue;
        const double opening = ledger.accounts[f.first_index[s]].opening_balance;
        if (balances) f.balance[s] = opening;
        f.cleared[s] = opening;
        f.uncleared[s] = 0;
    }
    // The columns by plain pointers: a store of a mark (a char) could
    // otherwise change any of them, as far as the compiler knows.
    const uint32_t* account = f.account_slot.data();
    const uint32_t* transfer = f.transfer_slot.data();
    const model::Cleared* state = f.cleared_state.data();
    const double* amount = f.amount.data();
    double* balance = f.balance.data();
    double* cleared = f.cleared.data();
    char* uncleared = f.uncleared.data();
    const uint8_t* want = only.data();
    const size_t count = f.cleared_state.size();
    for (size_t i = 0; i < count; ++i) {
        // NO_SLOT is beyond every slot.
        const uint32_t sa = account[i], st = transfer[i];
        const bool own = sa < n && want[sa];
        const bool other = st != sa && st < n && want[st];
        if (!own && !other) continue;
        const bool is_cleared = state[i] != model::Cleared::No;
        const double a = amount[i];
        if (own) {
            if (balances) balance[sa] += a;
            if (is_cleared) cleared[sa] += a;
            else uncleared[sa] = 1;
        }
        if (other) {
            if (balances) balance[st] += -a;
            if (is_cleared) cleared[st] += -a;
            else uncleared[st] = 1;
        }
    }
    if (balances) sum_net_worth(f, ledger);
}

// The sums of the accounts whose slots `only` marks, from their own
// transactions alone (`touching`), each in ledger order as a build takes
// them; the balances too when asked.
void sum_touching(AccountFacts& f, const model::Ledger& ledger, bool balances, const std::vector<uint8_t>& only) {
    for (size_t s = 0; s < f.ids.size(); ++s) {
        if (!only[s]) continue;
        const double opening = ledger.accounts[f.first_index[s]].opening_balance;
        double balance = opening, cleared = opening;
        char uncleared = 0;
        for (const uint32_t i : f.touching[s]) {
            const double a = f.account_slot[i] == s ? f.amount[i] : -f.amount[i];
            if (balances) balance += a;
            if (f.cleared_state[i] != model::Cleared::No) cleared += a;
            else uncleared = 1;
        }
        if (balances) f.balance[s] = balance;
        f.cleared[s] = cleared;
        f.uncleared[s] = uncleared;
    }
    if (balances) sum_net_worth(f, ledger);
}

void sum_again(AccountFacts& f, const model::Ledger& ledger, bool balances, const std::vector<uint8_t>& only) {
    if (f.touching_kept) sum_touching(f, ledger, balances, only);
    else sum_columns(f, ledger, balances, only);
}

// The slots whose sums the transaction at `i` adds to: its account's, and
// its transfer's when that is another account (NO_SLOT for none).
std::pair<uint32_t, uint32_t> sums_of(const AccountFacts& f, size_t i) {
    const uint32_t sa = f.account_slot[i];
    const uint32_t sx = f.transfer_slot[i] != sa ? f.transfer_slot[i] : AccountFacts::NO_SLOT;
    return {sa, sx};
}

// The position `i` into, or out of, the list of each slot it adds to.
void note_touching(AccountFacts& f, std::pair<uint32_t, uint32_t> slots, uint32_t i, bool in) {
    for (const uint32_t s : {slots.first, slots.second}) {
        if (s == AccountFacts::NO_SLOT) continue;
        std::vector<uint32_t>& list = f.touching[s];
        auto at = std::lower_bound(list.begin(), list.end(), i);
        if (in && (at == list.end() || *at != i)) list.insert(at, i);
        if (!in && at != list.end() && *at == i) list.erase(at);
    }
}

// Marks the slots of the transaction at `i` in `only`.
void mark_slots(const AccountFacts& f, size_t i, std::vector<uint8_t>& only) {
    if (f.account_slot[i] != AccountFacts::NO_SLOT) only[f.account_slot[i]] = 1;
    if (f.transfer_slot[i] != AccountFacts::NO_SLOT) only[f.transfer_slot[i]] = 1;
}

}  // namespace

bool AccountFacts::build_touching() {
    if (touching_kept || account_slot.size() >= UINT32_MAX) return false;
    const size_t n = ids.size();
    std::vector<size_t> count(n, 0);
    for (size_t i = 0; i < account_slot.size(); ++i) {
        const auto [sa, sx] = sums_of(*this, i);
        if (sa != NO_SLOT) ++count[sa];
        if (sx != NO_SLOT) ++count[sx];
    }
    touching.assign(n, {});
    for (size_t s = 0; s < n; ++s) touching[s].reserve(count[s] + count[s] / 8 + 16);
    for (size_t i = 0; i < account_slot.size(); ++i) {
        const auto [sa, sx] = sums_of(*this, i);
        if (sa != NO_SLOT) touching[sa].push_back(static_cast<uint32_t>(i));
        if (sx != NO_SLOT) touching[sx].push_back(static_cast<uint32_t>(i));
    }
    touching_kept = true;
    return true;
}

void AccountFacts::update_cleared(const model::Ledger& ledger, const std::vector<size_t>& changed) {
    std::vector<uint8_t> only(ids.size(), 0);
    for (size_t i : changed) {
        cleared_state[i] = std::as_const(ledger.transactions)[i].cleared;
        mark_slots(*this, i, only);
    }
    sum_again(*this, ledger, false, only);
}

void AccountFacts::update_one(const model::Ledger& ledger, Change change, size_t i) {
    // The accounts the transaction touched and touches now.
    std::vector<uint8_t> only(ids.size(), 0);
    if (change != Change::Entered) mark_slots(*this, i, only);
    // Positions past a deleted one move down by one: kept lists are made
    // again rather than walked whole here.
    if (change == Change::Deleted && touching_kept && i + 1 < account_slot.size()) {
        touching.clear();
        touching_kept = false;
    }
    if (touching_kept && change != Change::Entered) note_touching(*this, sums_of(*this, i), static_cast<uint32_t>(i), false);
    if (change == Change::Deleted) {
        erase_at(account_slot, i);
        erase_at(transfer_slot, i);
        erase_at(date_key, i);
        erase_at(txn_id, i);
        erase_at(amount, i);
        erase_at(cleared_state, i);
        erase_at(has_transfer, i);
    } else {
        if (change == Change::Entered) {
            const size_t n = i + 1;
            account_slot.resize(n);
            transfer_slot.resize(n);
            date_key.resize(n);
            txn_id.resize(n);
            amount.resize(n);
            cleared_state.resize(n);
            has_transfer.resize(n);
        }
        const model::Transaction& t = ledger.transactions[i];
        const uint32_t sa = slot_of(t.account);
        account_slot[i] = sa;
        transfer_slot[i] = t.transfer ? (*t.transfer == t.account ? sa : slot_of(*t.transfer)) : NO_SLOT;
        date_key[i] = key_of(t.date);
        txn_id[i] = t.id;
        amount[i] = t.amount;
        cleared_state[i] = t.cleared;
        has_transfer[i] = t.transfer.has_value();
        mark_slots(*this, i, only);
        if (touching_kept) {
            if (i < UINT32_MAX) {
                note_touching(*this, sums_of(*this, i), static_cast<uint32_t>(i), true);
            } else {
                touching.clear();
                touching_kept = false;
            }
        }
    }
    if (change == Change::Entered) {
        // The last transaction is the last term of its accounts' sums.
        add_to_sums(*this, i);
        sum_net_worth(*this, ledger);
        return;
    }
    sum_again(*this, ledger, true, only);
}
}  // namespace reg
