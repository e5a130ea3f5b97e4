// The home, budget and categories pages' parts: made from the register's
// compact account facts and the records of one month at a time, kept until
// the ledger changes in a way they don't follow, and brought up to date in
// place by the changes they do follow. The pages' figures are made from
// them by the same rules as the plain computations in model/home.cpp and
// model/budget.cpp, which the tests compare them with.
#include "app/page_cache.hpp"

#include <algorithm>
#include <iterator>

#include "app/app.hpp"
#include "model/actuals.hpp"
#include "model/budget.hpp"
#include "model/money.hpp"

namespace pages {

namespace {

int64_t key_of(model::Date d) { return reg::AccountFacts::key_of(d); }

bool in_month(int64_t date, model::Date first) {
    return date >= key_of(first) && date <= key_of(model::last_of_month(first));
}

}  // namespace

model::Totals MonthSums::actuals(const model::Ledger& ledger) const {
    const model::IncomeKinds kinds(ledger);
    model::Totals out;
    for (const auto& [text, sum] : raw) {
        if (text.empty() || model::is_transfer_category(text)) continue;
        out.emplace_hint(out.end(), text, kinds.income(text) ? sum : 0.0 - sum);
    }
    return out;
}

double MonthSums::uncategorized() const {
    const auto it = raw.find(std::string_view());
    return -(it == raw.end() ? 0.0 : it->second);
}

void Cache::drop() {
    built = false;
    transactions = 0;
    months.clear();
    then.reset();
    recent.reset();
    uses_built = false;
    texts = reg::TextIds();
    category.clear();
    split_lists.clear();
    split_texts.clear();
    free_lists.clear();
    uses.clear();
}

namespace {

// A transaction's parts counted, and its column entry.
uint32_t count_parts(Cache& c, const model::Transaction& t) {
    const auto count = [&](std::string_view text) {
        const uint32_t k = c.texts.id(text);
        // (A listed category's look-up may have numbered texts no part has.)
        if (k >= c.uses.size()) c.uses.resize(k + 1, 0);
        ++c.uses[k];
        return k;
    };
    if (t.splits.empty()) return count(t.category);
    uint32_t list;
    if (c.free_lists.empty()) {
        list = static_cast<uint32_t>(c.split_lists.size());
        c.split_lists.emplace_back();
    } else {
        list = c.free_lists.back();
        c.free_lists.pop_back();
    }
    c.split_lists[list] = {static_cast<uint32_t>(c.split_texts.size()), static_cast<uint32_t>(t.splits.size())};
    for (const model::Split& s : t.splits) c.split_texts.push_back(count(s.category));
    return Cache::SPLITS | list;
}

// The counts of a column entry's parts taken away.
void uncount_parts(Cache& c, uint32_t entry) {
    if (!(entry & Cache::SPLITS)) {
        --c.uses[entry];
        return;
    }
    const uint32_t list = entry & ~Cache::SPLITS;
    const Cache::List l = c.split_lists[list];
    for (uint32_t k = l.begin; k < l.begin + l.size; ++k) --c.uses[c.split_texts[k]];
    c.free_lists.push_back(list);
}

// The use counts after one transaction changed: its old parts taken away
// (as the column has them), its new ones added.
void update_uses(Cache& c, const model::Ledger& ledger, reg::Change change, size_t i) {
    switch (change) {
        case reg::Change::Entered: c.category.push_back(count_parts(c, ledger.transactions[i])); break;
        case reg::Change::Edited:
            uncount_parts(c, c.category[i]);
            c.category[i] = count_parts(c, ledger.transactions[i]);
            break;
        case reg::Change::Deleted:
            uncount_parts(c, c.category[i]);
            c.category.erase(c.category.begin() + static_cast<std::ptrdiff_t>(i));
            break;
    }
}

}  // namespace

}  // namespace pages

// ---------------------------------------------------------------- changes

pages::Fresh App::pages_fresh(std::optional<size_t> index) const {
    pages::Fresh f;
    f.parts = page_cache.built && reg_fresh(page_cache.stamp);
    f.home = home_cache.figures && reg_fresh(home_cache.stamp);
    f.month = budget_cache.month && reg_fresh(budget_cache.month_stamp);
    f.facts = budget_cache.facts && reg_fresh(budget_cache.facts_stamp);
    f.reports = report_cache.built && reg_fresh(report_cache.stamp);
    const reg::AccountFacts& facts = reg_cache.facts;
    if (index && reg_fresh(reg_cache.facts_stamp) && *index < facts.date_key.size())
        f.old_date = facts.date_key[*index];
    return f;
}

void App::pages_cleared_changed(const pages::Fresh& fresh) {
    // No figure of the three pages reads a cleared state.
    const reg::Stamp now = reg_stamp();
    if (fresh.parts) page_cache.stamp = now;
    if (fresh.home) home_cache.stamp = now;
    if (fresh.month) budget_cache.month_stamp = now;
    if (fresh.facts) budget_cache.facts_stamp = now;
    if (fresh.reports) report_cache.stamp = now;
}

void App::pages_txn_changed(const pages::Fresh& fresh, reg::Change change, size_t i) {
    reports_txn_changed(fresh, change, i);
    pages::Cache& c = page_cache;
    home_cache.figures.reset();
    budget_cache.month.reset();
    budget_cache.facts.reset();
    if (!fresh.parts) return;
    const auto& txns = ledger.transactions;
    const size_t n = txns.size();
    const size_t had = c.transactions;
    const bool fits = change == reg::Change::Entered  ? had + 1 == n && i + 1 == n
                      : change == reg::Change::Edited ? had == n && i < n
                                                      : had == n + 1 && i < had;
    // Without the old date nothing tells which sums it was in.
    const bool dated = change == reg::Change::Entered || fresh.old_date;
    if (!fits || !dated || (c.uses_built && c.category.size() != had)) {
        c.drop();
        return;
    }
    c.transactions = n;
    std::optional<int64_t> was, now;
    if (change != reg::Change::Entered) was = fresh.old_date;
    if (change != reg::Change::Deleted) now = pages::key_of(txns[i].date);
    const auto touches = [&](const auto& in) { return (was && in(*was)) || (now && in(*now)); };
    // A month's sums follow only its own transactions.
    std::erase_if(c.months, [&](const std::shared_ptr<const pages::MonthSums>& m) {
        return touches([&](int64_t d) { return pages::in_month(d, m->first); });
    });
    // The balances at a day's end follow only what is dated by then. A new
    // transaction is the last term of every sum, added as a pass adds it.
    if (c.then && touches([&](int64_t d) { return d <= pages::key_of(c.then->day); })) {
        const reg::AccountFacts& f = reg_cache.facts;
        pages::Cache::Then& then = *c.then;
        if (change == reg::Change::Entered && reg_fresh(reg_cache.facts_stamp) && f.amount.size() == n &&
            then.balance.size() == f.ids.size()) {
            constexpr uint32_t NO = reg::AccountFacts::NO_SLOT;
            const uint32_t sa = f.account_slot[i];
            const uint32_t sx = f.transfer_slot[i] != sa ? f.transfer_slot[i] : NO;
            if (sa != NO) then.balance[sa] += f.amount[i];
            if (sx != NO) then.balance[sx] += -f.amount[i];
            then.net_worth = 0.0;
            for (const model::Account& a : ledger.accounts) {
                const uint32_t s = f.slot_of(a.id);
                if (s == NO) {
                    c.then.reset();  // an account the facts don't know
                    break;
                }
                then.net_worth += then.balance[s];
            }
        } else {
            c.then.reset();
        }
    }
    if (c.recent) {
        std::vector<home::Latest::Kept>& kept = *c.recent;
        const bool listed = change != reg::Change::Entered &&
                            std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.index == i; });
        if (listed) {
            // It may have made way for one that isn't kept.
            c.recent.reset();
        } else if (change == reg::Change::Deleted) {
            for (home::Latest::Kept& k : kept) k.index -= k.index > i ? 1 : 0;
        } else {
            home::Latest latest(home::RECENT);
            latest.kept() = std::move(kept);
            latest.offer(txns[i], i);
            kept = std::move(latest.kept());
        }
    }
    if (c.uses_built) pages::update_uses(c, ledger, change, i);
    c.stamp = reg_stamp();
}

void App::mark_budgets_changed() {
    const pages::Fresh fresh = pages_fresh();
    const bool facts = reg_fresh(reg_cache.facts_stamp);
    const bool categories = reg_fresh(reg_cache.categories_stamp);
    const bool categories_going = reg_fresh(reg_cache.categories_started);
    mark_lists_changed();
    // Nothing kept from the transactions reads a budget, and neither do the
    // categories page's figures nor the balances the sidebar shows.
    const reg::Stamp now = reg_stamp();
    if (fresh.parts) page_cache.stamp = now;
    if (fresh.facts) budget_cache.facts_stamp = now;
    if (facts) reg_cache.facts_stamp = now;
    if (categories) reg_cache.categories_stamp = now;
    if (categories_going) reg_cache.categories_started = now;
    if (fresh.reports) report_cache.stamp = now;
    home_cache.figures.reset();
    budget_cache.month.reset();
}

void App::mark_reports_changed() {
    reg::Cache& c = reg_cache;
    reg::Stamp* const stamps[] = {&c.facts_stamp,        &c.categories_stamp,     &c.texts_stamp,
                                  &c.categories_started, &c.texts_started,        &c.rows_stamp,
                                  &c.shown_stamp,        &c.shown_patch.stamp,    &c.payees_stamp,
                                  &c.payees_started,     &c.selection_stamp,      &c.slot_stamp,
                                  &c.chart_stamp,        &delete_effect_cache.stamp, &page_cache.stamp,
                                  &home_cache.stamp,     &budget_cache.month_stamp, &budget_cache.facts_stamp,
                                  &report_cache.stamp};
    bool fresh[std::size(stamps)];
    for (size_t k = 0; k < std::size(stamps); ++k) fresh[k] = reg_fresh(*stamps[k]);
    mark_lists_changed();
    const reg::Stamp now = reg_stamp();
    for (size_t k = 0; k < std::size(stamps); ++k) {
        if (fresh[k]) *stamps[k] = now;
    }
}

void App::mark_categories_changed() {
    const pages::Fresh fresh = pages_fresh();
    const bool facts = reg_fresh(reg_cache.facts_stamp);
    mark_lists_changed();
    // The kept sums carry no sign of a kind, and the use counts count texts:
    // the figures are made again from them with the new list.
    const reg::Stamp now = reg_stamp();
    if (fresh.parts) page_cache.stamp = now;
    if (facts) reg_cache.facts_stamp = now;
    // The report view's positions follow the dates alone; its sums are
    // signed by kind when asked for.
    if (fresh.reports) report_cache.stamp = now;
    home_cache.figures.reset();
    budget_cache.month.reset();
    budget_cache.facts.reset();
}

// ---------------------------------------------------------------- parts

bool App::pages_ready() {
    pages::Cache& c = page_cache;
    const reg::AccountFacts& f = account_facts();
    const size_t n = ledger.transactions.size();
    // Facts that don't fit the lists (changed with no word of it) can't
    // stand for them: the figures are then made from the records.
    if (!f.fits(ledger)) return false;
    if (c.built && reg_fresh(c.stamp) && c.transactions == n) return true;
    c.drop();
    c.transactions = n;
    c.built = true;
    c.stamp = reg_stamp();
    ++c.builds.parts;
    return true;
}

std::shared_ptr<const pages::MonthSums> App::month_sums(model::Date month) {
    pages::Cache& c = page_cache;
    const model::Date first = model::first_of_month(month);
    for (const auto& m : c.months) {
        if (m->first == first) return m;
    }
    auto m = std::make_shared<pages::MonthSums>();
    m->first = first;
    const int64_t lo = pages::key_of(first), hi = pages::key_of(model::last_of_month(first));
    const auto& txns = ledger.transactions;
    // The dates are compact; only the month's own records are read.
    const std::vector<int64_t>& dates = account_facts().date_key;
    for (size_t i = 0; i < dates.size(); ++i) {
        if (dates[i] < lo || dates[i] > hi) continue;
        const model::Transaction& t = txns[i];
        if (t.transfer) continue;
        t.for_each_part([&](std::string_view category, double amount) {
            auto it = m->raw.find(category);
            if (it == m->raw.end()) it = m->raw.emplace(std::string(category), 0.0).first;
            it->second += amount;
        });
    }
    if (c.months.size() == pages::Cache::MONTHS) c.months.erase(c.months.begin());
    c.months.push_back(m);
    ++c.builds.months;
    return m;
}

const pages::Cache::Then& App::balances_then(model::Date day) {
    pages::Cache& c = page_cache;
    if (c.then && c.then->day == day) return *c.then;
    const reg::AccountFacts& f = account_facts();
    pages::Cache::Then t;
    t.day = day;
    t.balance.assign(f.ids.size(), 0.0);
    for (size_t s = 0; s < f.ids.size(); ++s) {
        const model::Account& a = ledger.accounts[f.first_index[s]];
        t.balance[s] = day >= a.opening_date ? a.opening_balance : 0.0;
    }
    // In ledger order, as Ledger::balance_at adds them.
    const int64_t by = reg::AccountFacts::key_of(day);
    constexpr uint32_t NO = reg::AccountFacts::NO_SLOT;
    for (size_t i = 0; i < f.date_key.size(); ++i) {
        if (f.date_key[i] > by) continue;
        const uint32_t sa = f.account_slot[i];
        const uint32_t sx = f.transfer_slot[i] != sa ? f.transfer_slot[i] : NO;
        if (sa != NO) t.balance[sa] += f.amount[i];
        if (sx != NO) t.balance[sx] += -f.amount[i];
    }
    for (const model::Account& a : ledger.accounts) t.net_worth += t.balance[f.slot_of(a.id)];
    c.then = std::move(t);
    ++c.builds.then;
    return *c.then;
}

const std::vector<home::Latest::Kept>& App::recent_kept() {
    pages::Cache& c = page_cache;
    if (!c.recent) {
        const reg::AccountFacts& f = account_facts();
        home::Latest latest(home::RECENT);
        for (size_t i = 0; i < f.date_key.size(); ++i) latest.offer(f.date_key[i], f.txn_id[i], i);
        c.recent = std::move(latest.kept());
        ++c.builds.recent;
    }
    return *c.recent;
}

std::vector<uint64_t> App::category_uses() {
    pages::Cache& c = page_cache;
    if (!c.uses_built) {
        const auto& txns = ledger.transactions;
        c.texts = reg::TextIds();
        c.split_lists.clear();
        c.split_texts.clear();
        c.free_lists.clear();
        c.uses.clear();
        c.category.resize(txns.size());
        for (size_t i = 0; i < txns.size(); ++i) c.category[i] = pages::count_parts(c, txns[i]);
        c.uses_built = true;
        ++c.builds.uses;
    }
    std::vector<uint64_t> out;
    out.reserve(ledger.categories.size());
    for (const model::Category& cat : ledger.categories) {
        const uint32_t k = c.texts.id(cat.name);
        out.push_back(k < c.uses.size() ? c.uses[k] : 0);
    }
    return out;
}

// ---------------------------------------------------------------- figures

home::Figures App::home_figures_now(model::Date day) {
    if (!pages_ready()) return home::figures(ledger, day);
    const reg::AccountFacts& f = account_facts();
    home::Figures out;
    out.balances.reserve(ledger.accounts.size());
    for (const model::Account& a : ledger.accounts) out.balances.push_back(f.balance[f.slot_of(a.id)]);
    out.net_worth = f.net_worth;
    const model::Date first = model::first_of_month(day);
    out.net_worth_last_month = balances_then(first.plus_days(-1)).net_worth;
    for (const home::Latest::Kept& k : recent_kept()) out.recent.push_back(k.index);
    home::month_figures(out, ledger, day, month_sums(first)->actuals(ledger));
    return out;
}

budget::MonthView App::month_view_now(model::Date month) {
    if (!pages_ready()) return budget::month_view(ledger, month);
    const std::shared_ptr<const pages::MonthSums> m = month_sums(month);
    return budget::month_view(ledger, month, m->actuals(ledger), m->uncategorized());
}

budget::CategoryFacts App::category_facts_now(model::Date month) {
    if (!pages_ready()) return budget::category_facts(ledger, month);
    std::vector<uint64_t> uses = category_uses();
    return budget::category_facts(ledger, std::move(uses), month_sums(month)->actuals(ledger));
}

model::Totals App::month_actuals(model::Date month) {
    if (!pages_ready()) {
        const model::Date first = model::first_of_month(month);
        return ledger.actuals(first, model::last_of_month(first));
    }
    return month_sums(month)->actuals(ledger);
}
