// The category and text indexes and the autofill's payee list: each
// distinct text numbered once in an open-addressing table, built in one go
// or in steps, and patched in place after one transaction's change.
#include "app/register/index.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/register/pieces.hpp"

namespace reg {

namespace {

constexpr uint8_t SPENDING = 1;
constexpr uint8_t INCOME = 2;

}  // namespace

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
        uint64_t w = 0;
        std::memcpy(&w, t.data() + i, t.size() - i);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 32);
}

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
    while (uint32_t s = slots_[at]) {
        uint32_t k = s - 1;
        if (hashes_[k] == h && texts_[k] == text) return at;
        at = (at + 1) & mask;
    }
    return at;
}

std::optional<uint32_t> TextIds::find(std::string_view text, uint64_t h) const {
    const uint32_t s = slots_[slot_for(text, h)];
    if (s == 0) return std::nullopt;
    return s - 1;
}

uint32_t TextIds::id(std::string_view text, uint64_t h, bool& fresh) {
    const size_t at = slot_for(text, h);
    if (slots_[at]) {
        fresh = false;
        return slots_[at] - 1;
    }
    fresh = true;
    auto k = static_cast<uint32_t>(texts_.size());
    texts_.push_back(borrowing_ ? text : std::string_view(owned_.emplace_back(text)));
    hashes_.push_back(h);
    slots_[at] = k + 1;
    if (texts_.size() * 2 > slots_.size()) grow();
    return k;
}

void TextIds::clear() {
    owned_.clear();
    texts_.clear();
    hashes_.clear();
    constexpr size_t FIRST = 1024;
    if (slots_.size() > 16 * FIRST) slots_.assign(FIRST, 0);
    else std::fill(slots_.begin(), slots_.end(), 0);
}

void TextIds::release() {
    owned_ = {};
    texts_ = {};
    hashes_ = {};
    slots_.assign(1024, 0);
    slots_.shrink_to_fit();
}

// ---------------------------------------------------------------- builds in pieces

namespace {

// Whether two texts are the same, the short ones (most of a ledger's)
// compared a word or two at a time in place: a call per text costs more
// than the comparing.
inline bool same_text(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    auto word = [](const char* at) {
        uint64_t w;
        std::memcpy(&w, at, 8);
        return w;
    };
    if (n > 32) return std::memcmp(p, q, n) == 0;
    if (n >= 8) {
        // Words from both ends, overlapping where the text is shorter than
        // they are together.
        uint64_t differ = (word(p) ^ word(q)) | (word(p + n - 8) ^ word(q + n - 8));
        if (n > 16) differ |= (word(p + 8) ^ word(q + 8)) | (word(p + n - 16) ^ word(q + n - 16));
        return differ == 0;
    }
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != q[i]) return false;
    }
    return true;
}

// Where the transaction at `i` stood in the last whole build, found by its
// texts: at i + off, or a step either side, where a delete or an insert
// before it moved it (`off` follows, for the transactions after it). Any
// position whose texts are the same will do: their numbers are the texts'.
// SIZE_MAX when none of the three has them.
template <class Same>
size_t old_position(size_t i, ptrdiff_t& off, size_t old_count, Same&& same) {
    const ptrdiff_t at = static_cast<ptrdiff_t>(i) + off;
    for (const ptrdiff_t step : {0, 1, -1}) {
        const ptrdiff_t j = at + step;
        if (j >= 0 && static_cast<size_t>(j) < old_count && same(static_cast<size_t>(j))) {
            off += step;
            return static_cast<size_t>(j);
        }
    }
    return SIZE_MAX;
}

// The text's number in `ids` when it has one, else the piece's own for it
// (with `learn` called when the piece meets it first). The text is the
// ledger's own, which outlives the piece's table.
template <class Known, class Learn>
uint32_t number_in(const TextIds& ids, IndexPiece<Known>& piece, std::string_view text, Learn&& learn) {
    const uint64_t h = TextIds::hash(text);
    if (const std::optional<uint32_t> k = ids.find(text, h)) return *k;
    bool fresh;
    const uint32_t k = piece.fresh.id(text, h, fresh);
    if (fresh) learn(text);
    return k | IndexPiece<Known>::OWN;
}

// The pieces cut for a build of `transactions`, kept from build to build
// for their memory.
template <class Piece>
void cut_pieces(std::vector<Piece>& pieces, size_t count, size_t transactions) {
    if (pieces.size() < count) pieces.resize(count);
    for (size_t k = 0; k < count; ++k)
        pieces[k].begin(piece_start(transactions, count, k), piece_start(transactions, count, k + 1));
}

// Once every piece is read: their fresh texts numbered by `number`, in
// piece order, then each piece settled in place by `settle`.
template <class Piece, class Number, class Settle>
void end_of_pieces(Workers* workers, std::vector<Piece>& pieces, size_t count, Number&& number, Settle&& settle) {
    for (size_t k = 0; k < count; ++k) {
        number(pieces[k]);
        pieces[k].numbered();
    }
    run_pieces(workers, count, [&](size_t k) {
        settle(pieces[k]);
        pieces[k].settled();
    });
}

// A whole build of an index: its pieces side by side, each read at once.
template <class Index>
void build_whole(Index& index, const model::Ledger& ledger, Workers* workers) {
    index.start(ledger);
    const size_t n = ledger.transactions.size();
    const size_t count = pieces_for(workers, n);
    index.begin_pieces(count, n);
    run_pieces(workers, count,
               [&](size_t k) { index.read(ledger, k, piece_start(n, count, k), piece_start(n, count, k + 1)); });
    index.end_pieces(workers, n);
}

// One step of a build in steps: the next (at most) `count` transactions
// after the `built` first of `n`, as the first piece, which `read_all`
// reads, numbers and settles. The steps go on from where the last one found
// the old positions. Returns how many are built.
template <class Piece, class ReadAll>
size_t step_of(std::vector<Piece>& pieces, size_t built, size_t n, size_t count, ReadAll&& read_all) {
    const size_t end = n - built > count ? built + count : n;
    if (pieces.empty()) pieces.resize(1);
    Piece& piece = pieces.front();
    const ptrdiff_t off = built > 0 ? piece.off : 0;
    piece.begin(built, end);
    piece.off = off;
    read_all(piece);
    return end;
}

// A piece's split entries into the index's lists at their place, renumbered.
template <class Piece>
void settle_splits(const Piece& piece, std::vector<uint32_t>& ids, std::vector<double>* amounts) {
    const size_t at = piece.splits_before;
    for (size_t s = 0; s < piece.split_ids.size(); ++s) ids[at + s] = piece.renumbered(piece.split_ids[s]);
    if (amounts) std::copy(piece.split_amounts.begin(), piece.split_amounts.end(), amounts->begin() + static_cast<ptrdiff_t>(at));
}

}  // namespace

// ---------------------------------------------------------------- categories

CategoryIndex::Info CategoryIndex::info_of(std::string_view text) const {
    Info info;
    info.text = std::string(text);
    if (auto found = kinds_.find(text); found != kinds_.end()) info.kind = found->second;
    info.transfer = model::is_transfer_category(text);
    info.top = text.empty() ? std::string("Uncategorized") : std::string(model::cat_top(text));
    info.lowered = model::to_lower(text);
    return info;
}

uint8_t CategoryIndex::adds_of_text(std::string_view text) const {
    if (model::is_transfer_category(text)) return 0;
    const auto found = kinds_.find(text);
    return found != kinds_.end() && found->second == model::CatKind::Income ? INCOME : SPENDING;
}

namespace {

// What a category adds to its transaction's tabs (as adds_of_text).
uint8_t adds_of(const CategoryIndex::Info& info) {
    if (info.transfer) return 0;
    return info.kind == model::CatKind::Income ? INCOME : SPENDING;
}

// A transfer to another account is neither spending nor income.
uint8_t tabs_of(const model::Transaction& t, uint8_t parts) { return t.transfer && *t.transfer != t.account ? 0 : parts; }

}  // namespace

void CategoryIndex::build(const model::Ledger& ledger, Workers* workers) { build_whole(*this, ledger, workers); }

void CategoryIndex::begin_pieces(size_t count, size_t transactions) {
    cut_pieces(pieces_, count, transactions);
    pieces_used_ = count;
}

void CategoryIndex::end_pieces(Workers* workers, size_t transactions) {
    end_of_pieces(
        workers, pieces_, pieces_used_, [&](Piece& p) { number(p); }, [&](Piece& p) { settle(p); });
    finish(transactions);
}

void CategoryIndex::start(const model::Ledger& ledger) {
    // A category is known by the first entry of the list with its exact path.
    kinds_.clear();
    kinds_.reserve(ledger.categories.size() * 2);
    for (const model::Category& c : ledger.categories) kinds_.try_emplace(c.name, c.kind);
    // The last whole build's columns become the old ones, to be compared
    // with (a build begun and not finished leaves the old ones as they were).
    if (kept_.whole) {
        category.swap(old_category);
        split_begin.swap(old_split_begin);
        split_cats.swap(old_split_cats);
        kept_.old_valid = true;
    }
    kept_.whole = false;
    if (kept_.reusable(ids_.size())) {
        // The kinds may have changed with the list.
        for (size_t k = 0; k < texts.size(); ++k) {
            Info& info = texts[k];
            auto found = kinds_.find(info.text);
            info.kind = found != kinds_.end() ? std::optional<model::CatKind>(found->second) : std::nullopt;
            adds_[k] = adds_of(info);
        }
    } else {
        ids_.clear();
        texts.clear();
        adds_.clear();
        old_category.clear();
        old_split_begin.clear();
        old_split_cats.clear();
        kept_.old_valid = false;
        kept_.numbering = false;
        kept_.from_nothing = 0;
    }
    kept_.splits = 0;
    built_ = 0;
    const size_t n = ledger.transactions.size();
    resize_for(category, n);
    resize_for(tabs, n);
    resize_for(split_begin, n + 1);
    split_cats.clear();
    split_amounts.clear();
}

void CategoryIndex::read(const model::Ledger& ledger, size_t k, size_t from, size_t to) {
    Piece& piece = pieces_[k];
    const auto& txns = ledger.transactions;
    const size_t old_count = kept_.old_valid ? old_category.size() : 0;
    auto fresh_number = [&](std::string_view text) {
        return number_in(ids_, piece, text, [&](std::string_view t) { piece.known.push_back(adds_of_text(t)); });
    };
    auto adds = [&](uint32_t id) { return id & Piece::OWN ? piece.known[id & ~Piece::OWN] : adds_[id]; };
    for (size_t i = from; i < to; ++i) {
        const model::Transaction& t = txns[i];
        const size_t j = old_position(i, piece.off, old_count, [&](size_t at) {
            const uint32_t b = old_split_begin[at];
            if (old_split_begin[at + 1] - b != t.splits.size() || !same_text(ids_.text(old_category[at]), t.category))
                return false;
            for (size_t s = 0; s < t.splits.size(); ++s) {
                if (!same_text(ids_.text(old_split_cats[b + s]), t.splits[s].category)) return false;
            }
            return true;
        });
        split_begin[i] = static_cast<uint32_t>(piece.split_ids.size());
        uint8_t parts = 0;
        uint32_t cat;
        if (j != SIZE_MAX) {
            cat = old_category[j];
            const uint32_t b = old_split_begin[j];
            for (size_t s = 0; s < t.splits.size(); ++s) {
                const uint32_t id = old_split_cats[b + s];
                piece.split_ids.push_back(id);
                parts |= adds_[id];
            }
        } else {
            cat = fresh_number(t.category);
            for (const model::Split& s : t.splits) {
                const uint32_t id = fresh_number(s.category);
                piece.split_ids.push_back(id);
                parts |= adds(id);
            }
        }
        for (const model::Split& s : t.splits) piece.split_amounts.push_back(s.amount);
        if (t.splits.empty()) parts = adds(cat);
        category[i] = cat;
        tabs[i] = tabs_of(t, parts);
    }
}

void CategoryIndex::number(Piece& piece) {
    kept_.numbering = true;
    piece.number.resize(piece.fresh.size());
    for (uint32_t k = 0; k < piece.fresh.size(); ++k) {
        bool fresh;
        piece.number[k] = ids_.id(piece.fresh.text(k), piece.fresh.hash_of(k), fresh);
        if (!fresh) continue;
        // (A ledger has few categories: what the index keeps of each is
        // made here.)
        texts.push_back(info_of(piece.fresh.text(k)));
        adds_.push_back(piece.known[k]);
    }
    piece.splits_before = kept_.splits;
    kept_.splits += piece.split_ids.size();
    split_cats.resize(kept_.splits);
    split_amounts.resize(kept_.splits);
    kept_.numbering = false;
}

void CategoryIndex::settle(Piece& piece) {
    const auto before = static_cast<uint32_t>(piece.splits_before);
    if (!piece.number.empty() || before != 0) {
        for (size_t i = piece.from; i < piece.to; ++i) {
            category[i] = piece.renumbered(category[i]);
            split_begin[i] += before;
        }
    }
    settle_splits(piece, split_cats, &split_amounts);
}

void CategoryIndex::finish(size_t transactions) {
    split_begin[transactions] = static_cast<uint32_t>(kept_.splits);
    built_ = transactions;
    if (!kept_.old_valid) kept_.from_nothing = ids_.size();
    kept_.whole = true;
}

void CategoryIndex::read(const model::Transaction& t, uint32_t& cat, std::vector<uint32_t>& splits,
                         std::vector<double>& amounts, uint8_t& tab) {
    auto intern = [&](std::string_view text) {
        bool fresh;
        uint32_t k = ids_.id(text, fresh);
        if (fresh) {
            texts.push_back(info_of(text));
            adds_.push_back(adds_of(texts.back()));
        }
        return k;
    };
    cat = intern(t.category);
    uint8_t parts = 0;
    if (t.splits.empty()) {
        parts = adds_[cat];
    } else {
        for (const model::Split& s : t.splits) {
            uint32_t k = intern(s.category);
            splits.push_back(k);
            amounts.push_back(s.amount);
            parts |= adds_[k];
        }
    }
    tab = tabs_of(t, parts);
}

bool CategoryIndex::step(const model::Ledger& ledger, size_t count) {
    const size_t n = ledger.transactions.size();
    built_ = step_of(pieces_, built_, n, count, [&](Piece& piece) {
        read(ledger, 0, piece.from, piece.to);
        number(piece);
        settle(piece);
    });
    if (built_ < n) return false;
    finish(n);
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
    if (had > now.size()) v.erase(from + static_cast<std::ptrdiff_t>(common), from + had);
    else v.insert(from + static_cast<std::ptrdiff_t>(common), now.begin() + static_cast<std::ptrdiff_t>(common), now.end());
}

}  // namespace

void CategoryIndex::update_one(const model::Ledger& ledger, Change change, size_t i) {
    const uint32_t at = split_begin[i];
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
        erase_at(split_begin, i + 1);
    } else if (change == Change::Entered) {
        category.push_back(cat);
        tabs.push_back(tab);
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


// ---------------------------------------------------------------- texts

void TextIndex::build(const model::Ledger& ledger, Workers* workers) { build_whole(*this, ledger, workers); }

void TextIndex::begin_pieces(size_t count, size_t transactions) {
    cut_pieces(pieces_, count, transactions);
    pieces_used_ = count;
}

void TextIndex::end_pieces(Workers* workers, size_t transactions) {
    end_of_pieces(
        workers, pieces_, pieces_used_, [&](Piece& p) { number_texts(p); }, [&](Piece& p) { settle(p); });
    finish(transactions);
}

void TextIndex::start(const model::Ledger& ledger) {
    if (kept_.whole) {
        payee.swap(old_payee);
        memo.swap(old_memo);
        number.swap(old_number);
        kept_.old_valid = true;
    }
    kept_.whole = false;
    if (!kept_.reusable(ids_.size())) {
        ids_.clear();
        ids_.id(std::string_view());
        lowered.clear();
        lowered.emplace_back();
        old_payee.clear();
        old_memo.clear();
        old_number.clear();
        kept_.old_valid = false;
        kept_.numbering = false;
        kept_.from_nothing = 0;
    }
    kept_.splits = 0;
    built_ = 0;
    const size_t n = ledger.transactions.size();
    resize_for(payee, n);
    resize_for(memo, n);
    resize_for(number, n);
    split_memos.clear();
}

void TextIndex::read(const model::Ledger& ledger, size_t k, size_t from, size_t to) {
    Piece& piece = pieces_[k];
    const auto& txns = ledger.transactions;
    const size_t old_count = kept_.old_valid ? old_payee.size() : 0;
    auto fresh_number = [&](const std::string& text) -> uint32_t {
        if (text.empty()) return 0;
        return number_in(ids_, piece, text, [](std::string_view) {});
    };
    for (size_t i = from; i < to; ++i) {
        // A long payee's bytes are elsewhere than its record: asked for a
        // few records ahead.
        constexpr size_t AHEAD = 4;
        if (i + AHEAD < to) __builtin_prefetch(txns[i + AHEAD].payee.data());
        const model::Transaction& t = txns[i];
        const size_t j = old_position(i, piece.off, old_count, [&](size_t at) {
            return same_text(ids_.text(old_payee[at]), t.payee) && same_text(ids_.text(old_memo[at]), t.memo) &&
                   same_text(ids_.text(old_number[at]), t.number);
        });
        if (j != SIZE_MAX) {
            payee[i] = old_payee[j];
            memo[i] = old_memo[j];
            number[i] = old_number[j];
        } else {
            // Changed, or moved further than a step: each text as it is,
            // those still at the same position first.
            const size_t at = static_cast<size_t>(static_cast<ptrdiff_t>(i) + piece.off);
            auto text_of = [&](const std::vector<uint32_t>& old, const std::string& text) {
                if (at < old_count && same_text(ids_.text(old[at]), text)) return old[at];
                return fresh_number(text);
            };
            payee[i] = text_of(old_payee, t.payee);
            memo[i] = text_of(old_memo, t.memo);
            number[i] = text_of(old_number, t.number);
        }
        for (const model::Split& s : t.splits) piece.split_ids.push_back(fresh_number(s.memo));
    }
}

void TextIndex::number_texts(Piece& piece) {
    kept_.numbering = true;
    piece.number.resize(piece.fresh.size());
    for (uint32_t k = 0; k < piece.fresh.size(); ++k) {
        bool fresh;
        piece.number[k] = ids_.id(piece.fresh.text(k), piece.fresh.hash_of(k), fresh);
        if (!fresh) continue;
        // Lowered when the piece settles, side by side with the others.
        lowered.emplace_back();
        piece.firsts.push_back(k);
    }
    piece.splits_before = kept_.splits;
    kept_.splits += piece.split_ids.size();
    split_memos.resize(kept_.splits);
    // (Until every piece settled, the lowered texts are not all there.)
}

void TextIndex::settle(Piece& piece) {
    for (const uint32_t k : piece.firsts) lowered[piece.number[k]] = model::to_lower(ids_.text(piece.number[k]));
    if (!piece.number.empty()) {
        for (size_t i = piece.from; i < piece.to; ++i) {
            payee[i] = piece.renumbered(payee[i]);
            memo[i] = piece.renumbered(memo[i]);
            number[i] = piece.renumbered(number[i]);
        }
    }
    settle_splits(piece, split_memos, nullptr);
}

void TextIndex::finish(size_t transactions) {
    kept_.numbering = false;
    built_ = transactions;
    if (!kept_.old_valid) kept_.from_nothing = ids_.size();
    kept_.whole = true;
}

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
            payee.push_back(0);
            memo.push_back(0);
            number.push_back(0);
        }
        payee[i] = id_of(t.payee);
        memo[i] = id_of(t.memo);
        number[i] = id_of(t.number);
        for (const model::Split& s : t.splits) now.push_back(id_of(s.memo));
    }
    splice_splits(split_memos, splits_at, splits_had, now);
    built_ = payee.size();
}

bool TextIndex::step(const model::Ledger& ledger, size_t count) {
    const size_t n = ledger.transactions.size();
    built_ = step_of(pieces_, built_, n, count, [&](Piece& piece) {
        read(ledger, 0, piece.from, piece.to);
        number_texts(piece);
        settle(piece);
        kept_.numbering = false;
    });
    if (built_ < n) return false;
    finish(n);
    return true;
}

// ---------------------------------------------------------------- builds in steps

size_t StepBudget::next() {
    if (left == 0) return 0;
    if (!until) return std::exchange(left, 0);
    if (std::chrono::steady_clock::now() >= *until) return 0;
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
        auto [form, added] = forms_.try_emplace(model::to_lower(payee), static_cast<uint32_t>(order_.size()));
        if (added) order_.emplace_back();
        form_of_.push_back(form->second);
    }
    payee_.push_back(k);
    std::vector<uint32_t>& order = order_[form_of_[k]];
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
        count -= end - read_;
        read_ = end;
        if (read_ < txns.size() || count == 0) return false;
    }
    if (!listing_) {
        next_ = forms_.begin();
        list_.clear();
        listing_ = true;
    }
    for (; next_ != forms_.end() && count > 0; ++next_, --count) {
        for (uint32_t k : order_[next_->second]) {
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
    if (change == Change::Deleted) return false;
    const std::string& payee = ledger.transactions[i].payee;
    if (change == Change::Edited) {
        // Only another payee changes the list.
        const std::optional<uint32_t> k = ids_.find(payee);
        return k && *k == payee_[i];
    }
    // Entered at the end, everything before it read: filed like the others;
    // the list is read off again when its form's order changed.
    ++read_;
    if (file(payee)) {
        listing_ = false;
        listed_ = false;
    }
    return true;
}

}  // namespace reg
