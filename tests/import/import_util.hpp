// Helpers shared by the statement-import tests.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "import/plan.hpp"
#include "import/statement.hpp"
#include "model/dates_util.hpp"

namespace test {

// The bytes of a fixture file beside the tests.
inline std::string fixture(const std::string& relative) {
    const std::string path = std::string(QUORLY_TEST_SOURCE_DIR) + "/" + relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A reader's result that the test expects to be a statement.
inline import::Parsed parsed_ok(const import::ParseResult& r) {
    if (!r.parsed) throw std::runtime_error("reader failed: " + r.error);
    return *r.parsed;
}

inline model::Account account(uint32_t id, std::string name, bool closed = false) {
    model::Account a;
    a.id = id;
    a.name = std::move(name);
    a.closed = closed;
    return a;
}

inline import::CsvRow row(std::string account, model::Date date, double amount,
                          std::string category = {}, std::string payee = {}) {
    import::CsvRow r;
    r.account = std::move(account);
    r.date = date;
    r.amount = amount;
    r.category = std::move(category);
    r.payee = std::move(payee);
    return r;
}

}  // namespace test

namespace import {

// Readable plan entries in failure messages.
inline void PrintTo(const AcctRef& r, std::ostream* os) {
    if (r.is_new) {
        *os << "New(" << r.name << ")";
    } else {
        *os << "Existing(" << r.id << ")";
    }
}
inline void PrintTo(const PlanEntry& e, std::ostream* os) {
    *os << "{row " << e.row << ", ";
    PrintTo(e.account, os);
    *os << ", ";
    if (e.transfer) {
        PrintTo(*e.transfer, os);
    } else {
        *os << "no transfer";
    }
    *os << "}";
}

}  // namespace import
