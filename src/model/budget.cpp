/*
 * Works out what a month's budget view and the category table show, and carries out the edits to
 * budgets and categories, reporting each as text for the user. month_view and category_facts come
 * in pairs: one form walks the transactions once and hands its totals to the other, which doesn't
 * loop over them again. The results are vectors matched to ledger.categories by index, so they
 * stop fitting once an edit adds, removes or sorts categories. Where an edit can be refused, the
 * checks come before the first change, so a refusal leaves the ledger as it was.
 */
#include "model/budget.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "model/actuals.hpp"
#include "model/money.hpp"
#include "model/reports.hpp"

namespace budget {

using model::Date;
using model::Ledger;

namespace {

double find_or_zero(const model::Totals& totals, const std::string& path) {
    const auto it = totals.find(path);
    return it == totals.end() ? 0.0 : it->second;
}

// Per listed category: whether another listed category is directly below it.
std::vector<char> parents_of(const Ledger& ledger) {
    // Holds views into the category names, so the names must stay put while the set is in use.
    // Just the direct parent goes in: "Food:Groceries:Fruit" marks "Food:Groceries", and "Food" is
    // marked when "Food:Groceries" is listed itself.
    std::unordered_set<std::string_view> parents;
    parents.reserve(ledger.categories.size() * 2);
    for (const model::Category& c : ledger.categories) {
        if (auto p = model::cat_parent(c.name)) parents.insert(*p);
    }
    std::vector<char> out;
    out.reserve(ledger.categories.size());
    for (const model::Category& c : ledger.categories) out.push_back(parents.contains(c.name) ? 1 : 0);
    return out;
}

bool is_top_level(std::string_view path) { return path.find(':') == std::string_view::npos; }

// A counter for each distinct listed path, found by a text's bytes: a small
// open-addressing table that stays in the cache while every part of a big
// ledger is looked up in it. Texts that are no listed path count nowhere.
class PathCounts {
public:
    explicit PathCounts(const std::vector<model::Category>& cats) {
        // A power of two at least four times the category count: the mask in find() needs the
        // first, and the spare slots guarantee that a probe for an unlisted text reaches an EMPTY
        // one and ends. 100 categories give 512 slots.
        size_t size = 64;
        while (size < cats.size() * 4) size *= 2;
        slots_.assign(size, EMPTY);
        for (const model::Category& c : cats) {
            size_t at = find(c.name);
            if (slots_[at] == EMPTY) {
                slots_[at] = static_cast<uint32_t>(keys_.size());
                // A view, not a copy: the category list must outlive the table and keep its names
                // unchanged.
                keys_.push_back(c.name);
                counts_.push_back(0);
            }
        }
    }
    void count(std::string_view text) {
        const uint32_t k = slots_[find(text)];
        if (k != EMPTY) ++counts_[k];
    }
    uint64_t of(std::string_view path) const {
        const uint32_t k = slots_[find(path)];
        return k == EMPTY ? 0 : counts_[k];
    }

private:
    static constexpr uint32_t EMPTY = UINT32_MAX;
    // The length and the first and last eight bytes, mixed: paths differ
    // there, and nothing longer is read.
    static uint64_t hash(std::string_view t) {
        uint64_t head = 0, tail = 0;
        const size_t n = std::min<size_t>(t.size(), 8);
        if (n > 0) {
            std::memcpy(&head, t.data(), n);
            std::memcpy(&tail, t.data() + t.size() - n, n);
        }
        uint64_t h = (head ^ (tail * 0x9E3779B97F4A7C15ull) ^ t.size()) * 0xFF51AFD7ED558CCDull;
        return h ^ (h >> 29);
    }
    // Gives the slot that holds the text, or the empty slot where it would go, which the
    // constructor fills. Equal hashes do no harm: the whole text is compared before a slot is
    // accepted, and otherwise the probe moves on to the next slot, wrapping at the end.
    size_t find(std::string_view text) const {
        const size_t mask = slots_.size() - 1;
        size_t at = hash(text) & mask;
        while (slots_[at] != EMPTY && keys_[slots_[at]] != text) at = (at + 1) & mask;
        return at;
    }
    std::vector<uint32_t> slots_;
    std::vector<std::string_view> keys_;
    std::vector<uint64_t> counts_;
};

}  // namespace

// ---------------------------------------------------------------- the month

MonthView month_view(const Ledger& ledger, Date month) {
    const Date first = model::first_of_month(month);
    const Date last = model::last_of_month(first);
    // The month's actuals and its uncategorised parts in one pass.
    model::ActualsPass pass(ledger);
    double uncategorized = 0.0;
    for (const model::Transaction& t : ledger.transactions) {
        if (t.transfer || t.date < first || t.date > last) continue;
        pass.add(t);
        t.for_each_part([&](std::string_view category, double amount) {
            if (category.empty()) uncategorized += amount;
        });
    }
    // Uncategorised parts count as spending, as the actuals count a path
    // that names no category.
    return month_view(ledger, month, pass.take(), -uncategorized);
}

// `actuals` must hold each path's own amounts, not yet rolled up, because roll_up is applied here;
// totals already rolled up would count subcategories twice.
MonthView month_view(const Ledger& ledger, Date month, const model::Totals& actuals, double uncategorized) {
    MonthView v;
    v.first = model::first_of_month(month);
    v.last = model::last_of_month(v.first);
    const std::vector<model::Category>& cats = ledger.categories;
    v.rolled_budget = reports::rolled_budgets(ledger, v.first, v.last);
    // Ledger::budgeted over one month: that month's entry, added to zero.
    const auto stored = ledger.budgets.find(model::month_key(v.first));
    v.own_budget.assign(cats.size(), 0.0);
    if (stored != ledger.budgets.end()) {
        for (size_t i = 0; i < cats.size(); ++i) {
            const auto e = stored->second.find(cats[i].name);
            if (e != stored->second.end()) v.own_budget[i] += e->second;
        }
    }
    v.uncategorized = uncategorized;
    const model::Totals rolled = model::roll_up(actuals);
    v.has_children = parents_of(ledger);
    v.rolled_actual.reserve(cats.size());
    for (size_t i = 0; i < cats.size(); ++i) {
        const model::Category& c = cats[i];
        const double actual = find_or_zero(rolled, c.name);
        v.rolled_actual.push_back(actual);
        // The cards add each category's own amounts, since rolled ones would repeat a subcategory
        // in its ancestors. With 20 spent in Food itself and 80 in Food:Groceries, the rows show
        // 100 and 80, and the card adds 20 + 80 = 100.
        const bool income = c.kind == model::CatKind::Income;
        (income ? v.planned_income : v.planned_spending) += v.own_budget[i];
        (income ? v.actual_income : v.actual_spending) += find_or_zero(actuals, c.name);
        // A top-level row already includes what is below it. An amount filed under an unlisted
        // path below a listed top level reaches this total through roll_up, but not the card sums.
        if (is_top_level(c.name)) {
            MonthView::Totals& t = income ? v.income_total : v.expense_total;
            t.budget += v.rolled_budget[i];
            t.actual += actual;
        }
    }
    return v;
}

// ---------------------------------------------------------------- changes

std::string commit_budget(Ledger& ledger, Date month, const std::string& path, double typed) {
    const Date first = model::first_of_month(month);
    const Date last = model::last_of_month(first);
    // What the subcategories hold: the rolled budget less the category's own. With 100 in
    // subcategories, typing 150 leaves 50 for the category itself, while typing 80 leaves -20 and
    // is refused.
    const double sub = ledger.budgeted_rolled(path, first, last) - ledger.budgeted(path, first, last);
    const double own = typed - sub;
    // The small margin lets through the rounding left by subtracting doubles: -0.002 passes here
    // and becomes 0 in the max below.
    if (own < -0.004) {
        return fmt::format("{}'s subcategories are already budgeted {}; enter at least that.", model::cat_leaf(path),
                           model::money(sub));
    }
    ledger.set_budget(first, path, std::max(own, 0.0));
    return "Budget updated.";
}

std::string copy_last_month(Ledger& ledger, Date month) {
    const Date first = model::first_of_month(month);
    // Stays empty when the month before has no budgets, and the month is then emptied too.
    model::BudgetMonth copy;
    if (const auto prev = ledger.budgets.find(model::month_key(model::add_months(first, -1)));
        prev != ledger.budgets.end()) {
        // Copied out before the assignment below, whose operator[] may insert a month into the
        // same container.
        copy = prev->second;
    }
    ledger.budgets[model::month_key(first)] = std::move(copy);
    return "Copied last month's budget.";
}

std::string fill_from_actuals(Ledger& ledger, Date month) {
    const Date prev = model::add_months(model::first_of_month(month), -1);
    return fill_from_actuals(ledger, month, ledger.actuals(prev, model::last_of_month(prev)));
}

std::string fill_from_actuals(Ledger& ledger, Date month, const model::Totals& last_month) {
    const Date first = model::first_of_month(month);
    // A path whose total is zero or negative, such as one with more refunds than spending, is
    // skipped and keeps the budget it has. Of the others, 12.5 becomes 13 and 0.4 becomes 0.
    for (const auto& [path, amount] : last_month) {
        // Whole units, halves away from zero; below one half this removes
        // the path's budget.
        if (amount > 0) ledger.set_budget(first, path, std::round(amount));
    }
    return "Filled the budget from last month's actual amounts.";
}

// ---------------------------------------------------------------- categories

CategoryFacts category_facts(const Ledger& ledger, Date today) {
    // The uses of all dates and this month's actuals in one pass.
    PathCounts counts(ledger.categories);
    const Date first = model::first_of_month(today);
    const Date last = model::last_of_month(first);
    model::ActualsPass pass(ledger);
    for (const model::Transaction& t : ledger.transactions) {
        // Counts parts rather than transactions, over all dates and with transfers included; a
        // split with two parts in one category adds two.
        t.for_each_part([&](std::string_view category, double) { counts.count(category); });
        if (t.date >= first && t.date <= last) pass.add(t);
    }
    std::vector<uint64_t> uses;
    uses.reserve(ledger.categories.size());
    for (const model::Category& c : ledger.categories) uses.push_back(counts.of(c.name));
    return category_facts(ledger, std::move(uses), pass.take());
}

CategoryFacts category_facts(const Ledger& ledger, std::vector<uint64_t> uses, const model::Totals& month_actuals) {
    CategoryFacts f;
    const model::Totals month = model::roll_up(month_actuals);
    f.has_children = parents_of(ledger);
    f.uses = std::move(uses);
    f.month_amount.reserve(ledger.categories.size());
    for (const model::Category& c : ledger.categories) {
        f.month_amount.push_back(find_or_zero(month, c.name));
        if (is_top_level(c.name)) ++f.top_level;
    }
    return f;
}

std::string clean_name(std::string_view typed) {
    std::string name(model::trim(typed));
    // A colon left in would split the name into levels: "Food:Fruit" becomes the single segment
    // "Food Fruit".
    std::replace(name.begin(), name.end(), ':', ' ');
    return name;
}

namespace {

// Compares exact bytes, so "food" and "Food" are different categories.
bool listed(const Ledger& ledger, std::string_view path) {
    return std::any_of(ledger.categories.begin(), ledger.categories.end(),
                       [&](const model::Category& c) { return c.name == path; });
}

// A path the ledger file can't hold is never stored: every later save of
// the ledger would fail on it.
std::optional<std::string> unusable(std::string_view path) {
    if (auto problem = model::category_path_problem(path)) return fmt::format("Can't use that name: {}.", *problem);
    return std::nullopt;
}

// What renaming `old_path` to `new_path` would give its longest path: the
// longest tail of a path under it anywhere in the ledger, after the new
// path. The depth stays as it was (a name holds no ":").
std::optional<std::string> rename_unusable(const Ledger& ledger, const std::string& old_path,
                                           const std::string& new_path) {
    if (auto refusal = unusable(new_path)) return refusal;
    // Paths below the category change length by as much as its own path does, so a new path no
    // longer than the old can't push one over the limit, and the scan is skipped.
    if (old_path.empty() || new_path.size() <= old_path.size()) return std::nullopt;
    std::string_view longest;
    const auto see = [&](std::string_view path) {
        // The colon after the prefix keeps "Foodstuff" from passing as a path below "Food". The
        // size test comes first so that this position exists, and it also passes over tails no
        // longer than the best so far.
        if (path.size() > old_path.size() + longest.size() && path.starts_with(old_path) &&
            path[old_path.size()] == ':')
            longest = path.substr(old_path.size());
    };
    for (const model::Category& c : ledger.categories) see(c.name);
    for (const model::Transaction& t : ledger.transactions) {
        see(t.category);
        for (const model::Split& sp : t.splits) see(sp.category);
    }
    for (const auto& [month, entries] : ledger.budgets) {
        for (const auto& [path, amount] : entries) see(path);
    }
    if (longest.empty()) return std::nullopt;
    return unusable(new_path + std::string(longest));
}

}  // namespace

AddOutcome add_category(Ledger& ledger, std::string_view typed, const std::optional<std::string>& parent,
                        model::CatKind kind) {
    const std::string name = clean_name(typed);
    if (name.empty()) return {"Type a name for the new category first.", false};
    const std::string path = parent ? *parent + ":" + name : name;
    if (listed(ledger, path)) return {fmt::format("There's already a category called {}.", path), false};
    if (auto refusal = unusable(path)) return {std::move(*refusal), false};
    ledger.categories.push_back({path, kind});
    // Sorts the new entry into place, lists the parent if it was missing and gives a subcategory
    // its top level's kind, so indexes into the list from before no longer hold.
    ledger.normalize_categories();
    if (parent) return {fmt::format("Added the subcategory {} under {}.", name, *parent), true};
    return {fmt::format("Added the category {}.", name), true};
}

// `old_path` is read again for the message after the ledger has changed, so it must not refer to a
// string inside the ledger.
RenameOutcome rename_category(Ledger& ledger, const std::string& old_path, const std::string& name) {
    if (name.empty()) return {"Pick a new, unused name.", std::nullopt};
    const auto parent = model::cat_parent(old_path);
    std::string new_path = parent ? std::string(*parent) + ":" + name : name;
    if (new_path != old_path && listed(ledger, new_path)) return {"Pick a new, unused name.", std::nullopt};
    if (auto refusal = rename_unusable(ledger, old_path, new_path)) return {std::move(*refusal), std::nullopt};
    if (!ledger.rename_category(old_path, new_path)) {
        // A category without a name (possible only in a hand-edited file):
        // the rename of paths would also catch every uncategorised line, so
        // only the list's entries take the new name.
        for (model::Category& c : ledger.categories) {
            if (c.name == old_path) c.name = new_path;
        }
        ledger.normalize_categories();
    }
    return {fmt::format("Renamed {} to {}.", model::cat_leaf(old_path), name), std::move(new_path)};
}

std::string delete_category(Ledger& ledger, const std::string& path) {
    // Just the exact path goes: subcategories stay listed, and transactions keep the path. Tidying
    // the list here would add the path back while a subcategory remains.
    std::erase_if(ledger.categories, [&](const model::Category& c) { return c.name == path; });
    for (auto& [month, entries] : ledger.budgets) entries.erase(path);
    return fmt::format("Deleted the category {}.", model::cat_leaf(path));
}

}  // namespace budget
