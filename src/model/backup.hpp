// Reading a backup the user chose, and clearing the data folder: the two
// whole-ledger file operations behind restore and purge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/ledger.hpp"

namespace model {

// Two accounts, two transactions or two saved reports sharing an id: records
// that refer to them by id could not tell them apart.
bool has_duplicate_ids(const Ledger& ledger);

// One whole ledger in UTF-8 text with no two records of a kind sharing an
// id, repaired as a loaded data file is (categories tidied, next_id above
// every id in use). None otherwise.
std::optional<Ledger> parse_backup(std::string_view text);
// The same for a file; none also when it can't be read.
std::optional<Ledger> read_backup(const std::string& path);

// How removing the data folder went.
struct FolderRemoval {
    std::optional<std::string> error;  // none: removed, or there was none
    // Some of its files were removed before the failure, the ledger file
    // perhaps among them: the caller should write its ledger again.
    bool partly_removed = false;
};

// Removes the data folder `dir` with everything in it. A missing folder is
// no error. A symbolic link or anything but a folder is refused untouched.
// The folder is first renamed aside, so that a failure to rename leaves
// everything in place; what can't be removed afterwards is put back under
// its own name when possible.
FolderRemoval remove_data_folder(const std::string& dir);

}  // namespace model
