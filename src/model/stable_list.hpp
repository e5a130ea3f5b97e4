// A list whose records never move: the order is a list of pointers, and the
// records live in blocks that are never reallocated. Removing one record
// from the middle of a million shifts eight-byte pointers, not the records
// themselves (each holding several strings, whose moves cost far more), and
// adding one at the end never copies the records already there.
//
// It reads like a vector of the records: positions, iterators that give the
// record, push_back, insert and erase. A reference to a record keeps naming
// that record until the record is removed (assigning to it, or to the whole
// list, changes what it holds, not where). As with a vector, a range
// inserted must not come from the list itself.
//
// Another thread may read the records as they are at one moment while this
// one goes on changing the list (see SharedRecords): the records are shared,
// not copied, and only one that is changed before that reader has done
// keeps its old value aside for it.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/memory.hpp"

namespace model {

template <class T>
class StableList;

// What the list's thread did to a list since its journal was last begun,
// while that is short: the records reached for changing (by position: a
// reference given out may have changed the record, or not), a record added
// at the end, a record removed. Anything else (records put among the
// others, several removed at once, the list replaced or swapped) or more
// than a few of these, and the journal is lost: it can say nothing.
class ListJournal {
public:
    enum class Kind : uint8_t { Reached, Added, Removed };
    struct Event {
        Kind kind;
        size_t position;
    };

    // From now on: nothing done yet.
    void begin() {
        lost_ = false;
        count_ = 0;
    }
    bool lost() const { return lost_; }
    // Nothing done since it began (and it knows so).
    bool empty() const { return !lost_ && count_ == 0; }

    // When all that was done comes to one record's change: reached at that
    // position (and perhaps changed), added at the end at it, or removed
    // from it (the records after it each one position lower). Otherwise,
    // lost or empty, none.
    std::optional<Event> one() const {
        if (lost_ || count_ == 0) return std::nullopt;
        const Event* first = events_.data();
        const Event* last = first + count_;
        // Any record but one, or more than one added or removed: more than
        // one record's change.
        const Event* change = nullptr;
        for (const Event* e = first; e != last; ++e) {
            if (e->position != first->position) return std::nullopt;
            if (e->kind == Kind::Reached) continue;
            if (change) return std::nullopt;
            change = e;
        }
        if (!change) return *first;
        // The added record reached after it came, never before (then it was
        // another); the removed one before it went, not after (then it is
        // another record at that position).
        if (change->kind == Kind::Added && change != first) return std::nullopt;
        if (change->kind == Kind::Removed && change != last - 1) return std::nullopt;
        return *change;
    }

    void reached(size_t position) {
        if (lost_) return;
        // A record reached again since nothing moved is noted once.
        for (size_t k = count_; k-- > 0;) {
            if (events_[k].kind != Kind::Reached) break;
            if (events_[k].position == position) return;
        }
        note({Kind::Reached, position});
    }
    void added(size_t position) {
        if (!lost_) note({Kind::Added, position});
    }
    void removed(size_t position) {
        if (!lost_) note({Kind::Removed, position});
    }
    void lose() { lost_ = true; }

private:
    static constexpr size_t MOST = 8;
    void note(Event e) {
        if (count_ == MOST) {
            lost_ = true;
            return;
        }
        events_[count_++] = e;
    }
    std::array<Event, MOST> events_{};
    size_t count_ = 0;
    // Until begun, nothing is known of what was done before.
    bool lost_ = true;
};

namespace detail {
template <class T>
struct StableBlock {
    T* data = nullptr;
    size_t cap = 0;
    size_t used = 0;  // slots constructed, from the first on
};
}  // namespace detail

// The records of a StableList as they were when the list was shared, for a
// reader on another thread. The list's thread shares (StableList::share)
// and then goes on changing the list as it likes: before it changes a
// record the reader may still read, the record's value is kept here, and
// blocks the list lets go of stay until the reader is done. The reader
// walks the records with for_each and says when it is done; until the next
// share nothing else of it is used.
template <class T>
class SharedRecords {
public:
    SharedRecords() = default;
    SharedRecords(const SharedRecords&) = delete;
    SharedRecords& operator=(const SharedRecords&) = delete;
    ~SharedRecords() { release(); }

    size_t size() const { return order_.size(); }

    // Room for sharing about `n` records, the memory touched now, on this
    // thread, rather than by the share that first needs it. Only while
    // nothing reads.
    void reserve(size_t n) {
        if (order_.capacity() >= n) return;
        order_.reserve(room_for(n));
        order_.assign(order_.capacity(), nullptr);
        order_.clear();
    }

    // The reader's thread: `f` gets every record, in the list's order as
    // shared, each as it was then. A few at a time, while the list's thread
    // waits to change one of them; when it does wait, it goes first.
    template <class F>
    void for_each(F&& f) const {
        constexpr size_t BATCH = 64;
        for (size_t from = 0; from < order_.size(); from += BATCH) {
            // A lock let go is taken again at once, before a thread woken to
            // take it runs: left to the lock, a change on the list's thread
            // would wait out the whole reading (seconds at a million), and
            // so would the window that made it.
            while (waiting_.load(std::memory_order_acquire) > 0) std::this_thread::yield();
            std::lock_guard<std::mutex> lock(mutex_);
            const size_t to = std::min(order_.size(), from + BATCH);
            for (size_t k = from; k < to; ++k) {
                const T* p = order_[k];
                if (!kept_.empty()) {
                    if (auto it = kept_.find(p); it != kept_.end()) p = &it->second;
                }
                f(*p);
            }
        }
    }

    // How many changes on the list's thread wait for the reader now.
    int changes_waiting() const { return waiting_.load(std::memory_order_acquire); }

    // The reader's thread: done reading. The list's thread keeps nothing
    // more, and what was kept for the reader goes now.
    void done() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            reading_.store(false, std::memory_order_release);
        }
        release();
    }

private:
    friend class StableList<T>;
    using Block = detail::StableBlock<T>;

    // A quarter more than asked, so that a share seldom finds the order's
    // room too small.
    static size_t room_for(size_t n) { return n + n / 4 + 64; }

    // The list's thread, before it changes `p` or its slot: false when the
    // reader is done and nothing needs keeping any more.
    bool keep(const T* p) {
        if (!reading_.load(std::memory_order_acquire)) return false;
        waiting_.fetch_add(1, std::memory_order_acq_rel);
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.fetch_sub(1, std::memory_order_relaxed);
        if (!reading_.load(std::memory_order_relaxed)) return false;
        // Read while the reader may read it too: both only read.
        kept_.try_emplace(p, *p);
        return true;
    }
    // The list's thread, letting go of its blocks: false when the reader is
    // done (the list frees them itself), else they are the reader's now.
    bool retire(std::vector<Block>& blocks) {
        if (!reading_.load(std::memory_order_acquire)) return false;
        waiting_.fetch_add(1, std::memory_order_acq_rel);
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.fetch_sub(1, std::memory_order_relaxed);
        if (!reading_.load(std::memory_order_relaxed)) return false;
        try {
            retired_.insert(retired_.end(), blocks.begin(), blocks.end());
        } catch (...) {
            // No room to note them: they stay, never freed, rather than
            // freed under the reader.
        }
        blocks.clear();
        return true;
    }

    // Only while nothing reads: after done(), or before a share.
    void release() {
        kept_.clear();
        for (Block& b : retired_) {
            std::destroy_n(b.data, b.used);
            std::allocator<T>().deallocate(b.data, b.cap);
        }
        retired_.clear();
    }

    std::vector<const T*> order_;
    mutable std::mutex mutex_;
    std::atomic<bool> reading_{false};
    std::atomic<int> waiting_{0};  // list's threads waiting for mutex_
    std::unordered_map<const T*, T> kept_;
    std::vector<Block> retired_;
};

template <class T>
class StableList {
    template <bool Const>
    class Iter {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const T&, T&>;
        using pointer = std::conditional_t<Const, const T*, T*>;

        Iter() = default;
        explicit Iter(T* const* at, StableList* list = nullptr) : at_(at), list_(list) {}
        operator Iter<true>() const
            requires(!Const)
        {
            return Iter<true>(at_);
        }

        // A record reached for changing is kept first for a reader that
        // still needs it.
        reference operator*() const { return *writable(at_); }
        pointer operator->() const { return writable(at_); }
        reference operator[](difference_type n) const { return *writable(at_ + n); }
        Iter& operator++() {
            ++at_;
            return *this;
        }
        Iter operator++(int) { return Iter(at_++, list_); }
        Iter& operator--() {
            --at_;
            return *this;
        }
        Iter operator--(int) { return Iter(at_--, list_); }
        Iter& operator+=(difference_type n) {
            at_ += n;
            return *this;
        }
        Iter& operator-=(difference_type n) {
            at_ -= n;
            return *this;
        }
        friend Iter operator+(Iter i, difference_type n) { return i += n; }
        friend Iter operator+(difference_type n, Iter i) { return i += n; }
        friend Iter operator-(Iter i, difference_type n) { return i -= n; }
        friend difference_type operator-(Iter a, Iter b) { return a.at_ - b.at_; }
        friend bool operator==(Iter a, Iter b) { return a.at_ == b.at_; }
        friend std::strong_ordering operator<=>(Iter a, Iter b) { return a.at_ <=> b.at_; }

    private:
        friend class StableList;
        pointer writable(T* const* at) const {
            if constexpr (!Const) {
                if (list_) return list_->reach_through(at);
            }
            return *at;
        }
        T* const* at_ = nullptr;
        StableList* list_ = nullptr;  // non-const iterators only
    };

public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    StableList() = default;
    // Through the plain constructor, so that a copy that throws midway
    // releases what was made.
    StableList(std::initializer_list<T> items) : StableList() {
        reserve(items.size());
        for (const T& x : items) push_back(x);
    }
    StableList(const StableList& other) : StableList() {
        reserve(other.size());
        for (const T& x : other) push_back(x);
    }
    StableList(StableList&& other) noexcept
        : order_(std::move(other.order_)),
          blocks_(std::move(other.blocks_)),
          free_(std::move(other.free_)),
          shared_(std::move(other.shared_)) {
        other.order_.clear();
        other.blocks_.clear();
        other.free_.clear();
        other.journal_.lose();
    }
    StableList& operator=(const StableList& other) {
        if (this != &other) {
            StableList copy(other);
            swap(copy);
        }
        return *this;
    }
    StableList& operator=(StableList&& other) noexcept {
        if (this != &other) {
            StableList gone(std::move(*this));
            swap(other);
        }
        return *this;
    }
    StableList& operator=(std::initializer_list<T> items) { return *this = StableList(items); }
    ~StableList() { release(); }

    void swap(StableList& other) noexcept {
        order_.swap(other.order_);
        blocks_.swap(other.blocks_);
        free_.swap(other.free_);
        shared_.swap(other.shared_);
        journal_.lose();
        other.journal_.lose();
    }

    // What was done to the list since begin_journal() (see ListJournal).
    const ListJournal& journal() const { return journal_; }
    void begin_journal() { journal_.begin(); }

    // This thread's records as they are now, for `reader` on another
    // thread: from here until reader.done() every record keeps reading the
    // same there, whatever this list (or one it is moved or swapped into)
    // does meanwhile. Only while `reader` isn't reading. The list's
    // contents stay as they are: it only notes the reader.
    void share(const std::shared_ptr<SharedRecords<T>>& reader) const {
        reader->release();
        if (reader->order_.capacity() < order_.size()) reader->order_.reserve(SharedRecords<T>::room_for(order_.size()));
        reader->order_.assign(order_.begin(), order_.end());
        reader->reading_.store(true, std::memory_order_release);
        shared_ = reader;
    }

    size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    // How many records it holds without allocating another block.
    size_t capacity() const { return order_.size() + free_.size() + tail_room(); }

    T& operator[](size_t i) { return *reach(i); }
    const T& operator[](size_t i) const { return *order_[i]; }
    T& at(size_t i) {
        if (i >= size()) throw std::out_of_range("StableList::at");
        return *reach(i);
    }
    const T& at(size_t i) const {
        if (i >= size()) throw std::out_of_range("StableList::at");
        return *order_[i];
    }
    T& front() { return *reach(0); }
    const T& front() const { return *order_.front(); }
    T& back() { return *reach(order_.size() - 1); }
    const T& back() const { return *order_.back(); }

    iterator begin() { return iterator(order_.data(), this); }
    iterator end() { return iterator(order_.data() + order_.size(), this); }
    const_iterator begin() const { return const_iterator(order_.data()); }
    const_iterator end() const { return const_iterator(order_.data() + order_.size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Room for `n` records in all, the new ones side by side in one block.
    // A new block leaves the room at the end of the last one unused, as
    // only the newest block is filled.
    void reserve(size_t n) {
        if (n > capacity()) add_block(n - size() - free_.size());
        if (order_.capacity() < n) order_.reserve(n);
    }

    void push_back(const T& x) { put(x); }
    void push_back(T&& x) { put(std::move(x)); }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        return *put(T(std::forward<Args>(args)...));
    }

    iterator insert(const_iterator pos, const T& x) {
        const size_t i = index_of(pos);
        T* slot = put(x);
        order_.pop_back();
        order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(i), slot);
        journal_.lose();
        return begin() + static_cast<std::ptrdiff_t>(i);
    }
    template <class It>
    iterator insert(const_iterator pos, It first, It last) {
        const size_t i = index_of(pos);
        const size_t had = size();
        if constexpr (std::is_base_of_v<std::forward_iterator_tag,
                                        typename std::iterator_traits<It>::iterator_category>) {
            const auto n = static_cast<size_t>(std::distance(first, last));
            if (capacity() < had + n) reserve(had + n + growth(had + n));
        }
        for (; first != last; ++first) push_back(*first);
        if (i != had) journal_.lose();
        std::rotate(order_.begin() + static_cast<std::ptrdiff_t>(i), order_.begin() + static_cast<std::ptrdiff_t>(had),
                    order_.end());
        return begin() + static_cast<std::ptrdiff_t>(i);
    }

    iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
    iterator erase(const_iterator first, const_iterator last) {
        const size_t from = index_of(first), to = index_of(last);
        // Room first, and the old values kept for a reader: once a record
        // is freed, nothing may fail.
        for (size_t k = from; k < to; ++k) before_change(order_[k]);
        free_.reserve(free_.size() + (to - from));
        // Freed from the last one back, so that slots are taken again in the
        // order they lie in memory.
        for (size_t k = to; k-- > from;) free_slot(order_[k]);
        order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(from),
                     order_.begin() + static_cast<std::ptrdiff_t>(to));
        if (to - from == 1) journal_.removed(from);
        else if (to != from) journal_.lose();
        return begin() + static_cast<std::ptrdiff_t>(from);
    }
    // Removes every record `pred` holds for, keeping the others' order, and
    // says how many went. Should `pred` throw, or the room for the freed
    // slots not be had, the list still holds all its records, in some order.
    template <class Pred>
    size_t erase_if(Pred pred) {
        // The kept ones to the front in their order, the others behind them.
        size_t kept = 0;
        const size_t n = order_.size();
        for (size_t k = 0; k < n; ++k) {
            if (!pred(std::as_const(*order_[k]))) std::swap(order_[kept++], order_[k]);
        }
        for (size_t k = kept; k < n; ++k) before_change(order_[k]);
        free_.reserve(free_.size() + (n - kept));
        for (size_t k = kept; k < n; ++k) free_slot(order_[k]);
        order_.resize(kept);
        if (kept != n) journal_.lose();
        return n - kept;
    }

    void pop_back() { erase(end() - 1); }
    void resize(size_t n) {
        if (n != size()) journal_.lose();
        if (n < size()) {
            erase(begin() + static_cast<std::ptrdiff_t>(n), end());
            return;
        }
        reserve(n);
        while (size() < n && !free_.empty()) put(T());
        // The rest made in place at the newest block's end, which the
        // reserve made room for: no record made twice.
        if (const size_t more = n - size()) {
            Block& b = blocks_.back();
            T* first = b.data + b.used;
            // Many records may be made here at once: their memory is made
            // resident in one go rather than a page at a time.
            platform::fill_soon(first, more * sizeof(T));
            platform::fill_soon(order_.data() + order_.size(), more * sizeof(T*));
            std::uninitialized_value_construct_n(first, more);
            b.used += more;
            for (size_t k = 0; k < more; ++k) order_.push_back(first + k);
        }
    }
    // Adds `n` records at the end, side by side in one block, made by
    // `make(first)`: it must construct every one of [first, first + n), on
    // whatever threads, even when what it reads fails, and must not throw.
    // Nothing is made beforehand, so each record's memory is first touched
    // where it is made (a file's million records, read in pieces, are made
    // as they are read, never all at once beside the whole file).
    template <class F>
    void append_in_place(size_t n, F&& make) {
        if (n == 0) return;
        journal_.lose();
        if (tail_room() < n) add_block(n);
        order_.reserve(order_.size() + n);
        Block& b = blocks_.back();
        T* first = b.data + b.used;
        platform::prefer_huge_pages(first, n * sizeof(T));
        make(first);
        b.used += n;
        platform::fill_soon(order_.data() + order_.size(), n * sizeof(T*));
        for (size_t k = 0; k < n; ++k) order_.push_back(first + k);
    }

    void clear() {
        StableList gone;
        swap(gone);
    }

    friend bool operator==(const StableList& a, const StableList& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!(a[i] == b[i])) return false;
        }
        return true;
    }

private:
    using Block = detail::StableBlock<T>;

    // Before a record is changed (or may be, through a reference given
    // out): a reader still reading it gets its value kept. May fail (no
    // memory for the copy), before anything changed.
    T* before_change(T* p) {
        if (shared_ && !shared_->keep(p)) shared_.reset();
        return p;
    }
    // The record at `i` given out for changing: kept for a reader, and
    // noted in the journal.
    T* reach(size_t i) {
        T* p = before_change(order_[i]);
        journal_.reached(i);
        return p;
    }
    // The same through an iterator's place in the order. An iterator kept
    // across a swap or a move of the list points into the other list's
    // order: its record is kept all the same, and the journal can't tell.
    T* reach_through(T* const* at) {
        if (at >= order_.data() && at < order_.data() + order_.size()) {
            return reach(static_cast<size_t>(at - order_.data()));
        }
        journal_.lose();
        return before_change(*at);
    }

    // A block of its own for anything added beyond the room there is: a
    // quarter more than the list will hold, at least a few thousand.
    static size_t growth(size_t n) { return std::max<size_t>(n / 4, 4096); }

    size_t tail_room() const { return blocks_.empty() ? 0 : blocks_.back().cap - blocks_.back().used; }
    size_t index_of(const_iterator pos) const { return static_cast<size_t>(pos.at_ - order_.data()); }

    void add_block(size_t n) {
        blocks_.reserve(blocks_.size() + 1);  // so that the block is never lost
        Block b;
        b.data = std::allocator<T>().allocate(n);
        b.cap = n;
        blocks_.push_back(b);
    }

    // A record made from `x` at the end of the order: in a freed slot, else
    // in the newest block's room, else in a new block. A record of this
    // list given as `x` stays where it is meanwhile: records never move.
    template <class U>
    T* put(U&& x) {
        if (order_.size() == order_.capacity()) {
            order_.reserve(std::max(order_.size() + growth(order_.size()), capacity()));
        }
        T* slot;
        if (!free_.empty()) {
            slot = before_change(free_.back());
            *slot = std::forward<U>(x);
            free_.pop_back();
        } else {
            if (tail_room() == 0) add_block(growth(size()));
            Block& b = blocks_.back();
            slot = b.data + b.used;
            ::new (static_cast<void*>(slot)) T(std::forward<U>(x));
            ++b.used;
        }
        order_.push_back(slot);
        journal_.added(order_.size() - 1);
        return slot;
    }

    // The record goes back to its default state, its memory released, and
    // its slot waits for the next record.
    void free_slot(T* p) {
        *p = T();
        free_.push_back(p);
    }

    void release() {
        // A reader still reading them takes the blocks, records and all.
        if (shared_) {
            shared_->retire(blocks_);
            shared_.reset();
        }
        for (Block& b : blocks_) {
            std::destroy_n(b.data, b.used);
            std::allocator<T>().deallocate(b.data, b.cap);
        }
        blocks_.clear();
        order_.clear();
        free_.clear();
    }

    std::vector<T*> order_;
    std::vector<Block> blocks_;
    std::vector<T*> free_;
    // Set from a share until the reader is seen to be done.
    mutable std::shared_ptr<SharedRecords<T>> shared_;
    ListJournal journal_;
};

}  // namespace model
