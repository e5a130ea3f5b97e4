// The register's results, computed in one pass each and kept until what they
// depend on changes: the ledger (its revision, or the dirty flag), the
// account or scope shown, the tab, the filters, the search, the pick and
// today's date. A plain, uncached reading of the same rules is what the
// tests compare these against.
#include <imgui.h>

#include <algorithm>
#include <bit>
#include <compare>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <utility>

#include "app/app.hpp"
#include "model/money.hpp"
#include "platform/memory.hpp"

namespace reg {

namespace {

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

}  // namespace

// ---------------------------------------------------------------- account facts

uint32_t AccountFacts::slot_of(uint32_t id) const {
    if (id < small_slots.size()) return small_slots[id];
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

void AccountFacts::build(const model::Ledger& ledger) {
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
    size_t n = ids.size();
    touching.clear();
    touching_kept = false;
    balance.assign(n, 0.0);
    cleared.assign(n, 0.0);
    uncleared.assign(n, 0);
    for (size_t s = 0; s < n; ++s) {
        balance[s] = ledger.accounts[first_index[s]].opening_balance;
        cleared[s] = balance[s];
    }
    const auto& txns = ledger.transactions;
    resize_for(account_slot, txns.size());
    resize_for(transfer_slot, txns.size());
    resize_for(date_key, txns.size());
    resize_for(txn_id, txns.size());
    resize_for(amount, txns.size());
    resize_for(cleared_state, txns.size());
    resize_for(has_transfer, txns.size());
    // Each account's sums take the transactions in ledger order, as
    // Ledger::balance and Ledger::cleared_balance add them.
    for (size_t i = 0; i < txns.size(); ++i) {
        const model::Transaction& t = txns[i];
        uint32_t sa = slot_of(t.account);
        uint32_t sx = t.transfer && *t.transfer != t.account ? slot_of(*t.transfer) : NO_SLOT;
        account_slot[i] = sa;
        transfer_slot[i] = t.transfer ? (*t.transfer == t.account ? sa : sx) : NO_SLOT;
        date_key[i] = key_of(t.date);
        txn_id[i] = t.id;
        amount[i] = t.amount;
        cleared_state[i] = t.cleared;
        has_transfer[i] = t.transfer.has_value();
        bool is_cleared = t.cleared != model::Cleared::No;
        if (sa != NO_SLOT) {
            balance[sa] += t.amount;
            if (is_cleared) cleared[sa] += t.amount;
            else uncleared[sa] = 1;
        }
        if (sx != NO_SLOT) {
            balance[sx] += -t.amount;
            if (is_cleared) cleared[sx] += -t.amount;
            else uncleared[sx] = 1;
        }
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

template <class T>
void erase_at(std::vector<T>& v, size_t i) {
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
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

// ---------------------------------------------------------------- category texts

namespace {

constexpr uint8_t SPENDING = 1;
constexpr uint8_t INCOME = 2;

}  // namespace

TextIds::TextIds() : slots_(1024, 0) {}

uint64_t TextIds::hash(std::string_view t) {
    // Eight bytes at a time, mixed by multiplication.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (t.size() * 0xC2B2AE3D27D4EB4Full);
    size_t i = 0;
    for (; i + 8 <= t.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, t.data() + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    if (i < t.size()) {
        uint64_t w = 0;
        std::memcpy(&w, t.data() + i, t.size() - i);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 32);
}

void TextIds::grow() {
    std::vector<uint32_t> bigger(slots_.size() * 2, 0);
    size_t mask = bigger.size() - 1;
    for (uint32_t k = 0; k < texts_.size(); ++k) {
        size_t at = hashes_[k] & mask;
        while (bigger[at]) at = (at + 1) & mask;
        bigger[at] = k + 1;
    }
    slots_ = std::move(bigger);
}

size_t TextIds::slot_for(std::string_view text, uint64_t h) const {
    const size_t mask = slots_.size() - 1;
    size_t at = h & mask;
    while (uint32_t s = slots_[at]) {
        uint32_t k = s - 1;
        if (hashes_[k] == h && texts_[k] == text) return at;
        at = (at + 1) & mask;
    }
    return at;
}

std::optional<uint32_t> TextIds::find(std::string_view text) const {
    const uint32_t s = slots_[slot_for(text, hash(text))];
    if (s == 0) return std::nullopt;
    return s - 1;
}

uint32_t TextIds::id(std::string_view text, bool& fresh) {
    const uint64_t h = hash(text);
    const size_t at = slot_for(text, h);
    if (slots_[at]) {
        fresh = false;
        return slots_[at] - 1;
    }
    fresh = true;
    auto k = static_cast<uint32_t>(texts_.size());
    texts_.push_back(owned_.emplace_back(text));
    hashes_.push_back(h);
    slots_[at] = k + 1;
    if (texts_.size() * 2 > slots_.size()) grow();
    return k;
}

void CategoryIndex::build(const model::Ledger& ledger) {
    start(ledger);
    step(ledger, SIZE_MAX);
}

void CategoryIndex::start(const model::Ledger& ledger) {
    texts.clear();
    category.clear();
    split_begin.clear();
    split_cats.clear();
    split_amounts.clear();
    tabs.clear();
    // A category is known by the first entry of the list with its exact path.
    kinds_.clear();
    kinds_.reserve(ledger.categories.size() * 2);
    for (const model::Category& c : ledger.categories) kinds_.try_emplace(c.name, c.kind);
    ids_ = TextIds();
    built_ = 0;
    // Filled as the steps go (memory reserved, not yet touched).
    const size_t n = ledger.transactions.size();
    reserve_for(category, n);
    reserve_for(split_begin, n + 1);
    reserve_for(tabs, n);
}

void CategoryIndex::read(const model::Transaction& t, uint32_t& cat, std::vector<uint32_t>& splits,
                         std::vector<double>& amounts, uint8_t& tab) {
    auto intern = [&](std::string_view text) {
        bool fresh;
        uint32_t k = ids_.id(text, fresh);
        if (fresh) {
            Info info;
            info.text = std::string(text);
            if (auto found = kinds_.find(text); found != kinds_.end()) info.kind = found->second;
            info.transfer = model::is_transfer_category(text);
            info.top = text.empty() ? std::string("Uncategorized") : std::string(model::cat_top(text));
            info.lowered = model::to_lower(text);
            texts.push_back(std::move(info));
        }
        return k;
    };
    cat = intern(t.category);
    uint8_t flags = 0;
    auto part = [&](uint32_t k) {
        const Info& info = texts[k];
        if (info.transfer) return;
        if (info.kind == model::CatKind::Income) flags |= INCOME;
        else flags |= SPENDING;
    };
    if (t.splits.empty()) {
        part(cat);
    } else {
        for (const model::Split& s : t.splits) {
            uint32_t k = intern(s.category);
            splits.push_back(k);
            amounts.push_back(s.amount);
            part(k);
        }
    }
    // A transfer to another account is neither spending nor income.
    tab = t.transfer && *t.transfer != t.account ? 0 : flags;
}

bool CategoryIndex::step(const model::Ledger& ledger, size_t count) {
    const auto& txns = ledger.transactions;
    const size_t end = txns.size() - built_ > count ? built_ + count : txns.size();
    for (size_t i = built_; i < end; ++i) {
        split_begin.push_back(static_cast<uint32_t>(split_cats.size()));
        uint32_t cat;
        uint8_t tab;
        read(txns[i], cat, split_cats, split_amounts, tab);
        category.push_back(cat);
        tabs.push_back(tab);
    }
    built_ = end;
    if (end < txns.size()) return false;
    split_begin.push_back(static_cast<uint32_t>(split_cats.size()));
    return true;
}

namespace {

// The per-split entries of one transaction, [at, at + had), replaced by
// `now`; the begins after it moved by the difference.
template <class T>
void splice_splits(std::vector<T>& v, uint32_t at, uint32_t had, const std::vector<T>& now) {
    const auto from = v.begin() + at;
    const size_t common = std::min<size_t>(had, now.size());
    std::copy(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(common), from);
    if (had > now.size()) v.erase(from + static_cast<std::ptrdiff_t>(common), from + had);
    else v.insert(from + static_cast<std::ptrdiff_t>(common), now.begin() + static_cast<std::ptrdiff_t>(common), now.end());
}

}  // namespace

void CategoryIndex::update_one(const model::Ledger& ledger, Change change, size_t i) {
    const uint32_t at = split_begin[i];
    const uint32_t had = change == Change::Entered ? 0 : split_begin[i + 1] - at;
    std::vector<uint32_t> now;
    std::vector<double> now_amounts;
    uint32_t cat = 0;
    uint8_t tab = 0;
    if (change != Change::Deleted) read(ledger.transactions[i], cat, now, now_amounts, tab);
    splice_splits(split_cats, at, had, now);
    splice_splits(split_amounts, at, had, now_amounts);
    const int64_t moved = static_cast<int64_t>(now.size()) - had;
    if (change == Change::Deleted) {
        erase_at(category, i);
        erase_at(tabs, i);
        erase_at(split_begin, i + 1);
    } else if (change == Change::Entered) {
        category.push_back(cat);
        tabs.push_back(tab);
        split_begin.push_back(split_begin.back());
    } else {
        category[i] = cat;
        tabs[i] = tab;
    }
    if (moved != 0) {
        for (size_t k = i + 1; k < split_begin.size(); ++k) split_begin[k] = static_cast<uint32_t>(split_begin[k] + moved);
    }
    built_ = category.size();
}

void TextIndex::build(const model::Ledger& ledger) {
    start(ledger);
    step(ledger, SIZE_MAX);
}

void TextIndex::start(const model::Ledger& ledger) {
    lowered.clear();
    payee.clear();
    memo.clear();
    number.clear();
    split_memos.clear();
    ids_ = TextIds();
    ids_.id(std::string_view());
    lowered.emplace_back();
    built_ = 0;
    const size_t n = ledger.transactions.size();
    reserve_for(payee, n);
    reserve_for(memo, n);
    reserve_for(number, n);
}

uint32_t TextIndex::id_of(const std::string& text) {
    if (text.empty()) return 0;
    bool fresh;
    uint32_t k = ids_.id(text, fresh);
    if (fresh) lowered.push_back(model::to_lower(text));
    return k;
}

void TextIndex::update_one(const model::Ledger& ledger, Change change, size_t i, uint32_t splits_at,
                           uint32_t splits_had) {
    std::vector<uint32_t> now;
    if (change == Change::Deleted) {
        erase_at(payee, i);
        erase_at(memo, i);
        erase_at(number, i);
    } else {
        const model::Transaction& t = ledger.transactions[i];
        if (change == Change::Entered) {
            payee.push_back(0);
            memo.push_back(0);
            number.push_back(0);
        }
        payee[i] = id_of(t.payee);
        memo[i] = id_of(t.memo);
        number[i] = id_of(t.number);
        for (const model::Split& s : t.splits) now.push_back(id_of(s.memo));
    }
    splice_splits(split_memos, splits_at, splits_had, now);
    built_ = payee.size();
}

bool TextIndex::step(const model::Ledger& ledger, size_t count) {
    const auto& txns = ledger.transactions;
    const size_t end = txns.size() - built_ > count ? built_ + count : txns.size();
    for (size_t i = built_; i < end; ++i) {
        const model::Transaction& t = txns[i];
        payee.push_back(id_of(t.payee));
        memo.push_back(id_of(t.memo));
        number.push_back(id_of(t.number));
        for (const model::Split& s : t.splits) split_memos.push_back(id_of(s.memo));
    }
    built_ = end;
    return end == txns.size();
}

// ---------------------------------------------------------------- builds in steps

size_t StepBudget::next() {
    if (left == 0) return 0;
    if (!until) return std::exchange(left, 0);
    if (std::chrono::steady_clock::now() >= *until) return 0;
    const size_t n = std::min(left, PIECE);
    left -= n;
    return n;
}

// ---------------------------------------------------------------- payees

void PayeeList::build(const model::Ledger& ledger) {
    start(ledger);
    step(ledger, SIZE_MAX);
}

void PayeeList::start(const model::Ledger& ledger) {
    ids_ = TextIds();
    form_of_.clear();
    forms_.clear();
    order_.clear();
    payee_.clear();
    reserve_for(payee_, ledger.transactions.size());
    read_ = 0;
    listing_ = false;
    listed_ = false;
    list_.clear();
}

bool PayeeList::file(const std::string& payee) {
    bool fresh;
    const uint32_t k = ids_.id(payee, fresh);
    if (fresh) {
        auto [form, added] = forms_.try_emplace(model::to_lower(payee), static_cast<uint32_t>(order_.size()));
        if (added) order_.emplace_back();
        form_of_.push_back(form->second);
    }
    payee_.push_back(k);
    std::vector<uint32_t>& order = order_[form_of_[k]];
    if (!order.empty() && order.back() == k) return false;
    order.push_back(k);
    return true;
}

bool PayeeList::step(const model::Ledger& ledger, size_t count) {
    if (listed_) return true;
    const auto& txns = ledger.transactions;
    if (read_ < txns.size()) {
        const size_t end = txns.size() - read_ > count ? read_ + count : txns.size();
        for (size_t i = read_; i < end; ++i) file(txns[i].payee);
        count -= end - read_;
        read_ = end;
        if (read_ < txns.size() || count == 0) return false;
    }
    if (!listing_) {
        next_ = forms_.begin();
        list_.clear();
        listing_ = true;
    }
    for (; next_ != forms_.end() && count > 0; ++next_, --count) {
        for (uint32_t k : order_[next_->second]) {
            if (!list_.empty() && (k == last_ || model::equals_ascii_nocase(ids_.text(k), ids_.text(last_)))) continue;
            list_.emplace_back(ids_.text(k));
            last_ = k;
        }
    }
    listed_ = next_ == forms_.end();
    return listed_;
}

bool PayeeList::update_one(const model::Ledger& ledger, Change change, size_t i) {
    // Before the listing began, the steps read whatever they haven't yet as
    // it is now.
    if (i >= read_ && !listing_ && !listed_) return true;
    if (change == Change::Deleted) return false;
    const std::string& payee = ledger.transactions[i].payee;
    if (change == Change::Edited) {
        // Only another payee changes the list.
        const std::optional<uint32_t> k = ids_.find(payee);
        return k && *k == payee_[i];
    }
    // Entered at the end, everything before it read: filed like the others;
    // the list is read off again when its form's order changed.
    ++read_;
    if (file(payee)) {
        listing_ = false;
        listed_ = false;
    }
    return true;
}

}  // namespace reg

// ---------------------------------------------------------------- freshness

namespace {

int current_frame() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1; }

reg::ShownKey key_of(const App& app, bool with_filters) {
    reg::ShownKey k;
    k.account = app.account;
    if (app.scope) {
        if (const auto* g = std::get_if<RegisterScope::Group>(&app.scope->value)) {
            k.scope_kind = 0;
            k.scope_group = g->name;
        } else {
            k.scope_kind = 1;
            k.scope_account_kind = static_cast<uint8_t>(std::get<RegisterScope::Kind>(app.scope->value).kind);
        }
    }
    if (!with_filters) return k;
    k.tab = static_cast<uint8_t>(app.register_view);
    k.date_filter = static_cast<uint8_t>(app.date_filter);
    k.status_filter = static_cast<uint8_t>(app.status_filter);
    k.pick = app.chart_pick;
    k.search = app.search;
    k.today = app.today();
    return k;
}

}  // namespace

reg::Stamp App::reg_stamp() const { return {true, revision, before_frames ? -1 : current_frame(), dirty}; }

void App::prepare_first_frame() {
    if (dirty) return;
    before_frames = true;
    shown_rows();
    before_frames = false;
}

void App::note_save_bump() {
    saved_revision = revision;
    saved_frame = current_frame();
}

bool App::reg_fresh(const reg::Stamp& s) const {
    if (!s.valid) return false;
    if (s.revision != revision) {
        // Built in the frame whose end saved, after the frame's last change:
        // the save's bump changed nothing it was built from.
        return !dirty && s.while_dirty && s.revision + 1 == revision && revision == saved_revision &&
               saved_frame >= 0 && s.frame == saved_frame;
    }
    if (!dirty) return true;
    // Marked changed: only what was built after that, in this frame, stands.
    int frame = current_frame();
    return s.while_dirty && frame >= 0 && s.frame == frame;
}

void App::mark_cleared_changed(const std::vector<size_t>& changed) {
    reg::Cache& c = reg_cache;
    // What is current now and reads no cleared state stays current.
    const bool facts = reg_fresh(c.facts_stamp);
    const bool rows = c.rows && reg_fresh(c.rows_stamp);
    const bool categories = reg_fresh(c.categories_stamp);
    const bool texts = reg_fresh(c.texts_stamp);
    const bool payees = reg_fresh(c.payees_stamp);
    const bool selection = reg_fresh(c.selection_stamp);
    const bool deletion = reg_fresh(delete_effect_cache.stamp);
    const bool categories_going = reg_fresh(c.categories_started);
    const bool texts_going = reg_fresh(c.texts_started);
    const bool payees_going = reg_fresh(c.payees_started);
    // The shown rows read the states only through the status filter; the
    // chart and the entry row's slot follow the shown rows.
    const bool shown = c.shown && reg_fresh(c.shown_stamp) && c.shown_key.status_filter == 0;
    const bool chart = shown && c.chart && reg_fresh(c.chart_stamp);
    const bool slot = shown && reg_fresh(c.slot_stamp);
    const pages::Fresh pages = pages_fresh();
    mark_transactions_changed(changed);
    const reg::Stamp now = reg_stamp();
    if (facts) {
        c.facts.update_cleared(ledger, changed);
        c.facts_stamp = now;
    }
    if (rows) c.rows_stamp = now;
    if (categories) c.categories_stamp = now;
    if (texts) c.texts_stamp = now;
    if (payees) c.payees_stamp = now;
    if (selection) c.selection_stamp = now;
    if (deletion) delete_effect_cache.stamp = now;
    if (categories_going) c.categories_started = now;
    if (texts_going) c.texts_started = now;
    if (payees_going) c.payees_started = now;
    if (shown) c.shown_stamp = now;
    if (chart) c.chart_stamp = now;
    if (slot) c.slot_stamp = now;
    pages_cleared_changed(pages);
}

const reg::AccountFacts& App::account_facts() {
    reg::Cache& c = reg_cache;
    if (!reg_fresh(c.facts_stamp)) {
        c.facts.build(ledger);
        c.facts_stamp = reg_stamp();
        ++c.builds.facts;
    }
    return c.facts;
}

namespace {

// Builds an index, or a part of it, going on from an earlier part while the
// ledger is unchanged since that part began. True once it is whole.
template <class Index>
bool build_index(App& app, Index& index, reg::Stamp& stamp, reg::Stamp& started, uint64_t& builds,
                 reg::StepBudget& budget) {
    if (app.reg_fresh(stamp)) return true;
    if (!app.reg_fresh(started)) {
        index.start(app.ledger);
        started = app.reg_stamp();
    }
    for (;;) {
        const size_t n = budget.next();
        if (n == 0) return false;
        if (index.step(app.ledger, n)) break;
    }
    stamp = app.reg_stamp();
    started = {};
    ++builds;
    return true;
}

}  // namespace

const std::vector<std::string>& App::known_payees() {
    reg::Cache& c = reg_cache;
    reg::StepBudget all = reg::StepBudget::unbounded();
    build_index(*this, c.payees, c.payees_stamp, c.payees_started, c.builds.payees, all);
    return c.payees.list();
}

const reg::CategoryIndex& App::category_index() {
    reg::Cache& c = reg_cache;
    reg::StepBudget all = reg::StepBudget::unbounded();
    build_index(*this, c.categories, c.categories_stamp, c.categories_started, c.builds.categories, all);
    return c.categories;
}

const reg::TextIndex& App::text_index() {
    reg::Cache& c = reg_cache;
    reg::StepBudget all = reg::StepBudget::unbounded();
    build_index(*this, c.texts, c.texts_stamp, c.texts_started, c.builds.texts, all);
    return c.texts;
}

bool App::warm_register() { return warm_register(reg::StepBudget::time(IDLE_BUILD_TIME)); }

bool App::warm_register(reg::StepBudget budget) {
    reg::Cache& c = reg_cache;
    if (dirty) return false;
    // A part of one index per idle frame, so that none of them stutters.
    // First the accounts' own lists, which a click on a cleared dot sums
    // (one walk of two columns).
    if (reg_fresh(c.facts_stamp) && !c.facts.touching_kept && c.facts.build_touching()) return true;
    if (!reg_fresh(c.categories_stamp))
        build_index(*this, c.categories, c.categories_stamp, c.categories_started, c.builds.categories, budget);
    else if (!reg_fresh(c.texts_stamp))
        build_index(*this, c.texts, c.texts_stamp, c.texts_started, c.builds.texts, budget);
    else if (!reg_fresh(c.payees_stamp))
        build_index(*this, c.payees, c.payees_stamp, c.payees_started, c.builds.payees, budget);
    else return false;
    return true;
}

double App::account_balance(uint32_t id) {
    const reg::AccountFacts& f = account_facts();
    uint32_t s = f.slot_of(id);
    return s == reg::AccountFacts::NO_SLOT ? 0.0 : f.balance[s];
}

double App::account_cleared_balance(uint32_t id) {
    const reg::AccountFacts& f = account_facts();
    uint32_t s = f.slot_of(id);
    return s == reg::AccountFacts::NO_SLOT ? 0.0 : f.cleared[s];
}

double App::net_worth() { return account_facts().net_worth; }

bool App::has_uncleared(uint32_t id) {
    const reg::AccountFacts& f = account_facts();
    uint32_t s = f.slot_of(id);
    if (s != reg::AccountFacts::NO_SLOT) return f.uncleared[s] != 0;
    // Transactions may still name an account that is gone.
    const model::TxnList& txns = ledger.transactions;
    return std::any_of(txns.begin(), txns.end(), [&](const model::Transaction& t) {
        return t.cleared == model::Cleared::No && t.touches(id);
    });
}

// ---------------------------------------------------------------- rows

namespace {

// One entry per register row with its sort key: date, id, account, then the
// position, which keeps the order a stable sort would.
using Entry = reg::RowEntry;

bool before(const Entry& a, const Entry& b) {
    if (a.date != b.date) return a.date < b.date;
    if (a.id != b.id) return a.id < b.id;
    if (a.account != b.account) return a.account < b.account;
    return a.index < b.index;
}

// A radix sort by (date, id) folded into one number, for ledgers in no
// particular order; entries with the same date and id (the two sides of a
// transfer, or transactions sharing an id) are put in order afterwards.
// False when the dates and ids span too much to fold.
bool radix_sort_rows(std::vector<Entry>& entries) {
    const size_t n = entries.size();
    int64_t dmin = INT64_MAX, dmax = INT64_MIN;
    uint64_t imin = UINT64_MAX, imax = 0;
    for (const Entry& e : entries) {
        dmin = std::min(dmin, e.date);
        dmax = std::max(dmax, e.date);
        imin = std::min(imin, e.id);
        imax = std::max(imax, e.id);
    }
    const unsigned __int128 ids = static_cast<unsigned __int128>(imax - imin) + 1;
    const unsigned __int128 span = (static_cast<unsigned __int128>(dmax - dmin) + 1) * ids;
    if (span > (static_cast<unsigned __int128>(1) << 62)) return false;
    const auto id_span = static_cast<uint64_t>(ids);
    std::vector<uint64_t> key(n), key2(n);
    std::vector<uint32_t> at(n), at2(n);
    for (size_t i = 0; i < n; ++i) {
        key[i] = static_cast<uint64_t>(entries[i].date - dmin) * id_span + (entries[i].id - imin);
        at[i] = static_cast<uint32_t>(i);
    }
    int bits = 0;
    for (uint64_t top = static_cast<uint64_t>(span - 1); top; top >>= 1) ++bits;
    constexpr int DIGIT = 11;
    std::vector<uint32_t> count(size_t{1} << DIGIT);
    for (int shift = 0; shift < bits; shift += DIGIT) {
        std::fill(count.begin(), count.end(), 0);
        for (size_t i = 0; i < n; ++i) ++count[(key[i] >> shift) & ((1u << DIGIT) - 1)];
        uint32_t sum = 0;
        for (uint32_t& c : count) {
            uint32_t here = c;
            c = sum;
            sum += here;
        }
        for (size_t i = 0; i < n; ++i) {
            uint32_t d = (key[i] >> shift) & ((1u << DIGIT) - 1);
            key2[count[d]] = key[i];
            at2[count[d]++] = at[i];
        }
        key.swap(key2);
        at.swap(at2);
    }
    std::vector<Entry> sorted(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = entries[at[i]];
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && key[j] == key[i]) ++j;
        if (j - i > 1) std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(i),
                                 sorted.begin() + static_cast<std::ptrdiff_t>(j), before);
        i = j;
    }
    entries.swap(sorted);
    return true;
}

// Ledgers are mostly in date order already (entered and imported as time
// goes by): the entries that break the order are taken out, sorted on their
// own and merged back, which costs little when they are few. Many of them
// go through the radix sort instead.
void sort_rows(std::vector<Entry>& entries) {
    std::vector<Entry> strays;
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (kept == 0 || !before(entries[i], entries[kept - 1])) entries[kept++] = entries[i];
        else strays.push_back(entries[i]);
    }
    if (strays.empty()) return;
    entries.resize(kept);
    size_t middle = entries.size();
    entries.insert(entries.end(), strays.begin(), strays.end());
    if (strays.size() > entries.size() / 16 && radix_sort_rows(entries)) return;
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(middle), entries.end(), before);
    std::inplace_merge(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(middle), entries.end(), before);
}

// What decides a transaction's rows in the account or scope shown: the
// account and its slot, or how many shown accounts hold each id; and the
// opening balance the running balance starts from.
struct RowSource {
    std::optional<uint32_t> account;
    uint32_t slot = reg::AccountFacts::NO_SLOT;
    std::vector<uint32_t> times;
    double opening = 0.0;
};

RowSource row_source(const App& app, const reg::AccountFacts& facts) {
    RowSource src;
    src.account = app.account;
    if (app.account) {
        if (const model::Account* a = app.ledger.account(*app.account)) src.opening = a->opening_balance;
        src.slot = facts.slot_of(*app.account);
        return src;
    }
    // How many shown accounts hold each id: an id given to two shown
    // accounts lists its transactions twice, as each account's register
    // is appended.
    src.times.assign(facts.ids.size(), 0);
    for (const model::Account& a : app.ledger.accounts) {
        if (!app.in_scope(a)) continue;
        ++src.times[facts.slot_of(a.id)];
        src.opening += a.opening_balance;
    }
    return src;
}

// The entries of the transaction at `i`, handed to `out` in their order.
template <class Out>
void entries_of(const RowSource& src, const reg::AccountFacts& facts, const model::Ledger& ledger, size_t i, Out&& out) {
    const uint32_t NONE = reg::AccountFacts::NO_SLOT;
    const auto index = static_cast<uint32_t>(i);
    const int64_t date = facts.date_key[i];
    const uint64_t tid = facts.txn_id[i];
    const double amount = facts.amount[i];
    if (src.account) {
        const uint32_t id = *src.account;
        if (src.slot != NONE) {
            if (facts.account_slot[i] == src.slot) out(Entry{date, tid, id, index, amount});
            else if (facts.transfer_slot[i] == src.slot) out(Entry{date, tid, id, index, -amount});
        } else if (ledger.transactions[i].touches(id)) {
            // An account that is gone: its transactions are still found.
            out(Entry{date, tid, id, index, ledger.transactions[i].seen_from(id)});
        }
        return;
    }
    uint32_t sa = facts.account_slot[i], sx = facts.transfer_slot[i];
    uint32_t na = sa != NONE ? src.times[sa] : 0;
    uint32_t nx = sx != NONE && sx != sa ? src.times[sx] : 0;
    if (na + nx == 0) return;
    Entry a{date, tid, na ? facts.ids[sa] : 0, index, amount};
    Entry x{date, tid, nx ? facts.ids[sx] : 0, index, -amount};
    // The two sides in account order, as they sort.
    if (nx && na && x.account < a.account) {
        std::swap(a, x);
        std::swap(na, nx);
    }
    for (uint32_t k = 0; k < na; ++k) out(a);
    for (uint32_t k = 0; k < nx; ++k) out(x);
}

}  // namespace

std::shared_ptr<const std::vector<reg::Row>> App::all_rows_cached() {
    reg::Cache& c = reg_cache;
    reg::ShownKey key = key_of(*this, false);
    if (c.rows && reg_fresh(c.rows_stamp) && c.rows_key == key) return c.rows;
    const reg::AccountFacts& facts = account_facts();
    const auto& txns = ledger.transactions;

    std::vector<Entry>& entries = c.entries;
    entries.clear();
    const RowSource src = row_source(*this, facts);
    const double opening = src.opening;
    entries.reserve(account ? txns.size() / 4 + 16 : txns.size() + txns.size() / 8);
    reg::fill_soon(entries, account ? txns.size() / 4 : txns.size());
    auto put = [&](const Entry& e) { entries.push_back(e); };
    for (size_t i = 0; i < txns.size(); ++i) entries_of(src, facts, ledger, i, put);
    sort_rows(entries);
    // The last build's list when nothing else holds it any more.
    std::shared_ptr<std::vector<reg::Row>> rows;
    if (c.rows && c.rows.use_count() == 1) {
        rows = std::const_pointer_cast<std::vector<reg::Row>>(c.rows);
        c.rows.reset();
        rows->clear();
    } else {
        rows = std::make_shared<std::vector<reg::Row>>();
    }
    reg::reserve_for(*rows, entries.size());
    reg::fill_soon(*rows, entries.size());
    double running = opening;
    for (const Entry& e : entries) {
        running += e.amount;
        rows->push_back({e.index, e.amount, running, e.account});
    }
    c.rows = std::move(rows);
    c.rows_key = std::move(key);
    c.rows_stamp = reg_stamp();
    ++c.builds.rows;
    return c.rows;
}

std::vector<reg::Row> App::all_rows() { return *all_rows_cached(); }

namespace {

// The sort key of a row, read from the compact columns.
Entry entry_of_row(const reg::AccountFacts& f, const reg::Row& r) {
    return {f.date_key[r.index], f.txn_id[r.index], r.account, static_cast<uint32_t>(r.index), r.amount};
}

// Where the rows of the transaction at `i` are, by its date and id (the
// facts as they were before it changed).
std::vector<size_t> rows_at(const reg::AccountFacts& f, const std::vector<reg::Row>& rows, size_t i) {
    const int64_t date = f.date_key[i];
    const uint64_t id = f.txn_id[i];
    auto it = std::partition_point(rows.begin(), rows.end(), [&](const reg::Row& r) {
        const int64_t d = f.date_key[r.index];
        return d < date || (d == date && f.txn_id[r.index] < id);
    });
    std::vector<size_t> at;
    for (; it != rows.end() && f.date_key[it->index] == date && f.txn_id[it->index] == id; ++it) {
        if (it->index == i) at.push_back(static_cast<size_t>(it - rows.begin()));
    }
    return at;
}

// The rows after one transaction changed, the facts already updated: its
// old rows out (`old_at`), its new ones sorted in, the positions after a
// deleted one moved up, and the running balances summed again from the
// first row that moved, in the order a build sums them.
void patch_rows(App& app, reg::Change change, size_t index, const std::vector<size_t>& old_at) {
    reg::Cache& c = app.reg_cache;
    const reg::AccountFacts& f = c.facts;
    std::shared_ptr<std::vector<reg::Row>> rows;
    if (c.rows.use_count() == 1) rows = std::const_pointer_cast<std::vector<reg::Row>>(c.rows);
    else rows = std::make_shared<std::vector<reg::Row>>(*c.rows);
    c.rows.reset();
    std::vector<reg::Row>& v = *rows;
    const RowSource src = row_source(app, f);
    if (change == reg::Change::Deleted) {
        // One pass for the erase, the renumbering and the sums, as a list
        // of a million rows costs a pass each: the rows before the first
        // gap are only renumbered; from it on each moves up over the gaps
        // (`old_at` ascends), renumbered, its balance summed again.
        const size_t n = v.size();
        const size_t first_gap = old_at.empty() ? n : old_at.front();
        for (size_t k = 0; k < first_gap; ++k) v[k].index -= static_cast<size_t>(v[k].index > index);
        double running = first_gap == 0 ? src.opening : v[first_gap - 1].balance;
        size_t out = first_gap, gap = 0;
        for (size_t k = first_gap; k < n; ++k) {
            if (gap < old_at.size() && old_at[gap] == k) {
                ++gap;
                continue;
            }
            // Field by field, without branches: a copy of the whole row
            // went through the stack at a stall a row, and whether a row's
            // transaction lies after the deleted one can't be foreseen.
            const size_t i = v[k].index;
            const double amount = v[k].amount;
            const uint32_t account = v[k].account;
            running += amount;
            reg::Row& to = v[out++];
            to.index = i - static_cast<size_t>(i > index);
            to.amount = amount;
            to.balance = running;
            to.account = account;
        }
        v.resize(out);
        c.rows = std::move(rows);
        return;
    }
    size_t first = v.size();
    for (auto at = old_at.rbegin(); at != old_at.rend(); ++at) {
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(*at));
        first = std::min(first, *at);
    }
    entries_of(src, f, app.ledger, index, [&](const Entry& e) {
        auto at = std::partition_point(v.begin(), v.end(),
                                       [&](const reg::Row& r) { return before(entry_of_row(f, r), e); });
        first = std::min(first, static_cast<size_t>(at - v.begin()));
        v.insert(at, reg::Row{e.index, e.amount, 0.0, e.account});
    });
    double running = first == 0 ? src.opening : v[first - 1].balance;
    for (size_t k = first; k < v.size(); ++k) {
        running += v[k].amount;
        v[k].balance = running;
    }
    c.rows = std::move(rows);
}

}  // namespace

void App::mark_txn_changed(reg::Change change, size_t index) {
    reg::Cache& c = reg_cache;
    // What is current now is brought up to date rather than rebuilt.
    const bool facts = reg_fresh(c.facts_stamp);
    const bool rows = facts && c.rows && reg_fresh(c.rows_stamp) && c.rows_key == key_of(*this, false);
    const bool categories = reg_fresh(c.categories_stamp);
    const bool texts = categories && reg_fresh(c.texts_stamp);
    const bool shown = rows && c.shown && reg_fresh(c.shown_stamp) && c.shown_source == c.builds.rows;
    const bool payees = reg_fresh(c.payees_stamp);
    const bool payees_going = reg_fresh(c.payees_started);
    std::vector<size_t> old_at;
    if (rows && change != reg::Change::Entered) old_at = rows_at(c.facts, *c.rows, index);
    uint32_t splits_at = 0, splits_had = 0;
    if (categories && change != reg::Change::Entered) {
        splits_at = c.categories.split_begin[index];
        splits_had = c.categories.split_begin[index + 1] - splits_at;
    } else if (categories) {
        splits_at = c.categories.split_begin.back();
    }
    const pages::Fresh pages = pages_fresh(index);
    // The save copies just an entered or edited transaction, or removes the
    // deleted one.
    if (change == reg::Change::Deleted) mark_transaction_removed(index);
    else mark_transactions_changed({index});
    const reg::Stamp now = reg_stamp();
    if (facts) {
        c.facts.update_one(ledger, change, index);
        c.facts_stamp = now;
    }
    if (texts) {
        c.texts.update_one(ledger, change, index, splits_at, splits_had);
        c.texts_stamp = now;
    }
    if (categories) {
        c.categories.update_one(ledger, change, index);
        c.categories_stamp = now;
    }
    if (rows) {
        patch_rows(*this, change, index, old_at);
        c.rows_stamp = now;
    }
    // The payee list, whole or in the making, goes on from where it is when
    // the change leaves it standing; otherwise it starts again.
    if ((payees || payees_going) && c.payees.update_one(ledger, change, index)) {
        if (c.payees.whole()) c.payees_stamp = now;
        else c.payees_started = now;
    }
    c.shown_patch = {};
    if (shown) c.shown_patch = {now, change, index};
    pages_txn_changed(pages, change, index);
}

namespace {

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// Could the amount text hold this search text at all?
bool could_be_amount(std::string_view needle) {
    return std::all_of(needle.begin(), needle.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == ',' || c == '.' || c == '-'; });
}

}  // namespace

std::shared_ptr<const reg::Shown> App::shown_rows() {
    reg::Cache& c = reg_cache;
    reg::ShownKey key = key_of(*this, true);
    std::shared_ptr<const std::vector<reg::Row>> rows = all_rows_cached();
    if (c.shown && reg_fresh(c.shown_stamp) && c.shown_key == key && c.shown_source == c.builds.rows)
        return c.shown;

    const reg::AccountFacts& facts = account_facts();
    const auto& txns = ledger.transactions;
    const bool by_tab = register_view != RegisterView::Transactions;
    const std::string needle = model::to_lower(search);
    const bool searching = !needle.empty();
    // The last result, when it differs only by a search that the new one
    // extends (a keystroke while typing): held so its rows can be narrowed.
    std::shared_ptr<const reg::Shown> previous;
    if (c.shown && reg_fresh(c.shown_stamp) && c.shown_source == c.builds.rows && c.shown_key.search != key.search) {
        reg::ShownKey a = c.shown_key, b = key;
        a.search.clear();
        b.search.clear();
        if (a == b && needle.find(model::to_lower(c.shown_key.search)) != std::string::npos) previous = c.shown;
    }
    const reg::Shown* narrow_from = previous.get();
    // One transaction changed since the last result, which was filtered from
    // these rows with this key: its choices stand for every other row.
    const bool patching = !narrow_from && c.shown && c.shown_patch.stamp.valid && reg_fresh(c.shown_patch.stamp) &&
                          c.shown_key == key && c.shown_source == c.builds.rows;
    std::vector<reg::Row> old_rows, old_no_pick;
    if (patching) {
        if (c.shown.use_count() == 1) {
            auto* old = const_cast<reg::Shown*>(c.shown.get());
            old_rows.swap(old->rows);
            old_no_pick.swap(old->rows_no_pick);
        } else {
            old_rows = c.shown->rows;
            old_no_pick = c.shown->rows_no_pick;
        }
    }
    const reg::CategoryIndex* cats = nullptr;
    if (by_tab || searching) {
        cats = &category_index();
    }
    const reg::TextIndex* texts = nullptr;
    // What the search finds in each distinct text, worked out once.
    std::vector<char> cat_hit, text_hit, name_hit, transfer_hit;
    char deleted_name_hit = 0, deleted_transfer_hit = 0, split_hit = 0, uncategorized_hit = 0;
    bool amount_search = false;
    if (searching) {
        texts = &text_index();
        cat_hit.resize(cats->texts.size());
        for (size_t k = 0; k < cats->texts.size(); ++k) cat_hit[k] = contains(cats->texts[k].lowered, needle);
        text_hit.resize(texts->lowered.size());
        for (size_t k = 0; k < texts->lowered.size(); ++k) text_hit[k] = contains(texts->lowered[k], needle);
        name_hit.resize(facts.ids.size());
        transfer_hit.resize(facts.ids.size());
        for (size_t s = 0; s < facts.ids.size(); ++s) {
            const std::string& name = ledger.accounts[facts.first_index[s]].name;
            name_hit[s] = contains(model::to_lower(name), needle);
            transfer_hit[s] = contains(model::to_lower("Transfer: " + name), needle);
        }
        deleted_name_hit = contains("(deleted)", needle);
        deleted_transfer_hit = contains("transfer: (deleted)", needle);
        split_hit = contains(model::to_lower("\u2014 Split \u2014"), needle);
        uncategorized_hit = contains("uncategorized", needle);
        amount_search = could_be_amount(needle);
    }
    const reg::DateRange range = reg::date_range(date_filter, today());
    const uint8_t tab_bit = register_view == RegisterView::Spending ? 1 : 2;

    // From the compact columns and indexes alone: the records stay untouched.
    auto search_hit = [&](const reg::Row& r) {
        size_t i = r.index;
        if (text_hit[texts->payee[i]] || text_hit[texts->memo[i]]) return true;
        for (uint32_t k = cats->split_begin[i]; k < cats->split_begin[i + 1]; ++k) {
            if (cat_hit[cats->split_cats[k]] || text_hit[texts->split_memos[k]]) return true;
        }
        // The check number in any letter case, like every other text.
        if (text_hit[texts->number[i]]) return true;
        // The category column's text as seen from the row's account.
        const uint32_t own_slot = facts.slot_of(r.account);
        if (cats->split_begin[i + 1] > cats->split_begin[i]) {
            if (split_hit) return true;
        } else if (facts.has_transfer[i]) {
            // Seen from the transaction's own account, or from its
            // transfer's (compared by slot, by id for an account gone).
            const bool seen_from_own = own_slot != reg::AccountFacts::NO_SLOT
                                           ? own_slot == facts.account_slot[i]
                                           : txns[i].account == r.account;
            uint32_t other = seen_from_own ? facts.transfer_slot[i] : facts.account_slot[i];
            if (other == reg::AccountFacts::NO_SLOT ? deleted_transfer_hit : transfer_hit[other]) return true;
        } else if (!cats->texts[cats->category[i]].text.empty()) {
            if (cat_hit[cats->category[i]]) return true;
        } else if (uncategorized_hit) {
            return true;
        }
        if (own_slot == reg::AccountFacts::NO_SLOT ? deleted_name_hit : name_hit[own_slot]) return true;
        if (amount_search) {
            char buf[48];
            size_t n = reg::num_into(r.amount, buf);
            if (contains(std::string_view(buf, n), needle)) return true;
        }
        return false;
    };

    const std::optional<std::string>& pick = chart_pick;
    auto name_of = [&](uint32_t slot) -> std::string_view {
        if (slot == reg::AccountFacts::NO_SLOT) return "(deleted)";
        return ledger.accounts[facts.first_index[slot]].name;
    };
    auto pick_hit = [&](const reg::Row& r, const model::Transaction& t) {
        std::string_view p = *pick;
        if (t.splits.empty() && !t.transfer && !t.category.empty()) {
            if (model::cat_top(t.category) == p) return true;
        } else if (!t.splits.empty()) {
            if (p == "\u2014 Split \u2014") return true;
        } else if (t.transfer) {
            uint32_t other = r.account == t.account ? facts.transfer_slot[r.index] : facts.account_slot[r.index];
            constexpr std::string_view PREFIX = "Transfer: ";
            if (p.starts_with(PREFIX) && p.substr(PREFIX.size()) == name_of(other)) return true;
        } else if (p == "Uncategorized") {
            return true;
        }
        for (const model::Split& s : t.splits) {
            std::string_view top = s.category.empty() ? std::string_view("Uncategorized") : model::cat_top(s.category);
            if (top == p) return true;
        }
        return false;
    };

    std::shared_ptr<reg::Shown> shown;
    if (c.shown && c.shown.use_count() == 1) {
        shown = std::const_pointer_cast<reg::Shown>(c.shown);
        c.shown.reset();
        shown->rows.clear();
        shown->rows_no_pick.clear();
    } else {
        shown = std::make_shared<reg::Shown>();
    }
    shown->has_pick = pick.has_value();
    std::vector<reg::Row>& kept = shown->has_pick ? shown->rows_no_pick : shown->rows;
    // The tab, date and status from the compact columns; the records only
    // for the search and the pick.
    const int64_t from_key =
        range.from == INT64_MIN ? INT64_MIN : reg::AccountFacts::key_of(model::Date::from_days(range.from));
    const int64_t until_key =
        range.until == INT64_MAX ? INT64_MAX : reg::AccountFacts::key_of(model::Date::from_days(range.until));
    const auto& date_keys = facts.date_key;
    const auto& states = facts.cleared_state;
    auto passes = [&](const reg::Row& r) {
        if (by_tab && !(cats->tabs[r.index] & tab_bit)) return false;
        const int64_t key = date_keys[r.index];
        if (key < from_key || key >= until_key) return false;
        if (!reg::keeps(status_filter, states[r.index])) return false;
        return !searching || search_hit(r);
    };
    if (patching) {
        const reg::Change change = c.shown_patch.change;
        const size_t changed = c.shown_patch.index;
        constexpr size_t GONE = SIZE_MAX;
        // An old row's position now, GONE for the changed transaction's.
        auto now_index = [&](size_t j) {
            if (change != reg::Change::Entered && j == changed) return GONE;
            return change == reg::Change::Deleted && j > changed ? j - 1 : j;
        };
        auto same = [&](const reg::Row& old, const reg::Row& r) {
            return now_index(old.index) == r.index && old.account == r.account &&
                   std::bit_cast<uint64_t>(old.amount) == std::bit_cast<uint64_t>(r.amount);
        };
        // The old lists are in the rows' order (newest first) too: each is
        // walked along with the rows, and the new one written over it, so
        // no new memory is taken (which a first change after a build would
        // pay for in page faults). A row goes only where the old one has
        // been read; the changed transaction's rows, which take no old row's
        // place, wait until there is room.
        struct Walk {
            explicit Walk(std::vector<reg::Row>& old) : list(old) {}
            std::vector<reg::Row>& list;
            size_t at = 0;   // the next old row
            size_t out = 0;  // where the next new row goes
            std::deque<reg::Row> waiting;  // never more than the changed rows
            void put(const reg::Row& r) {
                if (waiting.empty() && out < at) {
                    list[out++] = r;
                    return;
                }
                waiting.push_back(r);
                while (!waiting.empty() && out < at) {
                    list[out++] = waiting.front();
                    waiting.pop_front();
                }
            }
            // Nothing more to read: the rest go wherever they fall.
            void finish() {
                list.resize(out);
                list.insert(list.end(), waiting.begin(), waiting.end());
            }
        };
        auto had = [&](Walk& w, const reg::Row& r) {
            while (w.at < w.list.size() && now_index(w.list[w.at].index) == GONE) ++w.at;
            if (w.at < w.list.size() && same(w.list[w.at], r)) {
                ++w.at;
                return true;
            }
            return false;
        };
        const bool has_pick = shown->has_pick;
        Walk old_kept(has_pick ? old_no_pick : old_rows);
        std::optional<Walk> old_picked;
        if (has_pick) old_picked.emplace(old_rows);
        for (auto it = rows->rbegin(); it != rows->rend(); ++it) {
            const reg::Row& r = *it;
            if (change != reg::Change::Deleted && r.index == changed) {
                if (!passes(r)) continue;
                old_kept.put(r);
                if (has_pick && pick_hit(r, txns[r.index])) old_picked->put(r);
                continue;
            }
            if (!had(old_kept, r)) continue;
            old_kept.put(r);
            if (has_pick && had(*old_picked, r)) old_picked->put(r);
        }
        old_kept.finish();
        if (old_picked) old_picked->finish();
        shown->rows.swap(old_rows);
        shown->rows_no_pick.swap(old_no_pick);
    } else if (narrow_from) {
        // Only the search is new, and its text holds the last one's: the
        // rows it keeps are among those the last one kept.
        const std::vector<reg::Row>& candidates = narrow_from->without_pick();
        kept.reserve(candidates.size());
        for (const reg::Row& r : candidates) {
            if (searching && !search_hit(r)) continue;
            kept.push_back(r);
            if (shown->has_pick && pick_hit(r, txns[r.index])) shown->rows.push_back(r);
        }
    } else {
        kept.reserve(rows->size());
        reg::fill_soon(kept, rows->size());
        for (auto it = rows->rbegin(); it != rows->rend(); ++it) {
            const reg::Row& r = *it;
            if (!passes(r)) continue;
            kept.push_back(r);
            if (shown->has_pick && pick_hit(r, txns[r.index])) shown->rows.push_back(r);
        }
    }
    double sum = 0.0;
    for (const reg::Row& r : shown->rows) sum += r.amount;
    shown->sum = sum;
    c.shown = std::move(shown);
    c.shown_key = std::move(key);
    c.shown_source = c.builds.rows;
    c.shown_stamp = reg_stamp();
    c.shown_patch = {};
    ++c.builds.shown;
    return c.shown;
}

std::vector<reg::Row> App::visible_rows(bool with_pick) {
    std::shared_ptr<const reg::Shown> s = shown_rows();
    return with_pick ? s->rows : s->without_pick();
}

bool App::selected_txn_exists() {
    if (!selected_txn) return false;
    reg::Cache& c = reg_cache;
    if (!reg_fresh(c.selection_stamp) || c.selection_id != selected_txn) {
        const uint64_t id = *selected_txn;
        const std::vector<uint64_t>& ids = account_facts().txn_id;
        c.selection_exists = std::find(ids.begin(), ids.end(), id) != ids.end();
        c.selection_id = selected_txn;
        c.selection_stamp = reg_stamp();
    }
    return c.selection_exists;
}

reg::EntrySlot App::entry_slot_of(const std::vector<reg::Row>& rows, const entry::TxnForm& f) {
    reg::Cache& c = reg_cache;
    // Only the current shown rows are kept track of: they stay as they are
    // until the next build.
    const bool current = c.shown && &c.shown->rows == &rows;
    if (current && reg_fresh(c.slot_stamp) && c.slot_source == c.builds.shown && c.slot_edit == f.mode.edit &&
        c.slot_id == f.mode.id && c.slot_account == f.account)
        return c.slot;
    reg::EntrySlot slot = reg::entry_slot(rows, ledger, f.mode.edit, f.mode.id, f.account);
    if (current) {
        c.slot = slot;
        c.slot_source = c.builds.shown;
        c.slot_edit = f.mode.edit;
        c.slot_id = f.mode.id;
        c.slot_account = f.account;
        c.slot_stamp = reg_stamp();
    }
    return slot;
}

// ---------------------------------------------------------------- chart

std::shared_ptr<const reg::Chart> App::chart_figures() {
    reg::Cache& c = reg_cache;
    std::shared_ptr<const reg::Shown> shown = shown_rows();
    reg::ShownKey key = c.shown_key;
    key.pick.reset();  // the chart shows every category while one is picked
    if (c.chart && reg_fresh(c.chart_stamp) && c.chart_key == key && c.chart_source == c.builds.shown &&
        c.chart_spending == (register_view == RegisterView::Spending))
        return c.chart;
    const bool spending = register_view == RegisterView::Spending;
    const reg::CategoryIndex& cats = category_index();
    const reg::AccountFacts& facts = account_facts();

    auto chart = std::make_shared<reg::Chart>();
    std::vector<reg::Slice>& slices = chart->slices;
    std::unordered_map<std::string, size_t> by_name;
    // Slice of each category text and of each transfer partner, found once.
    std::vector<int64_t> slice_of_cat(cats.texts.size(), -1);
    std::vector<int64_t> slice_of_transfer(facts.ids.size() + 1, -1);
    auto slice_for = [&](std::string name) -> size_t {
        auto [it, fresh] = by_name.try_emplace(std::move(name), slices.size());
        if (fresh) slices.push_back({it->first, 0, 0.0});
        return it->second;
    };
    auto add = [&](size_t slice, double amount) {
        if (spending) amount = -amount;
        reg::Slice& s = slices[slice];
        if (s.count == 0) s.value = amount;
        else s.value += amount;
        ++s.count;
    };
    const auto& txns = ledger.transactions;
    // The records are looked at only for transfers.
    for (const reg::Row& r : shown->without_pick()) {
        if (cats.split_begin[r.index + 1] > cats.split_begin[r.index]) {
            for (uint32_t k = cats.split_begin[r.index]; k < cats.split_begin[r.index + 1]; ++k) {
                uint32_t cat = cats.split_cats[k];
                const reg::CategoryIndex::Info& info = cats.texts[cat];
                bool keep = spending ? info.kind != model::CatKind::Income : info.kind == model::CatKind::Income;
                if (!keep) continue;
                if (slice_of_cat[cat] < 0) slice_of_cat[cat] = static_cast<int64_t>(slice_for(info.top));
                add(static_cast<size_t>(slice_of_cat[cat]), cats.split_amounts[k]);
            }
        } else if (facts.has_transfer[r.index]) {
            const model::Transaction& t = txns[r.index];
            uint32_t other = r.account == t.account ? facts.transfer_slot[r.index] : facts.account_slot[r.index];
            size_t at = other == reg::AccountFacts::NO_SLOT ? facts.ids.size() : other;
            if (slice_of_transfer[at] < 0)
                slice_of_transfer[at] = static_cast<int64_t>(slice_for(category_text(t, r.account)));
            add(static_cast<size_t>(slice_of_transfer[at]), r.amount);
        } else {
            uint32_t cat = cats.category[r.index];
            if (slice_of_cat[cat] < 0) slice_of_cat[cat] = static_cast<int64_t>(slice_for(cats.texts[cat].top));
            add(static_cast<size_t>(slice_of_cat[cat]), r.amount);
        }
    }
    std::stable_sort(slices.begin(), slices.end(), [](const reg::Slice& a, const reg::Slice& b) {
        return std::strong_order(b.value, a.value) < 0;
    });
    double total = 0.0;
    for (const reg::Slice& s : slices) {
        if (s.value > 0) total += s.value;
    }
    chart->total = total;
    c.chart = std::move(chart);
    c.chart_key = std::move(key);
    c.chart_source = c.builds.shown;
    c.chart_spending = spending;
    c.chart_stamp = reg_stamp();
    ++c.builds.chart;
    return c.chart;
}
