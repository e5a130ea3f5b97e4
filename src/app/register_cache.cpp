// The register's results, computed in one pass each and kept until what they
// depend on changes: the ledger (its revision, or the dirty flag), the
// account or scope shown, the tab, the filters, the search, the pick and
// today's date. A plain, uncached reading of the same rules is what the
// tests compare these against.
#include <imgui.h>

#include <algorithm>
#include <compare>
#include <unordered_map>

#include "app/app.hpp"
#include "model/money.hpp"

namespace reg {

// ---------------------------------------------------------------- account facts

uint32_t AccountFacts::slot_of(uint32_t id) const {
    if (id < small_slots.size()) return small_slots[id];
    auto it = std::lower_bound(big_slots.begin(), big_slots.end(), std::make_pair(id, uint32_t{0}));
    if (it != big_slots.end() && it->first == id) return it->second;
    return NO_SLOT;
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
    balance.assign(n, 0.0);
    cleared.assign(n, 0.0);
    uncleared.assign(n, 0);
    for (size_t s = 0; s < n; ++s) {
        balance[s] = ledger.accounts[first_index[s]].opening_balance;
        cleared[s] = balance[s];
    }
    const auto& txns = ledger.transactions;
    account_slot.resize(txns.size());
    transfer_slot.resize(txns.size());
    // Each account's sums take the transactions in ledger order, as
    // Ledger::balance and Ledger::cleared_balance add them.
    for (size_t i = 0; i < txns.size(); ++i) {
        const model::Transaction& t = txns[i];
        uint32_t sa = slot_of(t.account);
        uint32_t sx = t.transfer && *t.transfer != t.account ? slot_of(*t.transfer) : NO_SLOT;
        account_slot[i] = sa;
        transfer_slot[i] = t.transfer ? (*t.transfer == t.account ? sa : sx) : NO_SLOT;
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

// ---------------------------------------------------------------- category texts

namespace {

constexpr uint8_t SPENDING = 1;
constexpr uint8_t INCOME = 2;

// Distinct texts get small numbers, looked up by their bytes.
template <class Info>
struct Interner {
    std::unordered_map<std::string_view, uint32_t> ids;
    std::vector<Info>* out;
    template <class Make>
    uint32_t operator()(std::string_view text, Make&& make) {
        auto [it, fresh] = ids.try_emplace(text, static_cast<uint32_t>(out->size()));
        if (fresh) out->push_back(make(text));
        return it->second;
    }
};

}  // namespace

void CategoryIndex::build(const model::Ledger& ledger) {
    texts.clear();
    category.clear();
    split_begin.clear();
    split_cats.clear();
    tabs.clear();
    // A category is known by the first entry of the list with its exact path.
    std::unordered_map<std::string_view, model::CatKind> kinds;
    kinds.reserve(ledger.categories.size() * 2);
    for (const model::Category& c : ledger.categories) kinds.try_emplace(c.name, c.kind);
    auto make = [&](std::string_view text) {
        Info info;
        info.text = std::string(text);
        if (auto k = kinds.find(text); k != kinds.end()) info.kind = k->second;
        info.transfer = model::is_transfer_category(text);
        info.top = text.empty() ? std::string("Uncategorized") : std::string(model::cat_top(text));
        info.lowered = model::to_lower(text);
        return info;
    };
    Interner<Info> intern{{}, &texts};
    intern.ids.reserve(1024);
    const auto& txns = ledger.transactions;
    category.resize(txns.size());
    split_begin.resize(txns.size() + 1);
    tabs.resize(txns.size());
    for (size_t i = 0; i < txns.size(); ++i) {
        const model::Transaction& t = txns[i];
        category[i] = intern(t.category, make);
        split_begin[i] = static_cast<uint32_t>(split_cats.size());
        uint8_t flags = 0;
        auto part = [&](uint32_t cat) {
            const Info& info = texts[cat];
            if (info.transfer) return;
            if (info.kind == model::CatKind::Income) flags |= INCOME;
            else flags |= SPENDING;
        };
        if (t.splits.empty()) {
            part(category[i]);
        } else {
            for (const model::Split& s : t.splits) {
                uint32_t cat = intern(s.category, make);
                split_cats.push_back(cat);
                part(cat);
            }
        }
        // A transfer to another account is neither spending nor income.
        tabs[i] = t.transfer && *t.transfer != t.account ? 0 : flags;
    }
    split_begin[txns.size()] = static_cast<uint32_t>(split_cats.size());
}

void TextIndex::build(const model::Ledger& ledger) {
    lowered.clear();
    payee.clear();
    memo.clear();
    split_memos.clear();
    lowered.emplace_back();
    std::unordered_map<std::string_view, uint32_t> ids;
    ids.reserve(4096);
    ids.emplace(std::string_view(), 0);
    auto id_of = [&](const std::string& text) -> uint32_t {
        if (text.empty()) return 0;
        auto [it, fresh] = ids.try_emplace(text, static_cast<uint32_t>(lowered.size()));
        if (fresh) lowered.push_back(model::to_lower(text));
        return it->second;
    };
    const auto& txns = ledger.transactions;
    payee.resize(txns.size());
    memo.resize(txns.size());
    for (size_t i = 0; i < txns.size(); ++i) {
        const model::Transaction& t = txns[i];
        payee[i] = id_of(t.payee);
        memo[i] = id_of(t.memo);
        for (const model::Split& s : t.splits) split_memos.push_back(id_of(s.memo));
    }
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

reg::Stamp App::reg_stamp() const { return {true, revision, current_frame(), dirty}; }

bool App::reg_fresh(const reg::Stamp& s) const {
    if (!s.valid || s.revision != revision) return false;
    if (!dirty) return true;
    // Marked changed: only what was built after that, in this frame, stands.
    int frame = current_frame();
    return s.while_dirty && frame >= 0 && s.frame == frame;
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
    return std::any_of(ledger.transactions.begin(), ledger.transactions.end(), [&](const model::Transaction& t) {
        return t.cleared == model::Cleared::No && t.touches(id);
    });
}

// ---------------------------------------------------------------- rows

std::shared_ptr<const std::vector<reg::Row>> App::all_rows_cached() {
    reg::Cache& c = reg_cache;
    reg::ShownKey key = key_of(*this, false);
    if (c.rows && reg_fresh(c.rows_stamp) && c.rows_key == key) return c.rows;
    const reg::AccountFacts& facts = account_facts();
    const auto& txns = ledger.transactions;

    // One entry per row with its sort key: date, id, account, then the
    // position, which keeps the order a stable sort would.
    struct Entry {
        int64_t date;
        uint64_t id;
        uint32_t account;
        uint32_t index;
        double amount;
    };
    std::vector<Entry> entries;
    const auto packed = [](model::Date d) { return (int64_t{d.year} * 16 + d.month) * 32 + d.day; };
    double opening = 0.0;
    if (account) {
        uint32_t id = *account;
        if (const model::Account* a = ledger.account(id)) opening = a->opening_balance;
        entries.reserve(txns.size() / 4 + 16);
        for (size_t i = 0; i < txns.size(); ++i) {
            const model::Transaction& t = txns[i];
            if (!t.touches(id)) continue;
            entries.push_back({packed(t.date), t.id, id, static_cast<uint32_t>(i), t.seen_from(id)});
        }
    } else {
        // How many shown accounts hold each id: an id given to two shown
        // accounts lists its transactions twice, as each account's register
        // is appended.
        std::vector<uint32_t> times(facts.ids.size(), 0);
        for (const model::Account& a : ledger.accounts) {
            if (!in_scope(a)) continue;
            ++times[facts.slot_of(a.id)];
            opening += a.opening_balance;
        }
        entries.reserve(txns.size() + txns.size() / 8);
        for (size_t i = 0; i < txns.size(); ++i) {
            const model::Transaction& t = txns[i];
            int64_t d = packed(t.date);
            uint32_t sa = facts.account_slot[i];
            if (sa != reg::AccountFacts::NO_SLOT) {
                for (uint32_t k = 0; k < times[sa]; ++k)
                    entries.push_back({d, t.id, t.account, static_cast<uint32_t>(i), t.amount});
            }
            if (t.transfer && *t.transfer != t.account) {
                uint32_t sx = facts.transfer_slot[i];
                if (sx != reg::AccountFacts::NO_SLOT) {
                    for (uint32_t k = 0; k < times[sx]; ++k)
                        entries.push_back({d, t.id, *t.transfer, static_cast<uint32_t>(i), -t.amount});
                }
            }
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.date != b.date) return a.date < b.date;
        if (a.id != b.id) return a.id < b.id;
        if (a.account != b.account) return a.account < b.account;
        return a.index < b.index;
    });
    auto rows = std::make_shared<std::vector<reg::Row>>();
    rows->reserve(entries.size());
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
    const reg::CategoryIndex* cats = nullptr;
    if (by_tab || searching) {
        if (!reg_fresh(c.categories_stamp)) {
            c.categories.build(ledger);
            c.categories_stamp = reg_stamp();
            ++c.builds.categories;
        }
        cats = &c.categories;
    }
    const reg::TextIndex* texts = nullptr;
    // What the search finds in each distinct text, worked out once.
    std::vector<char> cat_hit, text_hit, name_hit, transfer_hit;
    char deleted_name_hit = 0, deleted_transfer_hit = 0, split_hit = 0, uncategorized_hit = 0;
    bool amount_search = false;
    if (searching) {
        if (!reg_fresh(c.texts_stamp)) {
            c.texts.build(ledger);
            c.texts_stamp = reg_stamp();
            ++c.builds.texts;
        }
        texts = &c.texts;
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

    auto search_hit = [&](const reg::Row& r, const model::Transaction& t) {
        size_t i = r.index;
        if (text_hit[texts->payee[i]] || text_hit[texts->memo[i]]) return true;
        for (uint32_t k = cats->split_begin[i]; k < cats->split_begin[i + 1]; ++k) {
            if (cat_hit[cats->split_cats[k]] || text_hit[texts->split_memos[k]]) return true;
        }
        if (!t.number.empty() && contains(t.number, needle)) return true;
        // The category column's text as seen from the row's account.
        if (!t.splits.empty()) {
            if (split_hit) return true;
        } else if (t.transfer) {
            uint32_t other = r.account == t.account ? facts.transfer_slot[i] : facts.account_slot[i];
            if (other == reg::AccountFacts::NO_SLOT ? deleted_transfer_hit : transfer_hit[other]) return true;
        } else if (!t.category.empty()) {
            if (cat_hit[cats->category[i]]) return true;
        } else if (uncategorized_hit) {
            return true;
        }
        uint32_t own = facts.slot_of(r.account);
        if (own == reg::AccountFacts::NO_SLOT ? deleted_name_hit : name_hit[own]) return true;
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

    auto shown = std::make_shared<reg::Shown>();
    shown->has_pick = pick.has_value();
    std::vector<reg::Row>& kept = shown->has_pick ? shown->rows_no_pick : shown->rows;
    for (auto it = rows->rbegin(); it != rows->rend(); ++it) {
        const reg::Row& r = *it;
        const model::Transaction& t = txns[r.index];
        if (by_tab && !(cats->tabs[r.index] & tab_bit)) continue;
        if (!range.contains(t.date)) continue;
        if (!reg::keeps(status_filter, t.cleared)) continue;
        if (searching && !search_hit(r, t)) continue;
        kept.push_back(r);
        if (shown->has_pick && pick_hit(r, t)) shown->rows.push_back(r);
    }
    double sum = 0.0;
    for (const reg::Row& r : shown->rows) sum += r.amount;
    shown->sum = sum;
    c.shown = std::move(shown);
    c.shown_key = std::move(key);
    c.shown_source = c.builds.rows;
    c.shown_stamp = reg_stamp();
    ++c.builds.shown;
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
    if (!reg_fresh(c.categories_stamp)) {
        c.categories.build(ledger);
        c.categories_stamp = reg_stamp();
        ++c.builds.categories;
    }
    const reg::CategoryIndex& cats = c.categories;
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
    for (const reg::Row& r : shown->without_pick()) {
        const model::Transaction& t = txns[r.index];
        if (!t.splits.empty()) {
            for (uint32_t k = cats.split_begin[r.index]; k < cats.split_begin[r.index + 1]; ++k) {
                uint32_t cat = cats.split_cats[k];
                const reg::CategoryIndex::Info& info = cats.texts[cat];
                bool keep = spending ? info.kind != model::CatKind::Income : info.kind == model::CatKind::Income;
                if (!keep) continue;
                if (slice_of_cat[cat] < 0) slice_of_cat[cat] = static_cast<int64_t>(slice_for(info.top));
                add(static_cast<size_t>(slice_of_cat[cat]), t.splits[k - cats.split_begin[r.index]].amount);
            }
        } else if (t.transfer) {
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
