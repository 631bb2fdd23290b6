// The session's clock, read from one clock reading at a time so that midnight
// cannot fall between the day and the time.
#include "terminal/session_clock.h"

#include "platform/clock.h"
#include "session/door_session.h"
#include "terminal/terminal_state.h"

namespace {

long days_since_start(const DoorSession& s, const platform::ClockReading& now) {
    return now.day_serial - s.terminal->clock_day;
}

}  // namespace

void start_clock(DoorSession& s) {
    platform::ClockReading now = platform::read_clock();
    s.terminal->clock_day = now.day_serial;
    long time_of_day = now.hour * 3600L + now.minute * 60L + now.second;
    s.session_deadline = static_cast<float>(s.max_minutes * 60.0 + time_of_day);
    s.ansi_enabled = uses_ansi_color(s);
}

long session_seconds(const DoorSession& s) {
    platform::ClockReading now = platform::read_clock();
    return now.hour * 3600L + now.minute * 60L + now.second + days_since_start(s, now) * 86400L;
}

double session_time(const DoorSession& s) {
    platform::ClockReading now = platform::read_clock();
    return now.seconds_since_midnight + static_cast<double>(days_since_start(s, now)) * 86400.0;
}

double seconds_left(const DoorSession& s) {
    return static_cast<double>(s.session_deadline) - static_cast<double>(session_seconds(s));
}
