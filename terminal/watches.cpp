// The carrier and time-limit watches and the time-left warning. Their lines go out
// through the raw output, followed by what the output layer runs after a text, so
// the caller receives them exactly as any other session line.
#include "terminal/watches.h"

#include <cmath>
#include <string_view>

#include "platform/process.h"
#include "session/door_session.h"
#include "session/text_conversions.h"
#include "terminal/exit_door.h"
#include "terminal/raw_output.h"
#include "terminal/session_clock.h"
#include "terminal/status_line.h"
#include "terminal/sysop_key_service.h"
#include "terminal/terminal_state.h"

namespace {

// A watch's line, with the steps the output layer takes around a text: the
// sysop's keys, the carrier, the time limit and the time-left figure.
void watch_line(DoorSession& s, std::string_view text) {
    service_sysop_keys(s);
    put_text(s, text, true);
    if (!s.local_mode)
        check_carrier(s);
    check_time_limit(s);
    refresh_time_left(s);
}

}  // namespace

void check_carrier(DoorSession& s) {
    if (platform::termination_signalled())
        exit_door(s, ExitKind::close_all);
    if (s.local_mode) {
        // A local visit has no line, but SIGHUP still says that its terminal (or
        // whoever started it) has gone: no one is left to play it.
        if (platform::hangup_signalled())
            exit_door(s, ExitKind::close_all);
        return;
    }
    if (s.serial_port && s.serial_port->carrier() && !platform::hangup_signalled())
        return;
    if (s.snoop)
        local_line("(**CARRIER DROPPED**)");
    exit_door(s, ExitKind::close_all);
}

void check_time_limit(DoorSession& s) {
    if (s.terminal->time_limit_sending)
        return;
    if (static_cast<double>(session_seconds(s)) <= s.session_deadline) {
        time_left_warning(s);
        return;
    }
    s.terminal->time_limit_sending = true;
    watch_line(s, "TIME LIMIT EXCEEDED!");
    exit_door(s, ExitKind::immediate);
}

void time_left_warning(DoorSession& s) {
    double left = seconds_left(s);
    if (left < 0 || left >= 180)
        return;
    long minutes = static_cast<long>(std::floor(left / 60.0));
    if (minutes >= s.warn_minutes)
        return;
    // Lowered before the line is sent, so that the watches after that line do not
    // give the same warning again.
    s.warn_minutes = static_cast<float>(minutes);
    line_write(s, "\a\r");
    watch_line(s, "** YOU HAVE" + number_text(minutes) + " MINUTES REMAINING!! **");
}
