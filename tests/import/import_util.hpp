// Helpers shared by the statement-import tests.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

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
