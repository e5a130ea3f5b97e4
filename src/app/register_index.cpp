// The category and text indexes and the autofill's payee list: each
// distinct text numbered once in an open-addressing table, built in one go
// or in steps, and patched in place after one transaction's change.
#include "app/register_index.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace reg {

namespace {

// These are bits, so a transaction with one income split and one expense split gets 1 | 2 = 3, and
// 0 stands for neither.
constexpr uint8_t SPENDING = 1;
constexpr uint8_t INCOME = 2;

}  // namespace

// The size must be a power of two, because probing masks with size - 1. 1024 is one, and grow()
// keeps it so by doubling.
TextIds::TextIds() : slots_(1024, 0) {}

uint64_t TextIds::hash(std::string_view t) {
    // Eight bytes at a time, mixed by multiplication.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (t.size() * 0xC2B2AE3D27D4EB4Full);
    size_t i = 0;
    for (; i + 8 <= t.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, t.data() + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    if (i < t.size()) {
        // Zero-filled because the copy below sets just the 1 to 7 bytes left over. Texts that
        // differ merely by trailing zero bytes still start from different seeds, since the length
        // is mixed in first.
        uint64_t w = 0;
        std::memcpy(&w, t.data() + i, t.size() - i);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    h *= 0xC4CEB9FE1A85EC53ull;
    // Multiplication carries changes upwards, while the table takes its slot from the low bits, so
    // the high half is folded back down.
    return h ^ (h >> 32);
}

// Rehashes from the stored hashes without comparing texts, as they are already known to be
// distinct. Numbers stay the same; slots move, so a slot position found earlier is void
// afterwards.
void TextIds::grow() {
    std::vector<uint32_t> bigger(slots_.size() * 2, 0);
    size_t mask = bigger.size() - 1;
    for (uint32_t k = 0; k < texts_.size(); ++k) {
        size_t at = hashes_[k] & mask;
        while (bigger[at]) at = (at + 1) & mask;
        bigger[at] = k + 1;
    }
    slots_ = std::move(bigger);
}

size_t TextIds::slot_for(std::string_view text, uint64_t h) const {
    const size_t mask = slots_.size() - 1;
    size_t at = h & mask;
    // Ends because id() keeps the table at most half full, so an empty slot turns up. The mask
    // wraps the probe from the last slot to the first.
    while (uint32_t s = slots_[at]) {
        uint32_t k = s - 1;
        if (hashes_[k] == h && texts_[k] == text) return at;
        at = (at + 1) & mask;
    }
    return at;
}

std::optional<uint32_t> TextIds::find(std::string_view text) const {
    const uint32_t s = slots_[slot_for(text, hash(text))];
    if (s == 0) return std::nullopt;
    return s - 1;
}

uint32_t TextIds::id(std::string_view text, bool& fresh) {
    const uint64_t h = hash(text);
    const size_t at = slot_for(text, h);
    if (slots_[at]) {
        fresh = false;
        return slots_[at] - 1;
    }
    fresh = true;
    auto k = static_cast<uint32_t>(texts_.size());
    // The view must point at the owned copy, not at the argument, whose bytes may be gone after
    // the call.
    texts_.push_back(owned_.emplace_back(text));
    hashes_.push_back(h);
    slots_[at] = k + 1;
    // Growing comes after the slot is filled, since it would make `at` stale. With 1024 slots the
    // 513th text triggers it: 1026 > 1024.
    if (texts_.size() * 2 > slots_.size()) grow();
    return k;
}

void CategoryIndex::build(const model::Ledger& ledger) {
    start(ledger);
    step(ledger, SIZE_MAX);
}

void CategoryIndex::start(const model::Ledger& ledger) {
    texts.clear();
    category.clear();
    split_begin.clear();
    split_cats.clear();
    split_amounts.clear();
    tabs.clear();
    // A category is known by the first entry of the list with its exact path.
    kinds_.clear();
    kinds_.reserve(ledger.categories.size() * 2);
    // The keys are views of the ledger's own category names, so those strings must stay in place
    // for as long as read() looks texts up here.
    for (const model::Category& c : ledger.categories) kinds_.try_emplace(c.name, c.kind);
    // Reset together with `texts`: a number given out by ids_ is also the position in `texts`.
    ids_ = TextIds();
    built_ = 0;
    // Filled as the steps go (memory reserved, not yet touched).
    const size_t n = ledger.transactions.size();
    reserve_for(category, n);
    reserve_for(split_begin, n + 1);
    reserve_for(tabs, n);
}

// Appends to `splits` and `amounts` without clearing them: step() passes the whole columns,
// update_one() passes empty vectors.
void CategoryIndex::read(const model::Transaction& t, uint32_t& cat, std::vector<uint32_t>& splits,
                         std::vector<double>& amounts, uint8_t& tab) {
    auto intern = [&](std::string_view text) {
        bool fresh;
        uint32_t k = ids_.id(text, fresh);
        if (fresh) {
            Info info;
            info.text = std::string(text);
            if (auto found = kinds_.find(text); found != kinds_.end()) info.kind = found->second;
            info.transfer = model::is_transfer_category(text);
            info.top = text.empty() ? std::string("Uncategorized") : std::string(model::cat_top(text));
            info.lowered = model::to_lower(text);
            // One entry is pushed for each fresh number, which keeps texts[k] the entry of number
            // k.
            texts.push_back(std::move(info));
        }
        return k;
    };
    cat = intern(t.category);
    uint8_t flags = 0;
    auto part = [&](uint32_t k) {
        const Info& info = texts[k];
        if (info.transfer) return;
        // A category missing from the ledger's list has no kind, compares unequal to Income and so
        // counts as spending.
        if (info.kind == model::CatKind::Income) flags |= INCOME;
        else flags |= SPENDING;
    };
    // Once there are splits, the transaction's own category is still numbered but has no say in
    // the flags.
    if (t.splits.empty()) {
        part(cat);
    } else {
        for (const model::Split& s : t.splits) {
            uint32_t k = intern(s.category);
            splits.push_back(k);
            amounts.push_back(s.amount);
            part(k);
        }
    }
    // A transfer to another account is neither spending nor income.
    tab = t.transfer && *t.transfer != t.account ? 0 : flags;
}

// Must not be called again after it has returned true: the closing begin would be appended a
// second time.
bool CategoryIndex::step(const model::Ledger& ledger, size_t count) {
    const auto& txns = ledger.transactions;
    // Compares what is left instead of adding first, because built_ + SIZE_MAX would overflow.
    // With 3000 of 3500 built and a count of 1024, 500 are left and the end is 3500.
    const size_t end = txns.size() - built_ > count ? built_ + count : txns.size();
    for (size_t i = built_; i < end; ++i) {
        split_begin.push_back(static_cast<uint32_t>(split_cats.size()));
        uint32_t cat;
        uint8_t tab;
        read(txns[i], cat, split_cats, split_amounts, tab);
        category.push_back(cat);
        tabs.push_back(tab);
    }
    built_ = end;
    if (end < txns.size()) return false;
    // The closing begin lets split_begin[i + 1] work for the last transaction too. An empty ledger
    // gets the single entry 0.
    split_begin.push_back(static_cast<uint32_t>(split_cats.size()));
    return true;
}

namespace {

// The per-split entries of one transaction, [at, at + had), replaced by
// `now`; the begins after it moved by the difference.
template <class T>
void splice_splits(std::vector<T>& v, uint32_t at, uint32_t had, const std::vector<T>& now) {
    const auto from = v.begin() + at;
    const size_t common = std::min<size_t>(had, now.size());
    std::copy(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(common), from);
    // Just the difference in length shifts the tail. Had 3 and now 1: one is overwritten, two
    // erased. Had 1 and now 3: one is overwritten, two inserted.
    if (had > now.size()) v.erase(from + static_cast<std::ptrdiff_t>(common), from + had);
    else v.insert(from + static_cast<std::ptrdiff_t>(common), now.begin() + static_cast<std::ptrdiff_t>(common), now.end());
}

}  // namespace

// Expects the ledger already changed and the index not yet. A text that loses its last use keeps
// its number and entry, so the other numbers stay valid.
void CategoryIndex::update_one(const model::Ledger& ledger, Change change, size_t i) {
    const uint32_t at = split_begin[i];
    // An entered transaction sits at the end, where split_begin[i] is the closing begin and i + 1
    // does not exist yet.
    const uint32_t had = change == Change::Entered ? 0 : split_begin[i + 1] - at;
    std::vector<uint32_t> now;
    std::vector<double> now_amounts;
    uint32_t cat = 0;
    uint8_t tab = 0;
    if (change != Change::Deleted) read(ledger.transactions[i], cat, now, now_amounts, tab);
    splice_splits(split_cats, at, had, now);
    splice_splits(split_amounts, at, had, now_amounts);
    const int64_t moved = static_cast<int64_t>(now.size()) - had;
    if (change == Change::Deleted) {
        erase_at(category, i);
        erase_at(tabs, i);
        // The begin after the deleted one goes, and the shift below corrects the rest. From 0, 2,
        // 5, 6, deleting i = 1 with its 3 splits leaves 0, 2, 6, then 0, 2, 3.
        erase_at(split_begin, i + 1);
    } else if (change == Change::Entered) {
        category.push_back(cat);
        tabs.push_back(tab);
        // Repeats the closing begin, which the shift below then moves past the new splits: 0, 2
        // becomes 0, 2, 2 and, with two splits, 0, 2, 4.
        split_begin.push_back(split_begin.back());
    } else {
        category[i] = cat;
        tabs[i] = tab;
    }
    if (moved != 0) {
        for (size_t k = i + 1; k < split_begin.size(); ++k) split_begin[k] = static_cast<uint32_t>(split_begin[k] + moved);
    }
    built_ = category.size();
}

void TextIndex::build(const model::Ledger& ledger) {
    start(ledger);
    step(ledger, SIZE_MAX);
}

void TextIndex::start(const model::Ledger& ledger) {
    lowered.clear();
    payee.clear();
    memo.clear();
    number.clear();
    split_memos.clear();
    ids_ = TextIds();
    // Claims number 0 for the empty text before anything else, which id_of() relies on. The empty
    // entry pushed next keeps `lowered` aligned with the numbers.
    ids_.id(std::string_view());
    lowered.emplace_back();
    built_ = 0;
    const size_t n = ledger.transactions.size();
    reserve_for(payee, n);
    reserve_for(memo, n);
    reserve_for(number, n);
}

// Payees, memos and check numbers share one numbering, so the same text has the same number in
// each column.
uint32_t TextIndex::id_of(const std::string& text) {
    if (text.empty()) return 0;
    bool fresh;
    uint32_t k = ids_.id(text, fresh);
    if (fresh) lowered.push_back(model::to_lower(text));
    return k;
}

void TextIndex::update_one(const model::Ledger& ledger, Change change, size_t i, uint32_t splits_at,
                           uint32_t splits_had) {
    std::vector<uint32_t> now;
    if (change == Change::Deleted) {
        erase_at(payee, i);
        erase_at(memo, i);
        erase_at(number, i);
    } else {
        const model::Transaction& t = ledger.transactions[i];
        if (change == Change::Entered) {
            // Placeholders, so that the assignments below work for an entered transaction as for
            // an edited one; i is then the new last position.
            payee.push_back(0);
            memo.push_back(0);
            number.push_back(0);
        }
        payee[i] = id_of(t.payee);
        memo[i] = id_of(t.memo);
        number[i] = id_of(t.number);
        for (const model::Split& s : t.splits) now.push_back(id_of(s.memo));
    }
    // Runs for a deletion too, where `now` is empty and the old split memos are simply removed.
    splice_splits(split_memos, splits_at, splits_had, now);
    built_ = payee.size();
}

bool TextIndex::step(const model::Ledger& ledger, size_t count) {
    const auto& txns = ledger.transactions;
    const size_t end = txns.size() - built_ > count ? built_ + count : txns.size();
    for (size_t i = built_; i < end; ++i) {
        const model::Transaction& t = txns[i];
        payee.push_back(id_of(t.payee));
        memo.push_back(id_of(t.memo));
        number.push_back(id_of(t.number));
        for (const model::Split& s : t.splits) split_memos.push_back(id_of(s.memo));
    }
    built_ = end;
    return end == txns.size();
}

// ---------------------------------------------------------------- builds in steps

size_t StepBudget::next() {
    if (left == 0) return 0;
    if (!until) return std::exchange(left, 0);
    // The clock is read before a piece is handed out, so a piece begun just in time may end after
    // the moment.
    if (std::chrono::steady_clock::now() >= *until) return 0;
    // With 2500 left and time enough, the calls give 1024, 1024, 452 and then 0.
    const size_t n = std::min(left, PIECE);
    left -= n;
    return n;
}

// ---------------------------------------------------------------- payees

void PayeeList::build(const model::Ledger& ledger) {
    start(ledger);
    step(ledger, SIZE_MAX);
}

void PayeeList::start(const model::Ledger& ledger) {
    ids_ = TextIds();
    form_of_.clear();
    forms_.clear();
    order_.clear();
    payee_.clear();
    reserve_for(payee_, ledger.transactions.size());
    read_ = 0;
    listing_ = false;
    listed_ = false;
    list_.clear();
}

bool PayeeList::file(const std::string& payee) {
    bool fresh;
    const uint32_t k = ids_.id(payee, fresh);
    if (fresh) {
        // The next free form number is offered; if the form is already there, its old number
        // stands and the offer is dropped.
        auto [form, added] = forms_.try_emplace(model::to_lower(payee), static_cast<uint32_t>(order_.size()));
        if (added) order_.emplace_back();
        form_of_.push_back(form->second);
    }
    payee_.push_back(k);
    std::vector<uint32_t>& order = order_[form_of_[k]];
    // For payees of one form met as Shop, Shop, shop, Shop, the order kept is Shop, shop, Shop.
    if (!order.empty() && order.back() == k) return false;
    order.push_back(k);
    return true;
}

bool PayeeList::step(const model::Ledger& ledger, size_t count) {
    if (listed_) return true;
    const auto& txns = ledger.transactions;
    if (read_ < txns.size()) {
        const size_t end = txns.size() - read_ > count ? read_ + count : txns.size();
        for (size_t i = read_; i < end; ++i) file(txns[i].payee);
        // What reading leaves of the count goes to listing forms in the same call, which is how
        // build() finishes in one step.
        count -= end - read_;
        read_ = end;
        if (read_ < txns.size() || count == 0) return false;
    }
    if (!listing_) {
        // Listing starts once reading is done, as a form filed later could sort before the
        // iterator and be missed.
        next_ = forms_.begin();
        list_.clear();
        listing_ = true;
    }
    for (; next_ != forms_.end() && count > 0; ++next_, --count) {
        for (uint32_t k : order_[next_->second]) {
            // Compares with the last payee kept, also across forms. Equal numbers are the cheap
            // test; different numbers may still differ in ASCII case alone.
            if (!list_.empty() && (k == last_ || model::equals_ascii_nocase(ids_.text(k), ids_.text(last_)))) continue;
            list_.emplace_back(ids_.text(k));
            last_ = k;
        }
    }
    listed_ = next_ == forms_.end();
    return listed_;
}

bool PayeeList::update_one(const model::Ledger& ledger, Change change, size_t i) {
    // Before the listing began, the steps read whatever they haven't yet as
    // it is now.
    if (i >= read_ && !listing_ && !listed_) return true;
    // Removing a payee already read would shift the later positions in payee_ and might join
    // neighbours in its form's order, so the caller has to start again.
    if (change == Change::Deleted) return false;
    const std::string& payee = ledger.transactions[i].payee;
    if (change == Change::Edited) {
        // Only another payee changes the list.
        const std::optional<uint32_t> k = ids_.find(payee);
        // The match is by exact bytes, so a change of letter case also asks for a new start.
        // find() is used because id() would number the new text without filing it.
        return k && *k == payee_[i];
    }
    // Entered at the end, everything before it read: filed like the others;
    // the list is read off again when its form's order changed.
    ++read_;
    if (file(payee)) {
        // whole() is false from here until step() has listed the forms again; the transactions
        // need no second reading.
        listing_ = false;
        listed_ = false;
    }
    return true;
}

}  // namespace reg
