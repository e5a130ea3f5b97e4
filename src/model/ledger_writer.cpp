#include "model/ledger_writer.hpp"

#include <algorithm>
#include <cassert>
#include <new>
#include <system_error>
#include <utility>

#include "model/storage.hpp"

namespace model {

namespace {

// The bank-sync maps hold one entry per downloaded bank transaction: copied
// only when they differ, the compare costing no memory.
template <class T>
void copy_if_changed(T& snap, const T& now) {
    if (!(snap == now)) snap = now;
}

// As Ledger::save_to writes `lists` with the shared transactions: nothing
// when a category path is one the reader would refuse (first the
// categories', then the transactions', then the budgets'). The records are
// read once, for the text and the check together; the reader is done with
// them before the file is written.
std::optional<std::string> write_shared(const Ledger& lists, SharedRecords<Transaction>& shared,
                                        const std::string& path, DataFileGuard& guard) {
    // However the reading ends (no memory for the text), the frame's
    // thread must stop keeping records for it.
    struct Done {
        SharedRecords<Transaction>& shared;
        bool done = false;
        ~Done() {
            if (!done) shared.done();
        }
    } reading{shared};
    std::optional<std::string> problem;
    for (const Category& c : lists.categories) {
        if (!problem) problem = category_path_problem(c.name);
    }
    std::optional<std::string> in_transactions;
    std::string text = write_ledger(lists, shared.size(), [&](const std::function<void(const Transaction&)>& write) {
        shared.for_each([&](const Transaction& t) {
            if (!in_transactions) {
                in_transactions = category_path_problem(t.category);
                for (const Split& s : t.splits) {
                    if (!in_transactions) in_transactions = category_path_problem(s.category);
                }
            }
            write(t);
        });
    });
    shared.done();
    reading.done = true;
    if (!problem) problem = std::move(in_transactions);
    if (!problem) problem = category_paths_problem(lists);  // the budgets (no transactions here)
    if (problem) return problem;
    return write_file_atomically(path, text, LEDGER_FILE_LIMIT, &guard);
}

}  // namespace

LedgerWriter::LedgerWriter(std::string path, std::function<void()> done, std::optional<DataFileAtStart> on_disk,
                           FileId lock)
    : path_(std::move(path)), done_(std::move(done)) {
    guard_ = guard_from(on_disk ? *on_disk : data_file_now(path_), lock);
    start_thread();
}

LedgerWriter::~LedgerWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LedgerWriter::start_thread() {
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread to be had now (a limit reached): the caller writes.
    }
}

void LedgerWriter::prepare(size_t transactions) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only room made ahead: without a thread, the first write makes it.
    if (!thread_.joinable()) return;
    if (job_ != Job::None) return;
    prepare_for_ = transactions;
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
    // Not busy: the writer's thread touches neither the snapshot nor the
    // shared records. The transactions are shared as they are now, the
    // lists copied where they may have changed (in place, keeping their
    // memory).
    ledger.transactions.share(shared_);
    if (!handed_over_ || changes.anything || changes.lists) {
        copy_if_changed(snapshot_.accounts, ledger.accounts);
        copy_if_changed(snapshot_.categories, ledger.categories);
        copy_if_changed(snapshot_.budgets, ledger.budgets);
        copy_if_changed(snapshot_.reports, ledger.reports);
        copy_if_changed(snapshot_.plaid, ledger.plaid);
    }
    snapshot_.next_id = ledger.next_id;
    handed_over_ = true;
    // A change to the lists that didn't say so would be lost from the file.
    assert(snapshot_.accounts == ledger.accounts && snapshot_.categories == ledger.categories &&
           snapshot_.budgets == ledger.budgets && snapshot_.reports == ledger.reports &&
           snapshot_.plaid == ledger.plaid);
    if (!thread_.joinable()) start_thread();
    if (!thread_.joinable()) {
        // Written here, as the thread would have: the window waits for it.
        std::optional<Outcome> outcome = work(Job::Write, 0);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            outcome_ = std::move(outcome);
        }
        if (done_) done_();
        return;
    }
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

std::optional<LedgerWriter::Outcome> LedgerWriter::work(Job job, size_t prepare_for) {
    try {
        if (job == Job::Prepare) {
            shared_->reserve(prepare_for);
            return std::nullopt;
        }
        Outcome outcome;
        outcome.error = write_shared(snapshot_, *shared_, path_, guard_);
        outcome.kept = std::move(guard_.kept);
        guard_.kept.reset();
        outcome.leftovers_kept = std::move(guard_.leftovers_kept);
        guard_.leftovers_kept.clear();
        return outcome;
    } catch (const std::bad_alloc&) {
        // Room made ahead is only a help; a write that couldn't be made
        // is a failure like another.
        if (job == Job::Prepare) return std::nullopt;
        return Outcome{std::string(NOT_ENOUGH_MEMORY), std::nullopt, {}};
    }
}

void LedgerWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return job_ != Job::None || stopping_; });
        if (job_ == Job::None) return;
        Job job = job_;
        size_t prepare_for = prepare_for_;
        lock.unlock();

        std::optional<Outcome> outcome = work(job, prepare_for);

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
