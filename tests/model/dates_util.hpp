// Small helpers shared by the model tests.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>

#include "model/date.hpp"
#include "model/ledger.hpp"
#include "model/money.hpp"

namespace test {

// A date the test knows to be real.
inline model::Date ymd(int year, int month, int day) {
    auto d = model::Date::make(year, month, day);
    if (!d) throw std::invalid_argument("not a date in a test");
    return *d;
}

// A transaction of one category on an account, each with an id of its own.
inline model::Transaction txn(uint32_t account, model::Date date, std::string category, double amount) {
    static uint64_t id = 0;
    model::Transaction t;
    t.id = ++id;
    t.account = account;
    t.date = date;
    t.category = std::move(category);
    t.amount = amount;
    return t;
}

}  // namespace test

namespace model {

// Readable dates in failure messages.
inline void PrintTo(const Date& d, std::ostream* os) { *os << iso_date(d); }

}  // namespace model
