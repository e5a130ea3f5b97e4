// The ledger's writer: saves run on a thread of their own so that no change
// holds the window while the file is written. The frame hands over a copy of
// the ledger and goes on; the writer writes only what it was last handed,
// through the same temporary-file-and-rename path as every save.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/ledger.hpp"

namespace model {

// What changed in a ledger since it was last handed to the writer, as the
// operations that changed it say. A hand-over then copies only that, rather
// than comparing every transaction (which costs the frame milliseconds at
// 100,000 of them).
struct LedgerChanges {
    // Anything may have changed: the hand-over compares every part.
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
    // the hand-over compares those, none of the transactions.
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
    // How one write went: nothing, or the failure text.
    struct Outcome {
        std::optional<std::string> error;
    };

    // Writes to `path`. `done` runs on the writer's thread whenever it has
    // become idle (the window asks for a frame, which takes the outcome and
    // hands over what waited).
    explicit LedgerWriter(std::string path, std::function<void()> done = {});
    ~LedgerWriter();  // lets the running write finish
    LedgerWriter(const LedgerWriter&) = delete;
    LedgerWriter& operator=(const LedgerWriter&) = delete;

    const std::string& path() const { return path_; }

    // Readies the snapshot on the writer's thread, so that the first
    // hand-over finds its memory there: read from `file_text` (the data
    // file's text as start-up read it), then only what changed since is
    // copied; without one, room for about `transactions`. The writer is
    // busy meanwhile.
    void prepare(size_t transactions, std::string file_text = {});

    // A write (or the preparation) is running: a hand-over must wait.
    bool busy() const;

    // Copies `ledger` into the writer's snapshot and starts writing it. Only
    // while not busy: changes made meanwhile wait for the next hand-over, so
    // they all go into one write of the newest ledger. With `changes`, only
    // what they name is copied, once the snapshot holds a ledger handed over
    // before (the first hand-over after start-up compares everything).
    void hand_over(const Ledger& ledger);
    void hand_over(const Ledger& ledger, const LedgerChanges& changes);

    // The outcome of the last finished write, once.
    std::optional<Outcome> take_outcome();

    // Until the running write is done.
    void wait() const;

private:
    enum class Job { None, Prepare, Write };
    void run();

    std::string path_;
    std::function<void()> done_;
    // Written by the frame's thread while idle, by the writer's while busy.
    Ledger snapshot_;
    // The snapshot is the ledger as last handed over, so that changes
    // since can be copied alone (not so after prepare()).
    bool handed_over_ = false;
    size_t prepare_for_ = 0;
    std::string prepare_text_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Job job_ = Job::None;
    bool stopping_ = false;
    std::optional<Outcome> outcome_;
    std::thread thread_;
};

}  // namespace model
