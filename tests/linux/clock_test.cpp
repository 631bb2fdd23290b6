// The wall clock reads the local date and time of day, in whatever zone is set.
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <string>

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

}  // namespace
