// The budget and categories pages: the category-tree cell they share, what
// a frame of each page asks for (applied after drawing), and the figures
// they keep between frames until the ledger or the month changes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/register/cache.hpp"
#include "model/budget.hpp"

namespace budget {

// One cell of a category tree: the indent, a fold chevron for a parent and
// the path's last segment. True when the chevron or a parent's name was
// clicked.
bool tree_name(std::string_view path, bool has_children, bool open);

// The widths of a grid's fixed columns and the space between columns, in
// `available` points, with the first column (which takes the rest) counted
// at `first_wanted`: as wanted while everything fits; on a narrow page the
// spaces shrink first, down to `least_spacing`, then the columns give way
// towards their `least` widths, each in proportion to what it can give.
// The grid is padded by half a space at both ends.
struct ColumnFit {
    std::vector<float> widths;
    float spacing = 0;
};
ColumnFit fit_columns(float available, float first_wanted, const std::vector<float>& wanted,
                      const std::vector<float>& least, float spacing, float least_spacing);

// The categories page's count line: "17 categories (5 top-level, 12
// subcategories)", each count with its own singular or plural.
std::string count_label(size_t categories, size_t top_level);

// Where the month header puts its two fill buttons, `copy` and `fill`
// wide, once the month controls leave `remaining` points of the row: at the
// row's right end while 412 points remain; otherwise after the controls on
// the same row, `gap` on (12 points, or less down to the item spacing when
// the row is short of room); on further lines only when even that
// doesn't fit.
struct FillButtons {
    enum class Place { RightEnd, After, Wrapped } place;
    float gap;
};
FillButtons place_fill_buttons(float remaining, float copy, float fill, float spacing);

// The width of the month header's label: that of the longest month of the
// year in its font, so the buttons after it stay put from month to month.
float month_label_width(int32_t year);

// What the budget page asked for in one frame, in the order it is applied.
struct Requests {
    std::optional<model::Date> month;  // the month to show from the next frame
    bool copy = false;
    bool fill = false;
    std::optional<std::string> fold;
    std::vector<std::pair<std::string, double>> commits;  // (path, typed total)
};

// What the categories page asked for in one frame; the add form's request
// is applied before the table is drawn, the rows' after it, in this order.
struct CategoryRequests {
    std::optional<std::string> fold;
    std::optional<std::string> add_under;
    std::optional<std::string> rename_start;
    bool rename_cancel = false;
    std::optional<std::pair<std::string, std::string>> rename_commit;  // (old path, cleaned name)
    std::optional<std::string> remove;
};

// The pages' figures, each with what it was computed for.
struct Cache {
    reg::Stamp month_stamp;
    std::shared_ptr<const MonthView> month;
    reg::Stamp facts_stamp;
    model::Date facts_month;
    std::shared_ptr<const CategoryFacts> facts;
};

}  // namespace budget
