// What the report view's sums are made of, kept between frames: the
// positions of every month's transactions, and the sums lately asked for (a
// range's actuals, a month's amounts by category, every account's balance at
// the end of a day). They are read from the register's account facts and
// category index, not from the transactions' records; one transaction
// entered, edited or deleted brings the positions up to date in place and
// keeps every sum it doesn't touch. The sums are made by the same rules, in
// the same order, as the plain passes in model/reports.cpp, which the tests
// compare them with to the bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "app/register/cache.hpp"
#include "model/reports.hpp"

struct App;

namespace reports {

struct Cache {
    // When the positions were last current, and for how many transactions.
    reg::Stamp stamp;
    bool built = false;
    size_t transactions = 0;
    // Month (a date key of the account facts, divided by 32) to the
    // positions of its transactions in the ledger, ascending.
    std::map<int64_t, std::vector<uint32_t>> months;

    // Amounts by category text (its number in the register's category
    // index), each summed in ledger order, before the sign that the
    // category's kind gives it; the texts in the order first met.
    using Raw = std::vector<std::pair<uint32_t, double>>;
    // The builds of the category index and the account facts whose text
    // numbers and account slots the kept sums use.
    uint64_t categories_build = 0;
    uint64_t facts_build = 0;
    // A range's sums (date keys, both ends inclusive) and a month's, the
    // latest made or asked for last.
    struct Range {
        int64_t first = 0;
        int64_t last = 0;
        Raw raw;
    };
    static constexpr size_t RANGES = 4;
    std::vector<Range> ranges;
    struct Month {
        int64_t month = 0;
        Raw raw;
    };
    static constexpr size_t MONTHS = 36;
    std::vector<Month> month_sums;
    // Every account slot's balance at the end of a day.
    struct Day {
        int64_t key = 0;
        std::vector<double> balance;
    };
    static constexpr size_t DAYS = 36;
    std::vector<Day> days;

    // Kept between calls so that a sum reuses memory it has touched.
    std::vector<double> scratch;
    std::vector<uint8_t> seen;
    std::vector<uint32_t> touched;

    // How often each part was made: tests and benchmarks see that a change
    // of one transaction made none again but what it touched.
    struct Builds {
        uint64_t months = 0;
        uint64_t ranges = 0;
        uint64_t month_sums = 0;
        uint64_t days = 0;
    } builds;

    void drop();
    void drop_sums();
};

// The report kinds' sums taken from the kept ones of the application,
// where the register's facts fit the ledger; from the plain passes where
// they don't.
class KeptSums final : public Sums {
public:
    explicit KeptSums(App& app) : app_(app) {}
    model::Totals actuals(model::Date first, model::Date last) override;
    std::vector<MonthTotals> month_totals_each(const std::vector<model::Date>& months) override;
    std::vector<std::vector<double>> balances_at_each(const std::vector<model::Date>& dates) override;

private:
    App& app_;
};

}  // namespace reports
