// Where the ledger lives on disk, and loading and saving it so that nothing
// the user keeps is ever lost or half-written.
#pragma once

#include <optional>
#include <string>

#include "model/date.hpp"
#include "model/ledger.hpp"

namespace model {

// The system's message for an error number, as failure texts give it:
// "Permission denied (os error 13)".
std::string os_error(int err);

// $HOME (else $USERPROFILE, else ".") / ".quorly" / "ledger.json".
// Creates nothing.
std::string data_path();

// How loading the data file went.
enum class LoadState {
    Missing,        // no data file: the demonstration ledger
    Read,           // the file's ledger
    SetAside,       // unusable, moved aside: the demonstration ledger
    Unusable,       // unusable and left in place (not asked to move it, or
                    // the move failed): the demonstration ledger
};

struct Loaded {
    Ledger ledger;
    LoadState state = LoadState::Missing;
    // Why the file couldn't be used (Unusable and SetAside), e.g. the reader's
    // failure text or the system's message for a read error.
    std::string problem;
    // Set when an unusable data file could not be moved aside: saving over it
    // would destroy what the user may still recover, so saves to the data
    // file must be refused with this text until a restore or purge.
    std::optional<std::string> save_blocked;
};

// After a ledger is read from a file: tidies the categories and raises
// next_id above every transaction and saved-report id in use.
void repair_loaded(Ledger& ledger);

// Loads the data file as start-up does (see LoadState). Never fails.
Loaded load_data_file(bool set_aside_bad);

// The path beside the data file for a name template with one "{}" placeholder
// filled with the local time stamp, e.g. "ledger before import {}.json".
// Never names an existing file: " (2)", " (3)", … go before the extension.
std::string beside_data_file(const std::string& name_template, const LocalTime& when);

// The safety copies' name templates.
inline constexpr const char* SET_ASIDE_NAME = "ledger (couldn't be read) {}.json";
inline constexpr const char* BEFORE_IMPORT_NAME = "ledger before import {}.json";
inline constexpr const char* BEFORE_DELETE_ACCOUNT_NAME = "ledger before deleting an account {}.json";
inline constexpr const char* BEFORE_RESTORE_NAME = "ledger before restore {}.json";
inline constexpr const char* BEFORE_DEDUPE_NAME = "ledger before removing duplicates {}.json";

// Reads a whole file. Nothing when it doesn't exist; the system's message
// when it exists but can't be read.
struct FileText {
    bool exists = false;
    std::string text;
    std::optional<std::string> error;
};
FileText read_file(const std::string& path);

// The ledger's text in memory, and the ledger read back from one (the
// reader's failure text with its line and column otherwise).
std::string write_ledger(const Ledger& ledger);
struct ReadResult {
    std::optional<Ledger> ledger;
    std::string error;
};
ReadResult read_ledger(std::string_view text);

// Writes `text` to `path` through "<name>.json.tmp" beside it: the temporary
// file is flushed to disk before the rename and the folder after it, and is
// created with mode 0600. Missing parent folders are created (mode 0700).
std::optional<std::string> write_file_atomically(const std::string& path, const std::string& text);

}  // namespace model
