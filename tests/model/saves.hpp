// Saves through the ledger's writer as the rescue and folder-lock tests make
// them: a small ledger told by its account's name, and what became of it.
#pragma once

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "model/ledger_writer.hpp"
#include "model/storage.hpp"
#include "support/temp_home.hpp"

namespace savetest {

inline model::Ledger named(const std::string& account) {
    model::Ledger l;
    l.accounts.push_back({1, account, model::AccountKind::Checking, 100, {2026, 1, 1}, false});
    l.next_id = 1;
    return l;
}

// The account's name in the ledger file at `path`, or why none.
inline std::string account_in(const std::string& path) {
    model::ReadResult read = model::load_ledger_text(testsupport::read_text(path));
    return read.ledger ? read.ledger->accounts.at(0).name : "(unreadable: " + read.error + ")";
}

// The paths of the rescue files in `dir`.
inline std::vector<std::string> rescue_files_in(const std::string& dir) {
    static const std::regex name(R"(ledger \(couldn't be saved\) \d{4}-\d\d-\d\d \d{6}( \(\d+\))?\.json)");
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (std::regex_match(e.path().filename().string(), name)) out.push_back(e.path().string());
    return out;
}

// The ledger named `account` handed over, and how its write went.
inline model::LedgerWriter::Outcome save(model::LedgerWriter& writer, const std::string& account) {
    writer.hand_over(named(account));
    writer.wait();
    std::optional<model::LedgerWriter::Outcome> outcome = writer.take_outcome();
    return outcome ? *outcome : model::LedgerWriter::Outcome{std::string("no outcome"), {}, {}, {}};
}

}  // namespace savetest
