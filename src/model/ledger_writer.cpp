#include "model/ledger_writer.hpp"

#include <utility>

namespace model {

namespace {

// Room for a quarter more transactions than now: the snapshot's list then
// seldom grows during a hand-over, where new memory would cost the frame.
void make_room(std::vector<Transaction>& list, size_t size) {
    size_t want = size + size / 4 + 64;
    if (list.capacity() < size + size / 8 + 64) list.reserve(want);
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

void LedgerWriter::prepare(size_t transactions) {
    std::lock_guard<std::mutex> lock(mutex_);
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
    wait();
    // Not busy: the writer's thread doesn't touch the snapshot. Copying
    // over the last snapshot reuses its memory, most of its texts included.
    if (snapshot_.transactions.capacity() < ledger.transactions.size()) {
        snapshot_.transactions.clear();
        make_room(snapshot_.transactions, ledger.transactions.size());
    }
    snapshot_ = ledger;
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
        lock.unlock();

        std::optional<Outcome> outcome;
        if (job == Job::Prepare) {
            // Touching the memory now spares the first hand-over its cost.
            make_room(snapshot_.transactions, prepare_for);
            snapshot_.transactions.resize(prepare_for);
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
