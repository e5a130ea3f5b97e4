// The ledger's writer: saves run on a thread of their own so that no change
// holds the window while the file is written. The frame hands the ledger
// over and goes on; the writer writes only what it was last handed, through
// the same temporary-file-and-rename path as every save. The transactions
// are not copied: the writer reads the ledger's own records, and one the
// frame changes before the writer has read it keeps its old value aside
// for the writer (see SharedRecords).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/ledger.hpp"
#include "model/storage.hpp"

namespace model {

// What changed in a ledger since it was last handed to the writer, as the
// operations that changed it say. The writer shares every transaction
// anyway; what it copies are the lists beside them, and only when told
// they may have changed (comparing them costs the frame time with many
// downloaded bank transactions).
struct LedgerChanges {
    // Anything may have changed: the hand-over compares every list.
    bool anything = false;
    // Otherwise the transactions at these positions were removed, one after
    // the other, each position in the list as the removals before it left
    // it; new transactions were added at the end; and of the others only
    // those at the positions in `transactions` changed (positions in the
    // list as it is now), and the id counter.
    std::vector<size_t> removed;
    std::vector<size_t> transactions;
    // And, when set, the lists beside the transactions may have changed too
    // (accounts, categories, budgets, saved reports, the bank-sync state):
    // the hand-over compares those.
    bool lists = false;

    // Beyond this many positions, comparing everything is as cheap.
    static constexpr size_t MAX_POSITIONS = 1 << 16;
    void mark_all() {
        anything = true;
        removed.clear();
        transactions.clear();
    }
    void mark_transactions(const std::vector<size_t>& positions) {
        if (anything) return;
        if (removed.size() + transactions.size() + positions.size() > MAX_POSITIONS) return mark_all();
        transactions.insert(transactions.end(), positions.begin(), positions.end());
    }
    void mark_removed(size_t position) {
        if (anything) return;
        if (removed.size() + transactions.size() + 1 > MAX_POSITIONS) return mark_all();
        // The changed ones after it moved down by one; it is gone.
        std::erase(transactions, position);
        for (size_t& i : transactions) {
            if (i > position) --i;
        }
        removed.push_back(position);
    }
    void mark_lists() { lists = true; }
    void clear() {
        anything = false;
        removed.clear();
        transactions.clear();
        lists = false;
    }
};

class LedgerWriter {
public:
    // How one write went: nothing, or the failure text ("not enough memory"
    // when the text couldn't be made); and where the file that another
    // program wrote in the file's place was kept.
    struct Outcome {
        std::optional<std::string> error;
        std::optional<std::string> kept;
        // Where the data file couldn't be written (or was refused): the
        // rescue file that holds the ledger instead, and why in a few words
        // for the status line ("ledger.json is a folder"). No rescue file
        // when it couldn't be written either.
        std::optional<std::string> rescued;
        std::string reason;
        // Leftover temporary files this program didn't write, kept under
        // names of their own by the write's clean-up.
        std::vector<std::string> leftovers_kept;
    };

    // Writes to `path`. `done` runs on the writer's thread whenever it has
    // become idle (the window asks for a frame, which takes the outcome and
    // hands over what waited). `on_disk` is the data path as this window
    // found it at start (by default as it is now): a write that finds
    // another version there keeps that one, and follows only the link that
    // was there then (write_file_atomically's guard); `lock` is the folder's
    // lock, which no write replaces.
    //
    // Where no thread can be made for it (a process limit), each write runs
    // on the thread that hands it over, until a thread can be made.
    explicit LedgerWriter(std::string path, std::function<void()> done = {},
                          std::optional<DataFileAtStart> on_disk = std::nullopt, FileId lock = {});
    ~LedgerWriter();  // lets the running write finish
    LedgerWriter(const LedgerWriter&) = delete;
    LedgerWriter& operator=(const LedgerWriter&) = delete;

    const std::string& path() const { return path_; }

    // Readies the writer's room for the order of about `transactions`, on
    // the writer's thread, so that the first hand-over finds its memory
    // there. The writer is busy meanwhile.
    void prepare(size_t transactions);

    // A write (or the preparation) is running: a hand-over must wait.
    bool busy() const;

    // Shares `ledger`'s transactions with the writer, copies what changed
    // of the lists beside them into its own, and starts writing. Only while
    // not busy: changes made meanwhile wait for the next hand-over, so they
    // all go into one write of the newest ledger. The ledger may change as
    // soon as this returns; the write still has it as it was here. With
    // `changes`, the lists are compared only when they say the lists may
    // have changed.
    void hand_over(const Ledger& ledger);
    void hand_over(const Ledger& ledger, const LedgerChanges& changes);

    // While set, the data file is not written at all (it couldn't be read
    // nor moved aside, or another window has its folder): `why` is the
    // failure text, `reason` its few words; each write goes to the rescue
    // file. Waits for a running write.
    void refuse_data_file(std::optional<std::string> why, std::string reason = {});

    // Before each write, `lock` (held on the data file's folder, and kept by
    // the caller while this writer lives) is checked to be still the
    // folder's and its lock file's: one moved or replaced is taken again
    // (on the writer's thread), and where another window holds it now the
    // ledger goes to a rescue file instead. Only while not busy.
    void watch_lock(FolderLock* lock);

    // The outcome of the last finished write, once.
    std::optional<Outcome> take_outcome();

    // Until the running write is done.
    void wait() const;

    // Whether the writer has a thread of its own (else writes run on the
    // caller's).
    bool has_thread() const { return thread_.joinable(); }

private:
    enum class Job { None, Prepare, Write };
    void run();
    // Makes the writer's thread, when it can be had.
    void start_thread();
    // One job, on whichever thread runs it.
    std::optional<Outcome> work(Job job, size_t prepare_for);

    std::string path_;
    std::function<void()> done_;
    // Written by the frame's thread while idle, read by the writer's while
    // busy: the ledger as handed over, but for its transactions, which
    // `shared_` holds.
    Ledger snapshot_;
    std::shared_ptr<SharedRecords<Transaction>> shared_ = std::make_shared<SharedRecords<Transaction>>();
    // The snapshot's lists are those last handed over (not so before the
    // first hand-over).
    bool handed_over_ = false;
    size_t prepare_for_ = 0;
    // The data file as this writer last wrote it (or as the window read
    // it): only the thread writing touches it.
    DataFileGuard guard_;
    // Set while not busy, read by the write.
    std::optional<std::string> refused_;
    std::string refused_reason_;
    FolderLock* lock_ = nullptr;
    // The rescue file this writer keeps the ledger in while the data file
    // can't be written, and its own guard: another program's change to it
    // is kept as the data file's would be. One file until the data file is
    // written again.
    struct Rescue {
        std::string path;
        DataFileGuard guard;
    };
    std::optional<Rescue> rescue_;
    // The ledger's text into the rescue file in `dir`: its path, or nothing
    // when it couldn't be written.
    std::optional<std::string> write_rescue(const std::string& dir, const std::string& text);
    // The data file was written: the rescue file holds nothing it lacks.
    void forget_rescue();
    // Whether the data folder is still the one locked (else taken again):
    // otherwise why, and where the ledger goes instead.
    void check_lock(Outcome& outcome, std::string& rescue_dir);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Job job_ = Job::None;
    bool stopping_ = false;
    std::optional<Outcome> outcome_;
    std::thread thread_;
};

}  // namespace model
