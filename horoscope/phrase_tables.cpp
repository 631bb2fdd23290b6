// The built-in sign, subject, ending, weekday and month data, and the rebuilding
// of the tables from it (the fortunes live in fortunes.cpp).
#include "horoscope/phrase_tables.h"

namespace {

// One sign of the built-in data: its label and its first day as MMDD.
struct SignEntry {
    std::string_view label;
    float start;
};

constexpr std::array<SignEntry, 12> built_in_signs = {{
    {"Aquarius (Jan 20 - Feb 18)", 120},
    {"Pisces (Feb 19 - Mar 20)", 219},
    {"Aries (Mar 21 - Apr 19)", 321},
    {"Taurus (Apr 20 - May 20)", 420},
    {"Gemini (May 21 - Jun 20)", 521},
    {"Cancer (Jun 21 - Jul 22)", 621},
    {"Leo (Jul 23 - Aug 22)", 723},
    {"Virgo (Aug 23 - Sep 22)", 823},
    {"Libra (Sep 23 - Oct 22)", 923},
    {"Scorpio (Oct 23 - Nov 21)", 1023},
    {"Sagittarius (Nov 22 - Dec 21)", 1122},
    {"Capricorn (Dec 23 - Jan 19)", 1223},
}};

// Closes the last interval (December 23 to 31) for lookups by start date.
constexpr float sign_starts_end = 1232;

constexpr std::array<std::string_view, 20> built_in_subjects = {
    "Aquarius is",
    "Pisces is",
    "Aries is",
    "Taurus is",
    "Gemini is",
    "Cancer is",
    "Leo is",
    "Virgo is",
    "Libra is",
    "Scorpio is",
    "Sagittarius is",
    "Capricorn is",
    "Aries and Libra are",
    "Capricorn and Sagittarius are",
    "Pisces and Leo are",
    "Aquarius and Gemini are",
    "Taurus and Cancer are",
    "Virgo and Capricorn are",
    "Gemini and Libra are",
    "Scorpio and Leo are",
};

// Repeated texts (2 and 8, 11 and 13) stay, so every draw of 1-20 keeps its weight.
constexpr std::array<std::string_view, 20> built_in_endings = {
    " natively playing a key role.",
    " in the picture.",
    " has your best interest at heart.",
    " playing a key role.",
    " featured.",
    " involved.",
    " holding important information.",
    " in the picture.",
    " important to consider.",
    " very involved.",
    " present.",
    " actively on your side.",
    " present.",
    " heavily featured in the scenario.",
    " making presence known.",
    " soliciting advice.",
    " passively involved.",
    " actively in the picture.",
    " providing insight.",
    " in the background.",
};

// Saturday first: the weekday of a day count is 0 for a Saturday.
constexpr std::array<std::string_view, 7> built_in_day_names = {
    "Saturday", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
};

constexpr std::array<std::string_view, 12> built_in_month_names = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December",
};

}  // namespace

void build_phrase_tables(PhraseTables& tables) {
    tables = PhraseTables{};
    tables.sign_starts[13] = sign_starts_end;
    for (std::size_t i = 0; i < built_in_day_names.size(); ++i)
        tables.day_names[i] = built_in_day_names[i];
    for (std::size_t i = 0; i < built_in_month_names.size(); ++i)
        tables.month_names[i + 1] = built_in_month_names[i];
    for (std::size_t i = 0; i < built_in_fortunes.size(); ++i)
        tables.fortunes[i + 1] = built_in_fortunes[i];
    for (std::size_t i = 0; i < built_in_signs.size(); ++i) {
        tables.sign_labels[i + 1] = built_in_signs[i].label;
        tables.sign_starts[i + 1] = built_in_signs[i].start;
    }
    for (std::size_t i = 0; i < built_in_subjects.size(); ++i)
        tables.subjects[i + 1] = built_in_subjects[i];
    for (std::size_t i = 0; i < built_in_endings.size(); ++i)
        tables.endings[i + 1] = built_in_endings[i];
}

const std::array<std::string_view, 5> factor_names = {"Daily", "Daily", "Hourly", "Minutely",
                                                      "Secondly"};
