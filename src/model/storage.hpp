// Where the ledger lives on disk, and loading and saving it so that nothing
// the user keeps is ever lost or half-written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/date.hpp"
#include "model/ledger.hpp"
#include "platform/mapped_file.hpp"

namespace model {

// The system's message for an error number, as failure texts give it:
// "Permission denied (os error 13)".
std::string os_error(int err);

// $HOME (else $USERPROFILE, else ".") / ".quorly" / "ledger.json".
// Creates nothing.
std::string data_path();

// Which file a path names, and which version of it: enough to tell that
// another program replaced it (another file: device and inode) or wrote
// into it (another size or modification time, or a change time that moved
// with the modification time put back).
struct FileVersion {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified_s = 0;
    int64_t modified_ns = 0;
    int64_t changed_s = 0;
    int64_t changed_ns = 0;
    bool operator==(const FileVersion&) const = default;
};
// The file `path` names now (a symbolic link followed).
FileVersion file_version(const std::string& path);

// A hash of a file's bytes (BLAKE2b): the same bytes are the same version,
// whatever another program did to the file's times.
using Digest = std::array<unsigned char, 32>;
Digest digest_of(std::string_view bytes);

// One file as it stands: its device and inode.
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};

// What this window last read or wrote at the data path: which file, and
// (when known) a hash of its bytes.
struct KnownFile {
    FileVersion version;
    std::optional<Digest> digest;
};

// The symbolic link that stood at the data path when the window started:
// the user's own, followed to the target it had then.
struct StartLink {
    FileId link;
    std::string text;    // what it said
    std::string target;  // its final target resolved then (empty: none)
};

// The data path as the window found it at start.
struct DataFileAtStart {
    KnownFile file;
    std::optional<StartLink> link;
};
// The same for a writer made without a start-up read: whatever stands at
// `path` now is taken as this window's own (without a hash of its bytes).
DataFileAtStart data_file_now(const std::string& path);

// How loading the data file went.
enum class LoadState {
    Missing,        // no data file: the demonstration ledger
    Read,           // the file's ledger
    SetAside,       // unusable, moved aside: the demonstration ledger
    Unusable,       // unusable and left in place (not asked to move it, or
                    // the move failed): the demonstration ledger
    NoMemory,       // not enough memory to read it: no ledger, the file
                    // left as it was
};

// The text of a failed allocation, wherever a failure text is given.
inline constexpr const char* NOT_ENOUGH_MEMORY = "not enough memory";

struct Loaded {
    Ledger ledger;
    LoadState state = LoadState::Missing;
    // Why the file couldn't be used (Unusable and SetAside), e.g. the reader's
    // failure text or the system's message for a read error.
    std::string problem;
    // Where an unusable file was moved (SetAside).
    std::string set_aside_as;
    // The data file as it was read (none after it was moved aside), with
    // a hash of its bytes, and the link at its path then: a save that
    // finds another version in its place keeps that one.
    DataFileAtStart on_disk;
    // Set when an unusable data file could not be moved aside: saving over it
    // would destroy what the user may still recover, so saves to the data
    // file must be refused with this text until a restore or purge.
    std::optional<std::string> save_blocked;
};

// After a ledger is read from a file: tidies the categories, raises next_id
// above every transaction and saved-report id in use, and gives records that
// repeat an id of their kind fresh ids (the first keeps its id), so that no
// two can be mistaken for each other (one Delete removing two).
void repair_loaded(Ledger& ledger);

// Loads the data file as start-up does (see LoadState). Never fails.
Loaded load_data_file(bool set_aside_bad);

// The path beside the data file for a name template with one "{}" placeholder
// filled with the local time stamp, e.g. "ledger before import {}.json".
// Never names an existing file: " (2)", " (3)", … go before the extension.
std::string beside_data_file(const std::string& name_template, const LocalTime& when);

// The same in the folder `dir`.
std::string free_name_in_folder(const std::string& dir, const std::string& name_template, const LocalTime& when);

// The safety copies' name templates, and those of the data files set
// aside: one that couldn't be read, and one another program wrote.
inline constexpr const char* SET_ASIDE_NAME = "ledger (couldn't be read) {}.json";
inline constexpr const char* CHANGED_OUTSIDE_NAME = "ledger (changed outside Quorly) {}.json";
// Where a window keeps its ledger while the data file can't be written.
inline constexpr const char* RESCUE_NAME = "ledger (couldn't be saved) {}.json";
inline constexpr const char* BEFORE_IMPORT_NAME = "ledger before import {}.json";
inline constexpr const char* BEFORE_DELETE_ACCOUNT_NAME = "ledger before deleting an account {}.json";
inline constexpr const char* BEFORE_RESTORE_NAME = "ledger before restore {}.json";
inline constexpr const char* BEFORE_DEDUPE_NAME = "ledger before removing duplicates {}.json";

// The most a ledger file (the data file, a backup, a restore source) may
// hold: more is refused rather than read into memory.
inline constexpr uint64_t LEDGER_FILE_LIMIT = uint64_t{2} << 30;  // 2 GiB

// Reads a whole file, only when it is a regular file of at most `max_bytes`
// (a FIFO, a device or a folder would hang or never end). Nothing when it
// doesn't exist; a link to nothing exists but can't be read.
struct FileText {
    bool exists = false;
    std::string text;
    // The file read (when it was opened).
    FileVersion version;
    // The system's message, or "{path} isn't a regular file" or
    // "{path} is too large".
    std::optional<std::string> error;
    // Set for the last two: the file is there but isn't one to read.
    bool refused = false;
};
FileText read_file(const std::string& path, uint64_t max_bytes = LEDGER_FILE_LIMIT);
// The same for a file read once, whose bytes may be given back as they are
// read: a large one is mapped rather than copied into memory.
struct FileBytes {
    FileText file;  // all but a mapped file's bytes
    platform::MappedFile mapped;
    std::string_view text() const { return mapped.mapped() ? mapped.text() : std::string_view(file.text); }
};
FileBytes read_file_bytes(const std::string& path, uint64_t max_bytes = LEDGER_FILE_LIMIT);

// The ledger's text in memory, and the ledger read back from one (the
// reader's failure text with its line and column otherwise).
std::string write_ledger(const Ledger& ledger);
// The same text with other transactions than the ledger's own (which are
// not looked at): `each` gives its argument every one of the `transactions`
// (a guess at the count, for the room), in order.
using EachTransaction = std::function<void(const std::function<void(const Transaction&)>&)>;
std::string write_ledger(const Ledger& lists, size_t transactions, const EachTransaction& each);
struct ReadResult {
    std::optional<Ledger> ledger;
    std::string error;
};
ReadResult read_ledger(std::string_view text);

// The text of a whole ledger file (the data file or a backup) read as a
// ledger and repaired as every loaded ledger is: start-up and restore
// accept exactly the same files.
ReadResult load_ledger_text(std::string_view text);

// The same for a text read for this alone, which the reading spoils: the
// parts read are given back to the system as the reading goes (text in
// memory reads as zeros after, a mapped file reads the file again), so that
// the whole text and the whole ledger are never in memory together. The
// text's whole pages must be the caller's own. `spoiled` says whether any
// of it was given back; then a result without a ledger says nothing of the
// fault: the file must be read again and given to load_ledger_text for the
// failure's wording.
ReadResult read_ledger_giving_back(std::string_view text, bool& spoiled);
ReadResult load_ledger_text_giving_back(std::string_view text, bool& spoiled);

// Writes `text` to `path` so that the target is always either its old or
// its new text: through a temporary file of its own beside the target,
// "<name>.json.tmp.XXXXXX" (the extension replaced; mode 0600, locked while
// it is written, removed on every failure), flushed to disk before it is
// renamed over the target and the folder after it. Missing parent folders
// are created (mode 0700). A target that is a symbolic link is written
// through: the link's final target is replaced and the link stays. A target
// naming a folder, or a final target that is there but isn't a file (a
// FIFO, a device), is refused before anything is written ("{path} isn't a
// regular file"), and so is a text over `max_bytes`, which the reader would
// refuse ("{path} would be too large to read back"). Stale temporary files
// of the same target (left by a killed run) are removed first.
//
// With `guard` (the data file's saves), the file that the new text replaces
// is kept when it isn't the one this window last read or wrote there
// (another program wrote it, or put one where there was none): it is moved
// aside under CHANGED_OUTSIDE_NAME in its own folder, exactly the file that
// stood there when the new one took its place, and `guard.kept` says where.
// A file whose identity differs from the last one but whose bytes are the
// same (a touch, a sync tool putting back what it found) is no change; nor
// is a version already kept in this run whose kept file stands unchanged.
// One with other names too is kept as a copy. A file that vanished
// meanwhile leaves nothing to keep. After a write, `guard.last` is the
// file written, as it stands after its rename.
//
// A guarded write follows a symbolic link at `path` only when it is the one
// that stood there at start (`guard.link`), to the target it had then; any
// other link (and one that appeared at that target) is another program's:
// the link itself is kept aside beside the name it stood at, never
// followed, and a regular file written in its place. The folder's lock
// (`guard.lock`) is never replaced.
struct KeptInRun {
    std::string path;
    FileVersion version;  // the kept file as the save left it
    std::optional<Digest> digest;  // of its bytes, once hashed
};
struct DataFileGuard {
    KnownFile last;
    std::optional<StartLink> link;
    FileId lock;
    std::optional<std::string> kept;
    // Leftover temporary files this program didn't write, kept under a
    // name of their own by the write's clean-up.
    std::vector<std::string> leftovers_kept;
    // The other programs' versions kept in this run.
    std::vector<KeptInRun> kept_in_run;
    // How many bytes of files at the target the guard has read (in all).
    uint64_t bytes_read = 0;
};
DataFileGuard guard_from(const DataFileAtStart& at_start, FileId lock = {});

// What a guarded write finds at the data path, before anything is written.
enum class Standing {
    Nothing,      // nothing there: the new text takes the name
    Ours,         // the file this window last read or wrote
    SameBytes,    // another identity, this window's bytes
    AlreadyKept,  // a version kept in this run, still standing as kept
    Theirs,       // another program's file: kept aside
    TheirLink,    // a link that isn't the user's from the start: kept aside
    NotAFile,     // a folder, FIFO, device…: refused
    TheLock,      // the folder's lock file: refused
    Unreachable,  // the start-time link leads nowhere: refused
};
struct GuardLook {
    Standing standing = Standing::Nothing;
    std::string target;  // the name the text takes
    FileVersion seen;    // what stood there, as looked at
    std::optional<Digest> digest;  // its bytes' hash, when they were read
};
// The guard's decision for a write to `path` now (hashing the file there
// when its identity differs from the last one).
GuardLook look_at_target(const std::string& path, DataFileGuard& guard);
// Run by a guarded write after its last look and just before the names are
// swapped, when set: the instant in which another program's change can't be
// seen beforehand, which only a test can reach on purpose.
inline std::function<void(const std::string& target)> before_swap_for_tests;
std::optional<std::string> write_file_atomically(const std::string& path, const std::string& text,
                                                uint64_t max_bytes = LEDGER_FILE_LIMIT,
                                                DataFileGuard* guard = nullptr);

// The names of the data files set aside in the folder `dir` (those that
// couldn't be read, other programs' versions kept, and the ledgers kept
// where the data file couldn't be saved), in name order.
std::vector<std::string> set_aside_files(const std::string& dir);

// The path of the ledger kept last in the folder `dir` because the data
// file couldn't be saved (the newest of its rescue files), if any.
std::optional<std::string> newest_rescue_file(const std::string& dir);

// Removes the temporary files of `target` that no running writer holds,
// e.g. those a killed run left behind, when this program wrote them; a
// leftover it didn't write (another user's, or another program's version
// swapped out) is renamed to a name of its own under CHANGED_OUTSIDE_NAME
// instead. Those names, in the order kept.
std::vector<std::string> remove_stale_temporaries(const std::string& target);

// The advisory lock that one running window holds on its data folder, so
// that two windows never overwrite each other's data. Released when the
// process ends, however it ends.
class FolderLock {
public:
    enum class State {
        Held,         // ours
        Busy,         // another running program holds it
        Unavailable,  // the folder or lock file can't be made or opened
    };
    // The lock file's name in the data folder.
    static constexpr const char* FILE_NAME = "quorly.lock";

    // Creates the folder and the lock file when missing.
    static FolderLock take(const std::string& dir);

    FolderLock() = default;
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    State state() const { return state_; }
    // The open lock file (none when not held), to tell it by its inode
    // whatever name it stands under.
    FileId file_id() const;
    // Lets go of the lock and removes the lock file and folder that take()
    // made, for a start that ends before anything else was written.
    void abandon();

    // --- another program at the folder while the lock is held ---
    // The folder's path as given to take().
    const std::string& dir() const { return dir_; }
    // Whether the folder's path still names the folder this lock holds (a
    // link only where it was one at first) and its lock file still the file
    // this lock holds: false once either was moved, removed or replaced.
    // True for a lock not held.
    bool still_named() const;
    // A lock taken anew on the folder's path as it is now, made there when
    // missing; a link there now that wasn't one at first isn't followed
    // (Unavailable). This lock is kept meanwhile: the caller lets go of it
    // only once the new one is held.
    FolderLock take_again() const;
    // The path of the folder this lock holds, wherever it was moved (empty
    // when it can't be told, e.g. the folder was removed).
    std::string held_folder() const;

private:
    static FolderLock take_in(const std::string& dir, bool follow_link);

    int fd_ = -1;
    // The folder held, opened when the lock was taken: what the folder's
    // path names later is told against it.
    int dir_fd_ = -1;
    bool dir_was_link_ = false;
    State state_ = State::Unavailable;
    std::string dir_;
    bool made_folder_ = false;
    bool made_file_ = false;
};

}  // namespace model
