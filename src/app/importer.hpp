// Statement import as the user sees it: choosing the file, the import
// dialog with its plan, carrying the import out behind a safety copy; and
// the dialog that removes the copies an import added twice. The texts and
// the dialog's rules are plain functions here, so tests need no window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/apply.hpp"
#include "import/plan.hpp"
#include "import/statement.hpp"
#include "model/ledger.hpp"
#include "platform/desktop.hpp"

namespace importer {

// The "More" menu entry that started an import.
enum class ImportSource : uint8_t { QuickenCsv = 0, MintCsv = 1, BankFile = 2 };

// The open-file dialog for a source: its title, the Documents folder, and
// the source's file filter.
platform::FileDialog file_dialog(ImportSource source);
// The import dialog's heading for a source.
const char* heading(ImportSource source);

// The open import dialog.
struct PendingImport {
    std::string name;         // the file's name, for the user
    import::Parsed parsed;    // the file's lines, categories filled in
    import::Plan plan;        // for `targets`, rebuilt after every change
    std::string title;        // the dialog's heading
    import::Targets targets;  // one destination per statement account
    // The ledger revision the plan was built for: a ledger changed while
    // the dialog is open (a bank download, a dialog drawn inside this one)
    // gets a fresh plan, so that nothing planned as new is already there.
    uint64_t planned_at = 0;
};

// Reads and plans one statement file against the ledger: the pending
// import, or the status line saying why not.
struct Loaded {
    std::optional<PendingImport> pending;
    std::string error;
};
Loaded load(const model::Ledger& ledger, const std::string& path, ImportSource source);

// "1,234,567": decimal digits, a comma before each group of three.
std::string count(uint64_t n);
// "1 transaction", "0 transactions", "2,500 transactions".
std::string plural(uint64_t n, std::string_view one, std::string_view many);

// --- the import dialog ---

// "“statement.csv” has 12 transactions from 01/02/2025 to 03/31/2025."
std::string file_line(const PendingImport& pending);

// Under it, when lines of the file couldn't be read: "12 lines of the file
// couldn't be read (no date or amount Quorly can read) and will be left
// out."; empty when every line reads.
std::string unreadable_line(const PendingImport& pending);

// One entry of the "Import into" list: every shown account, then every
// hidden one as "{} (hidden)", each in ledger order.
struct Choice {
    uint32_t id = 0;
    std::string label;
};
std::vector<Choice> choices(const model::Ledger& ledger);

// The face of the "Import into" box: "New account", the account's name,
// "{} (hidden)", or "(deleted)".
std::string destination_text(const model::Ledger& ledger, const import::Target& target);
// The Kind column beside an existing destination: "shown again" or
// "existing".
const char* existing_kind_text(const model::Ledger& ledger, uint32_t id);
// "New account" picked for a statement account: the kind it had when it
// was already new, else the kind its name suggests, else the file's, else
// Checking.
import::Target new_account_target(const import::Target& current, const std::string& name,
                                  const import::Parsed& parsed);
// The "Already here" column: "none", "all", or the count.
std::string already_here_text(uint64_t already, uint64_t lines);

// The summary lines under the accounts, in their order, each only when it
// has something to say. `hidden` is import::hidden_targets.
std::vector<std::string> summary_lines(const PendingImport& pending, const std::vector<std::string>& hidden);

// Whether "Import" would change anything.
bool can_import(const PendingImport& pending, const std::vector<std::string>& hidden);

// Gives a statement account a new destination; true when it differs (the
// plan is then rebuilt).
bool set_target(PendingImport& pending, const std::string& name, const import::Target& target);

// The status line after an import: "Imported 12 transactions." or
// "Imported 1 transaction (2 new accounts, 3 skipped as already here).", and
// why it stopped short when no id was left for another transaction; then "
// 2 lines couldn't be read." when the file had lines that didn't read.
std::string imported_status(const import::ImportSummary& summary, uint64_t duplicates, uint64_t unreadable = 0);

// --- duplicate removal ---

// The dialog's sentence about what was found.
std::string dedupe_body(uint64_t n);
// "In Everyday Checking (12), Visa (3)." for the first six accounts, with
// " and {} more" when there are others.
std::string dedupe_where(const std::vector<std::pair<std::string, uint64_t>>& by_account);

}  // namespace importer
