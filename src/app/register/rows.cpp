// The rows of the account or scope shown, sorted and with their running
// balances: built from the accounts' compact columns, and after a change of
// one transaction patched in place (its old rows out, its new ones sorted
// in, the balances summed again from the first row that moved).
#include <algorithm>
#include <memory>
#include <utility>

#include "app/app.hpp"
#include "app/register/cache.hpp"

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

using RowPiece = reg::RowPiece;

// Whether `e` comes after the entries before it that are in order, the
// last of them `last` (updated when it does).
bool in_order(const Entry& e, Entry& last, bool& any) {
    if (any && before(e, last)) return false;
    last = e;
    any = true;
    return true;
}

// The rows from entries in sort order, with their running balances.
void rows_from_sorted(const std::vector<Entry>& entries, double opening, std::vector<reg::Row>& rows) {
    rows.clear();
    reg::reserve_for(rows, entries.size());
    reg::fill_soon(rows, entries.size());
    double running = opening;
    for (const Entry& e : entries) {
        running += e.amount;
        rows.push_back({e.index, e.amount, running, e.account});
    }
}

}  // namespace

std::shared_ptr<const std::vector<reg::Row>> App::all_rows_cached() {
    reg::Cache& c = reg_cache;
    reg::ShownKey key = reg::key_of(*this, false);
    if (c.rows && reg_fresh(c.rows_stamp) && c.rows_key == key) return c.rows;
    const reg::AccountFacts& facts = account_facts();
    const size_t n = ledger.transactions.size();
    const RowSource src = row_source(*this, facts);
    reg::Workers* const workers = &c.workers;
    const size_t count = reg::pieces_for(workers, n, true);
    std::vector<RowPiece>& pieces = c.row_pieces;
    // Kept from build to build for their memory.
    if (pieces.size() < count) pieces.resize(count);
    // The entries of a piece's transactions, in ledger order, made from the
    // compact columns each time they are read rather than kept.
    auto each_entry = [&](size_t k, auto&& f) {
        const size_t to = reg::piece_start(n, count, k + 1);
        for (size_t i = reg::piece_start(n, count, k); i < to; ++i) entries_of(src, facts, ledger, i, f);
    };

    // The last build's list when nothing else holds it any more.
    std::shared_ptr<std::vector<reg::Row>> rows;
    if (c.rows && c.rows.use_count() == 1) {
        rows = std::const_pointer_cast<std::vector<reg::Row>>(c.rows);
        c.rows.reset();
    } else {
        rows = std::make_shared<std::vector<reg::Row>>();
    }
    // The entries of every transaction listed, sorted, and made the rows:
    // `room` of them expected.
    auto sort_whole = [&](size_t room) {
        std::vector<Entry>& entries = c.entries;
        entries.clear();
        entries.reserve(room + room / 8);
        reg::fill_soon(entries, room);
        for (size_t k = 0; k < count; ++k) each_entry(k, [&](const Entry& e) { entries.push_back(e); });
        sort_rows(entries);
        rows_from_sorted(entries, src.opening, *rows);
    };
    if (count == 1) {
        // On one thread, in one pass over the transactions: a sort finds
        // the entries out of order as it goes.
        sort_whole(account ? n / 4 : n);
    } else {
        // Each piece's entries counted, and whether they are in sort order
        // among themselves; the first of them and the furthest in sort order.
        reg::run_pieces(workers, count, [&](size_t k) {
            RowPiece& p = pieces[k];
            p.entries = 0;
            p.sorted = true;
            each_entry(k, [&](const Entry& e) {
                if (p.entries++ == 0) {
                    p.first = e;
                    p.greatest = e;
                } else if (before(e, p.greatest)) {
                    p.sorted = false;
                } else {
                    p.greatest = e;
                }
            });
        });
        // Which entries are in order already: those that come after every one
        // before them. Ledgers are mostly in date order (entered and imported
        // as time goes by), so the others are few, and most pieces have none:
        // those in order among themselves that begin after the pieces before.
        Entry top{};
        bool seen = false;
        size_t total = 0;
        bool all_clean = true;
        for (size_t k = 0; k < count; ++k) {
            RowPiece& p = pieces[k];
            p.before_it = top;
            p.after_any = seen;
            p.clean = p.sorted && (!seen || p.entries == 0 || !before(p.first, top));
            p.strays.clear();
            if (p.clean) {
                p.kept = p.entries;
                p.first_kept = p.first;
            }
            all_clean = all_clean && p.clean;
            if (p.entries && (!seen || before(top, p.greatest))) top = p.greatest;
            seen = seen || p.entries;
            total += p.entries;
        }
        if (!all_clean) {
            reg::run_pieces(workers, count, [&](size_t k) {
                RowPiece& p = pieces[k];
                if (p.clean) return;
                p.kept = 0;
                Entry last = p.before_it;
                bool any_before = p.after_any;
                each_entry(k, [&](const Entry& e) {
                    if (!in_order(e, last, any_before)) p.strays.push_back(e);
                    else if (p.kept++ == 0) p.first_kept = e;
                });
            });
        }
        std::vector<Entry>& strays = c.strays;
        strays.clear();
        for (size_t k = 0; k < count; ++k) strays.insert(strays.end(), pieces[k].strays.begin(), pieces[k].strays.end());
        if (strays.size() > total / 16) {
            // Many out of order: the whole list sorted on one thread.
            sort_whole(total);
        } else {
            // The strays sorted, then each piece's kept entries merged with the
            // strays that fall among them, straight into the rows: the order a
            // sort of the whole list gives (entries the same in sort order are
            // the same in every field).
            std::sort(strays.begin(), strays.end(), before);
            size_t kept_before = 0;
            RowPiece* last_with_kept = nullptr;
            for (size_t k = 0; k < count; ++k) {
                RowPiece& p = pieces[k];
                if (p.kept == 0) continue;
                // The strays before its first kept entry go with the pieces
                // before it (those before the very first row with the first).
                const size_t lo =
                    last_with_kept
                        ? static_cast<size_t>(std::lower_bound(strays.begin(), strays.end(), p.first_kept, before) - strays.begin())
                        : 0;
                if (last_with_kept) last_with_kept->strays_to = lo;
                p.strays_from = lo;
                p.out_at = kept_before + lo;
                kept_before += p.kept;
                last_with_kept = &p;
            }
            if (last_with_kept) last_with_kept->strays_to = strays.size();
            reg::reserve_for(*rows, total);
            if (rows->size() < total) reg::fill_soon(*rows, total - rows->size());
            rows->resize(total);
            reg::Row* const out = rows->data();
            // The amounts in row order beside the rows, for the running sum.
            std::vector<double>& sums = c.running;
            reg::reserve_for(sums, total);
            if (sums.size() < total) reg::fill_soon(sums, total - sums.size());
            sums.resize(total);
            double* const sum = sums.data();
            reg::run_pieces(workers, count, [&](size_t k) {
                const RowPiece& p = pieces[k];
                if (p.kept == 0) return;
                size_t at = p.out_at, s = p.strays_from;
                auto put = [&](const Entry& e) {
                    sum[at] = e.amount;
                    out[at++] = reg::Row{e.index, e.amount, 0.0, e.account};
                };
                if (p.clean && p.strays_from == p.strays_to) {
                    each_entry(k, put);
                    return;
                }
                Entry last = p.before_it;
                bool any_before = p.after_any;
                each_entry(k, [&](const Entry& e) {
                    if (!p.clean && !in_order(e, last, any_before)) return;
                    for (; s < p.strays_to && before(strays[s], e); ++s) put(strays[s]);
                    put(e);
                });
                for (; s < p.strays_to; ++s) put(strays[s]);
            });
            // The running balances in row order, as one pass adds them: over the
            // amounts alone (a quarter of the rows' memory), then into the rows
            // side by side.
            double running = src.opening;
            for (size_t k = 0; k < total; ++k) {
                running += sum[k];
                sum[k] = running;
            }
            reg::run_pieces(workers, count, [&](size_t k) {
                const size_t end = reg::piece_start(total, count, k + 1);
                for (size_t r = reg::piece_start(total, count, k); r < end; ++r) out[r].balance = sum[r];
            });
        }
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
    const bool rows = facts && c.rows && reg_fresh(c.rows_stamp) && c.rows_key == reg::key_of(*this, false);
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
