// The shared values of the session layer: the colour table and the time of day.
#include "session/door_session.h"

#include "platform/clock.h"

const std::array<int, 8> color_map = {0, 4, 2, 6, 1, 5, 3, 7};

long seconds_of_day() {
    platform::ClockReading now = platform::read_clock();
    return now.hour * 3600L + now.minute * 60L + now.second;
}
