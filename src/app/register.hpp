// The register's rows, filters and chart slices, and the caches that keep
// them fast on big ledgers. Everything here is plain data and rules: the
// page (register.cpp), its table (register_table.cpp) and its chart
// (register_chart.cpp) draw from it, and tests call it without a window.
#pragma once

#include <imgui.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/ledger.hpp"

// Defined beside the rest of the application state (app.hpp).
namespace reg {
enum class DateFilter : uint8_t;
enum class StatusFilter : uint8_t;
}  // namespace reg
enum class RegisterView : uint8_t;

namespace reg {

// One line of the shown register, computed, never stored.
struct Row {
    size_t index = 0;      // position of the transaction in Ledger.transactions
    double amount = 0.0;   // as seen from `account`
    double balance = 0.0;  // running balance after this row, unfiltered
    uint32_t account = 0;  // the account from whose side the row is seen

    bool operator==(const Row&) const = default;
};

// One top-level category of the register's chart.
struct Slice {
    std::string name;
    uint64_t count = 0;
    double value = 0.0;

    bool operator==(const Slice&) const = default;
};

// The filters in the order their pop-ups list them, and their labels.
inline constexpr int DATE_FILTER_COUNT = 6;
inline constexpr int STATUS_FILTER_COUNT = 4;
DateFilter date_filter_menu(int i);  // This Year, This Month, …, All Dates
const char* label(DateFilter f);
const char* label(StatusFilter f);
const char* label(RegisterView v);

// Whether the date filter keeps a transaction dated `date` when today is
// `today`.
bool keeps(DateFilter filter, model::Date date, model::Date today);
bool keeps(StatusFilter filter, model::Cleared cleared);

// The first day kept and the first day no longer kept by a date filter,
// as day numbers (none: unbounded); the year filter keeps one year.
struct DateRange {
    int64_t from = INT64_MIN;
    int64_t until = INT64_MAX;  // exclusive
    bool contains(model::Date d) const {
        int64_t n = d.days();
        return n >= from && n < until;
    }
};
DateRange date_range(DateFilter filter, model::Date today);

// An amount with exactly two decimals, rounded to whole cents first: "-" for
// negative, no "$", no separators, never "-0.00".
std::string two_decimals(double amount);
// The register's amount text (the money text without "$"), written into
// `out` without allocating; gives its length. Same text as widgets::num.
size_t num_into(double amount, char (&out)[48]);
// The filter band's count of the shown rows and their sum: "12 items
// (-1,234.56)".
std::string count_text(size_t rows, double sum);
// A clipboard text field: in double quotes, inner quotes doubled.
std::string csv_quote(std::string_view text);

// The table's row band: the first step of every cell of a register-style
// line. Paints the selected line's blue band over the cell, widened over the
// gap to the previous column (to the line's edges in the first and last
// column), and counts the column.
void row_band(ImDrawList* dl, ImVec2 cell_min, ImVec2 cell_max, bool highlighted, int& column, float band_left,
              float band_right, int last_column, float item_spacing);

// --- the chart's table ---

// Where the chart table's columns end, from the line's left edge, for lines
// `width` wide (the headers use the same width as the lines, without the
// list's scroll bar). Wide enough, the count and value end at 62 and 82 per
// cent of the width; narrower, they are placed from the right end so that
// every column stays in view: the value `gap` left of the widest share's
// pill, the count `gap` left of the widest value.
struct ChartColumns {
    float count_right = 0;
    float value_right = 0;
    float percent_right = 0;  // the PERCENT heading's right end
};
inline constexpr float CHART_PROPORTIONAL_WIDTH = 460;
ChartColumns chart_columns(float width, float widest_value, float widest_share);

// --- the table ---

// Column edges of the register table, from its left edge, and its width: the
// fixed columns, PAYEE taking what is left but at least 120 points, the
// item spacing between columns and a small margin at both ends. Where the
// exact widths don't fit the room, the text columns give way first: PAYEE
// is at its 120 already, and CHECK #, CATEGORY and ACCOUNT narrow towards
// their least widths (a few letters and the ellipsis), each in proportion
// to what it can give, so that the dot, DATE, AMOUNT and BALANCE keep their
// widths and stay in view. Only a room too small even for the least widths
// makes the table wider than the room, to be scrolled sideways.
struct Columns {
    std::vector<float> left;
    std::vector<float> right;
    float width = 0;
};
inline constexpr float TABLE_MARGIN = 6;
inline constexpr float COLUMN_GAP = 8;
inline constexpr float HEADER_HEIGHT = 26;
inline constexpr float BODY_TOP = 30;  // the header, its line and a little air
inline constexpr float LINE_HEIGHT = 28;
inline constexpr float LEAST_PAYEE = 120;
inline constexpr float LEAST_CHECK = 30;     // four digits whole
inline constexpr float LEAST_CATEGORY = 36;  // "Groc…"
inline constexpr float LEAST_ACCOUNT = 36;
Columns table_columns(float available, bool all_accounts);
// The column titles, left to right.
const char* column_title(int column);

// The scroll that shows the body's span from `top`, `height` high, in a
// view `view_height` high now scrolled to `scroll`: the least move that
// shows all of it, or its top when it is taller than the view; unchanged
// when it is in view already.
float reveal_scroll(float scroll, float view_height, float top, float height);

// Which slot holds the entry row: the first line of the edited transaction
// on the form's side, else its first line, else a new slot before the first
// line. `at` is the slot's position; `replaces` tells whether it takes a
// line's place.
struct EntrySlot {
    size_t at = 0;
    bool replaces = false;
};
EntrySlot entry_slot(const std::vector<Row>& rows, const model::Ledger& ledger, bool edit, uint64_t id,
                     uint32_t account);

// --- caches -----------------------------------------------------------------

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

// When a cached result was built: the ledger revision, and whether the
// ledger was marked changed at that moment in that frame. A result is stale
// when the revision moved on, or when the dirty flag is set and the result
// wasn't built in this very frame after it was set.
struct Stamp {
    bool valid = false;
    uint64_t revision = 0;
    int frame = -1;
    bool while_dirty = false;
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

// A change of one transaction and of nothing else: entered (it is the last
// one), edited in place, or deleted (the ones after it moved up by one).
enum class Change : uint8_t { Entered, Edited, Deleted };

// What every page asks of the accounts once per frame: balances, cleared
// balances, uncleared marks and the net worth, all from one pass.
struct AccountFacts {
    // Dense slot of each distinct account id, in ledger order of first
    // appearance; ids of no account have no slot.
    std::vector<uint32_t> ids;
    std::vector<size_t> first_index;  // per slot: the first account with the id
    std::vector<double> balance;      // per slot, as Ledger::balance
    std::vector<double> cleared;      // per slot, as Ledger::cleared_balance
    std::vector<char> uncleared;      // per slot: a not-cleared transaction touches it
    double net_worth = 0.0;           // Ledger::net_worth_at(none)
    // Per transaction: the slot of its account and of its transfer (NO_SLOT
    // when none or when no account has the id).
    std::vector<uint32_t> account_slot;
    std::vector<uint32_t> transfer_slot;
    // Per transaction, what the register's rows are sorted and summed by,
    // kept close together so the rows never walk the transactions again.
    std::vector<int64_t> date_key;  // orders as the date does
    std::vector<uint64_t> txn_id;
    std::vector<double> amount;
    std::vector<model::Cleared> cleared_state;
    std::vector<uint8_t> has_transfer;  // a transfer, to any id

    // Per slot, the positions of the transactions that add to its sums (its
    // own, and transfers into it from another account), in ledger order:
    // with them a change sums only its accounts' transactions again, not
    // the whole list. Made while idle (`build_touching`), kept by every
    // update once made, dropped by a build.
    std::vector<std::vector<uint32_t>> touching;
    bool touching_kept = false;

    static constexpr uint32_t NO_SLOT = UINT32_MAX;
    uint32_t slot_of(uint32_t id) const;
    // Whether the facts fit the ledger's lists: a column entry per
    // transaction and a slot for every account, each slot's first account
    // where it was. Facts that don't (the lists changed with no word of it)
    // can't stand for the records.
    bool fits(const model::Ledger& ledger) const;
    // Dense lookup for small ids, a sorted search otherwise.
    std::vector<uint32_t> small_slots;
    std::vector<std::pair<uint32_t, uint32_t>> big_slots;

    void build(const model::Ledger& ledger);
    // After the cleared states of these transactions changed (and nothing
    // else): their states, the cleared balances and the uncleared marks
    // again, summed in the same order as build sums them.
    void update_cleared(const model::Ledger& ledger, const std::vector<size_t>& changed);
    // After one transaction changed: its columns, then every sum again.
    void update_one(const model::Ledger& ledger, Change change, size_t index);
    // Makes `touching` from the columns; false when it is kept already (or
    // the list is too long for its positions).
    bool build_touching();
    static int64_t key_of(model::Date d) { return (int64_t{d.year} * 16 + d.month) * 32 + d.day; }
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

// The register's rows as the filters leave them.
struct Shown {
    std::vector<Row> rows;         // with the chart's pick: the table, count, sum, copy
    std::vector<Row> rows_no_pick; // without it: the chart (empty when no pick: same as rows)
    bool has_pick = false;
    double sum = 0.0;              // of `rows`, in their order
    const std::vector<Row>& without_pick() const { return has_pick ? rows_no_pick : rows; }
};

struct Chart {
    std::vector<Slice> slices;
    double total = 0.0;
};

// The key of the shown rows: everything they depend on besides the ledger.
struct ShownKey {
    std::optional<uint32_t> account;
    int scope_kind = -1;  // -1 none, 0 group, 1 kind
    std::string scope_group;
    uint8_t scope_account_kind = 0;
    uint8_t tab = 0;
    uint8_t date_filter = 0;
    uint8_t status_filter = 0;
    std::optional<std::string> pick;
    std::string search;
    model::Date today;
    bool operator==(const ShownKey&) const = default;
};

// One register row in the making, with its sort key: date, id, account,
// then the position, which keeps the order a stable sort would.
struct RowEntry {
    int64_t date;
    uint64_t id;
    uint32_t account;
    uint32_t index;
    double amount;
};

struct Cache {
    // Kept between builds so that a big ledger's rebuild reuses memory it
    // has already touched.
    std::vector<RowEntry> entries;
    Stamp facts_stamp;
    AccountFacts facts;
    Stamp categories_stamp;
    CategoryIndex categories;
    Stamp texts_stamp;
    TextIndex texts;
    // When an index's build in steps began (idle frames build a part each).
    Stamp categories_started;
    Stamp texts_started;

    Stamp rows_stamp;
    ShownKey rows_key;  // only account and scope count
    std::shared_ptr<const std::vector<Row>> rows;

    Stamp shown_stamp;
    ShownKey shown_key;
    std::shared_ptr<const Shown> shown;
    uint64_t shown_source = 0;  // the build of the rows it was filtered from
    // One transaction changed since `shown` was current (and nothing else:
    // the stamp says so): the next shown rows keep the old ones' choices for
    // every other row and filter only that transaction's rows.
    struct ShownPatch {
        Stamp stamp;
        Change change = Change::Edited;
        size_t index = 0;
    } shown_patch;

    // The payee list of the autofill: built by idle frames, or at once when
    // the autofill finds it not ready.
    Stamp payees_stamp;
    Stamp payees_started;
    PayeeList payees;

    // Whether a transaction has the selected id: the toolbar asks every
    // frame.
    Stamp selection_stamp;
    std::optional<uint64_t> selection_id;
    bool selection_exists = false;

    // The entry row's slot among the shown rows of one build (`slot_source`),
    // for the transaction and side it was found for.
    Stamp slot_stamp;
    uint64_t slot_source = 0;
    bool slot_edit = false;
    uint64_t slot_id = 0;
    uint32_t slot_account = 0;
    EntrySlot slot;

    Stamp chart_stamp;
    ShownKey chart_key;
    std::shared_ptr<const Chart> chart;
    uint64_t chart_source = 0;  // the build of the shown rows it was counted from
    bool chart_spending = false;

    // How often each part was rebuilt: lets tests and benchmarks see that an
    // unchanged frame rebuilds nothing.
    struct Builds {
        uint64_t facts = 0, categories = 0, texts = 0, rows = 0, shown = 0, chart = 0, payees = 0;
        bool operator==(const Builds&) const = default;
    } builds;
    // The counts as the register page last left them: a page frame that
    // finds them unchanged had nothing to rebuild.
    Builds seen;
};

}  // namespace reg
