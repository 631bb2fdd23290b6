// The wall clock: the local date and time of day.
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "platform/clock.h"
#include "platform/door_error.h"
#include "platform/linux/local_time.h"

namespace platform {

namespace {

[[noreturn]] void clock_failure(const std::string& what, int err) {
    throw DoorError(error_code::overflow, "clock: " + what + ": " + std::strerror(err));
}

}  // namespace

ClockReading local_reading(long long seconds, long nanoseconds) {
    if (seconds > std::numeric_limits<time_t>::max() ||
        seconds < std::numeric_limits<time_t>::min())
        clock_failure("beyond this system's time", EOVERFLOW);
    time_t moment = static_cast<time_t>(seconds);
    tm local{};
    errno = 0;
    if (::localtime_r(&moment, &local) == nullptr)
        clock_failure("no local date", errno != 0 ? errno : EOVERFLOW);
    // A leap second (tm_sec 60) is counted as the last second of its minute, so the
    // time of day stays below 24 hours.
    int second = std::min(local.tm_sec, 59);
    double seconds_since_midnight = local.tm_hour * 3600.0 + local.tm_min * 60.0 + second +
                                    static_cast<double>(nanoseconds) / 1e9;
    return clock_reading_for(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                             seconds_since_midnight);
}

ClockReading read_clock() {
    timespec now{};
    // A time_t of 32 bits past January 2038 fails here with EOVERFLOW.
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        clock_failure("clock_gettime", errno);
    return local_reading(now.tv_sec, now.tv_nsec);
}

}  // namespace platform
