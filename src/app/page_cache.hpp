// What the home, budget and categories pages' figures are made of, kept
// between frames in sums and compact columns of their own: one transaction
// entered, edited or deleted through the register, a cleared dot, a budget
// typed or a category added or deleted brings them up to date in place, and
// the pages' figures are then made again from them without a pass over the
// transactions' records.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/register/cache.hpp"
#include "model/home.hpp"
#include "model/ledger.hpp"

namespace pages {

// What one month's transactions (transfers left out) add to each category
// text, the empty one included, summed in ledger order before the sign that
// a category's kind gives it: a changed category list needs no new pass.
struct MonthSums {
    model::Date first;
    std::map<std::string, double, std::less<>> raw;
    // Ledger::actuals of the month. (Summing negated amounts gives exactly
    // the negated sum, and a zero sum is +0 either way.)
    model::Totals actuals(const model::Ledger& ledger) const;
    // The month's uncategorised amount, signed as spending.
    double uncategorized() const;
};

// Freshness of the kept parts and figures just before a change was marked.
struct Fresh {
    // The changed transaction's date before the change (as the register's
    // account facts had it), for an edit or a delete.
    std::optional<int64_t> old_date;
    bool parts = false;
    bool home = false;
    bool month = false;
    bool facts = false;
    // The report view's kept positions (app/report_cache.hpp).
    bool reports = false;
};

struct Cache {
    // When the parts below were last current.
    reg::Stamp stamp;
    bool built = false;
    // The number of transactions they were made for.
    size_t transactions = 0;
    // The months made lately, the latest last: one more made than MONTHS
    // drops the earliest made, however lately it was asked for.
    static constexpr size_t MONTHS = 4;
    std::vector<std::shared_ptr<const MonthSums>> months;
    // Every account's balance at the end of a day (the home page's last
    // month), per account slot of the register's facts, and their sum over
    // the account list.
    struct Then {
        model::Date day;
        std::vector<double> balance;
        double net_worth = 0.0;
    };
    std::optional<Then> then;
    // The home page's latest transactions, newest first.
    std::optional<std::vector<home::Latest::Kept>> recent;
    // The categories page's use counts: the category texts of every
    // transaction's parts (its own category when it has no splits, else its
    // splits'), and how many parts have each text. A split transaction's
    // texts are a list of their own, so that a delete moves one column.
    bool uses_built = false;
    reg::TextIds texts;
    static constexpr uint32_t SPLITS = 1u << 31;
    std::vector<uint32_t> category;  // per transaction: a text, or SPLITS and a list
    // The lists: where each begins in the texts after it, and its length. A
    // changed list is written anew at the end.
    struct List {
        uint32_t begin = 0;
        uint32_t size = 0;
    };
    std::vector<List> split_lists;
    std::vector<uint32_t> split_texts;
    std::vector<uint32_t> free_lists;  // lists no transaction has any more
    std::vector<uint64_t> uses;        // per text

    // How often each part was made from the transactions: tests and
    // benchmarks see that a change of one made none.
    struct Builds {
        uint64_t parts = 0;
        uint64_t months = 0;
        uint64_t then = 0;
        uint64_t recent = 0;
        uint64_t uses = 0;
    } builds;

    void drop();
};

}  // namespace pages
