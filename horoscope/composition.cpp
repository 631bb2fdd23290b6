// compose_horoscopes: the seed from the clock, the draws of fortunes, subjects and
// endings in their fixed order, and the moon sentence.
#include "horoscope/composition.h"

#include <charconv>
#include <cstdio>

#include "horoscope/horoscope_state.h"
#include "horoscope/moon.h"
#include "session/door_session.h"
#include "session/parse_number.h"
#include "session/text_conversions.h"

namespace {

constexpr int fortunes_per_sign = 3;
constexpr int fortune_count = 130;
constexpr int subject_count = 20;
constexpr int ending_count = 20;

std::string two_digits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

// The seconds since midnight as a number text that reads back as the same float:
// the shortest decimal form of the float, after one blank.
std::string seconds_text(double seconds) {
    char digits[32];
    auto result = std::to_chars(digits, digits + sizeof digits, static_cast<float>(seconds),
                                std::chars_format::fixed);
    return " " + std::string(digits, result.ptr);
}

// Three different fortunes, then a subject and an ending, all drawn in this order.
std::string compose_one(const PhraseTables& tables, Generator& g) {
    std::string horoscope;  // until the subject: the chosen fortunes, each with its blank
    for (int place = 0; place < fortunes_per_sign; ++place) {
        std::string candidate;
        do {
            candidate = tables.fortunes[draw(g, fortune_count)] + " ";
        } while (horoscope.find(candidate) != std::string::npos);
        horoscope += candidate;
    }
    horoscope += tables.subjects[draw(g, subject_count)];
    horoscope += tables.endings[draw(g, ending_count)];
    return horoscope;
}

}  // namespace

std::string seed_text(int frequency_code, const platform::ClockReading& now) {
    std::string month_year = number_text(now.month) + two_digits(now.year);
    switch (frequency_code) {
        case 0:
        case 1:
            return number_text(now.day) + month_year;
        case 2:
            return two_digits(now.hour) + number_text(now.day) + month_year;
        case 3:
            return two_digits(now.minute) + two_digits(now.hour) + number_text(now.day) +
                   month_year;
        case 4:
            return seconds_text(now.seconds_since_midnight);
        default:
            return month_year;
    }
}

float seed_number(const std::string& seed_text) {
    return static_cast<float>(parse_number(seed_text));
}

void compose_horoscopes(DoorSession& s) {
    HoroscopeState& h = *s.horoscope;
    build_phrase_tables(h.tables);
    h.set.horoscopes = {};

    // One reading gives the date and the time of the seed, so they cannot be torn
    // apart by midnight; the time of the sentence is read again at the end.
    platform::ClockReading now = platform::read_clock();
    float days = day_number(now.month, now.day, now.year);
    int weekday = weekday_index(days);

    int code = h.frequency_code;
    if (code >= 0 && code < static_cast<int>(factor_names.size()))
        h.set.factor_name = factor_names[code];
    int position = moon_position(moon_day(code, days, now.hour, now.minute));

    seed_generator(h.generator, seed_number(seed_text(code, now)));
    for (int sign = 1; sign <= 12; ++sign)
        h.set.horoscopes[sign] = compose_one(h.tables, h.generator);

    std::string time_now = platform::time_text(platform::read_clock());
    h.set.moon_line = build_moon_line(h.tables, position, weekday, now.month, now.day, now.year,
                                      time_now, h.set.factor_name);
    h.set.date_words = date_words(h.tables, weekday, now.month, now.day, now.year);
}
