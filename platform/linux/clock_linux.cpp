// The wall clock: the local date and time of day.
#include <time.h>

#include <algorithm>

#include "platform/clock.h"

namespace platform {

ClockReading read_clock() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    time_t seconds = now.tv_sec;
    tm local{};
    ::localtime_r(&seconds, &local);
    // A leap second (tm_sec 60) is counted as the last second of its minute, so the
    // time of day stays below 24 hours.
    int second = std::min(local.tm_sec, 59);
    double seconds_since_midnight = local.tm_hour * 3600.0 + local.tm_min * 60.0 + second +
                                    static_cast<double>(now.tv_nsec) / 1e9;
    return clock_reading_for(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                             seconds_since_midnight);
}

}  // namespace platform
