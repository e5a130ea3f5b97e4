// The register's kept results: when each was built, the rows of the account
// or scope shown, the rows the filters leave, the chart's figures, and the
// indexes they are made from. App's register methods (app.hpp) fill them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/register/page.hpp"
#include "app/register/facts.hpp"
#include "app/register/index.hpp"
#include "app/register/pieces.hpp"

struct App;

namespace reg {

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

// The rows of one piece of the transactions, found side by side with the
// others'. Its entries (made from the columns each time they are read) are
// counted, with the first, the furthest in sort order, and whether they are
// in sort order among themselves; as a sort of the whole list sees them,
// those in order after every entry before them are kept where they are and
// the rest (`strays`) sorted in. A clean piece has no strays: its entries
// are in order and after the pieces' before it.
struct RowPiece {
    size_t entries = 0;
    bool sorted = true;
    RowEntry first{}, greatest{};
    // The entry furthest in sort order among the pieces before it.
    RowEntry before_it{};
    bool after_any = false;
    bool clean = true;
    size_t kept = 0;
    RowEntry first_kept{};
    std::vector<RowEntry> strays;
    // Where its rows go, and the strays (sorted) that go among them.
    size_t out_at = 0;
    size_t strays_from = 0, strays_to = 0;
};

// The shown rows of one piece of the rows, found side by side with the
// others': the positions of those kept, and of those picked, and where
// they go.
struct ShownPiece {
    std::vector<uint32_t> kept, picked;
    size_t kept_at = 0, picked_at = 0;
};

// What an amount-like search found in the amounts' texts, per whole cents
// and sign, kept from one set of shown rows to the next: made on the first
// such search, cleared when the search text changes.
struct AmountAnswers {
    std::vector<uint8_t> known;  // 0 not yet known, 1 no, 2 it holds the needle
    std::string needle;
};

struct Cache {
    // The threads the big builds are shared out to.
    Workers workers;
    // Kept between builds so that a big ledger's rebuild reuses memory it
    // has already touched.
    std::vector<RowEntry> entries;
    std::vector<RowPiece> row_pieces;
    std::vector<RowEntry> strays;
    std::vector<double> running;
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
    std::vector<ShownPiece> shown_pieces;
    AmountAnswers amount_answers;
    std::shared_ptr<const Shown> shown;
    uint64_t shown_source = 0;  // the build of the rows it was filtered from
    // The result before `shown`, kept for its memory: a keystroke narrowing
    // the last result (which it still reads) writes into this one's pages
    // rather than into fresh ones, each of which the system would have to
    // clear first.
    std::shared_ptr<const Shown> spare_shown;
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
        // Of the shown rows' builds, those that filtered only one
        // transaction's rows again.
        uint64_t shown_patched = 0;
        bool operator==(const Builds&) const = default;
    } builds;
    // The counts as the register page last left them: a page frame that
    // finds them unchanged had nothing to rebuild.
    Builds seen;
};

// The key of the shown rows (with the filters) or of the rows under them
// (the account and scope alone) as the application stands.
ShownKey key_of(const App& app, bool with_filters);

}  // namespace reg
