// Clock arithmetic shared by the real and the fake clock.
#include "platform/clock.h"

#include <cmath>
#include <cstdio>

namespace platform {

std::string time_text(const ClockReading& r) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", r.hour % 100, r.minute % 100,
                  r.second % 100);
    return text;
}

std::string date_text(const ClockReading& r) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", r.month % 100, r.day % 100, r.year % 10000);
    return text;
}

long days_from_civil(int year, int month, int day) {
    // Howard Hinnant's days_from_civil, for the proleptic Gregorian calendar.
    long y = year - (month <= 2 ? 1 : 0);
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153L * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

ClockReading clock_reading_for(int year, int month, int day, double seconds_since_midnight) {
    ClockReading r;
    r.year = year;
    r.month = month;
    r.day = day;
    r.seconds_since_midnight = seconds_since_midnight;
    long whole = static_cast<long>(std::floor(seconds_since_midnight));
    r.hour = static_cast<int>(whole / 3600);
    r.minute = static_cast<int>(whole / 60 % 60);
    r.second = static_cast<int>(whole % 60);
    r.day_serial = days_from_civil(year, month, day);
    return r;
}

ClockReading clock_reading_from_serial(long day_serial, double seconds_since_midnight) {
    // Howard Hinnant's civil_from_days.
    long z = day_serial + 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return clock_reading_for(year, month, day, seconds_since_midnight);
}

}  // namespace platform
