// The transaction entry row: the form it edits, what the user did in it in
// one frame, and the split-line rules that need no window. The drawing is in
// entry_row.cpp; opening, committing and the payee autofill are App
// operations in entry.cpp.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/ledger.hpp"

namespace entry {

// The row's category or transfer choice.
struct Target {
    enum class Kind : uint8_t { None, Category, Transfer };
    Kind kind = Kind::None;
    std::string category;  // Category: the full path
    uint32_t account = 0;  // Transfer: the other account

    static Target none() { return {}; }
    static Target category_of(std::string path) { return {Kind::Category, std::move(path), 0}; }
    static Target transfer_to(uint32_t id) { return {Kind::Transfer, {}, id}; }
    bool is_transfer() const { return kind == Kind::Transfer; }
    bool operator==(const Target& o) const {
        if (kind != o.kind) return false;
        if (kind == Kind::Category) return category == o.category;
        if (kind == Kind::Transfer) return account == o.account;
        return true;
    }
};

struct SplitLine {
    std::string category;  // full path, empty for Uncategorized
    std::string amount;    // as typed
    std::string memo;

    bool operator==(const SplitLine&) const = default;
    // A line with no category and nothing but blanks counts as absent.
    bool absent() const;
};

struct Mode {
    bool edit = false;
    uint64_t id = 0;  // Edit: the transaction
    static Mode new_transaction() { return {}; }
    static Mode edit_of(uint64_t id) { return {true, id}; }
    bool operator==(const Mode&) const = default;
};

struct TxnForm {
    Mode mode;
    std::string date;
    std::string number;
    std::string payee;
    Target target;
    std::string memo;
    std::string amount;  // signed as seen from `account`; the split total while lines exist
    std::vector<SplitLine> splits;
    std::optional<std::string> error;
    uint32_t account = 0;
    bool show_splits = false;
    bool focus = true;      // the payee field takes the focus in the next frame
    bool scroll_to = true;  // the table brings the row into view once
    // The table scrolls the least that shows the whole row (its top when
    // taller than the view) once: a line opened in place, or split lines
    // shown, may reach past the view's bottom.
    bool reveal = false;

    // Shows or hides the split lines, creating the first two when there are
    // none; a refusal text when a transfer would be split.
    std::optional<std::string> toggle_splits();
};

// What the user did in the row during one frame.
struct RowOutcome {
    std::optional<std::string> message;
    bool submit = false;
    bool cancel = false;
    bool payee_left = false;
};

// The accounts the category picker offers transfers to: every open account
// but the row's own, in ledger order.
std::vector<uint32_t> transfer_choices(const model::Ledger& ledger, uint32_t account);
// The accounts the row's account picker lists: every open account, and the
// row's own even when hidden, in ledger order.
std::vector<uint32_t> account_choices(const model::Ledger& ledger, uint32_t account);

// --- split lines ---

// The total of the lines: the amounts that read as numbers, in line order
// (blank ones count zero, the others nothing).
double split_total(const std::vector<SplitLine>& lines);

// What the split panel was asked for while it was drawn.
struct SplitRequests {
    std::optional<size_t> remove;
    std::optional<size_t> insert_after;
    bool add_first = false;  // "+ Add Line" on a panel without lines
    bool clear = false;
};
// Applies the requests in their order, then writes the total into the row's
// amount while lines remain.
void apply_split_requests(TxnForm& form, const SplitRequests& requests);

// --- drawing (entry_row.cpp) ---

// The table line the entry row fills: its cells' left and right edges,
// column by column, its top and its height.
struct Slot {
    std::vector<float> cell_left;
    std::vector<float> cell_right;
    float top = 0;
    float height = 0;
    float band_left = 0;
    float band_right = 0;
    bool account_column = false;
};

// The height of the entry row's slot.
float row_height(const TxnForm& form);

// The least width of the category picker beside the split button.
inline constexpr float PICKER_BESIDE_SPLIT_LEAST = 60;
// Where the cells are narrower than that, the row's own pickers are at
// least this wide (the first letters of a name and the ellipsis), and the
// payee field gives them what the cells lack, down to ENTRY_PAYEE_LEAST.
inline constexpr float ENTRY_PICKER_LEAST = 64;
inline constexpr float ENTRY_PAYEE_LEAST = 90;
inline constexpr float SPLIT_BUTTON_ROOM = 30;

// Where the entry row puts what the table's cells may be too narrow for.
// In cells wide enough (the default window), the cells' own places: the
// category picker and the split button in CATEGORY, the account picker in
// ACCOUNT. Narrower, the category picker reaches left into the payee
// field's cell and the split button, when the first line has no room for
// it even so, stands on the second line at the CATEGORY cell's right end;
// the account picker reaches left over BALANCE, which is empty on the
// first line.
struct RowLayout {
    float payee_right = 0;  // the payee field's right edge (the memo keeps its cell)
    float picker_left = 0, picker_right = 0;  // the category picker or the split box
    bool split_below = false;                 // on the second line
    float split_right = 0;                    // the split button's right edge
    float account_left = 0;                   // the account picker's left edge
};
RowLayout row_layout(const Slot& slot);

// Draws the open row into its slot and fills the outcome. `today` fills the
// calendar of the date field.
void edit_row(const model::Ledger& ledger, TxnForm& form, const Slot& slot, RowOutcome& outcome, model::Date today);

// A one-line text field filling `rect`, with a hint while empty; right-aligned
// text is painted by hand while the field isn't being edited.
struct FieldResponse {
    bool changed = false;
    bool active = false;
    bool deactivated = false;  // lost the keyboard focus this frame
};
FieldResponse text_field(const char* id, ImVec2 min, ImVec2 max, std::string& text, const char* hint,
                         bool right_aligned, bool take_focus = false);
// A clickable white box the size of the rectangle showing a text.
bool field_button(const char* id, ImVec2 min, ImVec2 max, std::string_view text, bool right_aligned,
                  bool* hovered = nullptr);
// Runs `contents` in a child area filling the rectangle, items centred
// vertically.
void in_slot(const char* id, ImVec2 min, ImVec2 max, const std::function<void()>& contents);

// Draws the split panel in `min`..`max` and applies its requests; true when
// Enter ended the editing of a line's amount or memo field.
bool splits_panel(const model::Ledger& ledger, TxnForm& form, ImVec2 min, ImVec2 max, float band_left,
                  float band_right);

}  // namespace entry
