// The texts of the ledger's transactions, each distinct one numbered once:
// the categories (what the Spending and Income tabs, the chart and the
// search need of them), the payees, memos and check numbers the search
// looks through, and the autofill's payee list. Built in one pass or in
// steps on idle frames, and brought up to date in place after one
// transaction's change.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/register/facts.hpp"
#include "model/ledger.hpp"

namespace reg {

class Workers;

// Distinct texts numbered in the order they are first met, found by their
// bytes in an open-addressing table: cheaper than a node map for the
// hundred thousand look-ups of a big ledger. It keeps its own copies, or
// (made `borrowing`) only views of texts that outlive it.
class TextIds {
public:
    TextIds();
    explicit TextIds(bool borrowing) : TextIds() { borrowing_ = borrowing; }
    // The text's number; `fresh` tells whether it was new.
    uint32_t id(std::string_view text, bool& fresh) { return id(text, hash(text), fresh); }
    uint32_t id(std::string_view text) {
        bool fresh;
        return id(text, fresh);
    }
    // The same with the text's hash worked out already.
    uint32_t id(std::string_view text, uint64_t hash, bool& fresh);
    // The text's number when it has one. (Any number of threads may ask
    // at once while nothing is numbered.)
    std::optional<uint32_t> find(std::string_view text) const { return find(text, hash(text)); }
    std::optional<uint32_t> find(std::string_view text, uint64_t hash) const;
    size_t size() const { return texts_.size(); }
    std::string_view text(uint32_t id) const { return texts_[id]; }
    uint64_t hash_of(uint32_t id) const { return hashes_[id]; }
    // Forgets every text; a table that grew large goes back to its first
    // size.
    void clear();
    // Forgets every text and gives back all its memory but the first
    // table's.
    void release();
    static uint64_t hash(std::string_view text);

private:
    // The slot that holds the text, or the empty one where it would go.
    size_t slot_for(std::string_view text, uint64_t h) const;
    void grow();
    // Copies of the texts: the transactions they came from change and move
    // while the index is updated in place. (A deque never moves them.)
    std::deque<std::string> owned_;
    std::vector<std::string_view> texts_;
    std::vector<uint64_t> hashes_;
    std::vector<uint32_t> slots_;  // number + 1; 0 is empty
    bool borrowing_ = false;
};

// One piece of an index's build: the transactions it reads, the texts among
// them the index has no number for yet (numbered by the piece itself, marked
// OWN, each with what the piece's reading needs to know of it), and its
// split entries. The piece's table only views the ledger's own texts, which
// stay as they are during the build. Once every piece is read, the pieces'
// texts are numbered by the index in piece order, which numbers them as one
// pass would have, and each piece's columns are renumbered and its split
// entries put in their place; what the index keeps of a text is made then,
// once, by the piece that met it first.
template <class Known>
struct IndexPiece {
    static constexpr uint32_t OWN = 1u << 31;
    size_t from = 0, to = 0;
    TextIds fresh{true};
    std::vector<Known> known;            // per fresh text (the category index's tabs)
    std::vector<uint32_t> number;        // per fresh text: the index's number for it, once numbered
    std::vector<uint32_t> firsts;        // the fresh texts new to the index, first met in this piece
    std::vector<uint32_t> split_ids;     // the piece's split entries' texts
    std::vector<double> split_amounts;   // (the category index's)
    size_t splits_before = 0;            // split entries of the pieces before it
    ptrdiff_t off = 0;                   // how far the transactions read last moved since the last build
    void begin(size_t first, size_t end) {
        from = first;
        to = end;
        off = 0;
        fresh.clear();
        known.clear();
        number.clear();
        firsts.clear();
        split_ids.clear();
        split_amounts.clear();
    }
    // A big ledger's pieces would hold their tables until the next build:
    // each piece lets go of its texts once they are numbered (before the
    // next piece's are, so that the index's copies take their place), and
    // of their numbers once settled.
    void numbered() {
        fresh.release();
        known = {};
    }
    void settled() {
        number = {};
        firsts = {};
    }
    uint32_t renumbered(uint32_t k) const { return k & OWN ? number[k & ~OWN] : k; }
};

// What an index keeps of the numbering from one build to the next: the
// last whole build's columns, in which a build finds most transactions'
// texts as they were (their numbers then stand, with no text looked up);
// and the count of texts numbered by the last build from nothing, so that
// texts no transaction has any more (after renames, deletes, a restore) are
// let go of once they are as many as that.
struct KeptNumbering {
    bool whole = false;      // the index's columns hold every transaction
    bool old_valid = false;  // the old columns are a whole build in this numbering
    size_t from_nothing = 0;
    size_t splits = 0;       // split entries numbered so far in this build
    // Set while a piece's texts are numbered: one that threw half way (no
    // memory) leaves a numbering no build goes on from.
    bool numbering = false;
    // Whether a build may go on from the numbering it has.
    bool reusable(size_t numbered) const {
        return old_valid && !numbering && numbered <= 2 * from_nothing + 1024;
    }
};

// How much of a build in steps one call may do: pieces of a thousand
// transactions until a moment on the steady clock, so that an idle frame's
// share takes about the same time on a quiet machine and a busy one; and at
// most so many transactions in all (tests ask for exact counts).
struct StepBudget {
    static constexpr size_t PIECE = 1024;
    std::optional<std::chrono::steady_clock::time_point> until;
    size_t left = SIZE_MAX;

    static StepBudget unbounded() { return {}; }
    static StepBudget count(size_t transactions) { return {std::nullopt, transactions}; }
    static StepBudget time(std::chrono::steady_clock::duration d) {
        return {std::chrono::steady_clock::now() + d, SIZE_MAX};
    }
    // How many to do next, 0 once spent. Without a clock, all that is left.
    size_t next();
    bool all_at_once() const { return !until && left == SIZE_MAX; }
};
// The category texts of the ledger's transactions, each distinct text once:
// what the Spending and Income tabs, the chart and the search need of them.
struct CategoryIndex {
    struct Info {
        std::string text;
        std::optional<model::CatKind> kind;  // known category: its kind
        bool transfer = false;               // model::is_transfer_category
        std::string top;                     // chart name: top level, "Uncategorized" when empty
        std::string lowered;
    };
    // Texts no transaction has any more may stay numbered (see
    // KeptNumbering): those who read `texts` by number never meet them.
    std::vector<Info> texts;
    // Per transaction: its own category, and its splits' categories in
    // `split_cats` from `split_begin[i]` to `split_begin[i + 1]`.
    std::vector<uint32_t> category;
    std::vector<uint32_t> split_begin;
    std::vector<uint32_t> split_cats;
    // Each split's amount, aligned with `split_cats`: the chart sums splits
    // without reading the records.
    std::vector<double> split_amounts;
    // Per transaction: bit 0 spending, bit 1 income.
    std::vector<uint8_t> tabs;

    // With workers, in pieces side by side; the same index either way.
    void build(const model::Ledger& ledger, Workers* workers = nullptr);
    // The same in steps, for idle frames: start(), then step() until it
    // says it is done, the ledger unchanged meanwhile.
    void start(const model::Ledger& ledger);
    bool step(const model::Ledger& ledger, size_t transactions);
    // Or in pieces, read along with other indexes' pieces: start(), the
    // pieces cut, each piece's transactions read (in parts, in order, the
    // pieces side by side), then once all are read the pieces put together.
    void begin_pieces(size_t count, size_t transactions);
    void read(const model::Ledger& ledger, size_t piece, size_t from, size_t to);
    void end_pieces(Workers* workers, size_t transactions);
    // After one transaction changed, on a whole index.
    void update_one(const model::Ledger& ledger, Change change, size_t index);

private:
    using Piece = IndexPiece<uint8_t>;
    // The category, split categories and tabs of one transaction.
    void read(const model::Transaction& t, uint32_t& cat, std::vector<uint32_t>& splits, std::vector<double>& amounts,
              uint8_t& tab);
    // A piece's fresh texts numbered, after the pieces before it.
    void number(Piece& piece);
    // A piece's columns renumbered and its split entries put in place.
    void settle(Piece& piece);
    void finish(size_t transactions);
    Info info_of(std::string_view text) const;
    // What the category adds to its transaction's tabs.
    uint8_t adds_of_text(std::string_view text) const;
    size_t built_ = 0;
    TextIds ids_;
    std::unordered_map<std::string_view, model::CatKind> kinds_;
    // Per text: what it adds to a transaction's tabs (nothing for a
    // transfer category, else income or spending).
    std::vector<uint8_t> adds_;
    KeptNumbering kept_;
    std::vector<uint32_t> old_category, old_split_begin, old_split_cats;
    std::vector<Piece> pieces_;
    size_t pieces_used_ = 0;
};

// The payees, memos (of transactions and of splits) and check numbers, each
// distinct text once with its lowered form: the search looks each up once
// per keystroke.
struct TextIndex {
    std::vector<std::string> lowered;  // 0 is the empty text; some may be no transaction's any more
    std::vector<uint32_t> payee;       // per transaction
    std::vector<uint32_t> memo;        // per transaction
    std::vector<uint32_t> number;      // per transaction
    std::vector<uint32_t> split_memos; // aligned with CategoryIndex::split_cats

    void build(const model::Ledger& ledger, Workers* workers = nullptr);
    void start(const model::Ledger& ledger);
    bool step(const model::Ledger& ledger, size_t transactions);
    // As CategoryIndex's.
    void begin_pieces(size_t count, size_t transactions);
    void read(const model::Ledger& ledger, size_t piece, size_t from, size_t to);
    void end_pieces(Workers* workers, size_t transactions);
    // After one transaction changed, on a whole index; `splits_at` is where
    // its split memos began (the category index's split_begin before the
    // change) and `splits_had` how many it had.
    void update_one(const model::Ledger& ledger, Change change, size_t index, uint32_t splits_at, uint32_t splits_had);

private:
    struct Nothing {};
    using Piece = IndexPiece<Nothing>;
    uint32_t id_of(const std::string& text);
    void number_texts(Piece& piece);
    void settle(Piece& piece);
    void finish(size_t transactions);
    size_t built_ = 0;
    TextIds ids_;
    KeptNumbering kept_;
    std::vector<uint32_t> old_payee, old_memo, old_number;
    std::vector<Piece> pieces_;
    size_t pieces_used_ = 0;
};

// The autofill's payee list, as Ledger::known_payees gives it, built in
// steps. Each distinct payee is numbered once, lowered once and filed under
// its lowered form; each form keeps its payees in the order their
// transactions come, a payee that follows itself dropped (the list would
// drop it too). Once every transaction is read, the list is read off the
// forms in their sorted order, a payee equal to the last one kept but for
// ASCII letter case left out.
class PayeeList {
public:
    void build(const model::Ledger& ledger);
    void start(const model::Ledger& ledger);
    // Reads `count` more transactions, or once all are read lists `count`
    // more forms, the ledger unchanged meanwhile. True once the list is
    // whole.
    bool step(const model::Ledger& ledger, size_t count);
    bool whole() const { return listed_; }
    // After one transaction changed, on a list whole or in the making:
    // false when the change undoes what is built and it must start again.
    bool update_one(const model::Ledger& ledger, Change change, size_t index);
    const std::vector<std::string>& list() const { return list_; }

private:
    // Files the payee of the next transaction read; true when its form's
    // order changed.
    bool file(const std::string& payee);
    using Forms = std::map<std::string, uint32_t, std::less<>>;
    TextIds ids_;
    std::vector<uint32_t> form_of_;  // per distinct payee
    Forms forms_;                    // lowered form -> its number
    std::vector<std::vector<uint32_t>> order_;  // per form: its payees as met
    std::vector<uint32_t> payee_;    // per transaction read: its payee's number
    size_t read_ = 0;
    // Listing: the next form to list, and the number of the last payee kept.
    Forms::const_iterator next_;
    bool listing_ = false;
    bool listed_ = false;
    uint32_t last_ = 0;
    std::vector<std::string> list_;
};
}  // namespace reg
