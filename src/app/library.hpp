// The report library's page and the report dialog: what they ask for while
// they are drawn (applied once they are drawn), the dialog's editor, and the
// library's table columns and folder rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/catalogue.hpp"
#include "model/ledger.hpp"

// The open report dialog: a new saved report, or the one being edited.
struct ReportEditor {
    std::optional<uint64_t> editing;  // the saved report's id; none for a new one
    std::string name;                 // as typed
    std::string description;          // as typed
    bool focus = false;               // the name field takes the focus next frame
    model::ReportKind kind = model::ReportKind::Spending;
    model::Period period = model::Period::ThisMonth;
};

namespace library {

// What the library's toolbar and folder list asked for in a frame.
struct PageRequests {
    bool new_report = false;
    bool open = false;
    bool edit = false;
    bool duplicate = false;
    bool print = false;
    bool export_csv = false;
    bool remove = false;             // Delete: arms it, or deletes when armed
    std::optional<Folder> folder;    // a folder row
    bool plus = false;               // the plus of "My Reports"
    bool toggle_standard = false;    // the "Standard Reports" group header
};

// What the report table asked for in a frame; the first that applies wins.
struct TableRequests {
    std::optional<ReportKey> enter;           // Enter with the selection the table started with
    std::optional<ReportKey> double_clicked;
    std::optional<ReportKey> clicked;
};

// What the report view asked for in a frame.
struct ViewRequests {
    std::optional<model::Period> period;  // picked in the date-range choice
    bool export_csv = false;
    bool print = false;
    bool edit = false;
    bool back = false;
};

// The report table's columns, from its left edge: the icon, REPORT NAME,
// FOLDER, DESCRIPTION, ROWS and DATE, `COLUMN_GAP` apart. The name column
// gives up width (down to 140) before the description goes below 100;
// past that the table is wider than the room and scrolls sideways.
struct Columns {
    float left[6] = {};
    float right[6] = {};
    float width = 0;
};
inline constexpr float COLUMN_GAP = 8;
inline constexpr float HEADER_HEIGHT = 30;
inline constexpr float BODY_TOP = 36;  // the header, its line and the row spacing
inline constexpr float ROW_HEIGHT = 34;
Columns table_columns(float available);

// One line of the folder list.
struct FolderRowResponse {
    bool clicked = false;
    bool plus_clicked = false;
};
FolderRowResponse folder_row(const char* id, std::string_view label, float indent, bool selected, bool semibold,
                             bool folder_icon, bool plus_button);

}  // namespace library
