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

#include "app/register_facts.hpp"
#include "model/ledger.hpp"

namespace reg {

// Distinct texts numbered in the order they are first met, found by their
// bytes in an open-addressing table: cheaper than a node map for the
// hundred thousand look-ups of a big ledger. It keeps its own copies.
class TextIds {
public:
    TextIds();
    // The text's number; `fresh` tells whether it was new.
    uint32_t id(std::string_view text, bool& fresh);
    uint32_t id(std::string_view text) {
        bool fresh;
        return id(text, fresh);
    }
    // The text's number when it has one.
    std::optional<uint32_t> find(std::string_view text) const;
    size_t size() const { return texts_.size(); }
    std::string_view text(uint32_t id) const { return texts_[id]; }

private:
    static uint64_t hash(std::string_view text);
    // The slot that holds the text, or the empty one where it would go.
    size_t slot_for(std::string_view text, uint64_t h) const;
    void grow();
    // Copies of the texts: the transactions they came from change and move
    // while the index is updated in place. (A deque never moves them.)
    std::deque<std::string> owned_;
    std::vector<std::string_view> texts_;
    std::vector<uint64_t> hashes_;
    std::vector<uint32_t> slots_;  // number + 1; 0 is empty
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

    void build(const model::Ledger& ledger);
    // The same in steps, for idle frames: start(), then step() until it
    // says it is done, the ledger unchanged meanwhile.
    void start(const model::Ledger& ledger);
    bool step(const model::Ledger& ledger, size_t transactions);
    // After one transaction changed, on a whole index.
    void update_one(const model::Ledger& ledger, Change change, size_t index);

private:
    // The category, split categories and tabs of one transaction.
    void read(const model::Transaction& t, uint32_t& cat, std::vector<uint32_t>& splits, std::vector<double>& amounts,
              uint8_t& tab);
    size_t built_ = 0;
    TextIds ids_;
    std::unordered_map<std::string_view, model::CatKind> kinds_;
};

// The payees, memos (of transactions and of splits) and check numbers, each
// distinct text once with its lowered form: the search looks each up once
// per keystroke.
struct TextIndex {
    std::vector<std::string> lowered;  // 0 is the empty text
    std::vector<uint32_t> payee;       // per transaction
    std::vector<uint32_t> memo;        // per transaction
    std::vector<uint32_t> number;      // per transaction
    std::vector<uint32_t> split_memos; // aligned with CategoryIndex::split_cats

    void build(const model::Ledger& ledger);
    void start(const model::Ledger& ledger);
    bool step(const model::Ledger& ledger, size_t transactions);
    // After one transaction changed, on a whole index; `splits_at` is where
    // its split memos began (the category index's split_begin before the
    // change) and `splits_had` how many it had.
    void update_one(const model::Ledger& ledger, Change change, size_t index, uint32_t splits_at, uint32_t splits_had);

private:
    uint32_t id_of(const std::string& text);
    size_t built_ = 0;
    TextIds ids_;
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
