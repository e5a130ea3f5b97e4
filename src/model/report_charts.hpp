// The geometry of the on-screen report charts: where the columns, grid
// lines and bars of a chart go in the space it is given, and their texts.
// The drawing itself only paints what these say.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/reports.hpp"

namespace reports {

struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const Box&) const = default;
};

// A grouped column chart in `rect`: grid lines from the smallest value (or
// 0) to the largest (or 0), a zero line, one slot per label and one column
// per series in each slot.
struct ColumnLayout {
    double lo = 0, span = 1;
    Box plot;
    struct Grid {
        double value;
        float y;
        std::string label;
    };
    std::vector<Grid> grid;  // bottom to top
    float zero_y = 0;
    float slot_width = 0, group_width = 0, column_width = 0;
    struct Column {
        size_t label, series;
        Box box;
    };
    std::vector<Column> columns;      // finite values only
    std::vector<float> label_centres;  // x of each label's slot
};
inline constexpr float COLUMN_CHART_HEIGHT = 230;
ColumnLayout column_layout(Box rect, size_t labels, const std::vector<Series>& series);

// One row of the paired budget and actual bars.
inline constexpr float PAIRED_ROW_HEIGHT = 30;
inline constexpr float PAIRED_BAR_LEFT = 150;  // from the row's left edge
// The largest budget or actual, but at least 1.
double paired_scale(const std::vector<PairedItem>& items);
struct PairedRow {
    float bar_width = 0;  // of the bar area
    float budget_length = 0;
    float actual_length = 0;
    bool over = false;  // the actual is more than its budget
    std::string figures;  // "{actual} of {budget}"
    std::string hover;
};
PairedRow paired_row(const PairedItem& item, double scale, float row_width);

}  // namespace reports
