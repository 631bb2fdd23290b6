// The wall clock: the local date and time of day, as the door reads them.
#pragma once

#include <string>

namespace platform {

struct ClockReading {
    int month = 1;                      // 1-12
    int day = 1;                        // 1-31
    int year = 1970;                    // four digits
    int hour = 0;                       // 0-23
    int minute = 0;                     // 0-59
    int second = 0;                     // 0-59
    double seconds_since_midnight = 0;  // with its fraction
    long day_serial = 0;  // days since 1 January 1970 of the local date: counts midnights
};

// The clock now (the fake platform returns its settable time). A clock that cannot
// be read, or a moment with no local date, is a DoorError (overflow), never a
// reading of some other date.
ClockReading read_clock();

// "hh:mm:ss", 24-hour, two digits each.
std::string time_text(const ClockReading& reading);
// "mm-dd-yyyy".
std::string date_text(const ClockReading& reading);
// Days since 1 January 1970 of a Gregorian date.
long days_from_civil(int year, int month, int day);
// A reading for a date and a time of day in seconds (fraction kept).
ClockReading clock_reading_for(int year, int month, int day, double seconds_since_midnight);
// A reading for a day serial (days since 1 January 1970) and a time of day.
ClockReading clock_reading_from_serial(long day_serial, double seconds_since_midnight);

}  // namespace platform
