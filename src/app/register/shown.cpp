// The rows the tab, pick, date, status and search filters leave, newest
// first, and the chart's figures from them: filtered from the compact
// columns and indexes, narrowed from the last result while a search is
// typed, and patched after a change of one transaction.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <compare>
#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>

#include "app/app.hpp"
#include "app/register/cache.hpp"
#include "model/money.hpp"

namespace {

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// Could the amount text hold this search text at all?
bool could_be_amount(std::string_view needle) {
    return std::all_of(needle.begin(), needle.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == ',' || c == '.' || c == '-'; });
}

// What the search finds in the register's amount texts, worked out once
// for each amount: a ledger's amounts repeat, and making a text takes
// longer than looking its answer up. The text (reg::num_into) follows from
// the whole cents of the magnitude and whether the amount counts as
// negative, and so does the answer.
class AmountHits {
public:
    // The answers are kept in `kept` only for a search that can be an
    // amount's: made on the first, cleared when the search changed.
    AmountHits(std::string_view needle, bool asked, reg::AmountAnswers& kept) : needle_(needle) {
        if (!asked) return;
        if (kept.known.empty()) kept.known.assign(2 * SPAN, 0);
        else if (kept.needle != needle) std::fill(kept.known.begin(), kept.known.end(), 0);
        kept.needle.assign(needle);
        known_ = kept.known.data();
    }
    // Any number of threads may ask at once: each answer is written whole,
    // and any that writes it writes the same.
    bool operator()(double amount) const {
        const double cents = std::round(std::fabs(amount) * 100.0);
        // Not a number, or too large for the table: the text each time.
        if (!(cents < static_cast<double>(SPAN))) return made(amount);
        std::atomic_ref<uint8_t> k(known_[static_cast<size_t>(cents) * 2 + (amount < -0.004 ? 1 : 0)]);
        uint8_t answer = k.load(std::memory_order_relaxed);
        if (answer == 0) {
            answer = made(amount) ? 2 : 1;
            k.store(answer, std::memory_order_relaxed);
        }
        return answer == 2;
    }

private:
    static constexpr size_t SPAN = size_t{1} << 18;  // cents below 2,621.44
    bool made(double amount) const {
        char buf[48];
        const size_t n = reg::num_into(amount, buf);
        return contains(std::string_view(buf, n), needle_);
    }
    std::string_view needle_;
    uint8_t* known_ = nullptr;
};

// The rows from `first` to `last` that `keep` holds for, in their order,
// appended to `kept`, and those of them that `pick` holds for too to
// `picked`. One small function with the tests inlined into its loop: the
// loop runs over every row of a big ledger at each keystroke.
template <class It, class Keep, class Pick>
[[gnu::flatten]] void keep_rows(It first, It last, Keep& keep, bool has_pick, Pick& pick, const model::TxnList& txns,
                                std::vector<reg::Row>& kept, std::vector<reg::Row>& picked) {
    for (; first != last; ++first) {
        const reg::Row& r = *first;
        if (!keep(r)) continue;
        kept.push_back(r);
        if (has_pick && pick(r, txns[r.index])) picked.push_back(r);
    }
}

// The positions in `rows` of those `keep` holds for, newest first, from
// the `from`th newest to before the `to`th, appended to `kept`, and of those
// that `pick` holds for too to `picked`.
template <class Keep, class Pick>
[[gnu::flatten]] void keep_positions(const std::vector<reg::Row>& rows, size_t from, size_t to, Keep& keep, bool has_pick,
                                     Pick& pick, const model::TxnList& txns, std::vector<uint32_t>& kept,
                                     std::vector<uint32_t>& picked) {
    for (size_t k = from; k < to; ++k) {
        const auto at = static_cast<uint32_t>(rows.size() - 1 - k);
        const reg::Row& r = rows[at];
        if (!keep(r)) continue;
        kept.push_back(at);
        if (has_pick && pick(r, txns[r.index])) picked.push_back(at);
    }
}

// Room for a list about to be filled from empty with up to `count` values:
// memory it never had is made resident in one go.
template <class T>
void room_for(std::vector<T>& list, size_t count) {
    if (list.capacity() >= count) return;
    list.reserve(count);
    reg::fill_soon(list, count);
}

// keep_rows over all the rows, newest first, in pieces side by side (a
// `light` pass only for far more rows): each piece notes the positions of the
// rows it keeps, then each copies them to their place, after the pieces before it.
template <class Keep, class Pick>
void keep_all_rows(reg::Cache& c, const std::vector<reg::Row>& rows, bool light, Keep& keep, bool has_pick, Pick& pick,
                   const model::TxnList& txns, std::vector<reg::Row>& kept, std::vector<reg::Row>& picked) {
    const size_t n = rows.size();
    const size_t count = n < UINT32_MAX ? reg::pieces_for(&c.workers, n, light) : 1;
    if (count == 1) {
        room_for(kept, n);
        keep_rows(rows.rbegin(), rows.rend(), keep, has_pick, pick, txns, kept, picked);
        return;
    }
    std::vector<reg::ShownPiece>& pieces = c.shown_pieces;
    if (pieces.size() < count) pieces.resize(count);
    reg::run_pieces(&c.workers, count, [&](size_t k) {
        reg::ShownPiece& p = pieces[k];
        p.kept.clear();
        p.picked.clear();
        const size_t from = reg::piece_start(n, count, k), to = reg::piece_start(n, count, k + 1);
        room_for(p.kept, to - from);
        keep_positions(rows, from, to, keep, has_pick, pick, txns, p.kept, p.picked);
    });
    size_t kept_count = 0, picked_count = 0;
    for (size_t k = 0; k < count; ++k) {
        pieces[k].kept_at = kept_count;
        pieces[k].picked_at = picked_count;
        kept_count += pieces[k].kept.size();
        picked_count += pieces[k].picked.size();
    }
    room_for(kept, kept_count);
    kept.resize(kept_count);
    // (Without a pick the two lists are one.)
    if (has_pick) {
        room_for(picked, picked_count);
        picked.resize(picked_count);
    }
    reg::run_pieces(&c.workers, count, [&](size_t k) {
        const reg::ShownPiece& p = pieces[k];
        for (size_t j = 0; j < p.kept.size(); ++j) kept[p.kept_at + j] = rows[p.kept[j]];
        if (has_pick)
            for (size_t j = 0; j < p.picked.size(); ++j) picked[p.picked_at + j] = rows[p.picked[j]];
    });
}

}  // namespace

std::shared_ptr<const reg::Shown> App::shown_rows() {
    reg::Cache& c = reg_cache;
    reg::ShownKey key = reg::key_of(*this, true);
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

    const AmountHits amount_hit(needle, amount_search, c.amount_answers);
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
        return amount_search && amount_hit(r.amount);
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

    // The last result's lists when nothing else holds them any more, else
    // the spare's; fresh ones only when neither is free.
    auto take = [](std::shared_ptr<const reg::Shown>& held) -> std::shared_ptr<reg::Shown> {
        if (!held || held.use_count() != 1) return nullptr;
        auto taken = std::const_pointer_cast<reg::Shown>(std::move(held));
        held.reset();
        taken->rows.clear();
        taken->rows_no_pick.clear();
        return taken;
    };
    std::shared_ptr<reg::Shown> shown = take(c.shown);
    if (!shown) shown = take(c.spare_shown);
    if (!shown) shown = std::make_shared<reg::Shown>();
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
    // Columns that no filter asks about are not read at all.
    const bool by_date = from_key != INT64_MIN || until_key != INT64_MAX;
    const bool by_status = status_filter != reg::StatusFilter::Any;
    auto passes = [&](const reg::Row& r) {
        if (by_tab && !(cats->tabs[r.index] & tab_bit)) return false;
        if (by_date) {
            const int64_t key = date_keys[r.index];
            if (key < from_key || key >= until_key) return false;
        }
        if (by_status && !reg::keeps(status_filter, states[r.index])) return false;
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
        auto test = [&](const reg::Row& r) { return !searching || search_hit(r); };
        keep_rows(candidates.begin(), candidates.end(), test, shown->has_pick, pick_hit, txns, kept, shown->rows);
    } else {
        // Without a search, the filters are light.
        keep_all_rows(c, *rows, !searching, passes, shown->has_pick, pick_hit, txns, kept, shown->rows);
    }
    double sum = 0.0;
    for (const reg::Row& r : shown->rows) sum += r.amount;
    shown->sum = sum;
    if (c.shown) c.spare_shown = std::move(c.shown);
    c.shown = std::move(shown);
    c.shown_key = std::move(key);
    c.shown_source = c.builds.rows;
    c.shown_stamp = reg_stamp();
    c.shown_patch = {};
    ++c.builds.shown;
    if (patching) ++c.builds.shown_patched;
    return c.shown;
}

std::vector<reg::Row> App::visible_rows(bool with_pick) {
    std::shared_ptr<const reg::Shown> s = shown_rows();
    return with_pick ? s->rows : s->without_pick();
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
