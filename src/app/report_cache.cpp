// The report view's sums: each month's transactions found by their
// positions, their parts and amounts read from the register's compact
// columns, and the sums kept until a change touches them. A range's sums
// still add its transactions in ledger order, month lists merged by
// position, so that every double is the one the plain pass gives.
#include "app/report_cache.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "app/app.hpp"
#include "model/actuals.hpp"

namespace reports {

void Cache::drop() {
    built = false;
    transactions = 0;
    months.clear();
    drop_sums();
}

void Cache::drop_sums() {
    ranges.clear();
    month_sums.clear();
    days.clear();
}

model::Totals KeptSums::actuals(model::Date first, model::Date last) { return app_.kept_actuals(first, last); }

std::vector<MonthTotals> KeptSums::month_totals_each(const std::vector<model::Date>& months) {
    return app_.kept_month_totals(months);
}

std::vector<std::vector<double>> KeptSums::balances_at_each(const std::vector<model::Date>& dates) {
    return app_.kept_balances(dates);
}

}  // namespace reports

namespace {

int64_t key_of(model::Date d) { return reg::AccountFacts::key_of(d); }
int64_t month_of(int64_t key) { return key >> 5; }

// Sums amounts by category text into the cache's scratch columns, in the
// order they are added; take() hands them over in the order first met.
class Adder {
public:
    Adder(reports::Cache& c, const reg::AccountFacts& facts, const reg::CategoryIndex& cats)
        : c_(c), facts_(facts), cats_(cats) {
        if (c_.scratch.size() < cats_.texts.size()) {
            c_.scratch.resize(cats_.texts.size(), 0.0);
            c_.seen.resize(cats_.texts.size(), 0);
        }
        c_.touched.clear();
    }
    // The parts of the transaction at `p`, as Ledger::actuals takes them:
    // none for a transfer, else its splits', else its own.
    void add(uint32_t p) {
        if (facts_.has_transfer[p]) return;
        const uint32_t b = cats_.split_begin[p], e = cats_.split_begin[p + 1];
        if (b == e) {
            add(cats_.category[p], facts_.amount[p]);
            return;
        }
        for (uint32_t k = b; k < e; ++k) add(cats_.split_cats[k], cats_.split_amounts[k]);
    }
    reports::Cache::Raw take() {
        reports::Cache::Raw raw;
        raw.reserve(c_.touched.size());
        for (uint32_t id : c_.touched) {
            raw.emplace_back(id, c_.scratch[id]);
            c_.seen[id] = 0;
        }
        c_.touched.clear();
        return raw;
    }

private:
    void add(uint32_t id, double amount) {
        if (!c_.seen[id]) {
            c_.seen[id] = 1;
            c_.scratch[id] = 0.0;
            c_.touched.push_back(id);
        }
        c_.scratch[id] += amount;
    }
    reports::Cache& c_;
    const reg::AccountFacts& facts_;
    const reg::CategoryIndex& cats_;
};

// Calls `visit` with every position of the lists, ascending. Each position
// is in one list only; a list whose positions all come before the next
// list's first one is taken whole.
template <class Visit>
void merged(const std::vector<const std::vector<uint32_t>*>& lists, Visit&& visit) {
    struct Run {
        const uint32_t* at;
        const uint32_t* end;
    };
    std::vector<Run> heap;
    heap.reserve(lists.size());
    for (const std::vector<uint32_t>* l : lists) {
        if (!l->empty()) heap.push_back({l->data(), l->data() + l->size()});
    }
    const auto later = [](const Run& a, const Run& b) { return *a.at > *b.at; };
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        Run r = heap.back();
        heap.pop_back();
        const uint32_t bound = heap.empty() ? UINT32_MAX : *heap.front().at;
        while (r.at != r.end && *r.at < bound) visit(*r.at++);
        if (r.at == r.end) continue;
        heap.push_back(r);
        std::push_heap(heap.begin(), heap.end(), later);
    }
}

// Where a kept sum is, moved to the end of its list (the latest asked for
// last); the end when there is none.
template <class T, class Same>
typename std::vector<T>::iterator latest(std::vector<T>& kept, Same same) {
    const auto it = std::find_if(kept.begin(), kept.end(), same);
    if (it == kept.end() || it + 1 == kept.end()) return it;
    std::rotate(it, it + 1, kept.end());
    return kept.end() - 1;
}

// Keeps a new sum, dropping the one asked for longest ago beyond `most`.
template <class T>
T& keep(std::vector<T>& kept, T value, size_t most) {
    if (kept.size() >= most) kept.erase(kept.begin());
    kept.push_back(std::move(value));
    return kept.back();
}

}  // namespace

// ---------------------------------------------------------------- positions

bool App::reports_ready() {
    reports::Cache& c = report_cache;
    const reg::AccountFacts& f = account_facts();
    if (!f.fits(ledger)) return false;
    const uint64_t facts_build = reg_cache.builds.facts;
    const reg::CategoryIndex& cats = category_index();
    const size_t n = ledger.transactions.size();
    if (cats.category.size() != n || cats.split_begin.size() != n + 1 || n >= UINT32_MAX) return false;
    // Sums kept by text number or account slot stand only for the index and
    // the facts they were made from.
    if (c.categories_build != reg_cache.builds.categories || c.facts_build != facts_build) {
        c.drop_sums();
        c.categories_build = reg_cache.builds.categories;
        c.facts_build = facts_build;
    }
    if (c.built && reg_fresh(c.stamp) && c.transactions == n) return true;
    c.drop();
    int64_t last = 0;
    std::vector<uint32_t>* list = nullptr;
    for (size_t i = 0; i < n; ++i) {
        const int64_t m = month_of(f.date_key[i]);
        if (!list || m != last) {
            list = &c.months[m];
            last = m;
        }
        list->push_back(static_cast<uint32_t>(i));
    }
    c.built = true;
    c.transactions = n;
    c.stamp = reg_stamp();
    ++c.builds.months;
    return true;
}

void App::reports_txn_changed(const pages::Fresh& fresh, reg::Change change, size_t i) {
    reports::Cache& c = report_cache;
    if (!fresh.reports) return;
    const size_t n = ledger.transactions.size();
    const size_t had = c.transactions;
    const bool fits = change == reg::Change::Entered  ? had + 1 == n && i + 1 == n
                      : change == reg::Change::Edited ? had == n && i < n
                                                      : had == n + 1 && i < had;
    // Without the old date nothing tells which month held it.
    if (!fits || (change != reg::Change::Entered && !fresh.old_date) || n >= UINT32_MAX) {
        c.drop();
        return;
    }
    std::optional<int64_t> was, now;
    if (change != reg::Change::Entered) was = fresh.old_date;
    if (change != reg::Change::Deleted) now = key_of(std::as_const(ledger.transactions)[i].date);
    const uint32_t at = static_cast<uint32_t>(i);
    // Takes the position out of its month's list; false when it isn't there.
    const auto take_out = [&](int64_t month) {
        const auto l = c.months.find(month);
        if (l == c.months.end()) return false;
        const auto it = std::lower_bound(l->second.begin(), l->second.end(), at);
        if (it == l->second.end() || *it != at) return false;
        l->second.erase(it);
        if (l->second.empty()) c.months.erase(l);
        return true;
    };
    const auto put_in = [&](int64_t month) {
        std::vector<uint32_t>& l = c.months[month];
        l.insert(std::lower_bound(l.begin(), l.end(), at), at);
    };
    if (change == reg::Change::Entered) {
        c.months[month_of(*now)].push_back(at);
    } else if (change == reg::Change::Edited) {
        if (month_of(*was) != month_of(*now)) {
            if (!take_out(month_of(*was))) {
                c.drop();
                return;
            }
            put_in(month_of(*now));
        }
    } else {
        if (!take_out(month_of(*was))) {
            c.drop();
            return;
        }
        // Every later transaction moved up by one.
        for (auto& [month, l] : c.months) {
            for (auto it = std::upper_bound(l.begin(), l.end(), at); it != l.end(); ++it) --*it;
        }
    }
    c.transactions = n;

    const auto touches = [&](const auto& in) { return (was && in(*was)) || (now && in(*now)); };
    std::erase_if(c.ranges, [&](const reports::Cache::Range& r) {
        return touches([&](int64_t k) { return k >= r.first && k <= r.last; });
    });
    std::erase_if(c.month_sums, [&](const reports::Cache::Month& m) {
        return touches([&](int64_t k) { return month_of(k) == m.month; });
    });
    // A balance follows what is dated by its day. A new transaction is the
    // last term of every sum, added as the plain pass adds it.
    const reg::AccountFacts& f = reg_cache.facts;
    const bool facts = reg_fresh(reg_cache.facts_stamp) && f.amount.size() == n;
    std::erase_if(c.days, [&](reports::Cache::Day& d) {
        if (!touches([&](int64_t k) { return k <= d.key; })) return false;
        if (change != reg::Change::Entered || !facts || d.balance.size() != f.ids.size()) return true;
        constexpr uint32_t NO = reg::AccountFacts::NO_SLOT;
        const uint32_t sa = f.account_slot[i];
        const uint32_t sx = f.transfer_slot[i] != sa ? f.transfer_slot[i] : NO;
        if (sa != NO) d.balance[sa] += f.amount[i];
        if (sx != NO) d.balance[sx] += -f.amount[i];
        return false;
    });
    c.stamp = reg_stamp();
}

// ---------------------------------------------------------------- sums

model::Totals App::kept_actuals(model::Date first, model::Date last) {
    if (!reports_ready()) return ledger.actuals(first, last);
    reports::Cache& c = report_cache;
    const int64_t lo = key_of(first), hi = key_of(last);
    auto it = latest(c.ranges, [&](const reports::Cache::Range& r) { return r.first == lo && r.last == hi; });
    if (it == c.ranges.end()) {
        const reg::AccountFacts& f = reg_cache.facts;
        std::vector<const std::vector<uint32_t>*> lists;
        if (lo <= hi) {
            for (auto m = c.months.lower_bound(month_of(lo)); m != c.months.end() && m->first <= month_of(hi); ++m)
                lists.push_back(&m->second);
        }
        Adder add(c, f, reg_cache.categories);
        merged(lists, [&](uint32_t p) {
            const int64_t k = f.date_key[p];
            if (k >= lo && k <= hi) add.add(p);
        });
        keep(c.ranges, reports::Cache::Range{lo, hi, add.take()}, reports::Cache::RANGES);
        it = c.ranges.end() - 1;
        ++c.builds.ranges;
    }
    // Summing negated amounts gives exactly the negated sum, and a zero sum
    // is +0 either way.
    const model::IncomeKinds kinds(ledger);
    const reg::CategoryIndex& cats = reg_cache.categories;
    model::Totals out;
    for (const auto& [id, sum] : it->raw) {
        const reg::CategoryIndex::Info& info = cats.texts[id];
        if (info.text.empty() || info.transfer) continue;
        out.emplace(info.text, kinds.income(info.text) ? sum : 0.0 - sum);
    }
    return out;
}

std::vector<reports::MonthTotals> App::kept_month_totals(const std::vector<model::Date>& months) {
    // The kept sums are of whole months, each asked for once.
    for (size_t k = 0; k < months.size(); ++k) {
        if (months[k].day != 1 || (k > 0 && !(months[k - 1] < months[k])))
            return reports::month_totals_each(ledger, months);
    }
    if (!reports_ready()) return reports::month_totals_each(ledger, months);
    reports::Cache& c = report_cache;
    const reg::AccountFacts& f = reg_cache.facts;
    const reg::CategoryIndex& cats = reg_cache.categories;
    const model::IncomeKinds kinds(ledger);
    std::vector<reports::MonthTotals> out(months.size());
    struct Counted {
        std::string_view path;
        bool income;
        double amount;
    };
    std::vector<Counted> counted;
    for (size_t k = 0; k < months.size(); ++k) {
        const int64_t month = month_of(key_of(months[k]));
        auto it = latest(c.month_sums, [&](const reports::Cache::Month& m) { return m.month == month; });
        if (it == c.month_sums.end()) {
            Adder add(c, f, cats);
            if (const auto l = c.months.find(month); l != c.months.end()) {
                for (uint32_t p : l->second) add.add(p);
            }
            keep(c.month_sums, reports::Cache::Month{month, add.take()}, reports::Cache::MONTHS);
            it = c.month_sums.end() - 1;
            ++c.builds.month_sums;
        }
        // The month's sums in path order, as the plain pass adds them (its
        // paths without an amount this month add zero).
        counted.clear();
        for (const auto& [id, sum] : it->raw) {
            const reg::CategoryIndex::Info& info = cats.texts[id];
            if (info.text.empty() || info.transfer) continue;
            const bool income = kinds.income(info.text);
            counted.push_back({info.text, income, income ? sum : 0.0 - sum});
        }
        std::sort(counted.begin(), counted.end(), [](const Counted& a, const Counted& b) { return a.path < b.path; });
        for (const Counted& p : counted) {
            if (p.income) out[k].income += p.amount;
            else out[k].expenses += p.amount;
        }
    }
    return out;
}

std::vector<std::vector<double>> App::kept_balances(const std::vector<model::Date>& dates) {
    if (!reports_ready()) return reports::balances_at_each(ledger, dates);
    reports::Cache& c = report_cache;
    const reg::AccountFacts& f = reg_cache.facts;
    const size_t slots = f.ids.size();
    // The days not kept, made in one pass over the columns: each slot's
    // balance at each day summed in ledger order, as the plain pass does.
    std::vector<int64_t> missing;
    for (model::Date d : dates) {
        const int64_t key = key_of(d);
        if (latest(c.days, [&](const auto& day) { return day.key == key; }) == c.days.end()) missing.push_back(key);
    }
    // Room for every day asked for, the kept ones among them moved last.
    const size_t most = std::max(reports::Cache::DAYS, dates.size());
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    if (!missing.empty()) {
        const size_t m = missing.size();
        std::vector<double> sums(slots * m, 0.0);  // slot-major: a slot's days side by side
        for (size_t s = 0; s < slots; ++s) {
            const model::Account& a = ledger.accounts[f.first_index[s]];
            for (size_t k = 0; k < m; ++k) sums[s * m + k] = missing[k] >= key_of(a.opening_date) ? a.opening_balance : 0.0;
        }
        constexpr uint32_t NO = reg::AccountFacts::NO_SLOT;
        const size_t n = f.date_key.size();
        for (size_t i = 0; i < n; ++i) {
            const size_t from =
                static_cast<size_t>(std::lower_bound(missing.begin(), missing.end(), f.date_key[i]) - missing.begin());
            if (from == m) continue;
            const uint32_t sa = f.account_slot[i];
            const uint32_t sx = f.transfer_slot[i] != sa ? f.transfer_slot[i] : NO;
            const double amount = f.amount[i];
            if (sa != NO) {
                double* row = &sums[sa * m];
                for (size_t k = from; k < m; ++k) row[k] += amount;
            }
            if (sx != NO) {
                double* row = &sums[sx * m];
                for (size_t k = from; k < m; ++k) row[k] += -amount;
            }
        }
        for (size_t k = 0; k < m; ++k) {
            reports::Cache::Day day{missing[k], std::vector<double>(slots)};
            for (size_t s = 0; s < slots; ++s) day.balance[s] = sums[s * m + k];
            keep(c.days, std::move(day), most);
        }
        ++c.builds.days;
    }
    std::vector<std::vector<double>> out;
    out.reserve(dates.size());
    for (model::Date d : dates) {
        const int64_t key = key_of(d);
        const auto day = latest(c.days, [&](const auto& kept) { return kept.key == key; });
        std::vector<double> row;
        row.reserve(ledger.accounts.size());
        for (const model::Account& a : ledger.accounts) row.push_back(day->balance[f.slot_of(a.id)]);
        out.push_back(std::move(row));
    }
    return out;
}
