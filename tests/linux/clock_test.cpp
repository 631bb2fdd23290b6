// The wall clock reads the local date and time of day, in whatever zone is set.
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/door_error.h"
#include "platform/linux/local_time.h"

namespace {

// One reading and the local broken-down time of the same second.
bool read_within_one_second(platform::ClockReading& reading, tm& local) {
    time_t before = ::time(nullptr);
    reading = platform::read_clock();
    time_t after = ::time(nullptr);
    ::localtime_r(&before, &local);
    return before == after;
}

TEST(ClockTest, ReadsTheLocalDateAndTimeOfDay) {
    const char* saved = std::getenv("TZ");
    std::string previous = saved ? saved : "";
    // UTC, fourteen hours ahead of it and twelve behind: the local date differs
    // from UTC's for half of every day in the last two.
    for (const char* zone : {"UTC0", "AHEAD-14", "BEHIND+12"}) {
        SCOPED_TRACE(zone);
        ::setenv("TZ", zone, 1);
        ::tzset();
        platform::ClockReading r;
        tm local{};
        while (!read_within_one_second(r, local)) {
        }
        EXPECT_EQ(r.year, local.tm_year + 1900);
        EXPECT_EQ(r.month, local.tm_mon + 1);
        EXPECT_EQ(r.day, local.tm_mday);
        EXPECT_EQ(r.hour, local.tm_hour);
        EXPECT_EQ(r.minute, local.tm_min);
        EXPECT_EQ(r.second, local.tm_sec);
        double whole = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
        EXPECT_GE(r.seconds_since_midnight, whole);
        EXPECT_LT(r.seconds_since_midnight, whole + 1);
        EXPECT_EQ(r.day_serial,
                  platform::days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
    }
    if (saved)
        ::setenv("TZ", previous.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(ClockTest, TheTimeOfDayHasItsFraction) {
    // Two readings a quarter of a second apart differ by about that much.
    platform::ClockReading first = platform::read_clock();
    struct timespec pause = {0, 250'000'000};
    ::nanosleep(&pause, nullptr);
    platform::ClockReading second = platform::read_clock();
    double apart = second.seconds_since_midnight - first.seconds_since_midnight +
                   (second.day_serial - first.day_serial) * 86400.0;
    EXPECT_GT(apart, 0.2);
    EXPECT_LT(apart, 1.0);
}

// Moments on both sides of January 2038, where a 32-bit time_t ends, read as their
// own dates; a moment with no local date is a failure, not some other date.
TEST(ClockTest, MomentsPast2038ReadAsTheirDatesAndOnesWithNoDateFail) {
    const char* saved = std::getenv("TZ");
    std::string previous = saved ? saved : "";
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    struct Case {
        long long seconds;
        std::string date, time;
    };
    for (const Case& c : {Case{315532800, "01-01-1980", "00:00:00"},
                          Case{2147483647, "01-19-2038", "03:14:07"},
                          Case{2147483648, "01-19-2038", "03:14:08"},
                          Case{2222164800, "06-01-2040", "12:00:00"},
                          Case{4133980799, "12-31-2100", "23:59:59"}}) {
        platform::ClockReading r = platform::local_reading(c.seconds, 500'000'000);
        EXPECT_EQ(platform::date_text(r) + " " + platform::time_text(r), c.date + " " + c.time)
            << c.seconds;
        EXPECT_DOUBLE_EQ(r.seconds_since_midnight - std::floor(r.seconds_since_midnight), 0.5);
    }
    // Years beyond what the C library's broken-down time holds.
    for (long long seconds : {100'000'000'000'000'000LL, -100'000'000'000'000'000LL}) {
        try {
            platform::local_reading(seconds, 0);
            ADD_FAILURE() << seconds << " gave a reading";
        } catch (const DoorError& failure) {
            EXPECT_EQ(failure.code, error_code::overflow) << seconds;
        }
    }
    if (saved)
        ::setenv("TZ", previous.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
