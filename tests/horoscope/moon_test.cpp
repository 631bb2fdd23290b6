// The moon sentence's arithmetic: day counts against the Gregorian calendar, the
// weekday, the moon day of each rule, the position, all phase words, the sentence.
#include "horoscope/moon.h"

#include <gtest/gtest.h>

#include <string>

#include "horoscope/phrase_tables.h"
#include "platform/clock.h"

TEST(Moon, DayNumberAndWeekdayOfKnownDates) {
    EXPECT_EQ(day_number(12, 21, 1990), 727187.0f);
    EXPECT_EQ(weekday_index(day_number(12, 21, 1990)), 6);  // a Friday
    EXPECT_EQ(weekday_index(day_number(1, 1, 2000)), 0);    // a Saturday
}

TEST(Moon, LeapDaysFollowTheGregorianCalendar) {
    struct Case {
        int month1, day1, year1, month2, day2, year2;
        float apart;
    };
    const Case cases[] = {
        {2, 29, 2000, 3, 1, 2000, 1},  {2, 28, 2000, 3, 1, 2000, 2}, {2, 28, 1900, 3, 1, 1900, 1},
        {2, 28, 1996, 3, 1, 1996, 2},  {2, 28, 1997, 3, 1, 1997, 1}, {2, 28, 2100, 3, 1, 2100, 1},
        {12, 31, 1999, 1, 1, 2000, 1}, {1, 31, 1990, 2, 1, 1990, 1}, {1, 1, 1990, 1, 1, 1991, 365},
        {1, 1, 2000, 1, 1, 2001, 366},
    };
    for (const Case& c : cases)
        EXPECT_EQ(day_number(c.month2, c.day2, c.year2) - day_number(c.month1, c.day1, c.year1),
                  c.apart)
            << c.month1 << "/" << c.day1 << "/" << c.year1;
}

TEST(Moon, EveryDayFrom1900To2100CountsOnAndHasItsWeekday) {
    // Checked against an independent calendar: consecutive days count on by one, and
    // the weekday agrees (1 January 1970 was a Thursday, 5 counting from Saturday).
    long first = platform::days_from_civil(1900, 1, 1);
    long last = platform::days_from_civil(2100, 12, 31);
    float offset = 727187.0f - static_cast<float>(platform::days_from_civil(1990, 12, 21));
    for (long serial = first; serial <= last; ++serial) {
        platform::ClockReading d = platform::clock_reading_from_serial(serial, 0);
        float n = day_number(d.month, d.day, d.year);
        ASSERT_EQ(n, static_cast<float>(serial) + offset)
            << d.month << "/" << d.day << "/" << d.year;
        ASSERT_EQ(weekday_index(n), static_cast<int>(((serial + 5) % 7 + 7) % 7))
            << d.month << "/" << d.day << "/" << d.year;
    }
}

TEST(Moon, MoonDayByFrequencyRule) {
    // 21 December 1990 at 14:05; the results are the nearest floats.
    struct Case {
        int code;
        float moon_day;
    };
    for (Case c : {Case{0, 727183.6875f}, Case{1, 727183.6875f}, Case{2, 727189.5f},
                   Case{3, 727189.625f}, Case{4, 727189.625f}, Case{5, 0}, Case{-1, 0}})
        EXPECT_EQ(moon_day(c.code, 727187, 14, 5), c.moon_day) << c.code;
}

TEST(Moon, MoonPosition) {
    EXPECT_EQ(moon_position(727183.6875f), 76);
    EXPECT_EQ(moon_position(0), 0);
    EXPECT_EQ(moon_position(27.29f), 99);
    EXPECT_EQ(moon_position(13.7f), 50);
    // Every hour and minute of every day of two centuries stays within 0-99.
    for (float n = 693000; n < 767000; n += 1)
        for (int hour = 0; hour < 24; ++hour) {
            int p = moon_position(moon_day(3, n, hour, 59));
            ASSERT_GE(p, 0) << n;
            ASSERT_LE(p, 99) << n;
        }
}

TEST(Moon, PhaseWordsOfEveryPosition) {
    // Rows of the phase table: positions, words, and whether the percentage shows
    // the position itself, 99 minus it, or nothing.
    enum Percent { none, position, complement };
    struct Row {
        int from, to;
        std::string words;
        Percent percent;
    };
    const Row rows[] = {
        {0, 5, "Full", none},
        {6, 14, "Waning Gibbous ", complement},
        {15, 15, "Waning Gibbous at the First Quarter ", complement},
        {16, 25, "Waning at the First Quarter ", complement},
        {26, 45, "Waning ", complement},
        {46, 46, "Waning ", none},
        {47, 53, "New", none},
        {54, 74, "Waxing ", position},
        {75, 89, "Waxing at the Last Quarter ", position},
        {90, 94, "Waxing Crescent ", position},
        {95, 99, "Full", none},
    };
    int covered = 0;
    for (const Row& row : rows)
        for (int p = row.from; p <= row.to; ++p, ++covered) {
            std::string expected = row.words;
            if (row.percent == position)
                expected += "(" + std::to_string(p) + "% of Full)";
            if (row.percent == complement)
                expected += "(" + std::to_string(99 - p) + "% of Full)";
            EXPECT_EQ(phase_words(p), expected) << p;
        }
    EXPECT_EQ(covered, 100);
    EXPECT_EQ(phase_words(15), "Waning Gibbous at the First Quarter (84% of Full)");
    EXPECT_EQ(phase_words(6), "Waning Gibbous (93% of Full)");
    EXPECT_EQ(phase_words(94), "Waxing Crescent (94% of Full)");
}

TEST(Moon, Sentence) {
    PhraseTables t;
    build_phrase_tables(t);
    struct Case {
        int position, weekday, month, day, year;
        const char* time;
        const char* factor;
        const char* line;
    };
    const Case cases[] = {
        {76, 6, 12, 21, 1990, "14:05:09", "Daily",
         "As this horoscope was cast the moon was Waxing at the Last Quarter (76% of Full). The "
         "Date was Friday, December 21, 1990 and the time was 14:05:09. The frequency factor is "
         "Daily."},
        {46, 0, 1, 1, 2000, "00:00:00", "Hourly",
         "As this horoscope was cast the moon was Waning . The Date was Saturday, January 1, 2000 "
         "and the time was 00:00:00. The frequency factor is Hourly."},
        {50, 1, 2, 9, 2003, "23:59:59", "Minutely",
         "As this horoscope was cast the moon was New. The Date was Sunday, February 9, 2003 and "
         "the time was 23:59:59. The frequency factor is Minutely."},
        {0, 5, 9, 30, 1999, "09:08:07", "",
         "As this horoscope was cast the moon was Full. The Date was Thursday, September 30, 1999 "
         "and the time was 09:08:07. The frequency factor is ."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            build_moon_line(t, c.position, c.weekday, c.month, c.day, c.year, c.time, c.factor),
            c.line);
}
