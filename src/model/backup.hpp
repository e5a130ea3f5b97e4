// Reading a backup the user chose, and clearing the data folder: the two
// whole-ledger file operations behind restore and purge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/ledger.hpp"

namespace model {

// One whole ledger in UTF-8 text, read and repaired exactly as the data file
// is at start-up (categories tidied, next_id above every id in use, repeated
// ids renumbered), so that every file start-up accepts can be restored.
// None otherwise.
std::optional<Ledger> parse_backup(std::string_view text);

// A chosen restore source: its ledger, or why there is none. `refusal` is
// set when the file isn't one to read at all ("{path} isn't a regular
// file", "{path} is too large"); otherwise a file without a ledger simply
// isn't a backup.
struct BackupFile {
    std::optional<Ledger> ledger;
    std::optional<std::string> refusal;
};
BackupFile read_backup(const std::string& path);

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
