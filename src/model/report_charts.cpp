/*
 * Turns report figures into chart geometry and text without drawing anything. column_layout first
 * finds the value range, then maps values to heights, and last places a slot per label with its
 * columns side by side. For the paired bars, paired_scale must run over the whole list first, and
 * its result goes to paired_row for each item so that bars in different rows can be compared.
 */
#include "model/report_charts.hpp"

#include <algorithm>
#include <cmath>

#include "model/money.hpp"

namespace reports {

ColumnLayout column_layout(Box rect, size_t labels, const std::vector<Series>& series) {
    ColumnLayout out;
    double lo = 0.0;
    double hi = 0.0;
    for (const Series& s : series) {
        for (double v : s.values) {
            if (std::isnan(v)) continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    out.lo = lo;
    // A chart of zeros still gets a span of 1, so y never divides by zero.
    out.span = std::max(hi - lo, 1.0);
    out.plot = {rect.x0 + 80, rect.y0 + 8, rect.x1 - 8, rect.y1 - 24};
    const double plot_h = out.plot.y1 - out.plot.y0;
    // Screen y grows downward, so the lowest value sits on plot.y1. With values from -50 to 150
    // the span is 200 and zero lies a quarter of the way up.
    const auto y = [&](double v) {
        return static_cast<float>(out.plot.y1 - (v - out.lo) / out.span * plot_h);
    };
    for (int k = 0; k <= 4; ++k) {
        const double value = lo + k * out.span / 4;
        // Whole amounts, halves away from zero.
        out.grid.push_back({value, y(value), model::money(std::round(value))});
    }
    out.zero_y = y(0.0);
    // The grid and zero line are already set; returning here avoids dividing the width by zero
    // labels.
    if (labels == 0) return out;

    const float plot_w = out.plot.x1 - out.plot.x0;
    out.slot_width = plot_w / static_cast<float>(labels);
    out.group_width = std::min(0.7f * out.slot_width, 90.0f);
    out.column_width = series.empty() ? 0 : out.group_width / static_cast<float>(series.size());
    for (size_t i = 0; i < labels; ++i) {
        const float centre = out.plot.x0 + (static_cast<float>(i) + 0.5f) * out.slot_width;
        out.label_centres.push_back(centre);
        const float group = centre - out.group_width / 2;
        for (size_t s = 0; s < series.size(); ++s) {
            // A series shorter than the labels counts as 0 there, giving a column of no height on
            // the zero line.
            const double v = i < series[s].values.size() ? series[s].values[i] : 0.0;
            if (!std::isfinite(v)) continue;
            const float top = std::min(y(v), out.zero_y);
            const float bottom = std::max(y(v), out.zero_y);
            const float x0 = group + static_cast<float>(s) * out.column_width + 1;
            const float x1 = group + static_cast<float>(s + 1) * out.column_width - 1;
            out.columns.push_back({i, s, {x0, top, x1, bottom}});
        }
    }
    return out;
}

double paired_scale(const std::vector<PairedItem>& items) {
    double scale = 1.0;
    for (const PairedItem& it : items) {
        if (!std::isnan(it.budget)) scale = std::max(scale, it.budget);
        if (!std::isnan(it.actual)) scale = std::max(scale, it.actual);
    }
    return scale;
}

PairedRow paired_row(const PairedItem& item, double scale, float row_width) {
    PairedRow row;
    row.bar_width = std::max(row_width - 340.0f, 40.0f);
    // Every bar shows, even for nothing or a negative figure.
    const auto length = [&](double v) {
        // With a scale of 200 and a row 540 wide, the bar area is 200 and a figure of 50 gets a
        // length of 50. NaN fails the comparison and gets 1.
        const double len = v / scale * row.bar_width;
        return len >= 1.0 ? static_cast<float>(len) : 1.0f;
    };
    row.budget_length = length(item.budget);
    row.actual_length = length(item.actual);
    // The margin is under half a cent, so rounding noise in summed amounts does not mark a row as
    // over.
    row.over = item.actual > item.budget + 0.004;
    const std::string budget = model::money(item.budget);
    const std::string actual = model::money(item.actual);
    row.figures = actual + " of " + budget;
    row.hover = item.path + "\nBudget " + budget + "\nActual " + actual;
    return row;
}

}  // namespace reports
