// The report pages' drawing: the charts of the four report kinds, their
// legend and the report table. What they show is computed in
// model/reports.hpp and their geometry in model/report_charts.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/reports.hpp"

namespace reports {

// A grouped column chart, 230 points high, the full available width.
void column_chart(const std::vector<std::string>& labels, const std::vector<Series>& series);
// One 30-point row of a budget bar over an actual bar per item.
void paired_bars(const std::vector<PairedItem>& items);

struct LegendEntry {
    uint32_t colour;  // 0xRRGGBB
    std::string text;
};
// One row of colour swatches with their texts.
void legend(const std::vector<LegendEntry>& entries);

// A report table as a grid: a column per header, 32 points between columns
// and 6 between rows, every other row shaded, columns at least 90 wide.
// Headers and the table's bold rows in the semibold face; money and
// percentages below zero in red. Only the rows in view are painted.
void show_table(const Table& table);

}  // namespace reports
