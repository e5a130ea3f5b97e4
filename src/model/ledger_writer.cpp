#include "model/ledger_writer.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

#include "model/storage.hpp"

namespace model {

namespace {

// Room for a quarter more transactions than now: the snapshot's list then
// seldom grows during a hand-over, where new memory would cost the frame.
void make_room(TxnList& list, size_t size) {
    size_t want = size + size / 4 + 64;
    if (list.capacity() < size + size / 8 + 64) list.reserve(want);
}

// Brings the snapshot's transactions up to `now`. Most changes touch one
// transaction, so what is equal is left alone (read, not written); one
// transaction removed or added in the middle shifts the rest into place.
// Long runs of differences are copied over without looking further.
void update_transactions(TxnList& snap, const TxnList& now) {
    size_t i = 0;
    int misses = 0;  // differences in a row
    while (i < now.size() && i < snap.size()) {
        if (snap[i] == now[i]) {
            ++i;
            misses = 0;
            continue;
        }
        if (misses < 8) {
            ++misses;
            if (i + 1 < snap.size() && snap[i + 1] == now[i]) {
                snap.erase(snap.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            if (i + 1 < now.size() && snap[i] == now[i + 1]) {
                snap.insert(snap.begin() + static_cast<std::ptrdiff_t>(i), now[i]);
                ++i;
                continue;
            }
        }
        snap[i] = now[i];
        ++i;
    }
    if (snap.size() > now.size()) snap.erase(snap.begin() + static_cast<std::ptrdiff_t>(now.size()), snap.end());
    else snap.insert(snap.end(), now.begin() + static_cast<std::ptrdiff_t>(snap.size()), now.end());
}

// The bank-sync maps hold one entry per downloaded bank transaction: copied
// only when they differ, the compare costing no memory.
template <class T>
void copy_if_changed(T& snap, const T& now) {
    if (!(snap == now)) snap = now;
}

}  // namespace

LedgerWriter::LedgerWriter(std::string path, std::function<void()> done)
    : path_(std::move(path)), done_(std::move(done)), thread_([this] { run(); }) {}

LedgerWriter::~LedgerWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void LedgerWriter::prepare(size_t transactions, std::string file_text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (job_ != Job::None) return;
    prepare_for_ = transactions;
    handed_over_ = false;
    prepare_text_ = std::move(file_text);
    job_ = Job::Prepare;
    changed_.notify_all();
}

bool LedgerWriter::busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return job_ != Job::None;
}

void LedgerWriter::hand_over(const Ledger& ledger) {
    LedgerChanges anything;
    anything.mark_all();
    hand_over(ledger, anything);
}

void LedgerWriter::hand_over(const Ledger& ledger, const LedgerChanges& changes) {
    wait();
    // Not busy: the writer's thread doesn't touch the snapshot. It still
    // holds the last ledger handed over: brought up to date in place, it
    // keeps its memory, its texts' included.
    TxnList& snap = snapshot_.transactions;
    const TxnList& now = ledger.transactions;
    make_room(snap, now.size());
    const auto copy_lists = [&] {
        copy_if_changed(snapshot_.accounts, ledger.accounts);
        copy_if_changed(snapshot_.categories, ledger.categories);
        copy_if_changed(snapshot_.budgets, ledger.budgets);
        copy_if_changed(snapshot_.reports, ledger.reports);
        copy_if_changed(snapshot_.plaid, ledger.plaid);
    };
    const bool said = handed_over_ && !changes.anything;
    if (said) {
        // A removal past the snapshot's end took a transaction added since
        // the last hand-over, which the snapshot never had.
        for (size_t at : changes.removed) {
            if (at < snap.size()) snap.erase(snap.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    if (!said || now.size() < snap.size()) {
        update_transactions(snap, now);
        copy_lists();
    } else {
        for (size_t i : changes.transactions) {
            if (i < snap.size()) snap[i] = now[i];
        }
        snap.insert(snap.end(), now.begin() + static_cast<std::ptrdiff_t>(snap.size()), now.end());
        if (changes.lists) copy_lists();
    }
    snapshot_.next_id = ledger.next_id;
    handed_over_ = true;
    // A change that didn't say what it changed would be lost from the file.
    assert(snapshot_ == ledger);
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = Job::Write;
    changed_.notify_all();
}

std::optional<LedgerWriter::Outcome> LedgerWriter::take_outcome() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(outcome_, std::nullopt);
}

void LedgerWriter::wait() const {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return job_ == Job::None; });
}

void LedgerWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return job_ != Job::None || stopping_; });
        if (job_ == Job::None) return;
        Job job = job_;
        size_t prepare_for = prepare_for_;
        std::string prepare_text = std::move(prepare_text_);
        lock.unlock();

        std::optional<Outcome> outcome;
        if (job == Job::Prepare) {
            // Memory touched now, texts included, spares the first
            // hand-over that cost: it finds the loaded ledger already here.
            ReadResult read = prepare_text.empty() ? ReadResult{} : load_ledger_text(prepare_text);
            std::string().swap(prepare_text);
            if (read.ledger) snapshot_ = std::move(*read.ledger);
            make_room(snapshot_.transactions, std::max(prepare_for, snapshot_.transactions.size()));
            if (!read.ledger) snapshot_.transactions.resize(prepare_for);
        } else {
            outcome = Outcome{snapshot_.save_to(path_)};
            make_room(snapshot_.transactions, snapshot_.transactions.size());
        }

        lock.lock();
        job_ = Job::None;
        if (outcome) outcome_ = std::move(outcome);
        changed_.notify_all();
        if (done_) {
            lock.unlock();
            done_();
            lock.lock();
        }
    }
}

}  // namespace model
