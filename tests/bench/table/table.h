// The benchmark table: each figure beside the baseline it is compared with, both
// measured in the same run, and their ratio.
#pragma once

#include <string>
#include <vector>

namespace bench {

// One line of the table.
struct TableRow {
    std::string measure;   // what was measured, with its unit
    double figure = 0;     // the door's figure
    std::string baseline;  // what the figure is compared with
    double baseline_figure = 0;
};

// The middle value of `values` (the mean of the middle two for an even count).
double median(std::vector<double> values);
// The value that `fraction` of `values` are at or below (nearest rank): 0.99 for
// the 99th percentile.
double percentile(std::vector<double> values, double fraction);

// A count with a comma between each three digits: 10,000.
std::string count_text(long count);

// The table as Markdown: measure | figure | baseline | baseline figure | ratio.
std::string table_text(const std::vector<TableRow>& rows);

}  // namespace bench
