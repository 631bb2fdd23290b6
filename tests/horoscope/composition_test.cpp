// Composition: the seed of every frequency rule, horoscopes that depend on the seed
// alone, their shape, the moon sentence, and rebuilding from any earlier state.
#include "horoscope/composition.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "horoscope/horoscope_state.h"
#include "platform/fake/fake_platform.h"
#include "session/door_session.h"
#include "tests/support/session_fixture.h"

namespace {

using Horoscopes = std::array<std::string, 13>;

// A fresh fake platform; compositions read its clock.
class Composition : public ::testing::Test {
  protected:
    void SetUp() override { fake::reset(); }

    Horoscopes compose_at(int year, int month, int day, double seconds, int code = 0) {
        fake::set_clock(year, month, day, seconds);
        s.horoscope->frequency_code = code;
        compose_horoscopes(s);
        return s.horoscope->set.horoscopes;
    }

    DoorSession s = new_session();
};

constexpr double at_14_05_09 = 14 * 3600 + 5 * 60 + 9;

PhraseTables tables() {
    PhraseTables t;
    build_phrase_tables(t);
    return t;
}

// The positions a horoscope is made of (three fortunes, subject, ending), or
// nothing when it is not of that shape.
std::vector<int> parts_of(const std::string& horoscope, const PhraseTables& t) {
    std::vector<int> parts;
    std::size_t at = 0;
    for (int place = 0; place < 3; ++place) {
        int found = 0;
        for (int i = 1; i <= 130; ++i)
            if (horoscope.compare(at, t.fortunes[i].size() + 1, t.fortunes[i] + " ") == 0)
                found = i;
        if (found == 0)
            return {};
        parts.push_back(found);
        at += t.fortunes[found].size() + 1;
    }
    std::string last = horoscope.substr(at);
    for (int subject = 1; subject <= 20; ++subject)
        for (int ending = 1; ending <= 20; ++ending)
            if (last == t.subjects[subject] + t.endings[ending]) {
                parts.push_back(subject);
                parts.push_back(ending);
                return parts;
            }
    return {};
}

// The horoscopes made of the given positions, sign by sign.
Horoscopes made_of(const std::array<std::array<int, 5>, 12>& positions) {
    PhraseTables t = tables();
    Horoscopes h;
    for (int sign = 1; sign <= 12; ++sign) {
        const std::array<int, 5>& p = positions[sign - 1];
        h[sign] = t.fortunes[p[0]] + " " + t.fortunes[p[1]] + " " + t.fortunes[p[2]] + " " +
                  t.subjects[p[3]] + t.endings[p[4]];
    }
    return h;
}

}  // namespace

TEST(SeedText, EachFrequencyRule) {
    using platform::clock_reading_for;
    struct Case {
        int code;
        platform::ClockReading now;
        std::string text;
        float number;
    };
    const Case cases[] = {
        {0, clock_reading_for(1990, 12, 21, at_14_05_09), " 21 1290", 211290},
        {1, clock_reading_for(1990, 12, 21, at_14_05_09), " 21 1290", 211290},
        {2, clock_reading_for(1990, 12, 21, at_14_05_09), "14 21 1290", 14211290},
        {3, clock_reading_for(1990, 12, 21, at_14_05_09), "0514 21 1290", 514211290.0f},
        {4, clock_reading_for(1990, 12, 21, at_14_05_09), " 50709", 50709},
        {5, clock_reading_for(1990, 12, 21, at_14_05_09), " 1290", 1290},
        {-1, clock_reading_for(1990, 12, 21, at_14_05_09), " 1290", 1290},
        {2, clock_reading_for(1990, 12, 21, 9 * 3600 + 30 * 60), "09 21 1290", 9211290},
        {3, clock_reading_for(1990, 12, 21, 9 * 3600 + 7 * 60), "0709 21 1290", 709211290.0f},
        {3, clock_reading_for(1990, 12, 21, 7 * 60), "0700 21 1290", 700211290.0f},
        {0, clock_reading_for(2005, 5, 1, 0), " 1 505", 1505},
        {0, clock_reading_for(1990, 12, 1, 0), " 1 1290", 11290},
        {0, clock_reading_for(1990, 2, 11, 0), " 11 290", 11290},
        {2, clock_reading_for(2000, 1, 1, 0), "00 1 100", 1100},
    };
    for (const Case& c : cases) {
        std::string text = seed_text(c.code, c.now);
        EXPECT_EQ(text, c.text) << c.code;
        EXPECT_EQ(seed_number(text), c.number) << c.text;
    }
    // Above 2^24 the seed is the nearest float: 514211290 is held as 514211296.
    EXPECT_EQ(seed_number("0514 21 1290"), 514211296.0f);
}

TEST(SeedText, SecondsReadBackAsTheClocksSecondsAsAFloat) {
    for (double seconds : {at_14_05_09 + 1.0 / 3, 0.0, 0.25, 59.999, 43200.5, 86399.99}) {
        std::string text = seed_text(4, platform::clock_reading_for(1990, 12, 21, seconds));
        EXPECT_EQ(text[0], ' ') << text;
        EXPECT_EQ(seed_number(text), static_cast<float>(seconds)) << text;
    }
    EXPECT_EQ(seed_text(4, platform::clock_reading_for(1990, 12, 21, at_14_05_09 + 1.0 / 3)),
              " 50709.332");
}

TEST_F(Composition, GoldenHoroscopesOfTwoDailySeeds) {
    // Recorded once and computed again by a separate implementation of the same
    // generator and draws: any run, build or machine must give these positions.
    // 12 December 1990 redraws a repeated fortune in signs 5 and 6.
    EXPECT_EQ(compose_at(1990, 12, 21, at_14_05_09), made_of({{{47, 126, 15, 9, 17},
                                                               {85, 23, 51, 15, 11},
                                                               {110, 41, 2, 19, 7},
                                                               {91, 127, 121, 11, 12},
                                                               {14, 105, 129, 4, 7},
                                                               {100, 20, 6, 19, 16},
                                                               {121, 58, 117, 2, 14},
                                                               {66, 130, 122, 3, 12},
                                                               {76, 61, 86, 15, 4},
                                                               {48, 7, 55, 15, 12},
                                                               {24, 86, 44, 17, 8},
                                                               {33, 89, 13, 12, 7}}}));
    EXPECT_EQ(compose_at(1990, 12, 12, 0), made_of({{{73, 100, 91, 8, 13},
                                                     {88, 111, 54, 5, 20},
                                                     {85, 102, 97, 7, 8},
                                                     {71, 110, 114, 11, 6},
                                                     {30, 6, 117, 7, 2},
                                                     {117, 29, 106, 13, 6},
                                                     {73, 27, 28, 13, 3},
                                                     {32, 8, 95, 15, 1},
                                                     {83, 32, 90, 11, 5},
                                                     {7, 36, 91, 20, 11},
                                                     {36, 6, 98, 15, 12},
                                                     {52, 31, 87, 7, 19}}}));
}

TEST_F(Composition, EveryHoroscopeIsThreeDifferentFortunesASubjectAndAnEnding) {
    PhraseTables t = tables();
    struct Case {
        int year, month, day;
        double seconds;
        int code;
    };
    const Case cases[] = {{1990, 12, 21, at_14_05_09, 0}, {1990, 12, 12, 0, 0},
                          {1995, 6, 30, 3600.5, 2},       {2024, 2, 29, 86399.9, 3},
                          {1990, 12, 21, 12345.678, 4},   {1990, 12, 21, 0, 8}};
    for (const Case& c : cases) {
        Horoscopes h = compose_at(c.year, c.month, c.day, c.seconds, c.code);
        EXPECT_EQ(h[0], "");
        for (int sign = 1; sign <= 12; ++sign) {
            std::vector<int> parts = parts_of(h[sign], t);
            ASSERT_EQ(parts.size(), 5u) << sign << ": " << h[sign];
            EXPECT_EQ(std::set<int>(parts.begin(), parts.begin() + 3).size(), 3u) << h[sign];
        }
    }
}

TEST_F(Composition, EqualSeedsGiveEqualHoroscopes) {
    // Daily: day and month without leading zeros, two-digit year.
    Horoscopes december_1 = compose_at(1990, 12, 1, 100);
    EXPECT_EQ(compose_at(1990, 2, 11, 80000), december_1);
    EXPECT_NE(compose_at(1990, 12, 2, 100), december_1);
    EXPECT_EQ(compose_at(2090, 1, 1, 0), compose_at(1990, 1, 1, 0));
    // By the second: the time of day alone.
    EXPECT_EQ(compose_at(1990, 12, 21, 50709.25, 4), compose_at(2001, 7, 4, 50709.25, 4));
    EXPECT_NE(compose_at(1990, 12, 21, 50709.25, 4), compose_at(1990, 12, 21, 50709.5, 4));
    // No rule: the month and two-digit year, " 1290", as daily on 1 February 1990.
    EXPECT_EQ(compose_at(1990, 12, 21, at_14_05_09, 7), compose_at(1990, 2, 1, 0));
    EXPECT_EQ(compose_at(1990, 12, 3, 0, 6), compose_at(1990, 12, 31, 0, 6));
}

TEST_F(Composition, SeedTextsMeetingInOneFloatGiveEqualHoroscopes) {
    // "0514 21 1290" and "0514 21 1291" read 514211290 and 514211291, one float.
    platform::ClockReading y1990 = platform::clock_reading_for(1990, 12, 21, at_14_05_09);
    platform::ClockReading y1991 = platform::clock_reading_for(1991, 12, 21, at_14_05_09);
    ASSERT_NE(seed_text(3, y1990), seed_text(3, y1991));
    ASSERT_EQ(seed_number(seed_text(3, y1990)), seed_number(seed_text(3, y1991)));
    EXPECT_EQ(compose_at(1990, 12, 21, at_14_05_09, 3), compose_at(1991, 12, 21, at_14_05_09, 3));
    EXPECT_NE(compose_at(1990, 12, 21, at_14_05_09, 3),
              compose_at(1990, 12, 21, at_14_05_09 + 60, 3));
}

TEST_F(Composition, MoonLineAndFactorName) {
    compose_at(1990, 12, 21, at_14_05_09, 0);
    EXPECT_EQ(s.horoscope->set.moon_line,
              "As this horoscope was cast the moon was Waxing at the Last Quarter (76% of Full). "
              "The Date was Friday, December 21, 1990 and the time was 14:05:09. The frequency "
              "factor is Daily.");
    EXPECT_EQ(s.horoscope->set.factor_name, "Daily");

    compose_at(1990, 12, 21, at_14_05_09, 2);
    EXPECT_EQ(s.horoscope->set.moon_line,
              "As this horoscope was cast the moon was Full. The Date was Friday, December 21, "
              "1990 and the time was 14:05:09. The frequency factor is Hourly.");

    // No rule: moon day 0 (full), and the factor word of the last rule stays.
    compose_at(1990, 12, 21, at_14_05_09, 9);
    EXPECT_EQ(s.horoscope->set.factor_name, "Hourly");
    EXPECT_EQ(s.horoscope->set.moon_line,
              "As this horoscope was cast the moon was Full. The Date was Friday, December 21, "
              "1990 and the time was 14:05:09. The frequency factor is Hourly.");
}

TEST_F(Composition, NoRuleFromTheStartLeavesTheFactorEmpty) {
    for (int code : {5, 9, -1}) {
        s = new_session();
        compose_at(2000, 1, 1, 3661, code);
        EXPECT_EQ(s.horoscope->set.factor_name, "") << code;
        EXPECT_EQ(s.horoscope->set.moon_line,
                  "As this horoscope was cast the moon was Full. The Date was Saturday, January 1, "
                  "2000 and the time was 01:01:01. The frequency factor is .")
            << code;
    }
}

TEST_F(Composition, RebuildsTablesAndHoroscopesFromAnyEarlierState) {
    Horoscopes first = compose_at(1990, 12, 21, at_14_05_09);
    PhraseTables fresh = tables();
    s.horoscope->tables.fortunes[47] = "changed";
    s.horoscope->tables.subjects[0] = "left over";
    s.horoscope->tables.sign_starts[13] = 0;
    s.horoscope->set.horoscopes[0] = "left over";
    s.horoscope->generator.state = 12345;
    EXPECT_EQ(compose_at(1990, 12, 21, at_14_05_09), first);
    EXPECT_EQ(s.horoscope->tables.fortunes, fresh.fortunes);
    EXPECT_EQ(s.horoscope->tables.subjects, fresh.subjects);
    EXPECT_EQ(s.horoscope->tables.sign_starts, fresh.sign_starts);
}
