#include "model/ledger_writer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "model/date.hpp"
#include "model/storage.hpp"

namespace model {

namespace {

// The bank-sync maps hold one entry per downloaded bank transaction: copied
// only when they differ, the compare costing no memory.
template <class T>
void copy_if_changed(T& snap, const T& now) {
    if (!(snap == now)) snap = now;
}

// The text Ledger::save_to writes for `lists` with the shared transactions,
// into `text`: nothing when a category path is one the reader would refuse
// (first the categories', then the transactions', then the budgets'). The
// records are read once, for the text and the check together; the reader is
// done with them before the file is written.
std::optional<std::string> text_of_shared(const Ledger& lists, SharedRecords<Transaction>& shared,
                                          std::string& text) {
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
    text = write_ledger(lists, shared.size(), [&](const std::function<void(const Transaction&)>& write) {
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
    return problem;
}

std::string folder_of(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// Why the data file at `path` couldn't be written (`error`), in a few words
// for the status line, which also names the rescue file.
std::string short_reason(const std::string& path, const std::string& error) {
    const std::string name = std::filesystem::path(path).filename().string();
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fmt::format("{} is a folder", name);
        if (!S_ISREG(st.st_mode) && (!S_ISLNK(st.st_mode) || (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))))
            return fmt::format("{} isn't a file", name);
    }
    if (error.starts_with("another program changed")) return fmt::format("another program changed {}", name);
    return fmt::format("{} can't be written", name);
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

void LedgerWriter::refuse_data_file(std::optional<std::string> why, std::string reason) {
    wait();
    refused_ = std::move(why);
    refused_reason_ = std::move(reason);
}

void LedgerWriter::watch_lock(FolderLock* lock) {
    wait();
    lock_ = lock;
}

void LedgerWriter::check_lock(Outcome& outcome, std::string& rescue_dir) {
    if (!lock_ || lock_->state() != FolderLock::State::Held) return;
    if (lock_->still_named()) {
        // Also after the frame took it again (a purge): the lock no save
        // may replace is the one held now.
        guard_.lock = lock_->file_id();
        return;
    }
    FolderLock fresh = lock_->take_again();
    if (fresh.state() == FolderLock::State::Held) {
        // The old lock goes only now that the new one is held, and no save
        // replaces the new one.
        *lock_ = std::move(fresh);
        guard_.lock = lock_->file_id();
        return;
    }
    if (fresh.state() == FolderLock::State::Busy) {
        // Two windows never take turns with one data file: the other one's
        // stays as it writes it, and ours is kept beside it.
        outcome.error = "another Quorly window has opened this data folder";
        outcome.reason = "another window has the folder";
        rescue_dir = lock_->dir();
        return;
    }
    // Moved, or a link now in its place: the folder still held is where the
    // ledger can go without following anything.
    outcome.error = "the data folder was moved or replaced, and it couldn't be locked again";
    outcome.reason = "the data folder was moved";
    rescue_dir = lock_->held_folder();
}

std::optional<std::string> LedgerWriter::write_rescue(const std::string& dir, const std::string& text) {
    if (dir.empty()) return std::nullopt;
    if (rescue_ && folder_of(rescue_->path) != dir) rescue_.reset();
    const bool first = !rescue_;
    // Named as no file is yet, and its guard says none was: one put there
    // meanwhile is kept, not replaced.
    if (first) rescue_ = Rescue{free_name_in_folder(dir, RESCUE_NAME, local_now()), {}};
    if (write_file_atomically(rescue_->path, text, LEDGER_FILE_LIMIT, &rescue_->guard)) {
        if (first) rescue_.reset();
        return std::nullopt;
    }
    return rescue_->path;
}

void LedgerWriter::forget_rescue() {
    if (!rescue_) return;
    // Only our own: a version another program wrote there stays.
    struct stat st;
    if (lstat(rescue_->path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        file_version(rescue_->path) == rescue_->guard.last.version)
        unlink(rescue_->path.c_str());
    rescue_.reset();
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
        std::string text;
        // A ledger the reader would refuse is written nowhere.
        if ((outcome.error = text_of_shared(snapshot_, *shared_, text))) return outcome;
        std::string rescue_dir = folder_of(path_);
        check_lock(outcome, rescue_dir);
        if (!outcome.error && refused_) {
            outcome.error = refused_;
            outcome.reason = refused_reason_;
        }
        if (!outcome.error) {
            outcome.error = write_file_atomically(path_, text, LEDGER_FILE_LIMIT, &guard_);
            outcome.kept = std::move(guard_.kept);
            guard_.kept.reset();
            outcome.leftovers_kept = std::move(guard_.leftovers_kept);
            guard_.leftovers_kept.clear();
            if (!outcome.error) {
                forget_rescue();
                return outcome;
            }
            outcome.reason = short_reason(path_, *outcome.error);
        }
        // Nothing is lost for a data file that can't be written: the ledger
        // goes beside it.
        outcome.rescued = write_rescue(rescue_dir, text);
        if (rescue_ && rescue_->guard.kept) outcome.kept = std::move(rescue_->guard.kept);
        if (rescue_) rescue_->guard.kept.reset();
        return outcome;
    } catch (const std::bad_alloc&) {
        // Room made ahead is only a help; a write that couldn't be made
        // is a failure like another.
        if (job == Job::Prepare) return std::nullopt;
        Outcome failed;
        failed.error = std::string(NOT_ENOUGH_MEMORY);
        return failed;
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
