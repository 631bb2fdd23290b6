// The benchmark table's arithmetic and layout.
#include "tests/bench/table/table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {

// A figure with three significant digits, whole numbers from 100 up; with
// `whole_as_is`, a whole number below 100 too (a count: 26, not 26.00).
std::string figure_text(double value, bool whole_as_is = false) {
    char text[32];
    if (value == 0)
        return "0";
    if (std::fabs(value) >= 100 || (whole_as_is && value == std::floor(value)))
        std::snprintf(text, sizeof text, "%.0f", value);
    else if (std::fabs(value) >= 1)
        std::snprintf(text, sizeof text, "%.2f", value);
    else
        std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// The figure over its baseline; "inf" over a baseline of nothing, "n/a" for nothing
// over nothing.
std::string ratio_text(double figure, double baseline) {
    if (baseline == 0)
        return figure == 0 ? "n/a" : "inf";
    return figure_text(figure / baseline);
}

}  // namespace

double median(std::vector<double> values) {
    if (values.empty())
        throw std::invalid_argument("median of no values");
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        throw std::invalid_argument("percentile of no values");
    std::sort(values.begin(), values.end());
    std::size_t rank = static_cast<std::size_t>(std::ceil(fraction * values.size()));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

std::string count_text(long count) {
    std::string digits = std::to_string(count < 0 ? -count : count);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return (count < 0 ? "-" : "") + digits;
}

std::string table_text(const std::vector<TableRow>& rows) {
    std::vector<std::vector<std::string>> cells = {
        {"measure", "figure", "baseline", "baseline figure", "ratio"}};
    for (const TableRow& row : rows)
        cells.push_back({row.measure, figure_text(row.figure, true), row.baseline,
                         figure_text(row.baseline_figure, true),
                         ratio_text(row.figure, row.baseline_figure)});
    std::vector<std::size_t> widths(cells[0].size(), 3);
    for (const auto& line : cells)
        for (std::size_t i = 0; i < line.size(); ++i)
            widths[i] = std::max(widths[i], line[i].size());
    auto text_line = [&](const std::vector<std::string>& line) {
        std::string text = "|";
        for (std::size_t i = 0; i < line.size(); ++i)
            text += " " + line[i] + std::string(widths[i] - line[i].size(), ' ') + " |";
        return text + "\n";
    };
    std::string text = text_line(cells[0]);
    text += "|";
    for (std::size_t width : widths) text += std::string(width + 2, '-') + "|";
    text += "\n";
    for (std::size_t i = 1; i < cells.size(); ++i) text += text_line(cells[i]);
    return text;
}

}  // namespace bench
