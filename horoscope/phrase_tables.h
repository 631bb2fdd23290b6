// The built-in tables from which every horoscope is composed: fortunes, sign
// labels and start dates, subjects, endings, weekday and month names. Position 0
// of each text table exists and stays empty; the weekday table starts at 0.
#pragma once

#include <array>
#include <string>
#include <string_view>

// The tables, rebuilt from the built-in data at the start of every composition.
struct PhraseTables {
    std::array<std::string, 131> fortunes;    // 1-130
    std::array<std::string, 13> sign_labels;  // 1-12, e.g. "Aries (Mar 21 - Apr 19)"
    std::array<float, 14> sign_starts{};      // 1-12 as MMDD, 13 holds 1232, 0 holds 0
    std::array<std::string, 21> subjects;     // 1-20
    std::array<std::string, 21> endings;      // 1-20, each begins with one blank
    std::array<std::string, 7> day_names;     // 0 = "Saturday"
    std::array<std::string, 13> month_names;  // 1 = "January"
};

// The built-in fortunes in table order: element 0 is position 1.
extern const std::array<std::string_view, 130> built_in_fortunes;

// Create the tables afresh from the built-in data.
void build_phrase_tables(PhraseTables& tables);
// The frequency-factor words by frequency code 0-4: 0 and 1 "Daily", 2 "Hourly",
// 3 "Minutely", 4 "Secondly". Any other code has none.
extern const std::array<std::string_view, 5> factor_names;
