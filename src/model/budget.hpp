// The budget and categories pages' rules: a month's budgets against its
// actuals, the budget box commit, the two ways of filling a month, and
// adding, renaming and deleting categories with the messages the user sees.
// Plain functions on the ledger; the pages draw from them and the tests call
// them without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/date.hpp"
#include "model/ledger.hpp"

namespace budget {

// --- the budget page ---

// What the budget page shows for one month, every vector in the order of
// Ledger.categories.
struct MonthView {
    model::Date first;
    model::Date last;
    // The category with every listed category below it, and the category's
    // own stored budget.
    std::vector<double> rolled_budget;
    std::vector<double> own_budget;
    // The month's actuals with every total also added to its ancestors, per
    // listed category (zero when absent).
    std::vector<double> rolled_actual;
    // Some listed category has this one as its parent.
    std::vector<char> has_children;
    // The four card sums: each listed category by its own path.
    double planned_income = 0.0;
    double actual_income = 0.0;
    double planned_spending = 0.0;
    double actual_spending = 0.0;
    // The month's uncategorised amount, signed as spending.
    double uncategorized = 0.0;
    // The panels' totals: their top-level categories summed.
    struct Totals {
        double budget = 0.0;
        double actual = 0.0;
    };
    Totals expense_total;
    Totals income_total;
};
MonthView month_view(const model::Ledger& ledger, model::Date month);
// The same from the month's actuals and its uncategorised amount (signed as
// spending), had elsewhere: what remains is budgets and the category list.
MonthView month_view(const model::Ledger& ledger, model::Date month, const model::Totals& actuals,
                     double uncategorized);

// Commits a typed total for a category (its own budget plus its listed
// subcategories'): the category keeps what is left after its subcategories.
// Gives the status line's text; refuses a total below the subcategories'.
std::string commit_budget(model::Ledger& ledger, model::Date month, const std::string& path, double typed);
// Replaces the month's budgets by a copy of the month before's.
std::string copy_last_month(model::Ledger& ledger, model::Date month);
// Budgets every path that had income or spending the month before with
// that amount in whole units; other paths keep their budgets.
std::string fill_from_actuals(model::Ledger& ledger, model::Date month);
// The same with the month before's actuals had elsewhere.
std::string fill_from_actuals(model::Ledger& ledger, model::Date month, const model::Totals& last_month);

// --- the categories page ---

// What the categories table shows, per listed category (list order).
struct CategoryFacts {
    // Transaction parts filed under exactly this path, all dates.
    std::vector<uint64_t> uses;
    // The current month's actuals with subcategories included.
    std::vector<double> month_amount;
    std::vector<char> has_children;
    size_t top_level = 0;
};
CategoryFacts category_facts(const model::Ledger& ledger, model::Date today);
// The same from the use count of each listed category (list order) and the
// current month's actuals (not rolled up), had elsewhere.
CategoryFacts category_facts(const model::Ledger& ledger, std::vector<uint64_t> uses,
                             const model::Totals& month_actuals);

// A typed name as a path segment: trimmed, then every ":" made a space.
std::string clean_name(std::string_view typed);

struct AddOutcome {
    std::string status;
    bool added = false;
};
// Adds the cleaned name at the top level or under `parent`, with `kind`
// (a subcategory takes its top level's kind when the list is tidied).
AddOutcome add_category(model::Ledger& ledger, std::string_view typed, const std::optional<std::string>& parent,
                        model::CatKind kind);

struct RenameOutcome {
    std::string status;
    std::optional<std::string> new_path;  // none: refused
};
// Renames the category's last segment to `name` (already cleaned), with
// everything under it and every transaction and budget that uses it.
RenameOutcome rename_category(model::Ledger& ledger, const std::string& old_path, const std::string& name);

// Removes the category and its budgets of every month.
std::string delete_category(model::Ledger& ledger, const std::string& path);

}  // namespace budget
