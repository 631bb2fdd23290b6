// The session clock, the carrier and time-limit watches and the time-left warning.
#include "terminal/watches.h"

#include <cmath>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "session/door_session.h"
#include "terminal/exit_door.h"
#include "terminal/output.h"

long session_seconds(const DoorSession& s) {
    platform::ClockReading now = platform::read_clock();
    long days = now.day_serial - s.terminal.clock_day;
    return now.hour * 3600L + now.minute * 60L + now.second + days * 86400L;
}

void start_clock(DoorSession& s) {
    // One reading for the day and the time, so that midnight cannot fall between them.
    platform::ClockReading now = platform::read_clock();
    s.terminal.clock_day = now.day_serial;
    long time_of_day = now.hour * 3600L + now.minute * 60L + now.second;
    s.session_deadline = static_cast<float>(s.max_minutes * 60.0 + time_of_day);
    s.ansi_enabled = s.color_mode == 2;
}

void check_carrier(DoorSession& s) {
    if (platform::termination_signalled())
        exit_door(s, ExitKind::close_all);
    if (s.local_mode)
        return;
    if (s.serial_port && s.serial_port->carrier() && !platform::hangup_signalled())
        return;
    if (s.snoop)
        local_line("(**CARRIER DROPPED**)");
    exit_door(s, ExitKind::close_all);
}

void check_time_limit(DoorSession& s) {
    if (s.terminal.time_limit_sending)
        return;
    if (static_cast<double>(session_seconds(s)) <= s.session_deadline) {
        time_left_warning(s);
        return;
    }
    s.terminal.time_limit_sending = true;
    send_line(s, "TIME LIMIT EXCEEDED!");
    exit_door(s, ExitKind::immediate);
}

void time_left_warning(DoorSession& s) {
    double seconds_left = static_cast<double>(s.session_deadline) - session_seconds(s);
    if (seconds_left < 0 || seconds_left >= 180)
        return;
    long minutes = static_cast<long>(std::floor(seconds_left / 60.0));
    if (minutes >= s.warn_minutes)
        return;
    // Lowered before the line is sent, so that the watches after that line do not
    // give the same warning again.
    s.warn_minutes = static_cast<float>(minutes);
    line_write(s, "\a\r");
    send_line(s, "** YOU HAVE" + number_text(minutes) + " MINUTES REMAINING!! **");
}
