// Day count, weekday, moon day, moon position, phase words and the moon sentence.
#include "horoscope/moon.h"

#include <cmath>

#include "horoscope/phrase_tables.h"
#include "session/door_session.h"
#include "session/text_conversions.h"

namespace {

constexpr double moon_cycle_days = 27.3;
constexpr double days_per_hour = 0.4166667;     // the moon day's step per clock hour
constexpr double days_per_minute = 0.01666667;  // and per clock minute
constexpr double moon_day_offset = 3.3125;

}  // namespace

float day_number(int month, int day, int year) {
    // January and February count as months of the year before, so the leap day
    // falls at the end of the counted year.
    double y1 = month <= 2 ? year - 1 : year;
    double month_correction = month <= 2 ? 0 : std::floor(0.4 * month + 2.3);
    double count = 365.0 * year + day + 31.0 * (month - 1) - month_correction + std::floor(y1 / 4) -
                   std::floor(0.75 * std::floor(y1 / 100 + 1));
    return static_cast<float>(count);
}

int weekday_index(float day_number) {
    // The added half absorbs the error of the division.
    double weeks = static_cast<double>(day_number) / 7;
    return static_cast<int>(std::floor((weeks - std::floor(weeks)) * 7 + 0.5));
}

float moon_day(int frequency_code, float day_number, int hour, int minute) {
    double n = day_number;
    switch (frequency_code) {
        case 0:
        case 1:
            return static_cast<float>(n - moon_day_offset);
        case 2:
            return static_cast<float>(n + hour * days_per_hour - moon_day_offset);
        case 3:
        case 4:
            return static_cast<float>(n + hour * days_per_hour + minute * days_per_minute -
                                      moon_day_offset);
        default:
            return 0;
    }
}

int moon_position(float moon_day) {
    double a = moon_day;
    double into_cycle = a - std::floor(a / moon_cycle_days) * moon_cycle_days;
    return static_cast<int>(std::floor((100 / moon_cycle_days) * into_cycle));
}

std::string phase_words(int moon_position) {
    int p = moon_position;
    if (p <= 5 || p >= 95)
        return "Full";
    std::string words;
    if (p >= 47 && p <= 53)
        words += "New";
    if (p > 53) {
        words += "Waxing ";
        if (p >= 90)
            words += "Crescent ";
        if (p >= 75 && p <= 89)
            words += "at the Last Quarter ";
    }
    if (p < 47) {
        words += "Waning ";
        if (p >= 6 && p <= 15)
            words += "Gibbous ";
        if (p >= 15 && p <= 25)
            words += "at the First Quarter ";
        p = 99 - p;
    }
    if (p < 47 || p > 53)
        words += "(" + std::to_string(p) + "% of Full)";
    return words;
}

std::string date_words(const PhraseTables& tables, int weekday, int month, int day, int year) {
    return tables.day_names[weekday] + ", " + tables.month_names[month] + number_text(day) + "," +
           number_text(year);
}

std::string build_moon_line(const PhraseTables& tables, int moon_position, int weekday, int month,
                            int day, int year, const std::string& time_text,
                            const std::string& factor_name) {
    return "As this horoscope was cast the moon was " + phase_words(moon_position) +
           ". The Date was " + date_words(tables, weekday, month, day, year) +
           " and the time was " + time_text + ". The frequency factor is " + factor_name + ".";
}
